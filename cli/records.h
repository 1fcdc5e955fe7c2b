// Output records of the tool: one per frame (or per binary stream) in the
// chosen format. Every function appends whole records to a string, so that a
// caller writing strings out whole never leaves half a record behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace morvela_cli {

enum class Format : std::uint8_t { Ndjson, Json, Csv, Text, Raw };
enum class Outcome : std::uint8_t { Ok, Invalid, Short, Error };

std::string_view OutcomeName(Outcome outcome);

// One decoded frame. `samples` points to `count` samples of the width's type
// (uint8_t, int16_t or int32_t).
struct FrameRecord {
  std::uint64_t frame;       // line number in its input (1 for a binary stream)
  Outcome outcome;
  unsigned width;
  const void* samples;
  std::size_t count;
  std::uint64_t bit;         // Invalid: bit offset of the invalid code from the frame's start
  std::size_t wanted;        // Short: the count asked for
  std::size_t column;        // Error: 1-based column of the fault
  std::string_view message;  // Error: what is wrong
};

// Formats records for one run. `file` names the input in records when several
// inputs are decoded (empty otherwise: no file field or column).
class RecordWriter {
 public:
  explicit RecordWriter(Format format, bool with_file) : format_(format), with_file_(with_file) {}

  Format format() const { return format_; }

  // What opens and closes the whole output (the CSV header, the JSON array).
  void Begin(std::string& out) const;
  void End(std::string& out) const;

  // One whole frame. In JSON every record starts with ",\n": the caller
  // drops the comma of the very first record it writes (see JsonFirst).
  void Frame(std::string& out, std::string_view file, const FrameRecord& record) const;

  // A binary stream, written in pieces as it is decoded: the opening, runs of
  // samples (`index` = index of the first one in the stream) and the close
  // with the outcome. Samples come before the outcome in the JSON objects.
  void StreamBegin(std::string& out, std::string_view file) const;
  void StreamSamples(std::string& out, std::string_view file, unsigned width, const void* samples,
                     std::size_t count, std::uint64_t index) const;
  void StreamEnd(std::string& out, std::string_view file, const FrameRecord& summary) const;

 private:
  // What every text line about a record starts with ("file:" or nothing).
  void TextLead(std::string& out, std::string_view file) const;
  // What a JSON record starts with, up to its first own field: the ",\n"
  // before it (JSON) and the "file" field.
  void JsonLead(std::string& out, std::string_view file) const;
  void Samples(std::string& out, unsigned width, const void* samples, std::size_t count, char separator) const;
  void Csv(std::string& out, std::string_view file, std::uint64_t frame, unsigned width, const void* samples,
           std::size_t count, std::uint64_t index) const;

  Format format_;
  bool with_file_;
};

// Appends `text` as a JSON string (quoted, escaped).
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace morvela_cli
