// morvela decode: hexadecimal frames (one a line) or binary files (a
// container of frames, or one plain stream) to records.
//
// How frames end, how they are numbered and what a container holds are the
// frame contract's rules (docs/frames.md): the text is read by
// delta::frame::HexLine, binary files are split by
// delta::frame::ContainerSplitter, and frames are decoded by the library's
// frame functions (morvela_frame_decode, morvela_decoder_decode and
// morvela_decoder_finish), which report ok, truncated or invalid.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chunk_reader.h"
#include "delta/threads/ordered_pool.h"
#include "commands.h"
#include "delta/frame/container.h"
#include "delta/frame/text.h"
#include "morvela_codec.h"
#include "out_buffer.h"
#include "progress.h"
#include "records.h"
#include "text_lines.h"
#include "tool_io.h"

namespace morvela_cli {
namespace {

namespace frame = delta::frame;

constexpr std::size_t kChunkBytes = std::size_t{256} << 10;  // hexadecimal text per batch
// A line of text longer than this is decoded as it is read, in pieces, and
// written as a stream record: memory stays flat whatever the line's length.
constexpr std::size_t kLongLine = std::size_t{1} << 20;
constexpr std::size_t kReadBytes = std::size_t{1} << 20;   // binary input per read
constexpr std::size_t kRunSamples = std::size_t{1} << 20;  // samples decoded between two writes
constexpr std::size_t kFlushBytes = std::size_t{1} << 20;  // output gathered before a write
// With --outcome, a record decoded in pieces is held until its outcome is
// known: in memory up to this size, then in a temporary file.
constexpr std::size_t kHoldBytes = std::size_t{8} << 20;

bool OutcomeInRecords(Format format) { return format != Format::Csv && format != Format::Raw; }

// "NAME:LINE:" (text input) or "NAME:" (binary input), and "COLUMN:" when given.
std::string Where(std::string_view display, std::uint64_t line, std::uint64_t column = 0) {
  std::string where(display);
  where.push_back(':');
  if (line != 0) where += std::to_string(line) + ":";
  if (column != 0) where += std::to_string(column) + ":";
  return where;
}

// The words for standard error about a frame that is not ok: "invalid code
// at bit B, N samples before it (frame F)" and the like. `what` is "frame"
// or "stream" (a plain binary stream).
std::string OutcomeNote(const FrameRecord& r, const char* what) {
  std::string note;
  switch (r.outcome) {
    case Outcome::Invalid:
      note = "invalid code at bit " + std::to_string(r.bit) + ", " + std::to_string(r.count) + " samples before it";
      break;
    case Outcome::Truncated:
      note = std::string("truncated: the ") + what + " ends inside a code at bit " + std::to_string(r.bit) + " (" +
             std::to_string(r.bits_left) + (r.bits_left == 1 ? " bit" : " bits") + " left), " +
             std::to_string(r.count) + " samples before it";
      break;
    case Outcome::Short:
      note = std::string("short: the ") + what + " ended after " + std::to_string(r.count) + " of " +
             std::to_string(r.wanted) + " samples";
      break;
    case Outcome::Error: note = std::string(r.message); break;
    case Outcome::Ok: break;
  }
  return note + " (frame " + std::to_string(r.id.frame) + ")";
}

// What the run's frames came to, for the summary.
struct Tally {
  std::uint64_t frames = 0;
  std::uint64_t outcomes[5] = {};  // by Outcome
  std::uint64_t samples = 0;
  std::uint64_t written = 0;  // records written (fewer than frames with --outcome)

