// The SQLite extension: frames stored in a database decoded by SQL functions
// over the reentrant C library (compiled into this module).
//
//   morvela_decode(frame, width)        the samples as a JSON array; an error
//                                       for a frame that is not ok
//   morvela_try_decode(frame, width)    the samples before the frame's end,
//                                       whatever the outcome
//   morvela_outcome(frame, width)       "ok", "truncated" or "invalid"
//   morvela_result(frame, width)        {"outcome":..,"samples":..,"bit":..,"bits_left":..}
//   morvela_encode(json_array, width)   the frame as a BLOB
//   morvela_version()                   the library's version
//   morvela_samples(frame, width)       table: one row (n, value) a sample;
//   morvela_try_samples(frame, width)   the same, the samples before the end
//
// A frame is a BLOB, or TEXT holding one line of hexadecimal digits (the
// project's hexadecimal line rules). NULL in any argument gives NULL (no row
// for the tables); TEXT that holds no frame (empty, blanks, a comment) too.
//
// The module is built without exceptions and allocates through SQLite: no
// error leaves a function other than as an SQL error.
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "delta/frame/text.h"
#include "frame_walk.h"
#include "morvela_codec.h"

#if defined(_WIN32) || defined(__CYGWIN__)
#define MORVELA_SQLITE_EXPORT __declspec(dllexport)
#else
#define MORVELA_SQLITE_EXPORT __attribute__((visibility("default")))
#endif

// A function whose result carries JSON's subtype must say so on SQLite 3.45
// and later; older versions ignore the flag.
#ifndef SQLITE_RESULT_SUBTYPE
#define SQLITE_RESULT_SUBTYPE 0x001000000
#endif

namespace {

// The subtype SQLite's JSON functions give their results: a value carrying
// it is embedded as JSON, not quoted as a string, by json_object and others.
constexpr unsigned kJsonSubtype = 'J';

// The first SQLite version with innocuous functions and virtual tables.
constexpr int kOldestSqlite = 3031000;

// ---- Growing buffers from SQLite's allocator ---------------------------

template <typename T>
struct Buffer {
  T* data = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;

  Buffer() = default;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer() { sqlite3_free(data); }

  // Room for `more` entries after size; false when it cannot be had.
  bool Reserve(std::size_t more) {
    if (more <= capacity - size) return true;
    if (more > SIZE_MAX / sizeof(T) - size) return false;
    std::size_t want = capacity < 64 ? 64 : capacity;
    while (want - size < more) want = want > SIZE_MAX / sizeof(T) / 2 ? size + more : want * 2;
    void* grown = sqlite3_realloc64(data, static_cast<sqlite3_uint64>(want) * sizeof(T));
    if (grown == nullptr) return false;
    data = static_cast<T*>(grown);
    capacity = want;
    return true;
  }
  // Hands the area to the caller (who frees it with sqlite3_free).
  T* Release() {
    T* area = data;
    data = nullptr;
    size = capacity = 0;
    return area;
  }
};

// ---- Arguments -----------------------------------------------------------

// What a call reports, beside its result: an error message (or an
// allocation failure) for the caller to raise.
struct Failure {
  char* message = nullptr;  // from sqlite3_mprintf
  bool no_memory = false;
  bool too_big = false;

  Failure() = default;
  Failure(const Failure&) = delete;
  Failure& operator=(const Failure&) = delete;
  ~Failure() { sqlite3_free(message); }
  bool Failed() const { return message != nullptr || no_memory || too_big; }
  void Set(char* text) {
    if (message != nullptr || no_memory) {
      sqlite3_free(text);
      return;
    }
    message = text;
    if (text == nullptr) no_memory = true;
  }
  void Raise(sqlite3_context* context) const {
    if (no_memory) {
      sqlite3_result_error_nomem(context);
    } else if (too_big) {
      sqlite3_result_error_toobig(context);
    } else {
      sqlite3_result_error(context, message, -1);
    }
  }
};

// The width argument: true and *width for 8, 16 or 32; false with *null for
// NULL; false with a message otherwise.
bool ReadWidth(const char* function, sqlite3_value* value, unsigned* width, bool* null, Failure& failure) {
  *null = false;
  switch (sqlite3_value_type(value)) {
    case SQLITE_NULL: *null = true; return false;
    case SQLITE_INTEGER: {
      const sqlite3_int64 w = sqlite3_value_int64(value);
      if (w == 8 || w == 16 || w == 32) {
        *width = static_cast<unsigned>(w);
        return true;
      }
      failure.Set(sqlite3_mprintf("%s: the width must be 8, 16 or 32, not %lld", function, w));
      return false;
    }
    default:
      failure.Set(sqlite3_mprintf("%s: the width must be the integer 8, 16 or 32", function));
      return false;
  }
}

// A character of the frame's text, as an error message names it.
char* DescribeCharacter(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0x20 && u < 0x7F) return sqlite3_mprintf("'%c'", c);
  return sqlite3_mprintf("byte 0x%02X", u);
}

