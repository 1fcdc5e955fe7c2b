#include "records.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <memory>

namespace morvela_cli {
namespace {

template <typename Out, typename T>
void AppendNumber(Out& out, T value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

// Decimal text of every 8-bit sample, four bytes each (the length in the last).
struct ByteDecimals {
  char text[256][4];
  constexpr ByteDecimals() : text{} {
    for (int v = 0; v < 256; ++v) {
      char* t = text[v];
      int n = 0;
      if (v >= 100) t[n++] = static_cast<char>('0' + v / 100);
      if (v >= 10) t[n++] = static_cast<char>('0' + v / 10 % 10);
      t[n++] = static_cast<char>('0' + v % 10);
      t[3] = static_cast<char>(n);
    }
  }
};
constexpr ByteDecimals kByteDecimals;

// Writes one sample's decimal text at p (room for 11 characters), returns the end.
inline char* PutSample(char* p, char*, std::uint8_t value) {
  std::memcpy(p, kByteDecimals.text[value], 4);  // one 4-byte copy; only the length's first bytes count
  return p + kByteDecimals.text[value][3];
}
// The most characters a sample of the type takes.
template <typename Sample>
constexpr std::size_t kSampleChars = sizeof(Sample) == 1 ? 3 : sizeof(Sample) == 2 ? 6 : 11;

template <typename Sample>
inline char* PutSample(char* p, char* end, Sample value) {
  return std::to_chars(p, end, value).ptr;
}

// Appends the samples written with `separator` between them, straight into
// the buffer's room for the longest text they can take (11 characters a
// sample, and the 4 bytes an 8-bit sample's copy may write past its digits).
template <typename Sample>
void AppendSampleList(OutBuffer& out, const Sample* samples, std::size_t count, char separator) {
  if (count == 0) return;
  const std::size_t room = count * (kSampleChars<Sample> + 1) + 4;
  char* p = out.Room(room);
  char* const end = p + room;
  p = PutSample(p, end, samples[0]);
  for (std::size_t i = 1; i < count; ++i) {
    *p++ = separator;
    p = PutSample(p, end, samples[i]);
  }
  out.SetEnd(p);
}

// Stores the eight bytes of `word` at p, the lowest first (one store on a
// little-endian machine).
inline void StoreLowFirst(char* p, std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &word, sizeof word);
  } else {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<char>(word >> (8 * i));
  }
}

// A decimal counter below 10^8 kept as text in a 64-bit word (the first
// digit in the lowest byte): rows number their samples without a conversion
// each, and the digits stay in a register. Digits kept in memory and stepped
// a byte at a time made each row's wide load of them wait for the byte store
// of the step before.
class DecimalCounter {
 public:
  static constexpr std::uint64_t kLimit = 100000000;

  // `start` (below kLimit) with at least `min_digits` digits (leading zeros).
  DecimalCounter(std::uint64_t start, unsigned min_digits) {
    char text[8];
    const auto r = std::to_chars(text, text + sizeof text, start);
    const auto digits = static_cast<unsigned>(r.ptr - text);
    size_ = std::max(digits, min_digits);
    for (unsigned i = 0; i < size_; ++i) {
      const char c = i + digits < size_ ? '0' : text[i + digits - size_];
      word_ |= std::uint64_t{static_cast<unsigned char>(c)} << (8 * i);
    }
  }
  // Writes the digits at p, which has room for 8 characters.
  char* Put(char* p) const {
    StoreLowFirst(p, word_);
    return p + size_;
  }
  // One more; stays below kLimit when the caller stops there.
  void Next() {
    for (unsigned shift = 8 * (size_ - 1);; shift -= 8) {
      word_ += std::uint64_t{1} << shift;
      if (((word_ >> shift) & 0xFF) != ':') return;
      word_ -= std::uint64_t{10} << shift;  // '9' + 1: '0', and carry to the digit before
      if (shift == 0) break;
    }
    word_ = (word_ << 8) | '1';  // all nines: one digit more
    ++size_;
  }