  // A record about a frame (not about a whole file: frame 0).
  void Add(const FrameRecord& r, bool written_out) {
    if (r.id.frame == 0) return;
    ++frames;
    ++outcomes[static_cast<unsigned>(r.outcome)];
    samples += r.count;
    if (written_out) ++written;
  }
  void Merge(const Tally& other) {
    frames += other.frames;
    for (unsigned i = 0; i < 5; ++i) outcomes[i] += other.outcomes[i];
    samples += other.samples;
    written += other.written;
  }
};

bool Wanted(const DecodeOptions& options, Outcome outcome) { return (options.outcomes & OutcomeBit(outcome)) != 0; }

// ---- Hexadecimal text in batches of whole lines --------------------------

// One batch of hexadecimal lines and what became of them.
struct Batch {
  std::string text;          // whole lines
  std::string_view file;     // the input's name in records (empty with one input)
  std::string_view display;  // the input's name in messages
  std::uint64_t first_line = 1;
  std::uint64_t first_frame = 1;
  OutBuffer out;             // whole records
  std::string err;           // whole message lines
  std::uint64_t frames = 0;
  Tally tally;
  bool not_ok = false;
};

// Scratch areas of one thread, kept across batches; they only grow.
struct Scratch {
  std::vector<std::uint8_t> bytes;
  std::vector<std::int32_t> samples;  // room for any width's samples
};

// The lines and the frames (lines that are not blank or comments) of a batch.
void CountLines(std::string_view text, std::uint64_t& lines, std::uint64_t& frames) {
  lines = 0;
  frames = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    ++lines;
    if (!IsSkipLine(text.substr(0, end))) ++frames;
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
}

// Decodes every line of the batch into records. Runs on any thread: it reads
// only the batch and the options, and writes only the batch.
void ProcessBatch(Batch& batch, const DecodeOptions& options, const RecordWriter& writer) {
  thread_local Scratch scratch;
  const bool outcome_in_records = OutcomeInRecords(writer.format());
  std::string_view text = batch.text;
  std::uint64_t line_number = batch.first_line;
  std::uint64_t frame_number = batch.first_frame;
  std::string message;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const std::uint64_t number = line_number++;

    if (scratch.bytes.size() < line.size() / 2 + 1) scratch.bytes.resize(line.size() / 2 + 1);
    frame::HexLine::Report report{};
    const frame::LineKind kind = frame::ParseHexLine(line.data(), line.size(), scratch.bytes.data(), &report);
    if (kind == frame::LineKind::Skip) continue;
    ++batch.frames;
    FrameRecord record{{frame_number++, number}, Outcome::Ok, options.width, nullptr, 0, 0, 0, 0, 0, {}};
    if (kind == frame::LineKind::Error) {
      batch.not_ok = true;
      message = HexErrorMessage(report, report.column <= line.size() ? line.substr(report.column - 1) : "");
      record.outcome = Outcome::Error;
      record.column = report.column;
      record.message = message;
      if (options.notes)
        batch.err += Where(batch.display, number, report.column) + " " + OutcomeNote(record, "frame") + "\n";
      const bool wanted = Wanted(options, record.outcome);
      if (wanted) writer.Frame(batch.out, batch.file, record);
      batch.tally.Add(record, wanted);
      continue;
    }
    const auto length = static_cast<std::size_t>(report.bytes);
    const std::size_t bound = morvela_decode_bound(length);
    const std::size_t capacity = options.count ? std::min(*options.count, bound) : bound;
    if (scratch.samples.size() < capacity) scratch.samples.resize(capacity);
    morvela_frame_result result{};
    const morvela_status status = morvela_frame_decode(options.width, scratch.bytes.data(), length,
                                                       scratch.samples.data(), capacity, 1, &result);
    record.samples = scratch.samples.data();
    record.count = result.samples;
    switch (status) {
      case MORVELA_OK:
        if (options.count && result.samples < *options.count) {
          record.outcome = Outcome::Short;
          record.wanted = *options.count;
        }
        break;
      case MORVELA_ERROR_OUTPUT_FULL: break;  // --count samples decoded: the rest is not examined
      case MORVELA_TRUNCATED:
        record.outcome = Outcome::Truncated;
        record.bit = result.bit;
        record.bits_left = result.bits_left;
        break;
      case MORVELA_INVALID_CODE:
        record.outcome = Outcome::Invalid;
        record.bit = result.bit;
        break;
      default:
        record.outcome = Outcome::Error;
        record.count = 0;
        record.message = morvela_status_string(status);
        if (options.notes) batch.err += Where(batch.display, number) + " " + OutcomeNote(record, "frame") + "\n";
        break;
    }
    if (record.outcome != Outcome::Ok) batch.not_ok = true;
    if (options.notes && !outcome_in_records && record.outcome != Outcome::Ok && record.outcome != Outcome::Error)
      batch.err += Where(batch.display, number) + " " + OutcomeNote(record, "frame") + "\n";
    const bool wanted = Wanted(options, record.outcome);
    if (wanted) writer.Frame(batch.out, batch.file, record);
    batch.tally.Add(record, wanted);
  }
}

// Writes whole records to standard output: the opening of the output (the
// CSV header, the JSON array's bracket) goes out with the first record or at
// the end, and the comma before the very first JSON record is dropped.
class OrderedOutput {
 public:
  OrderedOutput(Format format, std::string head) : json_(format == Format::Json), head_(std::move(head)) {}
  bool Write(std::string_view text) {
    if (text.empty()) return true;
    if (!Open()) return false;
    std::size_t skip = 0;
    if (json_ && first_ && text[0] == ',') skip = 1;
    first_ = false;
    return WriteOut(text.data() + skip, text.size() - skip);
  }
  // Writes the opening if it is not out yet.
  bool Open() {
    if (opened_) return true;
    opened_ = true;
    return head_.empty() || WriteOut(head_);
  }
  bool opened() const { return opened_; }