// The frame argument: a BLOB read in place, or TEXT parsed as one line of
// hexadecimal digits into bytes owned by the Frame.
struct Frame {
  const std::uint8_t* data = nullptr;
  std::size_t length = 0;
  bool null = false;
  std::uint8_t* owned = nullptr;

  Frame() = default;
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;
  ~Frame() { sqlite3_free(owned); }
};

bool ReadFrame(const char* function, sqlite3_value* value, Frame& frame, Failure& failure) {
  switch (sqlite3_value_type(value)) {
    case SQLITE_NULL: frame.null = true; return false;
    case SQLITE_BLOB:
      frame.data = static_cast<const std::uint8_t*>(sqlite3_value_blob(value));
      frame.length = static_cast<std::size_t>(sqlite3_value_bytes(value));
      if (frame.data == nullptr && frame.length != 0) {
        failure.no_memory = true;
        return false;
      }
      return true;
    case SQLITE_TEXT: {
      const char* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
      const std::size_t size = static_cast<std::size_t>(sqlite3_value_bytes(value));
      if (text == nullptr && size != 0) {
        failure.no_memory = true;
        return false;
      }
      frame.owned = static_cast<std::uint8_t*>(sqlite3_malloc64(size / 2 + 1));
      if (frame.owned == nullptr) {
        failure.no_memory = true;
        return false;
      }
      delta::frame::HexLine::Report report{};
      switch (delta::frame::ParseHexLine(text == nullptr ? "" : text, size, frame.owned, &report)) {
        case delta::frame::LineKind::Data:
          frame.data = frame.owned;
          frame.length = static_cast<std::size_t>(report.bytes);
          return true;
        case delta::frame::LineKind::Skip: frame.null = true; return false;
        case delta::frame::LineKind::Error: break;
      }
      if (report.error == delta::frame::HexError::NotHexDigit) {
        char* what = DescribeCharacter(report.character);
        failure.Set(what == nullptr ? nullptr
                                    : sqlite3_mprintf("%s: frame text, column %llu: %s %s", function,
                                                      static_cast<unsigned long long>(report.column), what,
                                                      delta::frame::HexErrorText(report.error)));
        sqlite3_free(what);
      } else {
        failure.Set(sqlite3_mprintf("%s: frame text, column %llu: %s", function,
                                    static_cast<unsigned long long>(report.column),
                                    delta::frame::HexErrorText(report.error)));
      }
      return false;
    }
    default:
      failure.Set(sqlite3_mprintf("%s: the frame must be a BLOB or hexadecimal TEXT", function));
      return false;
  }
}

// ---- Decoding -----------------------------------------------------------

// The frame's end in words, as the error of a frame that is not ok says it.
char* NotOkMessage(const char* function, const morvela_frame_result& r) {
  const char* outcome = morvela_outcome_name(r.outcome);
  if (r.outcome == MORVELA_INVALID_CODE)
    return sqlite3_mprintf("%s: the frame is %s at bit %llu (%llu samples before it)", function, outcome,
                           static_cast<unsigned long long>(r.bit), static_cast<unsigned long long>(r.samples));
  return sqlite3_mprintf("%s: the frame is %s at bit %llu (%llu samples before it, %llu bits left)", function,
                         outcome, static_cast<unsigned long long>(r.bit),
                         static_cast<unsigned long long>(r.samples), static_cast<unsigned long long>(r.bits_left));
}