 private:
  std::uint64_t word_ = 0;
  unsigned size_ = 0;
};

// CSV rows "<lead><counter>,value", the counter stepped a row at a time,
// written straight into the buffer a block of rows at a time: each block
// asks for the room its rows can take at most.
template <typename Sample>
void AppendCsvRun(OutBuffer& out, std::string_view lead, const Sample* samples, std::size_t count,
                  DecimalCounter counter) {
  // Room for fixed-size copies past the last row's end.
  constexpr std::size_t kSlack = 64;
  constexpr std::size_t kBlockRows = 4096;
  const std::size_t row = lead.size() + 8 + kSampleChars<Sample> + 2;
  char short_lead[32];
  const bool fixed = lead.size() <= sizeof short_lead;
  if (fixed) std::memcpy(short_lead, lead.data(), lead.size());
  for (std::size_t i = 0; i < count;) {
    const std::size_t last = std::min(count, i + kBlockRows);
    char* p = out.Room((last - i) * row + kSlack);
    for (; i < last; ++i) {
      if (fixed)
        std::memcpy(p, short_lead, sizeof short_lead);  // a fixed-size copy: no call
      else
        std::memcpy(p, lead.data(), lead.size());
      p = counter.Put(p + lead.size());
      counter.Next();
      *p++ = ',';
      p = PutSample(p, p + kSampleChars<Sample>, samples[i]);
      *p++ = '\n';
    }
    out.SetEnd(p);
  }
}

// CSV rows "[file,]frame,index,value": `prefix` is "[file,]frame,". Runs of
// rows whose indices share all but their last eight digits are written
// with those digits in the lead.
template <typename Sample>
void AppendCsvRows(OutBuffer& out, std::string_view prefix, const Sample* samples, std::size_t count,
                   std::uint64_t index) {
  constexpr std::uint64_t kRun = DecimalCounter::kLimit;
  std::string lead;
  while (count != 0) {
    const std::uint64_t high = index / kRun;
    const std::uint64_t low = index % kRun;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, kRun - low));
    if (high == 0) {
      AppendCsvRun(out, prefix, samples, n, DecimalCounter(low, 0));
    } else {
      lead.assign(prefix);
      AppendNumber(lead, high);
      AppendCsvRun(out, lead, samples, n, DecimalCounter(low, 8));
    }
    samples += n;
    count -= n;
    index += n;
  }
}

// A CSV field: quoted when it holds a comma, a quote or a line break.
template <typename Out>
void AppendCsvField(Out& out, std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out.append(text);
    return;
  }
  out.push_back('"');
  for (char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

std::size_t SampleSize(unsigned width) { return width / 8; }

}  // namespace

std::string_view OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::Ok: return "ok";
    case Outcome::Truncated: return "truncated";
    case Outcome::Invalid: return "invalid";
    case Outcome::Short: return "short";
    case Outcome::Error: return "error";
  }
  return "error";
}