 private:
  bool json_;
  std::string head_;
  bool opened_ = false;
  bool first_ = true;
};

struct RunState {
  int status = kExitOk;
  std::uint64_t bytes_done = 0;  // bytes of inputs finished before the current one
  std::uint64_t frames = 0;
  bool stop = false;  // interrupted, the output failed, or an input was refused
  bool notes = true;  // notes about single frames on standard error
  Tally tally;
};

void Raise(RunState& state, int status) { state.status = std::max(state.status, status); }

// Writes a finished batch; false when the output is gone.
bool Emit(Batch& batch, OrderedOutput& output, Progress& progress, RunState& state) {
  if (!batch.err.empty()) {
    progress.Clear();
    std::string err;
    err.swap(batch.err);
    if (err.back() == '\n') err.pop_back();
    WriteErr(err);
  }
  if (batch.not_ok) Raise(state, kExitNotOk);
  state.frames += batch.frames;
  state.tally.Merge(batch.tally);
  return output.Write(batch.out.view());
}

// ---- One frame decoded in pieces ------------------------------------------

// The record of a frame whose outcome is not known yet, kept until it is:
// in memory up to kHoldBytes, then in a temporary file (removed by the
// system once closed), so that memory stays flat whatever the frame's length.
class HeldRecord {
 public:
  HeldRecord() = default;
  HeldRecord(const HeldRecord&) = delete;
  HeldRecord& operator=(const HeldRecord&) = delete;
  ~HeldRecord() {
    if (spill_ != nullptr) std::fclose(spill_);
  }

  // Keeps `data` after what is held; false when the temporary file fails.
  bool Add(std::string_view data) {
    if (spilled_ == 0 && memory_.size() + data.size() <= kHoldBytes) {
      memory_.append(data);
      return true;
    }
    if (spill_ == nullptr && (spill_ = std::tmpfile()) == nullptr) return Fail("cannot create");
    if (spilled_ == 0) {
      if (std::fseek(spill_, 0, SEEK_SET) != 0) return Fail("cannot write");
      if (!Spill(memory_.view())) return false;
      memory_.clear();
    }
    return Spill(data);
  }

  // Writes what is held to `output` and forgets it; false when the output
  // or the temporary file failed.
  bool WriteTo(OrderedOutput& output) {
    bool ok = true;
    if (spilled_ == 0) {
      ok = output.Write(memory_.view());
    } else if (std::fflush(spill_) != 0 || std::fseek(spill_, 0, SEEK_SET) != 0) {
      ok = Fail("cannot read");
    } else {
      memory_.reserve(kFlushBytes);
      for (std::uint64_t left = spilled_; ok && left != 0;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kFlushBytes));
        char* room = memory_.Room(n);
        if (std::fread(room, 1, n, spill_) != n) {
          ok = Fail("cannot read");
          break;
        }
        ok = output.Write(std::string_view(room, n));
        left -= n;
      }
    }
    Drop();
    return ok;
  }

  void Drop() {
    memory_.clear();
    spilled_ = 0;
  }

  const std::string& error() const { return error_; }

 private:
  bool Spill(std::string_view data) {
    if (data.empty()) return true;
    if (std::fwrite(data.data(), 1, data.size(), spill_) != data.size()) return Fail("cannot write");
    spilled_ += data.size();
    return true;
  }
  bool Fail(const char* what) {
    error_ = std::string(what) + " the temporary file holding a record: " + std::strerror(errno);
    return false;
  }

  OutBuffer memory_;
  std::FILE* spill_ = nullptr;
  std::uint64_t spilled_ = 0;  // bytes in the temporary file (0: all in memory)
  std::string error_;
};

// A frame whose bytes come in pieces (a plain binary stream, a frame of a
// container, a long line of text), decoded as they come by the library's
// frame decoder and written out as a stream record: samples in runs, then
// the outcome. Memory stays flat whatever the frame's length.
class FrameStream {
 public:
  FrameStream(morvela_decoder* decoder, const DecodeOptions& options, const RecordWriter& writer,
              OrderedOutput& output, RunState& state)
      : decoder_(decoder),
        options_(options),
        writer_(writer),
        output_(output),
        state_(state),
        hold_(options.outcomes != kEveryOutcome) {}

  // Starts frame `id` of `file` and writes the opening of its record.
  void Begin(std::string_view file, FrameId id) {
    if (samples_.empty()) samples_.resize(kRunSamples * (options_.width / 8));
    file_ = file;
    id_ = id;
    done_ = 0;
    began_ = true;
    stopped_ = false;
    held_.Drop();  // what a frame dropped without its record left
    out_.clear();
    writer_.StreamBegin(out_, file_, id_);
  }
  bool began() const { return began_; }
  // False once --count samples are out or an invalid code was met: the
  // frame's further bytes need not be passed.
  bool wants_data() const { return !stopped_; }
  std::uint64_t samples() const { return done_; }