// Decodes a frame through frame_walk, with the scratch area and (for a long
// frame) the stream decoder it needs. Returns false with the failure set when
// the library or memory fails, or the sink stopped it.
bool Walk(unsigned width, const Frame& frame, frame_walk_sink sink, void* context, morvela_frame_result* result,
          Failure& failure) {
  constexpr std::size_t kStackEntries = 4096;
  std::int32_t stack[kStackEntries];
  const std::size_t capacity = frame_walk_capacity(frame.length);
  std::int32_t* scratch = stack;
  if (capacity > kStackEntries) {
    scratch = static_cast<std::int32_t*>(sqlite3_malloc64(static_cast<sqlite3_uint64>(capacity) * 4));
    if (scratch == nullptr) {
      failure.no_memory = true;
      return false;
    }
  }
  morvela_decoder* decoder = nullptr;
  int status = MORVELA_OK;
  if (frame_walk_needs_decoder(frame.length)) status = morvela_decoder_create(width, &decoder);
  if (status == MORVELA_OK)
    status = frame_walk(width, frame.data, frame.length, scratch, decoder, sink, nullptr, context, result);
  morvela_decoder_free(decoder);
  if (scratch != stack) sqlite3_free(scratch);
  if (status == MORVELA_ERROR_MEMORY) failure.no_memory = true;
  if (status < 0 && !failure.Failed())
    failure.Set(sqlite3_mprintf("morvela: the codec library failed: %s", morvela_status_string(status)));
  return status == MORVELA_OK;
}

// ---- The scalar functions ----------------------------------------------

enum class Scalar { Decode, TryDecode, Outcome, Result };

struct ScalarFunction {
  const char* name;
  Scalar kind;
};

// Appends samples to JSON text ("[1,2,3]" once closed), within SQLite's
// length limit.
struct JsonSink {
  Buffer<char> text;
  std::size_t limit;
  Failure* failure;
};

int AppendJson(void* context, const std::int32_t* samples, std::size_t count) {
  auto& sink = *static_cast<JsonSink*>(context);
  // Each sample takes at most 11 characters and its comma.
  if (count > (SIZE_MAX - 16) / 12 || !sink.text.Reserve(count * 12 + 2)) {
    sink.failure->no_memory = true;
    return 1;
  }
  char* out = sink.text.data + sink.text.size;
  const char* const first = sink.text.data + 1;  // just after the '['
  for (std::size_t i = 0; i < count; ++i) {
    if (out != first) *out++ = ',';
    out = std::to_chars(out, out + 11, samples[i]).ptr;
  }
  sink.text.size = static_cast<std::size_t>(out - sink.text.data);
  if (sink.text.size > sink.limit) {
    sink.failure->too_big = true;
    return 1;
  }
  return 0;
}

int CountOnly(void*, const std::int32_t*, std::size_t) { return 0; }

