// morvela decode: hexadecimal frames (one a line) or binary streams to records.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chunk_reader.h"
#include "commands.h"
#include "tool_io.h"
#include "line_parsers.h"
#include "morvela_codec.h"
#include "progress.h"
#include "records.h"
#include "delta/threads/ordered_pool.h"

namespace morvela_cli {
namespace {

constexpr std::size_t kChunkBytes = std::size_t{256} << 10;  // hexadecimal text per batch

// One batch of hexadecimal lines and what became of them.
struct Batch {
  std::string text;          // whole lines
  std::string_view file;     // the input's name in records (empty with one input)
  std::string_view display;  // the input's name in messages
  std::uint64_t first_line = 1;
  std::string out;           // whole records
  std::string err;           // whole message lines
  std::uint64_t frames = 0;
  bool not_ok = false;
};

// Scratch areas of one thread, kept across batches.
struct Scratch {
  std::vector<std::uint8_t> bytes;
  std::vector<std::int32_t> samples;  // room for any width's samples
};

void AppendLocation(std::string& err, std::string_view display, std::uint64_t line) {
  err.append(display);
  err.push_back(':');
  err += std::to_string(line);
  err.push_back(':');
}

// Decodes every line of the batch into records. Runs on any thread: it reads
// only the batch and the options, and writes only the batch.
void ProcessBatch(Batch& batch, const DecodeOptions& options, const RecordWriter& writer) {
  thread_local Scratch scratch;
  const bool outcome_in_records = writer.format() != Format::Csv && writer.format() != Format::Raw;
  std::string_view text = batch.text;
  std::uint64_t line_number = batch.first_line;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const std::uint64_t number = line_number++;

    const LineResult parsed = ParseHexLine(line, scratch.bytes);
    if (parsed.kind == LineKind::Skip) continue;
    ++batch.frames;
    FrameRecord record{number, Outcome::Ok, options.width, nullptr, 0, 0, 0, 0, {}};
    if (parsed.kind == LineKind::Error) {
      batch.not_ok = true;
      record.outcome = Outcome::Error;
      record.column = parsed.column;
      record.message = parsed.message;
      AppendLocation(batch.err, batch.display, number);
      batch.err += std::to_string(parsed.column) + ": " + parsed.message + "\n";
      writer.Frame(batch.out, batch.file, record);
      continue;
    }
    const std::size_t length = scratch.bytes.size();
    const std::size_t bound = morvela_decode_bound(length);
    const std::size_t capacity = options.count ? std::min(*options.count, bound) : bound;
    if (scratch.samples.size() < capacity) scratch.samples.resize(capacity);
    std::size_t count = 0;
    std::uint64_t invalid_bit = 0;
    morvela_status status = MORVELA_EXHAUSTED;
    if (length != 0 && capacity != 0)
      status = morvela_decode_frame(options.width, scratch.bytes.data(), length, scratch.samples.data(), capacity,
                                    &count, &invalid_bit, 1);
    record.samples = scratch.samples.data();
    record.count = count;
    switch (status) {
      case MORVELA_COMPLETED:
      case MORVELA_EXHAUSTED:
        if (options.count && count < *options.count) {
          record.outcome = Outcome::Short;
          record.wanted = *options.count;
        }
        break;
      case MORVELA_INVALID_CODE:
        record.outcome = Outcome::Invalid;
        record.bit = invalid_bit;
        break;
      default:
        record.outcome = Outcome::Error;
        record.count = 0;
        record.column = 1;
        record.message = morvela_status_string(status);
        AppendLocation(batch.err, batch.display, number);
        batch.err += std::string(" ") + morvela_status_string(status) + "\n";
        break;
    }
    if (record.outcome != Outcome::Ok) batch.not_ok = true;
    if (!outcome_in_records && record.outcome == Outcome::Invalid) {
      AppendLocation(batch.err, batch.display, number);
      batch.err += " invalid code at bit " + std::to_string(record.bit) + ", " + std::to_string(count) +
                   " samples before it\n";
    } else if (!outcome_in_records && record.outcome == Outcome::Short) {
      AppendLocation(batch.err, batch.display, number);
      batch.err += " short: the frame ended after " + std::to_string(count) + " of " +
                   std::to_string(*options.count) + " samples\n";
    }
    writer.Frame(batch.out, batch.file, record);
  }
}

// Writes whole records to standard output, dropping the comma before the
// very first JSON record.
class OrderedOutput {
 public:
  explicit OrderedOutput(Format format) : json_(format == Format::Json) {}
  bool Write(std::string_view text) {
    if (text.empty()) return true;
    std::size_t skip = 0;
    if (json_ && first_ && text[0] == ',') skip = 1;
    first_ = false;
    return WriteOut(text.data() + skip, text.size() - skip);
  }