  // Decodes the frame's next `size` bytes, writing their samples.
  void Feed(const std::uint8_t* data, std::size_t size) {
    while (!stopped_ && !state_.stop) {
      std::size_t capacity = kRunSamples;
      if (options_.count) capacity = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, *options_.count - done_));
      if (capacity == 0) {
        stopped_ = true;  // --count reached: the rest is not examined
        return;
      }
      std::size_t written = 0, consumed = 0;
      const morvela_status status =
          morvela_decoder_decode(decoder_, samples_.data(), capacity, &written, data, size, &consumed);
      Write(written);
      data += consumed;
      size -= consumed;
      if (status == MORVELA_EXHAUSTED) return;
      if (status != MORVELA_COMPLETED) {
        stopped_ = true;  // an invalid code: Finish reports it
        return;
      }
    }
  }

  // The frame's bytes have ended: how it ends (ok, short, truncated, invalid)
  // and its samples. Then ready for the next frame.
  FrameRecord Finish() {
    FrameRecord r = Summary();
    if (options_.count && done_ == *options_.count) {
      // --count samples: ok whatever follows. Where they end, for a cut container.
      morvela_decoder_position(decoder_, &r.bit);
      morvela_decoder_reset(decoder_);
      return r;
    }
    // Codes may wait in bytes the decoder kept: decode them first.
    if (!stopped_) Feed(nullptr, 0);
    morvela_frame_result result{};
    const morvela_status status = morvela_decoder_finish(decoder_, &result);
    r.bit = result.bit;
    r.bits_left = result.bits_left;
    if (status == MORVELA_TRUNCATED) {
      r.outcome = Outcome::Truncated;
    } else if (status == MORVELA_INVALID_CODE) {
      r.outcome = Outcome::Invalid;
      r.bits_left = 0;
    } else if (options_.count && done_ < *options_.count) {
      r.outcome = Outcome::Short;
      r.wanted = *options_.count;
    }
    return r;
  }

  // The frame is dropped (its text is bad, the input failed): the samples
  // written so far, and a fresh decoder for the next frame.
  FrameRecord Abandon() {
    morvela_decoder_reset(decoder_);
    return Summary();
  }

  // Writes the close of the record with its outcome (with --outcome, the
  // whole record if the outcome is one asked for, else nothing).
  void End(const FrameRecord& summary) {
    writer_.StreamEnd(out_, file_, summary);
    began_ = false;
    const bool wanted = Wanted(options_, summary.outcome);
    state_.tally.Add(summary, wanted);
    if (hold_) {
      Flush();
      if (wanted && !state_.stop && !held_.WriteTo(output_)) {
        if (held_.error().empty())
          state_.stop = true;  // the output failed
        else
          Stop(held_.error());
      }
      held_.Drop();
    } else if (!OutputClosed() && OutputError().empty()) {
      Flush();
    }
    out_.clear();
  }

 private:
  FrameRecord Summary() const {
    return {id_, Outcome::Ok, options_.width, nullptr, done_, 0, 0, 0, 0, {}};
  }

  void Write(std::size_t count) {
    if (count == 0) return;
    if (writer_.format() == Format::Raw) {
      // Raw samples go out straight from the sample area: whole samples, no copy.
      Flush();
      if (!state_.stop)
        Send(std::string_view(reinterpret_cast<const char*>(samples_.data()), count * (options_.width / 8)));
    } else {
      writer_.StreamSamples(out_, file_, id_, options_.width, samples_.data(), count, done_);
      if (out_.size() >= kFlushBytes) Flush();
    }
    done_ += count;
  }

  void Flush() {
    if (!out_.empty()) Send(out_.view());
    out_.clear();
  }

  // Record bytes to the output, or to the held record until the outcome is known.
  void Send(std::string_view data) {
    if (!hold_) {
      if (!output_.Write(data)) state_.stop = true;
    } else if (!held_.Add(data)) {
      Stop(held_.error());
    }
  }

  // The run cannot go on (a temporary file failed): said once, status 2.
  void Stop(const std::string& why) {
    if (!state_.stop) WriteErr("morvela: " + why);
    state_.stop = true;
    Raise(state_, kExitFailure);
  }

  morvela_decoder* decoder_;
  const DecodeOptions& options_;
  const RecordWriter& writer_;
  OrderedOutput& output_;
  RunState& state_;
  std::vector<std::uint8_t> samples_;
  OutBuffer out_;
  HeldRecord held_;
  bool hold_;  // --outcome: records wait for their outcome
  std::string_view file_;
  FrameId id_{};
  std::uint64_t done_ = 0;
  bool began_ = false;
  bool stopped_ = false;
};