void ScalarCall(sqlite3_context* context, int, sqlite3_value** argv) {
  const auto& function = *static_cast<const ScalarFunction*>(sqlite3_user_data(context));
  Failure failure;
  unsigned width = 0;
  bool null = false;
  Frame frame;
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
  if (!ReadWidth(function.name, argv[1], &width, &null, failure)) {
    if (!null) failure.Raise(context);
    return;
  }
  if (!ReadFrame(function.name, argv[0], frame, failure)) {
    if (!frame.null) failure.Raise(context);
    return;
  }
  morvela_frame_result result{};
  const bool samples = function.kind == Scalar::Decode || function.kind == Scalar::TryDecode;
  sqlite3* db = sqlite3_context_db_handle(context);
  JsonSink json{{}, static_cast<std::size_t>(sqlite3_limit(db, SQLITE_LIMIT_LENGTH, -1)), &failure};
  if (samples && !json.text.Reserve(2)) {
    sqlite3_result_error_nomem(context);
    return;
  }
  if (samples) json.text.data[json.text.size++] = '[';
  if (!Walk(width, frame, samples ? AppendJson : CountOnly, &json, &result, failure)) {
    failure.Raise(context);
    return;
  }
  switch (function.kind) {
    case Scalar::Decode:
      if (result.outcome != MORVELA_OK) {
        failure.Set(NotOkMessage(function.name, result));
        failure.Raise(context);
        return;
      }
      [[fallthrough]];
    case Scalar::TryDecode: {
      json.text.data[json.text.size++] = ']';  // AppendJson leaves room for it
      const std::size_t size = json.text.size;
      sqlite3_result_text64(context, json.text.Release(), size, sqlite3_free, SQLITE_UTF8);
      sqlite3_result_subtype(context, kJsonSubtype);
      return;
    }
    case Scalar::Outcome:
      sqlite3_result_text(context, morvela_outcome_name(result.outcome), -1, SQLITE_STATIC);
      return;
    case Scalar::Result: {
      char* text = sqlite3_mprintf("{\"outcome\":\"%s\",\"samples\":%llu,\"bit\":%llu,\"bits_left\":%llu}",
                                   morvela_outcome_name(result.outcome),
                                   static_cast<unsigned long long>(result.samples),
                                   static_cast<unsigned long long>(result.bit),
                                   static_cast<unsigned long long>(result.bits_left));
      if (text == nullptr) {
        sqlite3_result_error_nomem(context);
        return;
      }
      sqlite3_result_text(context, text, -1, sqlite3_free);
      sqlite3_result_subtype(context, kJsonSubtype);
      return;
    }
  }
}

// ---- morvela_encode -------------------------------------------------------

bool JsonBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Reads a JSON array of integers into values. False with a message naming
// the element (counted from 0, as json_each's key) that is not an integer.
bool ReadJsonIntegers(const char* text, std::size_t size, Buffer<std::int64_t>& values, Failure& failure) {
  const char* p = text;
  const char* end = text + size;
  auto skip = [&] {
    while (p < end && JsonBlank(*p)) ++p;
  };
  auto fail = [&](const char* what) {
    failure.Set(sqlite3_mprintf("morvela_encode: the samples must be a JSON array of integers: %s", what));
    return false;
  };
  skip();
  if (p == end || *p != '[') return fail("no '[' begins it");
  ++p;
  skip();
  if (p < end && *p == ']') {
    ++p;
  } else {
    for (;;) {
      skip();
      std::int64_t v = 0;
      const char* start = p;
      const auto [after, error] = std::from_chars(p, end, v);
      const bool more_number =
          after < end && (*after == '.' || *after == 'e' || *after == 'E' || (*after >= '0' && *after <= '9'));
      if (error == std::errc::result_out_of_range && !more_number) {
        failure.Set(sqlite3_mprintf(
            "morvela_encode: element %llu (%.*s) is beyond the 64-bit integers",
            static_cast<unsigned long long>(values.size), static_cast<int>(after - start > 40 ? 40 : after - start),
            start));
        return false;
      }
      if (error != std::errc{} || more_number) {
        failure.Set(sqlite3_mprintf("morvela_encode: element %llu is not an integer",
                                    static_cast<unsigned long long>(values.size)));
        return false;
      }
      if (!values.Reserve(1)) {
        failure.no_memory = true;
        return false;
      }
      values.data[values.size++] = v;
      p = after;
      skip();
      if (p < end && *p == ',') {
        ++p;
        continue;
      }
      if (p < end && *p == ']') {
        ++p;
        break;
      }
      return fail(p == end ? "the text ends before its ']'" : "a ',' or ']' must follow each element");
    }
  }
  skip();
  if (p != end) return fail("text follows its ']'");
  return true;
}

