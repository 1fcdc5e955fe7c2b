// Fuzz target: the stream decoder (TDeltaDecoder, through delta::UnZip), the
// threaded decoder (delta::threads::DecodeThreaded's chunks, made a few bytes long so
// that every call is cut into several), the two-cursor path with segments a
// few bytes long, and delta::DecodeResumable against the
// bit-by-bit reference delta::UnZipStraightforward.
//
// The input (layout in decoder_case.h) picks the sample type, the width, the
// state before the first call, and how a stream is fed in several calls. Each
// call's input bytes sit right against a guard page and are read-only; each
// samples array holds exactly the wanted count and also ends at a guard page,
// so a read past length or a write past the wanted count faults at once.
//
// Checked after every call: the decoder and the reference agree on result,
// count, length, the whole samples array (elements not written included) and
// the whole state. Checked across calls: when every call but the last one
// completed, one call over the same bytes gives the same samples, outcome and
// final state as the split calls. The threaded decoder starts each call from
// the same state as the reference and must end exactly as it does.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "decoder_case.h"
#include "delta/chunked.h"
#include "delta/delta_decoder.h"
#include "delta/straightforward.h"
#include "delta/threads/decode.h"
#include "guarded_buffer.h"

namespace {

using delta::fuzzing::DecoderCase;
using delta::testing::GuardedBuffer;

constexpr std::size_t kMaxCount = 65535;
constexpr std::uint8_t kFill = 0xA5;

[[noreturn]] void Fail(const char* what, int call) {
  std::fprintf(stderr, "fuzz_decoder: %s (call %d)\n", what, call);
  std::abort();
}

// Buffers reused by every input: mapping them once keeps the target fast.
GuardedBuffer& InputArea() {
  static GuardedBuffer buffer(65535, GuardedBuffer::Access::ReadOnly);
  return buffer;
}
GuardedBuffer& DecoderSamples() {
  static GuardedBuffer buffer(kMaxCount * 4);
  return buffer;
}
GuardedBuffer& ThreadedSamples() {
  static GuardedBuffer buffer(kMaxCount * 4);
  return buffer;
}
GuardedBuffer& ReferenceSamples() {
  static GuardedBuffer buffer(kMaxCount * 4);
  return buffer;
}

template <typename Sample>
bool SameState(const delta::DecoderState<Sample>& a, const delta::DecoderState<Sample>& b) {
  return a.Initialized == b.Initialized && a.Width == b.Width && a.Previous == b.Previous && a.BitPos == b.BitPos;
}

struct CallResult {
  bool result;
  std::uint16_t count;
  std::uint16_t length;
};

template <typename Sample>
void Run(const DecoderCase& c) {
  const int width = c.Width();
  TDeltaDecoder<Sample> decoder{};
  if (!decoder.Initialization(static_cast<std::uint8_t>(width))) Fail("Initialization refused a width of 8..32", -1);
  decoder.State.BitPos = c.bit_pos;
  decoder.State.Previous = static_cast<Sample>(c.previous);
  const delta::DecoderState<Sample> initial = decoder.State;
  delta::DecoderState<Sample> reference = initial;

  const std::size_t stream_size = c.stream.size();
  std::size_t start = 0;      // where this call's data begins in the stream
  std::size_t given_end = 0;  // end of the stream bytes handed out so far
  bool all_completed = true;  // every call so far ended completed
  std::size_t total_wanted = 0;
  std::vector<Sample> joined;  // samples of the calls, in order
  CallResult last{};

  for (std::size_t k = 0; k < c.calls.size(); ++k) {
    const int call = static_cast<int>(k);
    const std::size_t fresh = c.calls[k].new_bytes_raw % (stream_size - given_end + 1);
    if (!all_completed) start = given_end;  // the stream cannot resume: feed fresh bytes
    given_end += fresh;
    const std::size_t size = given_end - start;
    const unsigned raw = c.calls[k].wanted_raw;
    const unsigned wanted = raw >= DecoderCase::kRawWanted ? raw : raw % (4 * size + 2);

    const std::uint8_t* data = InputArea().CopyToTail(c.stream.data() + start, size);
    Sample* out = DecoderSamples().Tail<Sample>(wanted);
    Sample* ref_out = ReferenceSamples().Tail<Sample>(wanted);
    std::memset(static_cast<void*>(out), kFill, wanted * sizeof(Sample));
    std::memset(static_cast<void*>(ref_out), kFill, wanted * sizeof(Sample));

    if (k == 0 && c.check_not_set_up) {
      TDeltaDecoder<Sample> idle{};
      std::uint16_t count = static_cast<std::uint16_t>(wanted);
      std::uint16_t length = static_cast<std::uint16_t>(size);
      if (idle.UnZip(out, &count, data, &length)) Fail("a decoder that is not set up decoded", call);
      if (count != wanted || length != size) Fail("a decoder that is not set up changed the counters", call);
      if (!SameState(idle.State, delta::DecoderState<Sample>{})) Fail("a decoder that is not set up changed", call);
      for (unsigned i = 0; i < wanted; ++i)
        if (std::memcmp(&out[i], ref_out + i, sizeof(Sample)) != 0) Fail("a decoder that is not set up wrote", call);
    }

    std::uint16_t count = static_cast<std::uint16_t>(wanted);
    std::uint16_t length = static_cast<std::uint16_t>(size);
    const bool result = decoder.UnZip(out, &count, data, &length);
    // The threaded decoder from the state the reference starts from: 2 to 4
    // threads and chunks of 1 to 16 bytes, picked from the call's own fields.
    const delta::DecoderState<Sample> threaded_from = reference;
    delta::DecoderState<Sample> threaded = threaded_from;
    Sample* threaded_out = ThreadedSamples().Tail<Sample>(wanted);
    std::memset(static_cast<void*>(threaded_out), kFill, wanted * sizeof(Sample));
    std::size_t threaded_count = wanted;
    std::size_t threaded_length = size;
    const bool threaded_result = delta::threads::DecodeThreaded(threaded, threaded_out, &threaded_count, data,
                                                                &threaded_length, 2 + raw % 3, 1 + fresh % 16);

    std::uint16_t ref_count = static_cast<std::uint16_t>(wanted);
    std::uint16_t ref_length = static_cast<std::uint16_t>(size);
    const bool ref_result = delta::UnZipStraightforward(reference, ref_out, &ref_count, data, &ref_length);

    if (result != ref_result) Fail("results differ", call);
    if (count != ref_count) Fail("counts differ", call);
    if (length != ref_length) Fail("lengths differ", call);
    if (std::memcmp(out, ref_out, wanted * sizeof(Sample)) != 0) Fail("samples differ", call);
    if (!SameState(decoder.State, reference)) Fail("states differ", call);
    if (threaded_result != ref_result) Fail("threaded: results differ", call);
    if (threaded_count != ref_count) Fail("threaded: counts differ", call);
    if (threaded_length != ref_length) Fail("threaded: lengths differ", call);
    if (std::memcmp(threaded_out, ref_out, wanted * sizeof(Sample)) != 0) Fail("threaded: samples differ", call);
    if (!SameState(threaded, reference)) Fail("threaded: states differ", call);

    // The resumable entry from the same state, into the threaded decoder's area.
    delta::DecoderState<Sample> resumable = threaded_from;
    std::memset(static_cast<void*>(threaded_out), kFill, wanted * sizeof(Sample));
    const delta::DecodeResult rr = delta::DecodeResumable(resumable, threaded_out, wanted, data, size);
    const auto outcome = !ref_result ? delta::Outcome::Invalid
                         : ref_count == wanted ? delta::Outcome::Completed : delta::Outcome::Exhausted;
    if (rr.outcome != outcome || rr.samples != ref_count) Fail("resumable: outcomes differ", call);
    if (std::memcmp(threaded_out, ref_out, wanted * sizeof(Sample)) != 0) Fail("resumable: samples differ", call);
    if (!SameState(resumable, reference) || rr.bit_pos != reference.BitPos) Fail("resumable: states differ", call);
    if (outcome == delta::Outcome::Exhausted ? size - rr.resume > delta::kCarryBytes
                                             : rr.resume != (ref_result ? size - ref_length : ref_length))
      Fail("resumable: resume byte wrong", call);

    // The two-cursor path with segments of 1 to 64 bytes, picked from the
    // call's own fields, so that short inputs are paired too.
    {
      const delta::fast::Pairing pairing{1 + raw % 64, 1 + fresh % 8};
      std::memset(static_cast<void*>(threaded_out), kFill, wanted * sizeof(Sample));
      if (wanted != 0) {
        const auto r = delta::fast::DecodeBits(threaded_from.Width, threaded_from.Previous, threaded_from.BitPos,
                                               threaded_out, wanted, data, size, 0, pairing);
        delta::DecoderState<Sample> paired = threaded_from;
        std::size_t paired_count = wanted;
        std::size_t paired_length = size;
        if (delta::fast::Report(paired, r, &paired_count, &paired_length, size) != ref_result)
          Fail("paired: results differ", call);
        if (paired_count != ref_count || paired_length != ref_length) Fail("paired: counters differ", call);
        if (!SameState(paired, reference)) Fail("paired: states differ", call);
      }
      if (std::memcmp(threaded_out, ref_out, wanted * sizeof(Sample)) != 0) Fail("paired: samples differ", call);
    }

    // The reference itself: the outcome table's bounds.
    if (ref_count > wanted) Fail("more samples than wanted", call);
    if (ref_result && ref_count < wanted && ref_length != 0) Fail("exhausted with a length left", call);
    if (ref_result && ref_count == wanted && ref_length > size) Fail("completed with a length beyond the data", call);
    if (!ref_result && (size == 0 || ref_length >= size)) Fail("invalid code past the data", call);
    if (reference.BitPos > 8 || (ref_count > 0 && reference.BitPos == 0)) Fail("BitPos out of range", call);

    joined.insert(joined.end(), ref_out, ref_out + ref_count);
    total_wanted += wanted;
    last = {ref_result, ref_count, ref_length};
    const bool completed = ref_result && ref_count == wanted;
    if (k + 1 < c.calls.size()) {
      if (completed && all_completed) start += size - ref_length;
      all_completed = all_completed && completed;
    }
  }

  // One call over the same bytes must give what the split calls gave.
  if (c.calls.size() < 2 || !all_completed || total_wanted > kMaxCount) return;
  delta::DecoderState<Sample> whole = initial;
  std::vector<Sample> whole_out(total_wanted == 0 ? 1 : total_wanted);
  std::uint16_t count = static_cast<std::uint16_t>(total_wanted);
  std::uint16_t length = static_cast<std::uint16_t>(given_end);
  const bool result = delta::UnZipStraightforward(whole, whole_out.data(), &count, c.stream.data(), &length);
  const int call = static_cast<int>(c.calls.size()) - 1;
  if (result != last.result) Fail("one call: result differs from split calls", call);
  if (count != joined.size()) Fail("one call: count differs from split calls", call);
  if (!joined.empty() && std::memcmp(whole_out.data(), joined.data(), joined.size() * sizeof(Sample)) != 0)
    Fail("one call: samples differ from split calls", call);
  if (!SameState(whole, reference)) Fail("one call: state differs from split calls", call);
  // Completed and exhausted report the bytes left from the same end; an
  // invalid code reports the resume byte, counted from each call's own start.
  const std::size_t expected_length = result ? last.length : start + last.length;
  if (length != expected_length) Fail("one call: length differs from split calls", call);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const DecoderCase c = DecoderCase::Parse(data, size);
  switch (c.sample_type % 3) {
    case 0: Run<std::uint8_t>(c); break;
    case 1: Run<std::int16_t>(c); break;
    default: Run<std::int32_t>(c); break;
  }
  return 0;
}