// What is said of a frame decoded in pieces once its record is closed: the
// exit status, and for CSV and raw output (whose rows cannot say it) its
// outcome on standard error. `where` is "NAME:" or "NAME:LINE:".
void ReportStreamed(const FrameRecord& r, const std::string& where, const char* what, const RecordWriter& writer,
                    Progress& progress, RunState& state) {
  if (r.outcome == Outcome::Ok) return;
  Raise(state, kExitNotOk);
  if (!state.notes || (OutcomeInRecords(writer.format()) && r.outcome != Outcome::Error)) return;
  progress.Clear();
  WriteErr(where + " " + OutcomeNote(r, what));
}

// The close of a frame cut off by an interrupt or a failed read.
FrameRecord Cut(FrameRecord r, std::string_view message) {
  r.outcome = Outcome::Error;
  r.message = message;
  return r;
}

// A line of text longer than kLongLine, whose start is in `piece`: parsed
// and decoded as its pieces are read.
void DecodeLongLine(ChunkReader& reader, std::string& piece, Input& input, std::string_view file,
                    std::uint64_t line_number, std::uint64_t& next_frame, FrameStream& stream,
                    const RecordWriter& writer, Progress& progress, RunState& state) {
  frame::HexLine parser;
  std::vector<std::uint8_t> bytes;
  const FrameId id{next_frame, line_number};
  bool more = true;
  // The piece in which the text stops being hexadecimal (and the first bytes
  // of the next, for a character cut by the piece's end), kept to name the
  // offending character; where it starts in the line.
  std::string failed_piece;
  std::uint64_t failed_at = 0;
  std::uint64_t fed = 0;
  bool failed_extended = false;
  for (;;) {
    if (bytes.size() < piece.size() / 2 + 1) bytes.resize(piece.size() / 2 + 1);
    const bool was_failing = parser.Failing();
    const std::size_t n = parser.Feed(piece.data(), piece.size(), bytes.data());
    if (!was_failing && parser.Failing()) {
      failed_piece = piece;
      failed_at = fed;
    } else if (was_failing && !failed_extended) {
      failed_piece.append(piece, 0, 3);
      failed_extended = true;
    }
    fed += piece.size();
    if (!stream.began() && (n != 0 || parser.Failing())) stream.Begin(file, id);
    if (n != 0 && stream.wants_data()) stream.Feed(bytes.data(), n);
    if (!more) break;
    if (Interrupted()) state.stop = true;
    if (state.stop) break;
    more = reader.Piece(piece);
    progress.Update(state.bytes_done + reader.bytes_read(), state.frames);
  }
  // A read that ends at an interrupt is no end of the line.
  if (Interrupted()) state.stop = true;
  if (state.stop || !reader.error().empty()) {
    if (stream.began()) {
      if (!reader.error().empty())
        stream.End(Cut(stream.Abandon(), reader.error()));
      else if (!OutputClosed() && OutputError().empty())
        stream.End(Cut(stream.Abandon(), "interrupted"));
      else
        stream.Abandon();
      ++next_frame;
    }
    return;
  }
  const std::string where = Where(input.DisplayName(), line_number);
  const frame::LineKind kind = parser.End();
  if (kind == frame::LineKind::Skip) return;
  ++next_frame;
  ++state.frames;
  if (!stream.began()) stream.Begin(file, id);
  if (kind == frame::LineKind::Error) {
    const std::uint64_t column = parser.Last().column;
    std::string_view at;
    if (column > failed_at && column - 1 - failed_at < failed_piece.size())
      at = std::string_view(failed_piece).substr(static_cast<std::size_t>(column - 1 - failed_at));
    const std::string message = HexErrorMessage(parser.Last(), at);
    FrameRecord r = Cut(stream.Abandon(), message);
    r.column = parser.Last().column;
    stream.End(r);
    ReportStreamed(r, Where(input.DisplayName(), line_number, r.column), "frame", writer, progress, state);
    return;
  }
  const FrameRecord r = stream.Finish();
  stream.End(r);
  ReportStreamed(r, where, "frame", writer, progress, state);
}

// Batches decoded on worker threads, handed back in input order.
using BatchPool = delta::threads::OrderedPool<std::unique_ptr<Batch>>;