void EncodeCall(sqlite3_context* context, int, sqlite3_value** argv) {
  Failure failure;
  unsigned width = 0;
  bool null = false;
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
  if (!ReadWidth("morvela_encode", argv[1], &width, &null, failure)) {
    if (!null) failure.Raise(context);
    return;
  }
  if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
    sqlite3_result_error(context, "morvela_encode: the samples must be a JSON array of integers (TEXT)", -1);
    return;
  }
  const char* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const std::size_t size = static_cast<std::size_t>(sqlite3_value_bytes(argv[0]));
  if (text == nullptr && size != 0) {
    sqlite3_result_error_nomem(context);
    return;
  }
  Buffer<std::int64_t> values;
  if (!ReadJsonIntegers(text == nullptr ? "" : text, size, values, failure)) {
    failure.Raise(context);
    return;
  }
  const std::size_t bound = morvela_encode_bound(width, values.size);
  sqlite3* db = sqlite3_context_db_handle(context);
  const auto limit = static_cast<std::size_t>(sqlite3_limit(db, SQLITE_LIMIT_LENGTH, -1));
  std::uint8_t* out = static_cast<std::uint8_t*>(sqlite3_malloc64(bound == 0 ? 1 : bound));
  if (out == nullptr || bound == SIZE_MAX) {
    sqlite3_free(out);
    sqlite3_result_error_nomem(context);
    return;
  }
  std::size_t written = 0;
  std::size_t bad = 0;
  const int status = morvela_encode_values(width, values.data, values.size, out, bound, &written, &bad);
  if (status == MORVELA_ERROR_RANGE) {
    sqlite3_free(out);
    char* message = sqlite3_mprintf(
        "morvela_encode: element %llu (%lld) does not fit %u-bit samples (%s)", static_cast<unsigned long long>(bad),
        static_cast<long long>(values.data[bad]), width,
        width == 8 ? "0 to 255" : width == 16 ? "-32768 to 32767" : "-2147483648 to 2147483647");
    if (message == nullptr) {
      sqlite3_result_error_nomem(context);
    } else {
      sqlite3_result_error(context, message, -1);
      sqlite3_free(message);
    }
    return;
  }
  if (status != MORVELA_OK) {
    sqlite3_free(out);
    char* message = sqlite3_mprintf("morvela_encode: the codec library failed: %s", morvela_status_string(status));
    sqlite3_result_error(context, message == nullptr ? "morvela_encode: out of memory" : message, -1);
    sqlite3_free(message);
    return;
  }
  if (written > limit) {
    sqlite3_free(out);
    sqlite3_result_error_toobig(context);
    return;
  }
  sqlite3_result_blob64(context, out, written, sqlite3_free);
}

void VersionCall(sqlite3_context* context, int, sqlite3_value**) {
  sqlite3_result_text(context, morvela_version_string(), -1, SQLITE_STATIC);
}

// ---- morvela_samples and morvela_try_samples -----------------------------

// Columns of the table: the sample number (from 1) and its value; the
// arguments are the hidden columns arg_frame and arg_width (named so that
// they never clash with a "frame" or "width" column of a table joined to
// it).
enum Column { kN = 0, kValue = 1, kFrame = 2, kWidth = 3 };

struct SamplesTable {
  sqlite3_vtab base;
  bool strict;  // morvela_samples: an error for a frame that is not ok
};

struct SamplesCursor {
  sqlite3_vtab_cursor base;
  Buffer<std::int32_t> samples;
  std::size_t at = 0;
};

int SamplesConnect(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** out, char**) {
  const int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(n INTEGER, value INTEGER, arg_frame HIDDEN, arg_width HIDDEN)");
  if (rc != SQLITE_OK) return rc;
  auto* table = static_cast<SamplesTable*>(sqlite3_malloc(sizeof(SamplesTable)));
  if (table == nullptr) return SQLITE_NOMEM;
  std::memset(table, 0, sizeof *table);
  table->strict = aux != nullptr;
  sqlite3_vtab_config(db, SQLITE_VTAB_INNOCUOUS);
  *out = &table->base;
  return SQLITE_OK;
}

int SamplesDisconnect(sqlite3_vtab* vtab) {
  sqlite3_free(vtab);
  return SQLITE_OK;
}