void AppendJsonString(OutBuffer& out, std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out.push_back('"');
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (u < 0x20) {
          out += "\\u00";
          out.push_back(kDigits[u >> 4]);
          out.push_back(kDigits[u & 15]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

namespace {

// The outcome fields of a JSON record: "outcome" and what goes with it (the
// bit of an invalid or cut code and the bits left after a cut one, the count
// asked for, the fault's column when known, and its message).
void AppendJsonOutcome(OutBuffer& out, const FrameRecord& r) {
  out += ",\"outcome\":\"";
  out.append(OutcomeName(r.outcome));
  out.push_back('"');
  switch (r.outcome) {
    case Outcome::Ok: break;
    case Outcome::Truncated:
      out += ",\"bit\":";
      AppendNumber(out, r.bit);
      out += ",\"bits_left\":";
      AppendNumber(out, r.bits_left);
      break;
    case Outcome::Invalid:
      out += ",\"bit\":";
      AppendNumber(out, r.bit);
      break;
    case Outcome::Short:
      out += ",\"wanted\":";
      AppendNumber(out, r.wanted);
      break;
    case Outcome::Error:
      if (r.column != 0) {
        out += ",\"column\":";
        AppendNumber(out, r.column);
      }
      out += ",\"message\":";
      AppendJsonString(out, r.message);
      break;
  }
}

// The text outcome of a decoded frame ("ok, ", "truncated at bit N (K bits
// left), ", "invalid code at bit N, ", "short, "); a fault is written by the
// caller.
void AppendTextOutcome(OutBuffer& out, const FrameRecord& r) {
  switch (r.outcome) {
    case Outcome::Ok: out += "ok, "; break;
    case Outcome::Truncated:
      out += "truncated at bit ";
      AppendNumber(out, r.bit);
      out += " (";
      AppendNumber(out, r.bits_left);
      out += r.bits_left == 1 ? " bit left), " : " bits left), ";
      break;
    case Outcome::Invalid:
      out += "invalid code at bit ";
      AppendNumber(out, r.bit);
      out += ", ";
      break;
    case Outcome::Short: out += "short, "; break;
    case Outcome::Error: break;
  }
}

// "N samples", "N of M samples" when short, "1 sample".
void AppendTextCount(OutBuffer& out, const FrameRecord& r) {
  AppendNumber(out, r.count);
  if (r.outcome == Outcome::Short) {
    out += " of ";
    AppendNumber(out, r.wanted);
  }
  out += r.count == 1 ? " sample" : " samples";
}

// "error at column C: message" (or "error: message" without a column).
void AppendTextError(OutBuffer& out, const FrameRecord& r) {
  out += "error";
  if (r.column != 0) {
    out += " at column ";
    AppendNumber(out, r.column);
  }
  out += ": ";
  out.append(r.message);
}

}  // namespace

void RecordWriter::TextLead(OutBuffer& out, std::string_view file, FrameId id) const {
  if (with_file_) {
    out.append(file);
    out.push_back(':');
  }
  if (id.frame != 0) {
    AppendNumber(out, id.frame);
    if (id.line != 0) {
      out += " (line ";
      AppendNumber(out, id.line);
      out.push_back(')');
    }
  }
  if (with_file_ || id.frame != 0) out += ": ";
}

void RecordWriter::JsonLead(OutBuffer& out, std::string_view file, FrameId id) const {
  if (format_ == Format::Json) out += ",\n";
  out.push_back('{');
  const std::size_t open = out.size();
  if (with_file_) {
    out += "\"file\":";
    AppendJsonString(out, file);
  }
  if (id.frame != 0) {
    if (out.size() != open) out.push_back(',');
    out += "\"frame\":";
    AppendNumber(out, id.frame);
    if (id.line != 0) {
      out += ",\"line\":";
      AppendNumber(out, id.line);
    }
  }
}

void RecordWriter::Begin(OutBuffer& out) const {
  if (format_ == Format::Json) out += "[";
  if (format_ == Format::Csv) {
    if (with_file_) out += "file,";
    out += with_line_ ? "frame,line,index,value\n" : "frame,index,value\n";
  }
}

void RecordWriter::End(OutBuffer& out) const {
  if (format_ == Format::Json) out += "\n]\n";
}

void RecordWriter::Samples(OutBuffer& out, unsigned width, const void* samples, std::size_t count,
                           char separator) const {
  switch (width) {
    case 8: AppendSampleList(out, static_cast<const std::uint8_t*>(samples), count, separator); break;
    case 16: AppendSampleList(out, static_cast<const std::int16_t*>(samples), count, separator); break;
    default: AppendSampleList(out, static_cast<const std::int32_t*>(samples), count, separator); break;
  }
}

void RecordWriter::Csv(OutBuffer& out, std::string_view file, FrameId id, unsigned width, const void* samples,
                       std::size_t count, std::uint64_t index) const {
  std::string prefix;
  if (with_file_) {
    AppendCsvField(prefix, file);
    prefix.push_back(',');
  }
  AppendNumber(prefix, id.frame);
  prefix.push_back(',');
  if (with_line_) {
    AppendNumber(prefix, id.line);
    prefix.push_back(',');
  }
  switch (width) {
    case 8: AppendCsvRows(out, prefix, static_cast<const std::uint8_t*>(samples), count, index); break;
    case 16: AppendCsvRows(out, prefix, static_cast<const std::int16_t*>(samples), count, index); break;
    default: AppendCsvRows(out, prefix, static_cast<const std::int32_t*>(samples), count, index); break;
  }
}

void RecordWriter::Frame(OutBuffer& out, std::string_view file, const FrameRecord& r) const {
  const auto count = static_cast<std::size_t>(r.count);
  switch (format_) {
    case Format::Raw:
      out.append(static_cast<const char*>(r.samples), count * SampleSize(r.width));
      return;
    case Format::Csv:
      Csv(out, file, r.id, r.width, r.samples, count, 0);
      return;
    case Format::Text: {
      TextLead(out, file, r.id);
      if (r.outcome == Outcome::Error) {
        AppendTextError(out, r);
        out.push_back('\n');
        return;
      }
      AppendTextOutcome(out, r);
      AppendTextCount(out, r);
      if (count != 0) out += ": ";
      Samples(out, r.width, r.samples, count, ' ');
      out.push_back('\n');
      return;
    }
    case Format::Json:
    case Format::Ndjson: {
      JsonLead(out, file, r.id);
      const std::size_t first = out.size();
      AppendJsonOutcome(out, r);
      // A record of no file and no frame: its first field has no comma before it.
      if (out[first - 1] == '{') out.erase(first, 1);
      out += ",\"samples\":[";
      Samples(out, r.width, r.samples, count, ',');
      out += "]}";
      if (format_ == Format::Ndjson) out.push_back('\n');
      return;
    }
  }
}

void RecordWriter::StreamBegin(OutBuffer& out, std::string_view file, FrameId id) const {
  switch (format_) {
    case Format::Json:
    case Format::Ndjson:
      JsonLead(out, file, id);
      out += ",\"samples\":[";
      return;
    case Format::Text:
      TextLead(out, file, id);
      out += "stream\n";
      return;
    default:
      return;
  }
}

void RecordWriter::StreamSamples(OutBuffer& out, std::string_view file, FrameId id, unsigned width,
                                 const void* samples, std::size_t count, std::uint64_t index) const {
  if (count == 0) return;
  switch (format_) {
    case Format::Raw:
      out.append(static_cast<const char*>(samples), count * SampleSize(width));
      return;
    case Format::Csv:
      Csv(out, file, id, width, samples, count, index);
      return;
    case Format::Json:
    case Format::Ndjson:
      if (index != 0) out.push_back(',');
      Samples(out, width, samples, count, ',');
      return;
    case Format::Text: {
      // Sixteen samples a line, each line led by the index of its first sample.
      const std::size_t size = SampleSize(width);
      const auto* bytes = static_cast<const char*>(samples);
      std::size_t i = 0;
      while (i < count) {
        const std::uint64_t at = index + i;
        const std::size_t in_line = 16 - static_cast<std::size_t>(at % 16);
        const std::size_t n = in_line < count - i ? in_line : count - i;
        if (at % 16 == 0) {
          out += "  ";
          AppendNumber(out, at);
          out += ":";
        }
        out.push_back(' ');
        Samples(out, width, bytes + i * size, n, ' ');
        if ((at + n) % 16 == 0) out.push_back('\n');
        i += n;
      }
      return;
    }
  }
}

void RecordWriter::StreamEnd(OutBuffer& out, std::string_view file, const FrameRecord& r) const {
  switch (format_) {
    case Format::Json:
    case Format::Ndjson:
      out += "]";
      AppendJsonOutcome(out, r);
      out += ",\"count\":";
      AppendNumber(out, r.count);
      out.push_back('}');
      if (format_ == Format::Ndjson) out.push_back('\n');
      return;
    case Format::Text:
      if (r.count % 16 != 0) out.push_back('\n');
      TextLead(out, file, r.id);
      if (r.outcome == Outcome::Error) {
        AppendTextError(out, r);
        out += "; ";
      }
      AppendTextOutcome(out, r);
      AppendTextCount(out, r);
      out.push_back('\n');
      return;
    default:
      return;
  }
}

}  // namespace morvela_cli