void DecodeHexInput(Input& input, std::string_view file, const DecodeOptions& options, const RecordWriter& writer,
                    BatchPool* pool, FrameStream& stream, OrderedOutput& output, Progress& progress,
                    RunState& state) {
  ChunkReader reader(input, kChunkBytes, kLongLine);
  std::uint64_t next_line = 1;
  std::uint64_t next_frame = 1;
  // Batches are used again, keeping their storage: no fresh memory (and no
  // page faults) for every chunk.
  std::vector<std::unique_ptr<Batch>> spare;

  auto emit_front = [&]() {
    std::unique_ptr<Batch> batch = pool->Pop();
    if (!state.stop && !Emit(*batch, output, progress, state)) state.stop = true;
    spare.push_back(std::move(batch));
  };
  auto emit_all = [&]() {
    while (pool != nullptr && pool->InFlight() != 0) emit_front();
  };

  for (;;) {
    if (Interrupted()) state.stop = true;
    if (state.stop) break;
    std::unique_ptr<Batch> batch;
    if (spare.empty()) {
      batch = std::make_unique<Batch>();
    } else {
      batch = std::move(spare.back());
      spare.pop_back();
      batch->out.clear();
      batch->err.clear();
      batch->frames = 0;
      batch->not_ok = false;
      batch->tally = {};
    }
    const ChunkReader::Chunk chunk = reader.Next(batch->text);
    if (chunk == ChunkReader::Chunk::End) break;
    if (chunk == ChunkReader::Chunk::LineStart) {
      // The records before it go out first, then this one as it is decoded.
      emit_all();
      if (!state.stop)
        DecodeLongLine(reader, batch->text, input, file, next_line, next_frame, stream, writer, progress, state);
      ++next_line;
      batch->text.clear();
      batch->text.shrink_to_fit();
      spare.push_back(std::move(batch));
      continue;
    }
    batch->file = file;
    batch->display = input.DisplayName();
    batch->first_line = next_line;
    batch->first_frame = next_frame;
    std::uint64_t lines = 0, frames = 0;
    CountLines(batch->text, lines, frames);
    next_line += lines;
    next_frame += frames;
    if (pool == nullptr) {
      ProcessBatch(*batch, options, writer);
      if (!Emit(*batch, output, progress, state)) state.stop = true;
      spare.push_back(std::move(batch));
    } else {
      const bool partial = batch->text.size() < kChunkBytes;
      if (pool->Full()) emit_front();
      pool->Push(std::move(batch));
      // Less than a full chunk came: the input is at its end or a pipe is
      // waiting for its writer. Write out everything before reading on, so
      // that records never wait for input that may be long to come.
      if (partial) emit_all();
      while (pool->FrontDone()) emit_front();
    }
    progress.Update(state.bytes_done + reader.bytes_read(), state.frames);
  }
  emit_all();
  if (!reader.error().empty()) {
    progress.Clear();
    WriteErr("morvela: " + reader.error());
    Raise(state, kExitFailure);
  }
  state.bytes_done += reader.bytes_read();
}

// ---- Binary input: a container of frames, or one plain stream ------------

// Why a container's header is refused for a run at `width` ("" when it is
// read: a container of that width, or no container at all).
std::string HeaderRefusal(frame::HeaderCheck check, int container_width, unsigned width) {
  if (check == frame::HeaderCheck::Container) {
    if (static_cast<unsigned>(container_width) == width) return "";
    return "a container of " + std::to_string(container_width) + "-bit frames, not " + std::to_string(width) +
           "-bit: decode it with -w " + std::to_string(container_width);
  }
  if (check == frame::HeaderCheck::NotContainer || check == frame::HeaderCheck::NeedData) return "";
  return frame::HeaderCheckText(check);
}

// Binary files named on the command line whose container header is refused
// for this width, checked before anything is written: names the first on
// standard error and returns false. Only regular files are read twice;
// standard input, pipes and devices are checked as they are read.
bool CheckHeaders(const std::vector<std::string>& paths, unsigned width) {
  for (const std::string& path : paths) {
    if (path == "-") continue;
    Input input;
    std::string error;
    if (!input.Open(path, error) || !input.Regular()) continue;
    std::uint8_t head[frame::kContainerHeaderSize];
    std::size_t have = 0;
    while (have < sizeof head) {
      const std::size_t got = input.Read(reinterpret_cast<char*>(head) + have, sizeof head - have, error);
      if (got == 0) break;
      have += got;
    }
    int container_width = 0;
    const frame::HeaderCheck check = frame::ReadContainerHeader(head, have, &container_width);
    const std::string refusal = HeaderRefusal(check, container_width, width);
    if (!refusal.empty()) {
      WriteErr("morvela: " + input.DisplayName() + ": " + refusal);
      return false;
    }
  }
  return true;
}