 private:
  bool json_;
  bool first_ = true;
};

struct RunState {
  int status = kExitOk;
  std::uint64_t bytes_done = 0;  // bytes of inputs finished before the current one
  std::uint64_t frames = 0;
  bool stop = false;  // interrupted or the output failed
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
  return output.Write(batch.out);
}

// Batches decoded on worker threads, handed back in input order.
using BatchPool = delta::threads::OrderedPool<std::unique_ptr<Batch>>;

void DecodeHexInput(Input& input, std::string_view file, const DecodeOptions& options, const RecordWriter& writer,
                    BatchPool* pool, OrderedOutput& output, Progress& progress, RunState& state) {
  ChunkReader reader(input, kChunkBytes);
  std::uint64_t next_line = 1;
  // Batches are used again, keeping their storage: no fresh memory (and no
  // page faults) for every chunk.
  std::vector<std::unique_ptr<Batch>> spare;

  auto emit_front = [&]() {
    std::unique_ptr<Batch> batch = pool->Pop();
    if (!state.stop && !Emit(*batch, output, progress, state)) state.stop = true;
    spare.push_back(std::move(batch));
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
    }
    if (!reader.Next(batch->text)) break;
    batch->file = file;
    batch->display = input.DisplayName();
    batch->first_line = next_line;
    next_line += static_cast<std::uint64_t>(std::count(batch->text.begin(), batch->text.end(), '\n'));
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
      if (partial)
        while (pool->InFlight() != 0) emit_front();
      while (pool->FrontDone()) emit_front();
    }
    progress.Update(state.bytes_done + reader.bytes_read(), state.frames);
  }
  while (pool != nullptr && pool->InFlight() != 0) emit_front();
  if (!reader.error().empty()) {
    progress.Clear();
    WriteErr("morvela: " + reader.error());
    Raise(state, kExitFailure);
  }
  state.bytes_done += reader.bytes_read();
}