// Both arguments are needed as equality constraints that this plan can use;
// a plan where one comes from a table not yet read is refused
// (SQLITE_CONSTRAINT), so that the planner reads that table first.
int SamplesBestIndex(sqlite3_vtab* vtab, sqlite3_index_info* info) {
  int argument[2] = {-1, -1};
  bool unusable[2] = {false, false};
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& c = info->aConstraint[i];
    if (c.iColumn != kFrame && c.iColumn != kWidth) continue;
    const int slot = c.iColumn - kFrame;
    if (c.op != SQLITE_INDEX_CONSTRAINT_EQ) continue;
    if (!c.usable) {
      unusable[slot] = true;
    } else if (argument[slot] < 0) {
      argument[slot] = i;
    }
  }
  for (int slot = 0; slot < 2; ++slot) {
    if (argument[slot] >= 0) continue;
    if (unusable[slot]) return SQLITE_CONSTRAINT;
    sqlite3_free(vtab->zErrMsg);
    vtab->zErrMsg = sqlite3_mprintf("morvela_samples takes two arguments: the frame and the width");
    return SQLITE_ERROR;
  }
  for (int slot = 0; slot < 2; ++slot) {
    info->aConstraintUsage[argument[slot]].argvIndex = slot + 1;
    info->aConstraintUsage[argument[slot]].omit = 1;
  }
  // The rows come in the order of n.
  if (info->nOrderBy == 1 && info->aOrderBy[0].iColumn == kN && !info->aOrderBy[0].desc) info->orderByConsumed = 1;
  info->estimatedCost = 100;
  info->estimatedRows = 100;
  return SQLITE_OK;
}

int SamplesOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
  void* area = sqlite3_malloc(sizeof(SamplesCursor));
  if (area == nullptr) return SQLITE_NOMEM;
  auto* cursor = new (area) SamplesCursor();
  *out = &cursor->base;
  return SQLITE_OK;
}

int SamplesClose(sqlite3_vtab_cursor* base) {
  auto* cursor = reinterpret_cast<SamplesCursor*>(base);
  cursor->~SamplesCursor();
  sqlite3_free(cursor);
  return SQLITE_OK;
}

int AppendSamples(void* context, const std::int32_t* samples, std::size_t count) {
  auto& buffer = *static_cast<Buffer<std::int32_t>*>(context);
  if (!buffer.Reserve(count)) return 1;
  std::memcpy(buffer.data + buffer.size, samples, count * sizeof *samples);
  buffer.size += count;
  return 0;
}

int SamplesFilter(sqlite3_vtab_cursor* base, int, const char*, int argc, sqlite3_value** argv) {
  auto* cursor = reinterpret_cast<SamplesCursor*>(base);
  auto* table = reinterpret_cast<SamplesTable*>(base->pVtab);
  const char* name = table->strict ? "morvela_samples" : "morvela_try_samples";
  cursor->samples.size = 0;
  cursor->at = 0;
  if (argc != 2) return SQLITE_ERROR;
  Failure failure;
  unsigned width = 0;
  bool null = false;
  Frame frame;
  const auto fail = [&]() {
    if (failure.no_memory) return SQLITE_NOMEM;
    if (failure.too_big) return SQLITE_TOOBIG;
    sqlite3_free(table->base.zErrMsg);
    table->base.zErrMsg = failure.message;
    failure.message = nullptr;
    return SQLITE_ERROR;
  };
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return SQLITE_OK;
  if (!ReadWidth(name, argv[1], &width, &null, failure)) return null ? SQLITE_OK : fail();
  if (!ReadFrame(name, argv[0], frame, failure)) return frame.null ? SQLITE_OK : fail();
  morvela_frame_result result{};
  if (!Walk(width, frame, AppendSamples, &cursor->samples, &result, failure)) {
    cursor->samples.size = 0;
    if (!failure.Failed()) failure.no_memory = true;  // the sink stops only when memory runs out
    return fail();
  }
  if (table->strict && result.outcome != MORVELA_OK) {
    cursor->samples.size = 0;
    failure.Set(NotOkMessage(name, result));
    return fail();
  }
  return SQLITE_OK;
}

int SamplesNext(sqlite3_vtab_cursor* base) {
  ++reinterpret_cast<SamplesCursor*>(base)->at;
  return SQLITE_OK;
}

int SamplesEof(sqlite3_vtab_cursor* base) {
  const auto* cursor = reinterpret_cast<SamplesCursor*>(base);
  return cursor->at >= cursor->samples.size;
}