void DecodeBinaryInput(Input& input, std::string_view file, const DecodeOptions& options,
                       const RecordWriter& writer, FrameStream& stream, OrderedOutput& output, Progress& progress,
                       RunState& state) {
  std::vector<std::uint8_t> buffer(kReadBytes);
  std::size_t pos = 0, end = 0;  // the bytes read and not yet taken
  std::uint64_t read = 0;
  std::string error;
  const std::string& name = input.DisplayName();
  const std::string where = Where(name, 0);
  frame::ContainerSplitter splitter;
  std::uint64_t frame_length = 0, frame_got = 0;  // the current container frame's bytes

  // Moves the bytes not taken to the front and reads more after them; false
  // at the input's end (or on a read error).
  auto refill = [&]() {
    if (pos != 0) {
      std::memmove(buffer.data(), buffer.data() + pos, end - pos);
      end -= pos;
      pos = 0;
    }
    const std::size_t got = input.Read(reinterpret_cast<char*>(buffer.data()) + end, buffer.size() - end, error);
    end += got;
    read += got;
    progress.Update(state.bytes_done + read, state.frames);
    if (got == 0 && Interrupted()) state.stop = true;  // not the input's end
    return got != 0;
  };
  // A record for a fault of the file (frame 0) or of a frame's length.
  auto file_error = [&](std::uint64_t number, std::string_view message) {
    FrameRecord r{{number, 0}, Outcome::Error, options.width, nullptr, 0, 0, 0, 0, 0, message};
    const bool wanted = Wanted(options, r.outcome);
    if (wanted) {
      OutBuffer out;
      writer.Frame(out, file, r);
      if (!output.Write(out.view())) state.stop = true;
    }
    state.tally.Add(r, wanted);
    // A fault of the whole file is said whatever -q says: no frame record carries it.
    if (state.notes || number == 0) {
      progress.Clear();
      WriteErr(number == 0 ? where + " " + std::string(message) : where + " " + OutcomeNote(r, "frame"));
    }
    Raise(state, kExitNotOk);
  };
  auto close_frame = [&](FrameRecord r, const char* what) {
    stream.End(r);
    ++state.frames;
    ReportStreamed(r, where, what, writer, progress, state);
  };
  // Stopped inside a frame: its record is closed with what stopped it.
  auto stop_frame = [&]() {
    if (!stream.began()) return;
    if (!error.empty()) {
      stream.End(Cut(stream.Abandon(), error));
    } else if (!OutputClosed() && OutputError().empty()) {
      stream.End(Cut(stream.Abandon(), "interrupted"));
    } else {
      stream.Abandon();
    }
  };
  // A file that is no container: every byte, from the first, is frame 1.
  auto plain = [&]() {
    stream.Begin(file, {1, 0});
    stream.Feed(buffer.data() + pos, end - pos);
    pos = end;
    while (stream.wants_data() && !state.stop) {
      if (Interrupted()) {
        state.stop = true;
        break;
      }
      if (!refill()) break;
      stream.Feed(buffer.data() + pos, end - pos);
      pos = end;
    }
    if (state.stop || !error.empty()) return stop_frame();
    close_frame(stream.Finish(), "stream");
  };

  for (;;) {
    if (Interrupted()) state.stop = true;
    if (state.stop) {
      stop_frame();
      break;
    }
    const frame::ContainerSplitter::Split s = splitter.Next(buffer.data() + pos, end - pos);
    pos += s.used;
    bool done = false;
    switch (s.event) {
      case frame::ContainerSplitter::Event::NeedData: {
        if (refill()) break;
        if (!error.empty() || state.stop) {
          stop_frame();
          done = true;
          break;
        }
        const auto how = splitter.Finish(end - pos);
        switch (how) {
          case frame::ContainerSplitter::End::Whole: break;
          case frame::ContainerSplitter::End::Plain: plain(); break;
          case frame::ContainerSplitter::End::CutHeader: file_error(0, frame::ContainerEndText(how)); break;
          case frame::ContainerSplitter::End::CutPrefix:
            file_error(splitter.Frames() + 1, frame::ContainerEndText(how));
            break;
          case frame::ContainerSplitter::End::CutFrame: {
            // Its bytes so far were given: it is truncated, whatever its codes say.
            FrameRecord r = stream.Finish();
            if (r.outcome != Outcome::Invalid) {
              r.outcome = Outcome::Truncated;
              if (options.count && r.count == *options.count) r.bits_left = 8 * frame_got - r.bit;
            }
            close_frame(r, "frame");
            progress.Clear();
            if (state.notes)
              WriteErr(where + " the container ends inside frame " + std::to_string(splitter.Frames()) +
                       ", after " + std::to_string(frame_got) + " of its " + std::to_string(frame_length) + " bytes");
            break;
          }
          case frame::ContainerSplitter::End::Failed: break;
        }
        done = true;
        break;
      }
      case frame::ContainerSplitter::Event::Plain:
        plain();
        done = true;
        break;
      case frame::ContainerSplitter::Event::Header: {
        const std::string refusal =
            HeaderRefusal(frame::HeaderCheck::Container, s.width, options.width);
        if (!refusal.empty()) {
          progress.Clear();
          WriteErr("morvela: " + name + ": " + refusal);
          Raise(state, kExitFailure);
          state.stop = true;
          done = true;
        }
        break;
      }
      case frame::ContainerSplitter::Event::FrameStart:
        stream.Begin(file, {s.frame, 0});
        frame_length = s.length;
        frame_got = 0;
        break;
      case frame::ContainerSplitter::Event::FrameBytes:
        if (stream.wants_data()) stream.Feed(buffer.data() + pos - s.used, s.used);
        frame_got += s.used;
        break;
      case frame::ContainerSplitter::Event::FrameEnd: close_frame(stream.Finish(), "frame"); break;
      case frame::ContainerSplitter::Event::Error:
        if (s.prefix == frame::PrefixCheck::Bad) {
          file_error(s.frame, "the frame's length is not a number of at most 10 bytes and 64 bits");
        } else {
          progress.Clear();
          WriteErr("morvela: " + name + ": " + frame::HeaderCheckText(s.check));
          Raise(state, kExitFailure);
          state.stop = true;
        }
        done = true;
        break;
    }
    if (done) break;
  }
  if (!error.empty()) {
    progress.Clear();
    WriteErr("morvela: " + error);
    Raise(state, kExitFailure);
  }
  state.bytes_done += read;
}

}  // namespace

