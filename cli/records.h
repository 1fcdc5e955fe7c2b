// Output records of the tool: one per frame (or per binary stream) in the
// chosen format. Every function appends whole records to a buffer, so that
// a caller writing buffers out whole never leaves half a record behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "out_buffer.h"

namespace morvela_cli {

enum class Format : std::uint8_t { Ndjson, Json, Csv, Text, Raw };
// How a frame ended, in the words of docs/frames.md (ok, truncated,
// invalid), plus the tool's own: short (fewer samples than --count asked
// for) and error (a line that is not a frame, a container that cannot be
// read on).
enum class Outcome : std::uint8_t { Ok, Truncated, Invalid, Short, Error };

std::string_view OutcomeName(Outcome outcome);

// Which frame a record is about: its number among the frames of its input
// (from 1; 0 for a fault of a whole file, such as a container's cut header)
// and, for text input, its line (0: none).
struct FrameId {
  std::uint64_t frame;
  std::uint64_t line;
};

// One decoded frame. `samples` points to `count` samples of the width's type
// (uint8_t, int16_t or int32_t).
struct FrameRecord {
  FrameId id;
  Outcome outcome;
  unsigned width;
  const void* samples;
  std::uint64_t count;
  std::uint64_t bit;         // Invalid: the invalid code's first bit; Truncated: the cut code's first bit
  std::uint64_t bits_left;   // Truncated: the bits from `bit` to the data's end
  std::size_t wanted;        // Short: the count asked for
  std::uint64_t column;      // Error: 1-based column of the fault in its line (0: none)
  std::string_view message;  // Error: what is wrong
};

// Formats records for one run. `file` names the input in records when several
// inputs are decoded (empty otherwise: no file field or column). With
// `with_line` (text input) CSV rows carry the frame's line after its number.
class RecordWriter {
 public:
  RecordWriter(Format format, bool with_file, bool with_line = false)
      : format_(format), with_file_(with_file), with_line_(with_line) {}

  Format format() const { return format_; }

  // What opens and closes the whole output (the CSV header, the JSON array).
  void Begin(OutBuffer& out) const;
  void End(OutBuffer& out) const;

  // One whole frame. In JSON every record starts with ",\n": the caller
  // drops the comma of the very first record it writes (see JsonFirst).
  void Frame(OutBuffer& out, std::string_view file, const FrameRecord& record) const;

  // A frame written in pieces as it is decoded (a binary stream, a frame of a
  // container, a long line of text): the opening, runs of samples (`index` =
  // index of the first one in the frame) and the close with the outcome.
  // Samples come before the outcome in the JSON objects.
  void StreamBegin(OutBuffer& out, std::string_view file, FrameId id) const;
  void StreamSamples(OutBuffer& out, std::string_view file, FrameId id, unsigned width, const void* samples,
                     std::size_t count, std::uint64_t index) const;
  void StreamEnd(OutBuffer& out, std::string_view file, const FrameRecord& summary) const;

 private:
  // What every text line about a record starts with: "[file:]N: " or
  // "[file:]N (line L): ".
  void TextLead(OutBuffer& out, std::string_view file, FrameId id) const;
  // What a JSON record starts with, up to its first own field: the ",\n"
  // before it (JSON), the "file" field, "frame" and "line".
  void JsonLead(OutBuffer& out, std::string_view file, FrameId id) const;
  void Samples(OutBuffer& out, unsigned width, const void* samples, std::size_t count, char separator) const;
  void Csv(OutBuffer& out, std::string_view file, FrameId id, unsigned width, const void* samples,
           std::size_t count, std::uint64_t index) const;

  Format format_;
  bool with_file_;
  bool with_line_;
};

// Appends `text` as a JSON string (quoted, escaped).
void AppendJsonString(OutBuffer& out, std::string_view text);

}  // namespace morvela_cli