// A binary stream of any length, decoded over resumable calls: the input is
// read in chunks and the samples are written out in runs, so memory stays
// flat whatever the stream's length.
void DecodeBinaryInput(Input& input, std::string_view file, morvela_decoder* decoder, const DecodeOptions& options,
                       const RecordWriter& writer, OrderedOutput& output, Progress& progress, RunState& state) {
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  constexpr std::size_t kMaxSamples = std::size_t{1} << 20;
  const std::size_t sample_size = options.width / 8;
  std::vector<std::uint8_t> chunk(kChunk);
  std::vector<std::uint8_t> samples(kMaxSamples * sample_size);
  std::string out;
  std::size_t begin = 0, end = 0;  // bytes of the chunk not yet taken by the decoder
  std::uint64_t read = 0;          // bytes read from the input
  std::uint64_t done = 0;          // samples decoded
  std::string error;
  morvela_decoder_reset(decoder);
  writer.StreamBegin(out, file);
  FrameRecord summary{1, Outcome::Ok, options.width, nullptr, 0, 0, 0, 0, {}};

  auto flush = [&]() {
    if (!output.Write(out)) state.stop = true;
    out.clear();
  };

  for (;;) {
    if (Interrupted()) state.stop = true;
    if (state.stop) break;
    if (begin == end) {
      const std::size_t got = input.Read(reinterpret_cast<char*>(chunk.data()), kChunk, error);
      if (got == 0) {
        if (Interrupted()) state.stop = true;
        break;  // the end of the stream (or a read error)
      }
      read += got;
      begin = 0;
      end = got;
    }
    std::size_t count = kMaxSamples;
    if (options.count) count = static_cast<std::size_t>(std::min<std::uint64_t>(count, *options.count - done));
    std::size_t length = end - begin;
    std::uint64_t invalid_bit = 0;
    const morvela_status status =
        morvela_decode(decoder, samples.data(), &count, chunk.data() + begin, &length, &invalid_bit);
    if (status < 0) {
      summary.outcome = Outcome::Error;
      summary.message = morvela_status_string(status);
      break;
    }
    if (writer.format() == Format::Raw) {
      // Raw samples go out straight from the sample area: whole samples, no copy.
      if (!out.empty()) flush();
      if (!state.stop && !output.Write(std::string_view(reinterpret_cast<const char*>(samples.data()),
                                                         count * sample_size)))
        state.stop = true;
    } else {
      writer.StreamSamples(out, file, options.width, samples.data(), count, done);
    }
    done += count;
    if (status == MORVELA_INVALID_CODE) {
      summary.outcome = Outcome::Invalid;
      summary.bit = invalid_bit;
      break;
    }
    // Completed: go on from the resume byte. Exhausted: every byte taken.
    begin = status == MORVELA_EXHAUSTED ? end : end - length;
    if (options.count && done == *options.count) break;
    if (out.size() >= kChunk) flush();
    progress.Update(state.bytes_done + read, done);
  }
  summary.count = done;
  if (options.count && done < *options.count && summary.outcome == Outcome::Ok) {
    summary.outcome = Outcome::Short;
    summary.wanted = *options.count;
  }
  if (!error.empty()) {
    summary.outcome = Outcome::Error;
    summary.message = error;
  } else if (state.stop && !OutputClosed() && OutputError().empty()) {
    summary.outcome = Outcome::Error;
    summary.message = "interrupted";
  }
  writer.StreamEnd(out, file, summary);
  if (!OutputClosed() && OutputError().empty()) flush();
  ++state.frames;
  state.bytes_done += read;

  const std::string& name = input.DisplayName();
  if (!error.empty()) {
    progress.Clear();
    WriteErr("morvela: " + error);
    Raise(state, kExitFailure);
  } else if (summary.outcome == Outcome::Invalid) {
    if (writer.format() == Format::Csv || writer.format() == Format::Raw) {
      progress.Clear();
      WriteErr(name + ": invalid code at bit " + std::to_string(summary.bit) + ", " + std::to_string(done) +
               " samples before it");
    }
    Raise(state, kExitNotOk);
  } else if (summary.outcome == Outcome::Short) {
    if (writer.format() == Format::Csv || writer.format() == Format::Raw) {
      progress.Clear();
      WriteErr(name + ": short: the stream ended after " + std::to_string(done) + " of " +
               std::to_string(*options.count) + " samples");
    }
    Raise(state, kExitNotOk);
  } else if (summary.outcome == Outcome::Error && !state.stop) {
    progress.Clear();
    WriteErr(name + ": " + std::string(summary.message));
    Raise(state, kExitFailure);
  }
}

}  // namespace

int RunDecode(const DecodeOptions& options) {
  std::vector<std::string> files = options.files;
  if (files.empty()) files.push_back("-");
  // Every input must open before anything is written.
  std::uint64_t total = 0;
  if (!ProbeInputs(files, total)) return kExitFailure;
  const bool with_file = files.size() > 1;
  const RecordWriter writer(options.format, with_file);
  OrderedOutput output(options.format);
  Progress progress(options.progress, total, options.binary ? "samples" : "frames");
  RunState state;

  std::unique_ptr<BatchPool> pool;
  if (!options.binary && options.threads > 1)
    pool = std::make_unique<BatchPool>(options.threads, [&options, &writer](std::unique_ptr<Batch>& batch) {
      ProcessBatch(*batch, options, writer);
    });
  morvela_decoder* decoder = nullptr;
  if (options.binary) {
    const morvela_status status = morvela_decoder_create(options.width, &decoder);
    if (status != MORVELA_COMPLETED) {
      WriteErr(std::string("morvela: ") + morvela_status_string(status));
      return kExitFailure;
    }
  }

  std::string head;
  writer.Begin(head);
  if (!head.empty() && !WriteOut(head)) state.stop = true;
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
    const std::string_view file = with_file ? std::string_view(path) : std::string_view();
    if (options.binary)
      DecodeBinaryInput(input, file, decoder, options, writer, output, progress, state);
    else
      DecodeHexInput(input, file, options, writer, pool.get(), output, progress, state);
  }
  morvela_decoder_free(decoder);
  pool.reset();
  progress.Clear();

  if (OutputClosed()) return kExitOutputClosed;
  std::string tail;
  writer.End(tail);
  if (!tail.empty()) WriteOut(tail);
  return StatusAfterOutput(state.status);
}

}  // namespace morvela_cli