// "4 frames: 2 ok, 1 truncated, 1 invalid, 0 errors; 520 samples; 0.03 s".
std::string SummaryLine(const Tally& t, const DecodeOptions& options, double seconds) {
  auto count = [](std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  auto of = [&t](Outcome o) { return t.outcomes[static_cast<unsigned>(o)]; };
  std::string line = "morvela decode: " + count(t.frames, "frame", "frames") + ": " +
                     std::to_string(of(Outcome::Ok)) + " ok, " + std::to_string(of(Outcome::Truncated)) +
                     " truncated, " + std::to_string(of(Outcome::Invalid)) + " invalid, ";
  if (options.count) line += std::to_string(of(Outcome::Short)) + " short, ";
  line += count(of(Outcome::Error), "error", "errors") + "; " + count(t.samples, "sample", "samples");
  if (options.outcomes != kEveryOutcome) line += "; " + count(t.written, "record", "records") + " written";
  char time[32];
  if (seconds < 60)
    std::snprintf(time, sizeof time, "; %.2f s", seconds);
  else
    std::snprintf(time, sizeof time, "; %s", FormatDuration(seconds).c_str());
  return line + time;
}

int RunDecode(const DecodeOptions& options) {
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::string> files = options.files;
  if (files.empty()) files.push_back("-");
  // Every input must open, and every binary file's container must be one of
  // this width, before anything is written.
  std::uint64_t total = 0;
  if (!ProbeInputs(files, total)) return kExitFailure;
  if (options.binary && !CheckHeaders(files, options.width)) return kExitFailure;
  const bool with_file = files.size() > 1;
  const RecordWriter writer(options.format, with_file, !options.binary);
  OutBuffer head;
  writer.Begin(head);
  OrderedOutput output(options.format, head.str());
  Progress progress(options.progress, total, "frames");
  RunState state;
  state.notes = options.notes;

  std::unique_ptr<BatchPool> pool;
  if (!options.binary && options.threads > 1)
    pool = std::make_unique<BatchPool>(options.threads, [&options, &writer](std::unique_ptr<Batch>& batch) {
      ProcessBatch(*batch, options, writer);
    });
  morvela_decoder* decoder = nullptr;
  const morvela_status created = morvela_decoder_create(options.width, &decoder);
  if (created != MORVELA_OK) {
    WriteErr(std::string("morvela: ") + morvela_status_string(created));
    return kExitFailure;
  }
  FrameStream stream(decoder, options, writer, output, state);

  for (const std::string& path : files) {
    if (state.stop) break;
    Input input;
    std::string error;
    if (!input.Open(path, error)) {
      progress.Clear();
      WriteErr("morvela: " + error);
      Raise(state, kExitFailure);
      continue;
    }
    const std::string_view file = with_file ? std::string_view(input.RecordName()) : std::string_view();
    if (options.binary)
      DecodeBinaryInput(input, file, options, writer, stream, output, progress, state);
    else
      DecodeHexInput(input, file, options, writer, pool.get(), stream, output, progress, state);
  }
  morvela_decoder_free(decoder);
  pool.reset();
  progress.Clear();

  if (OutputClosed()) return kExitOutputClosed;
  // A run refused before any record leaves the output empty; otherwise the
  // output is closed (the JSON array's bracket).
  if (output.opened() || state.status != kExitFailure || !state.stop) {
    OutBuffer tail;
    writer.End(tail);
    if (output.Open() && !tail.empty()) WriteOut(tail.data(), tail.size());
  }
  if (options.summary)
    WriteErr(SummaryLine(state.tally, options,
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()));
  return StatusAfterOutput(state.status);
}

}  // namespace morvela_cli