int SamplesColumn(sqlite3_vtab_cursor* base, sqlite3_context* context, int column) {
  const auto* cursor = reinterpret_cast<SamplesCursor*>(base);
  switch (column) {
    case kN: sqlite3_result_int64(context, static_cast<sqlite3_int64>(cursor->at) + 1); break;
    case kValue: sqlite3_result_int(context, cursor->samples.data[cursor->at]); break;
    default: break;  // the hidden arguments are not read back
  }
  return SQLITE_OK;
}

int SamplesRowid(sqlite3_vtab_cursor* base, sqlite3_int64* rowid) {
  *rowid = static_cast<sqlite3_int64>(reinterpret_cast<SamplesCursor*>(base)->at) + 1;
  return SQLITE_OK;
}

// An eponymous-only, read-only table: used as morvela_samples(frame, width).
constexpr sqlite3_module kSamplesModule = {
    0,                  // iVersion
    nullptr,            // xCreate: eponymous only
    SamplesConnect,     // xConnect
    SamplesBestIndex,   // xBestIndex
    SamplesDisconnect,  // xDisconnect
    nullptr,            // xDestroy
    SamplesOpen,        // xOpen
    SamplesClose,       // xClose
    SamplesFilter,      // xFilter
    SamplesNext,        // xNext
    SamplesEof,         // xEof
    SamplesColumn,      // xColumn
    SamplesRowid,       // xRowid
    nullptr,            // xUpdate
    nullptr,            // xBegin
    nullptr,            // xSync
    nullptr,            // xCommit
    nullptr,            // xRollback
    nullptr,            // xFindFunction
    nullptr,            // xRename
    nullptr,            // xSavepoint
    nullptr,            // xRelease
    nullptr,            // xRollbackTo
    nullptr,            // xShadowName
};

constexpr ScalarFunction kDecode{"morvela_decode", Scalar::Decode};
constexpr ScalarFunction kTryDecode{"morvela_try_decode", Scalar::TryDecode};
constexpr ScalarFunction kOutcome{"morvela_outcome", Scalar::Outcome};
constexpr ScalarFunction kResult{"morvela_result", Scalar::Result};

}  // namespace

// The entry point that load_extension('.../morvela') finds by the file's name.
extern "C" MORVELA_SQLITE_EXPORT int sqlite3_morvela_init(sqlite3* db, char** error,
                                                          const sqlite3_api_routines* api) {
  SQLITE_EXTENSION_INIT2(api);
  if (sqlite3_libversion_number() < kOldestSqlite) {
    *error = sqlite3_mprintf("morvela: SQLite %s is too old: 3.31.0 or later is needed", sqlite3_libversion());
    return SQLITE_ERROR;
  }
  // Pure functions of their arguments, harmless in triggers, views, indexes
  // and generated columns.
  constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  struct Registration {
    const char* name;
    int arguments;
    void (*call)(sqlite3_context*, int, sqlite3_value**);
    const ScalarFunction* function;
    int extra;
  };
  const Registration functions[] = {
      {kDecode.name, 2, ScalarCall, &kDecode, SQLITE_RESULT_SUBTYPE},
      {kTryDecode.name, 2, ScalarCall, &kTryDecode, SQLITE_RESULT_SUBTYPE},
      {kOutcome.name, 2, ScalarCall, &kOutcome, 0},
      {kResult.name, 2, ScalarCall, &kResult, SQLITE_RESULT_SUBTYPE},
      {"morvela_encode", 2, EncodeCall, nullptr, 0},
      {"morvela_version", 0, VersionCall, nullptr, 0},
  };
  for (const Registration& f : functions) {
    const int rc = sqlite3_create_function_v2(db, f.name, f.arguments, kFlags | f.extra,
                                              const_cast<ScalarFunction*>(f.function), f.call, nullptr, nullptr,
                                              nullptr);
    if (rc != SQLITE_OK) return rc;
  }
  static int strict_marker = 1;
  int rc = sqlite3_create_module(db, "morvela_samples", &kSamplesModule, &strict_marker);
  if (rc == SQLITE_OK) rc = sqlite3_create_module(db, "morvela_try_samples", &kSamplesModule, nullptr);
  return rc;
}
