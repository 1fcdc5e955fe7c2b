// morvela._core: the codec core bound for Python. Bytes-like inputs are read
// in place through the buffer protocol, samples come back as numpy arrays,
// and the decoding itself runs with the GIL released. How a frame ends (ok,
// truncated, invalid), how a stream in pieces is consumed and how a container
// is split are the frame contract's (delta::frame); this file only turns its
// results into arrays and exceptions.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "delta/encoder.h"
#include "delta/frame/container.h"
#include "delta/frame/outcome.h"
#include "delta/frame/stream.h"
#include "delta/threads/count.h"
#include "delta/threads/decode.h"

namespace py = pybind11;

namespace {

// Inputs at least this long are decoded with the GIL released; below it the
// release and re-acquisition cost more than other threads gain.
constexpr std::size_t kReleaseBytes = 1024;
// A whole-buffer decode first reserves room for this many bytes of samples
// at most, and grows on demand beyond (the bound of 4 samples a byte is far
// above what real streams hold).
constexpr std::size_t kFirstAreaBytes = std::size_t{64} << 20;

template <typename Sample>
constexpr int kWidth = 8 * static_cast<int>(sizeof(Sample));

// Calls f with a value of the sample type of the width (8, 16 or 32).
template <typename F>
decltype(auto) WithSample(int width, F&& f) {
  switch (width) {
    case 8: return f(std::uint8_t{});
    case 16: return f(std::int16_t{});
    case 32: return f(std::int32_t{});
    default:
      throw py::value_error("width must be 8, 16 or 32 (samples of numpy.uint8, int16 or int32), not " +
                            std::to_string(width));
  }
}

// The classes defined in Python (morvela._errors, morvela._frames); kept for
// the life of the process.
py::handle g_invalid_code_error;
py::handle g_truncated_error;
py::handle g_container_error;
py::handle g_cut_frame;
py::handle g_frames;

[[noreturn]] void Raise(py::handle type, const py::object& error) {
  PyErr_SetObject(type.ptr(), error.ptr());
  throw py::error_already_set();
}

[[noreturn]] void Raise(const py::object& error) {
  Raise(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error);
}

std::string Count(std::uint64_t n, const char* thing) {
  return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

// A width with its article, as it is read aloud: "an 8", "a 16", "a 32".
std::string AWidth(int width) { return (width == 8 ? "an " : "a ") + std::to_string(width); }

// "bit 18 (byte 2, bit 2)"
std::string BitText(std::uint64_t bit) {
  return "bit " + std::to_string(bit) + " (byte " + std::to_string(bit / 8) + ", bit " + std::to_string(bit % 8) +
         ")";
}

py::object MakeInvalidCodeError(py::object samples, std::size_t count, std::uint64_t bit, int width,
                                std::optional<std::uint64_t> frame) {
  std::string message = "invalid code at " + BitText(bit) + " of a stream of " + std::to_string(width) +
                        "-bit samples, after " + Count(count, "sample");
  if (frame) message = "frame " + std::to_string(*frame) + ": " + message;
  py::object number = frame ? py::object(py::int_(*frame)) : py::object(py::none());
  return g_invalid_code_error(message, samples, py::int_(bit), number);
}

// The bytes of a frame that its container ends inside (a morvela.CutFrame):
// `length` is what its prefix declared. Such a frame is truncated whatever
// its bytes hold.
struct Cut {
  bool cut = false;
  std::uint64_t length = 0;
};

Cut CutOf(py::handle obj) {
  if (PyBytes_CheckExact(obj.ptr())) return {};
  const int is = PyObject_IsInstance(obj.ptr(), g_cut_frame.ptr());
  if (is < 0) throw py::error_already_set();
  if (is == 0) return {};
  return {true, obj.attr("length").cast<std::uint64_t>()};
}

// The error a frame's end gives, or None when the frame is whole (ok): the
// frame contract's result, with what the caller knows besides: the frame's
// container ended inside it (cut), or a number of samples was asked for
// (expected; a frame holding at least that many is whole, the rest unread).
py::object FrameError(const py::object& samples, const delta::frame::Result& r, int width, std::size_t size,
                      const Cut& cut, std::optional<std::size_t> expected, std::optional<std::uint64_t> frame) {
  using delta::frame::Outcome;
  if (expected && r.samples >= *expected) return py::none();
  if (r.outcome == Outcome::Invalid) return MakeInvalidCodeError(samples, r.samples, r.bit, width, frame);
  const bool inside_code = r.outcome == Outcome::Truncated;
  if (!inside_code && !cut.cut && !expected) return py::none();
  std::vector<std::string> parts;
  if (expected)
    parts.push_back("the data holds " + std::to_string(r.samples) + " of the " + std::to_string(*expected) +
                    " samples asked for");
  if (cut.cut)
    parts.push_back("the container ends inside the frame, after " + std::to_string(size) + " of its " +
                    Count(cut.length, "byte"));
  if (inside_code)
    parts.push_back("the stream ends inside a code at " + BitText(r.bit) + " of a stream of " +
                    std::to_string(width) + "-bit samples, after " + Count(r.samples, "sample") + ": " +
                    Count(r.bits_left, "bit") + " left, neither a whole code nor zero padding");
  else if (cut.cut)
    parts.push_back("its last whole code ends at " + BitText(r.bit) + ", after " + Count(r.samples, "sample"));
  std::string message = frame ? "frame " + std::to_string(*frame) + ": " : std::string();
  for (std::size_t i = 0; i < parts.size(); ++i) message += (i ? "; " : "") + parts[i];
  py::object wanted = expected ? py::object(py::int_(*expected)) : py::object(py::none());
  py::object number = frame ? py::object(py::int_(*frame)) : py::object(py::none());
  return g_truncated_error(message, samples, wanted, py::int_(r.bit), py::int_(r.bits_left), number);
}

// What to pass instead of a str: frames written as text are hexadecimal, and
// bytes.fromhex turns them into their bytes (text.encode() would give the
// bytes of the characters, which are no frame). A short text is shown in the
// call; a long one is not repeated.
std::string HexHint(py::handle text) {
  constexpr Py_ssize_t kShown = 40;
  const Py_ssize_t length = PyUnicode_GET_LENGTH(text.ptr());
  if (length > kShown)
    return "to decode hexadecimal text, pass bytes.fromhex(text) (this text has " + std::to_string(length) +
           " characters)";
  return "to decode hexadecimal text, pass bytes.fromhex(" + py::repr(text).cast<std::string>() + ")";
}

// A caller's bytes-like object, held through the buffer protocol for as long
// as this object lives (the exporter cannot resize it meanwhile). Must be
// created and destroyed with the GIL held.
class ByteView {
 public:
  ByteView(py::handle obj, const std::string& what) {
    PyObject* o = obj.ptr();
    if (PyUnicode_Check(o)) throw py::type_error(what + " must be a bytes-like object, not str: " + HexHint(obj));
    if (PyObject_GetBuffer(o, &view_, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT) != 0) {
      PyErr_Clear();
      Py_buffer probe;
      if (PyObject_GetBuffer(o, &probe, PyBUF_FULL_RO) == 0) {
        PyBuffer_Release(&probe);
        throw py::type_error(what +
                             " must be a C-contiguous bytes-like object; copy it first (bytes(x) or "
                             "numpy.ascontiguousarray(x))");
      }
      PyErr_Clear();
      throw py::type_error(what +
                           " must be a bytes-like object (bytes, bytearray, memoryview, numpy uint8 array), not '" +
                           Py_TYPE(o)->tp_name + "'");
    }
    held_ = true;
    if (view_.itemsize != 1) {
      const std::string format = view_.format ? view_.format : "B";
      const auto itemsize = view_.itemsize;
      Release();
      throw py::type_error(what + " must hold bytes, but its items are " + std::to_string(itemsize) +
                           " bytes wide (format '" + format +
                           "'); to decode its raw bytes pass x.view(numpy.uint8) or memoryview(x).cast('B')");
    }
  }
  ByteView(ByteView&& other) noexcept : view_(other.view_), held_(other.held_) { other.held_ = false; }
  ByteView(const ByteView&) = delete;
  ByteView& operator=(const ByteView&) = delete;
  ByteView& operator=(ByteView&&) = delete;
  ~ByteView() { Release(); }

  const std::uint8_t* data() const { return static_cast<const std::uint8_t*>(view_.buf); }
  std::size_t size() const { return static_cast<std::size_t>(view_.len); }

 private:
  void Release() {
    if (held_) PyBuffer_Release(&view_);
    held_ = false;
  }
  Py_buffer view_{};
  bool held_ = false;
};

// Decodes a whole frame from its start, `want` samples at most (SIZE_MAX:
// all of them), into out[0 .. cap), and classifies its end. An area that
// holds the whole frame takes one DecodeFrame call; a smaller one (a large
// frame, whose area starts at kFirstAreaBytes and grows as samples come) is
// filled by the stream decoder, calling grow(new_cap) for a larger area that
// keeps the samples written so far.
template <typename Sample, typename Grow>
delta::frame::Result DecodeWhole(const std::uint8_t* data, std::size_t size, std::size_t want, Sample* out,
                                 std::size_t cap, Grow&& grow) {
  namespace frame = delta::frame;
  const std::size_t bound = std::min(want, frame::Bound(size));
  if (cap >= bound) return frame::DecodeFrame<Sample>(data, size, out, bound);
  const std::uint64_t total = std::uint64_t{size} * 8;
  frame::StreamDecoder<Sample> decoder;
  std::size_t done = 0;
  for (;;) {
    const frame::StepResult s = decoder.Decode(out + done, cap - done, data, size);
    done += s.samples;
    data += s.consumed;
    size -= s.consumed;
    if (s.step == frame::Step::Full && done == want) {
      // As many samples as asked for: the rest is not examined.
      const std::uint64_t bit = decoder.Position();
      return {frame::Outcome::Ok, done, bit, total - bit, true};
    }
    // At the bound every bit of the data is in a code: nothing is left to
    // decode, and Finish classifies the end.
    if (s.step != frame::Step::Full || done == bound) return decoder.Finish();
    const std::size_t next = std::min(bound, std::max(cap + cap / 2, cap + 4096));
    out = grow(next);
    cap = next;
  }
}

std::size_t FirstArea(std::size_t bound, std::size_t sample_size) {
  return std::min(bound, std::max<std::size_t>(kFirstAreaBytes / sample_size, 1));
}

template <typename Sample>
py::array_t<Sample> EmptySamples() {
  return py::array_t<Sample>(0);
}

// decode(data, width, count=None)
template <typename Sample>
py::array DecodeTyped(const ByteView& view, std::optional<std::size_t> expected, const Cut& cut) {
  const std::size_t size = view.size();
  const std::size_t want = expected.value_or(std::numeric_limits<std::size_t>::max());
  const std::size_t bound = std::min(want, delta::frame::Bound(size));
  py::array_t<Sample> result(static_cast<py::ssize_t>(FirstArea(bound, sizeof(Sample))));
  delta::frame::Result r{};
  {
    std::optional<py::gil_scoped_release> unlocked;
    if (size >= kReleaseBytes) unlocked.emplace();
    r = DecodeWhole<Sample>(view.data(), size, want, result.mutable_data(), static_cast<std::size_t>(result.size()),
                            [&](std::size_t cap) {
                              py::gil_scoped_acquire locked;
                              result.resize({static_cast<py::ssize_t>(cap)}, false);
                              return result.mutable_data();
                            });
  }
  if (static_cast<std::size_t>(result.size()) != r.samples)
    result.resize({static_cast<py::ssize_t>(r.samples)}, false);
  const py::object error = FrameError(result, r, kWidth<Sample>, size, cut, expected, std::nullopt);
  if (!error.is_none()) Raise(error);
  return result;
}

py::array Decode(py::handle data, int width, std::optional<py::ssize_t> count) {
  if (count && *count < 0) throw py::value_error("count must be 0 or more, not " + std::to_string(*count));
  ByteView view(data, "data");
  const Cut cut = CutOf(data);
  std::optional<std::size_t> expected;
  if (count) expected = static_cast<std::size_t>(*count);
  return WithSample(width, [&](auto tag) -> py::array { return DecodeTyped<decltype(tag)>(view, expected, cut); });
}

// ---------------------------------------------------------------- decode_frames

// One frame's bytes: a bytes object is read directly (it is immutable and a
// reference is kept), anything else through the buffer protocol. `number`
// is the frame's number, for messages.
class FrameInput {
 public:
  FrameInput(py::handle obj, std::uint64_t number) {
    PyObject* o = obj.ptr();
    if (PyBytes_CheckExact(o)) {
      owner_ = py::reinterpret_borrow<py::object>(obj);
      data_ = reinterpret_cast<const std::uint8_t*>(PyBytes_AS_STRING(o));
      size_ = static_cast<std::size_t>(PyBytes_GET_SIZE(o));
    } else {
      // Held apart, so that the common case (bytes) keeps this object small:
      // a call holds one per frame.
      view_ = std::make_unique<ByteView>(obj, "frame " + std::to_string(number));
      data_ = view_->data();
      size_ = view_->size();
      cut_ = CutOf(obj);
    }
  }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  const Cut& cut() const { return cut_; }

 private:
  py::object owner_;
  std::unique_ptr<ByteView> view_;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  Cut cut_;
};

// A new one-dimensional array of `count` samples copied from `from`, through
// numpy's C API directly (this runs once per frame, under the GIL).
template <typename Sample>
PyObject* NewSamples(PyObject* descr, const Sample* from, std::size_t count) {
  auto& api = py::detail::npy_api::get();
  Py_INCREF(descr);  // stolen by NewFromDescr
  Py_intptr_t dims[1] = {static_cast<Py_intptr_t>(count)};
  PyObject* array = api.PyArray_NewFromDescr_(api.PyArray_Type_, descr, 1, dims, nullptr, nullptr, 0, nullptr);
  if (!array) throw py::error_already_set();
  if (count) std::memcpy(py::detail::array_proxy(array)->data, from, count * sizeof(Sample));
  return array;
}

// Asks the kernel to back [data, data + bytes) with huge pages where it
// can, as numpy does for its own large arrays: a block of fresh memory is
// otherwise touched a 4 KiB page at a time, and those page faults cost as
// much as decoding the samples written into them. Only for blocks of 4 MiB
// or more; a refusal changes nothing but speed.
void AdviseHugePages(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::size_t kPage = 4096;
  if (bytes < (std::size_t{4} << 20)) return;
  const auto start = (reinterpret_cast<std::uintptr_t>(data) + kPage - 1) & ~std::uintptr_t{kPage - 1};
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~std::uintptr_t{kPage - 1};
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

// The samples of many frames in one block of memory that grows with
// realloc (a large block moves by remapping its pages, not by copying), until
// it is handed to numpy.
template <typename Sample>
class SampleBlock {
 public:
  SampleBlock() = default;
  SampleBlock(const SampleBlock&) = delete;
  SampleBlock& operator=(const SampleBlock&) = delete;
  ~SampleBlock() { std::free(data_); }

  // Room for `count` samples in all, those held kept (growing by half at
  // least, so that a block grown piece by piece moves seldom); throws
  // std::bad_alloc.
  Sample* Reserve(std::size_t count) {
    if (count > capacity_) Resize(std::max(count, capacity_ + capacity_ / 2));
    return data_;
  }
  // Gives back the room beyond `count` samples (keeps it, should the
  // allocator fail to).
  void Shrink(std::size_t count) noexcept {
    if (count == 0 || count >= capacity_) return;
    if (void* smaller = std::realloc(data_, count * sizeof(Sample))) {
      data_ = static_cast<Sample*>(smaller);
      capacity_ = count;
    }
  }
  Sample* data() const { return data_; }
  // The memory, to be freed with std::free by the new owner.
  Sample* Release() { return std::exchange(data_, nullptr); }

 private:
  void Resize(std::size_t count) {
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(Sample)) throw std::bad_alloc();
    void* grown = std::realloc(data_, count * sizeof(Sample));
    if (!grown) throw std::bad_alloc();
    data_ = static_cast<Sample*>(grown);
    if (count > capacity_) AdviseHugePages(data_, count * sizeof(Sample));
    capacity_ = count;
  }
  Sample* data_ = nullptr;
  std::size_t capacity_ = 0;
};

// The samples of a group of frames are decoded into a scratch area of about
// this many bytes before they are copied out packed: small enough that they
// are still in cache when copied, and that the area, reused from one group to
// the next, is touched fresh only once per call; large enough that starting a
// group's threads costs little beside decoding it.
constexpr std::size_t kScratchBytes = std::size_t{8} << 20;
// The most bytes the block of a Frames object is reserved for at once.
constexpr std::size_t kFirstBlockBytes = std::size_t{1} << 30;

// Decodes the frames in groups, each on `threads` threads with the GIL
// released (delta::threads::DecodeFrames: each frame into its first area,
// as decode() reserves it, all in one area), then makes the group's arrays
// and errors in order under the GIL. A frame that holds more samples than its
// first area is decoded again into an area that grows. frames[i] is frame
// number first_number + i.
template <typename Sample>
py::list DecodeFramesTyped(const std::vector<FrameInput>& frames, unsigned threads, std::uint64_t first_number) {
  const std::size_t count = frames.size();
  std::vector<delta::threads::FrameRef> refs(count);
  for (std::size_t i = 0; i < count; ++i) refs[i] = {frames[i].data(), frames[i].size()};
  std::unique_ptr<Sample[]> area;
  std::size_t area_size = 0;
  std::vector<std::size_t> offsets;
  std::vector<delta::frame::Result> results;

  auto& api = py::detail::npy_api::get();
  py::object descr = py::reinterpret_steal<py::object>(
      api.PyArray_DescrFromType_(py::detail::npy_format_descriptor<Sample>::value));
  py::list out(count);
  for (std::size_t first = 0; first < count;) {
    offsets.assign(1, 0);
    std::size_t last = first;
    for (; last < count; ++last) {
      const std::size_t cap = FirstArea(frames[last].size() * 4, sizeof(Sample));
      if (last > first && (offsets.back() + cap) * sizeof(Sample) > kScratchBytes) break;
      offsets.push_back(offsets.back() + cap);
    }
    if (area_size < offsets.back()) {
      area.reset();
      area.reset(new Sample[offsets.back()]);
      area_size = offsets.back();
    }
    results.resize(last - first);
    {
      py::gil_scoped_release unlocked;
      delta::threads::DecodeFrames(refs.data() + first, last - first, area.get(), offsets.data(), results.data(),
                                   threads);
    }
    for (std::size_t i = first; i < last; ++i) {
      delta::frame::Result r = results[i - first];
      PyObject* samples;
      if (r.full) {
        std::vector<Sample> grown(offsets[i - first + 1] - offsets[i - first]);
        {
          py::gil_scoped_release unlocked;
          r = DecodeWhole<Sample>(frames[i].data(), frames[i].size(), std::numeric_limits<std::size_t>::max(),
                                  grown.data(), grown.size(), [&](std::size_t cap) {
                                    grown.resize(cap);
                                    return grown.data();
                                  });
        }
        samples = NewSamples<Sample>(descr.ptr(), grown.data(), r.samples);
      } else {
        samples = NewSamples<Sample>(descr.ptr(), area.get() + offsets[i - first], r.samples);
      }
      if (r.outcome != delta::frame::Outcome::Ok || frames[i].cut().cut) {
        const py::object array = py::reinterpret_steal<py::object>(samples);
        py::object error = FrameError(array, r, kWidth<Sample>, frames[i].size(), frames[i].cut(), std::nullopt,
                                      first_number + i);
        if (!error.is_none()) {
          PyList_SET_ITEM(out.ptr(), static_cast<py::ssize_t>(i), error.release().ptr());
          continue;
        }
        samples = array.inc_ref().ptr();
      }
      PyList_SET_ITEM(out.ptr(), static_cast<py::ssize_t>(i), samples);
    }
    first = last;
  }
  return out;
}

// Runs work(0), ..., work(parts - 1) at once, work(0) on the calling thread
// and each other part on a thread of its own (on the calling thread after
// work(0) when a thread cannot be started). `work` must not throw.
template <typename Work>
void InParallel(std::size_t parts, const Work& work) noexcept {
  std::array<std::thread, delta::threads::kMaxThreads> helpers;
  std::array<bool, delta::threads::kMaxThreads> started{};
  for (std::size_t part = 1; part < parts; ++part) {
    try {
      helpers[part] = std::thread([&work, part] { work(part); });
      started[part] = true;
    } catch (...) {
    }
  }
  work(0);
  for (std::size_t part = 1; part < parts; ++part) {
    if (started[part])
      helpers[part].join();
    else
      work(part);
  }
}

// The copy of a group is shared among threads for about this many bytes
// each, at least.
constexpr std::size_t kCopyBytesPerThread = std::size_t{256} << 10;

// decode_frames(..., as_arrays=False): every frame's samples into one block,
// frame after frame, and per frame its offset, outcome code (0 ok, 1
// truncated, 2 invalid, as delta::frame::Outcome), bit and bits left; all of
// it with the GIL released, so that nothing is made per frame under it.
//
// Frames whose bound fits their first area are decoded in groups by
// delta::threads::DecodeFrames into the scratch area, each frame at the place
// its bound allows; the group's samples are then copied packed to the end of
// the block, and its frames' figures filled, by as many threads as the copy
// is worth (the block's fresh pages are then touched by several threads at
// once, each in its own part). A frame whose bound exceeds its first area is
// decoded on its own, straight into the block, its area growing as samples
// come.
template <typename Sample>
py::object DecodePackedTyped(const std::vector<FrameInput>& frames, unsigned threads, std::uint64_t first_number,
                             py::handle frames_class) {
  namespace frame = delta::frame;
  const std::size_t count = frames.size();
  py::array_t<std::int64_t> offsets(static_cast<py::ssize_t>(count + 1));
  py::array_t<std::uint8_t> codes(static_cast<py::ssize_t>(count));
  py::array_t<std::uint64_t> bits(static_cast<py::ssize_t>(count));
  py::array_t<std::uint64_t> left(static_cast<py::ssize_t>(count));
  std::int64_t* at = offsets.mutable_data();
  std::uint8_t* code = codes.mutable_data();
  std::uint64_t* bit = bits.mutable_data();
  std::uint64_t* bits_left = left.mutable_data();

  // The frames' bytes as the threads layer takes them, the frames that their
  // container ended inside, and the samples all the frames can hold (for
  // the block, below), in one pass over the inputs.
  std::vector<delta::threads::FrameRef> refs(count);
  std::vector<std::size_t> cuts;
  constexpr std::size_t kMostFirst = kFirstBlockBytes / sizeof(Sample);
  std::size_t room = 0;
  for (std::size_t i = 0; i < count; ++i) {
    refs[i] = {frames[i].data(), frames[i].size()};
    if (frames[i].cut().cut) cuts.push_back(i);
    room = std::min(room + std::min(frame::Bound(frames[i].size()), kMostFirst), kMostFirst);
  }
  SampleBlock<Sample> block;
  std::size_t used = 0;
  bool out_of_memory = false;
  {
    py::gil_scoped_release unlocked;
    try {
      // The block is reserved at once for all the samples the frames can
      // hold (up to kFirstBlockBytes; beyond, it grows as it fills): growing
      // it group by group would move it (copying, while it is small enough
      // to come from the heap) and leave its new parts without huge pages.
      // Room never written is never touched, and is given back at the end.
      block.Reserve(room);
      const std::size_t scratch_samples = kScratchBytes / sizeof(Sample);
      SampleBlock<Sample> scratch;
      std::vector<std::size_t> places;     // each frame's place in the scratch area
      std::vector<std::size_t> packed;     // each frame's offset in the block
      std::vector<std::size_t> bounds;     // the first frame of each thread's part of the copy
      std::vector<frame::Result> results;
      const auto fill = [&](std::size_t i, const frame::Result& r, std::size_t offset) {
        at[i] = static_cast<std::int64_t>(offset);
        code[i] = static_cast<std::uint8_t>(r.outcome);
        bit[i] = r.bit;
        bits_left[i] = r.bits_left;
      };
      for (std::size_t first = 0; first < count;) {
        const std::size_t bound = frame::Bound(frames[first].size());
        if (FirstArea(bound, sizeof(Sample)) < bound) {
          const std::size_t start = used;
          const std::size_t first_area = FirstArea(bound, sizeof(Sample));
          Sample* out = block.Reserve(start + first_area) + start;
          const frame::Result r =
              DecodeWhole<Sample>(frames[first].data(), frames[first].size(), std::numeric_limits<std::size_t>::max(),
                                  out, first_area, [&](std::size_t cap) { return block.Reserve(start + cap) + start; });
          fill(first, r, start);
          used += r.samples;
          ++first;
          continue;
        }
        places.assign(1, 0);
        std::size_t last = first;
        for (; last < count; ++last) {
          const std::size_t need = frame::Bound(frames[last].size());
          if (FirstArea(need, sizeof(Sample)) < need) break;
          if (last > first && places.back() + need > scratch_samples) break;
          places.push_back(places.back() + need);
        }
        const std::size_t group = last - first;
        // Reused from group to group (larger for a group of one frame larger
        // than the area).
        Sample* area = scratch.Reserve(std::max(scratch_samples, places.back()));
        results.resize(group);
        delta::threads::DecodeFrames(refs.data() + first, group, area, places.data(), results.data(), threads);
        packed.resize(group + 1);
        packed[0] = used;
        for (std::size_t k = 0; k < group; ++k) packed[k + 1] = packed[k] + results[k].samples;
        Sample* out = block.Reserve(packed[group]);
        const std::size_t bytes = (packed[group] - used) * sizeof(Sample);
        const std::size_t parts =
            std::clamp<std::size_t>(bytes / kCopyBytesPerThread, 1, std::min<std::size_t>(threads, group));
        // Parts of about equal samples: part p starts at the first frame
        // whose samples start at or after its share.
        bounds.resize(parts + 1);
        for (std::size_t p = 0; p <= parts; ++p) {
          const std::size_t share = used + (packed[group] - used) * p / parts;
          bounds[p] = p == parts ? group
                                 : static_cast<std::size_t>(std::lower_bound(packed.begin(), packed.end() - 1, share) -
                                                            packed.begin());
        }
        const Sample* from = area;
        InParallel(parts, [&](std::size_t p) {
          for (std::size_t k = bounds[p]; k < bounds[p + 1]; ++k) {
            const frame::Result& r = results[k];
            if (r.samples) std::memcpy(out + packed[k], from + places[k], r.samples * sizeof(Sample));
            fill(first + k, r, packed[k]);
          }
        });
        used = packed[group];
        first = last;
      }
      block.Shrink(used);
    } catch (const std::bad_alloc&) {
      out_of_memory = true;
    }
  }
  if (out_of_memory) throw std::bad_alloc();
  at[count] = static_cast<std::int64_t>(used);

  // A frame its container ended inside is truncated whatever its bytes
  // hold (an invalid code before the cut stays invalid); the message of
  // each frame that is not whole needs a few figures besides.
  constexpr auto kOk = static_cast<std::uint8_t>(frame::Outcome::Ok);
  py::dict faults;
  const auto fault = [&](std::size_t i, std::uint8_t own) {
    const Cut& cut = frames[i].cut();
    faults[py::int_(i)] = py::make_tuple(frames[i].size(),
                                         cut.cut ? py::object(py::int_(cut.length)) : py::object(py::none()),
                                         static_cast<int>(own));
  };
  for (std::size_t i = 0; i < count; ++i)
    if (code[i] != kOk) fault(i, code[i]);
  for (const std::size_t i : cuts) {
    if (code[i] != kOk) continue;  // not whole in its own right: reported above
    code[i] = static_cast<std::uint8_t>(frame::Outcome::Truncated);
    fault(i, kOk);
  }

  py::array samples;
  if (used == 0) {
    samples = py::array_t<Sample>(0);
  } else {
    Sample* data = block.data();
    py::capsule owner(data, [](void* p) { std::free(p); });
    block.Release();  // the capsule frees it now
    samples = py::array_t<Sample>({static_cast<py::ssize_t>(used)}, {static_cast<py::ssize_t>(sizeof(Sample))}, data,
                                  owner);
  }
  return frames_class(kWidth<Sample>, first_number, samples, offsets, codes, bits, left, faults);
}

// _frame_error(samples, code, bit, bits_left, width, size, declared, frame):
// the error of a frame of a Frames object, as the list of decode_frames
// would hold it. `code` is how the frame's bytes end (delta::frame::Outcome),
// `declared` the length of a frame its container ended inside (else None).
py::object FrameErrorOf(const py::array& samples, int code, std::uint64_t bit, std::uint64_t bits_left, int width,
                        std::size_t size, std::optional<std::uint64_t> declared, std::uint64_t frame) {
  if (code < 0 || code > 2) throw py::value_error("code must be 0, 1 or 2");
  const delta::frame::Result r{static_cast<delta::frame::Outcome>(code), static_cast<std::size_t>(samples.size()),
                               bit, bits_left, false};
  const Cut cut{declared.has_value(), declared.value_or(0)};
  return FrameError(samples, r, width, size, cut, std::nullopt, frame);
}

py::object DecodeFrames(py::handle frames, int width, std::optional<py::ssize_t> threads, py::ssize_t first_frame,
                        bool as_arrays) {
  if (threads && *threads < 0)
    throw py::value_error("threads must be 0 (every usable core) or more, not " + std::to_string(*threads));
  if (first_frame < 1) throw py::value_error("first_frame must be 1 or more, not " + std::to_string(first_frame));
  const auto first = static_cast<std::uint64_t>(first_frame);
  WithSample(width, [](auto) { return 0; });  // checks the width before reading frames
  if (PyUnicode_Check(frames.ptr()) || PyBytes_Check(frames.ptr()) || PyByteArray_Check(frames.ptr()) ||
      PyMemoryView_Check(frames.ptr()))
    throw py::type_error("frames must be a sequence of bytes-like objects, not one bytes-like object");
  std::vector<FrameInput> inputs;
  if (PyList_CheckExact(frames.ptr()) || PyTuple_CheckExact(frames.ptr())) {
    const py::ssize_t n = PySequence_Fast_GET_SIZE(frames.ptr());
    PyObject** items = PySequence_Fast_ITEMS(frames.ptr());
    inputs.reserve(static_cast<std::size_t>(n));
    for (py::ssize_t i = 0; i < n; ++i) inputs.emplace_back(items[i], first + static_cast<std::uint64_t>(i));
  } else {
    py::iterator it;
    try {
      it = py::iter(frames);
    } catch (py::error_already_set& e) {
      if (!e.matches(PyExc_TypeError)) throw;
      throw py::type_error(std::string("frames must be an iterable of bytes-like objects, not '") +
                           Py_TYPE(frames.ptr())->tp_name + "'");
    }
    for (; it != py::iterator::sentinel(); ++it) inputs.emplace_back(*it, first + inputs.size());
  }
  // At most delta::threads::kMaxThreads, whatever was asked for.
  const unsigned want = delta::threads::ThreadCount(
      threads ? static_cast<unsigned>(std::min<py::ssize_t>(*threads, UINT_MAX)) : 0u);
  return WithSample(width, [&](auto tag) -> py::object {
    if (as_arrays) return DecodeFramesTyped<decltype(tag)>(inputs, want, first);
    return DecodePackedTyped<decltype(tag)>(inputs, want, first, g_frames);
  });
}

// ---------------------------------------------------------------- stream decoder

// Decoder's state for one sample type: the frame contract's stream decoder,
// which consumes every byte it is given (keeping those of an unfinished code)
// and reports how many it took, and the bytes a call did not take because
// max_samples stopped it, which go before the next chunk.
template <typename Sample>
class StreamState {
 public:
  py::object Decode(const ByteView& chunk, std::optional<std::size_t> max_samples) {
    const std::size_t limit = max_samples ? *max_samples : std::numeric_limits<std::size_t>::max();
    const std::size_t size = chunk.size();
    received_ += size;
    const std::uint8_t* data = chunk.data();
    std::size_t left = size;
    const bool behind = !kept_.empty();
    if (behind) {  // the chunk waits behind the bytes not yet taken
      kept_.insert(kept_.end(), chunk.data(), chunk.data() + size);
      data = kept_.data();
      left = kept_.size();
    }
    py::array_t<Sample> result(static_cast<py::ssize_t>(std::min<std::uint64_t>(limit, Room())));
    std::size_t produced = 0;
    delta::frame::Step step{};
    {
      std::optional<py::gil_scoped_release> unlocked;
      if (left >= kReleaseBytes) unlocked.emplace();
      step = Run(result, produced, data, left, limit);
    }
    stopped_at_limit_ = step == delta::frame::Step::Full;
    // What the call did not take stays for the next one.
    if (behind)
      kept_.erase(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(kept_.size() - left));
    else
      kept_.assign(data, data + left);
    result.resize({static_cast<py::ssize_t>(produced)}, false);
    if (step == delta::frame::Step::Invalid) Fail(result, produced);
    return result;
  }

  // Decodes what is held and classifies the stream's end; then starts a new
  // stream.
  py::object Flush() {
    py::array_t<Sample> result(static_cast<py::ssize_t>(Room()));
    std::size_t produced = 0;
    const std::uint8_t* data = kept_.data();
    std::size_t left = kept_.size();
    const delta::frame::Step step = Run(result, produced, data, left, std::numeric_limits<std::size_t>::max());
    result.resize({static_cast<py::ssize_t>(produced)}, false);
    if (step == delta::frame::Step::Invalid) Fail(result, produced);
    const delta::frame::Result end = decoder_.Finish();
    Reset();
    const py::object error = FrameError(result, end, kWidth<Sample>, 0, Cut{}, std::nullopt, std::nullopt);
    if (!error.is_none()) Raise(error);
    return result;
  }

  void Reset() {
    decoder_.Restart();
    kept_.clear();
    received_ = 0;
    stopped_at_limit_ = false;
    error_ = py::object();
  }

  // The bits received after the next code's start (after an invalid code,
  // from the invalid code on).
  std::uint64_t PendingBits() const { return received_ * 8 - decoder_.Position(); }
  bool NeedsInput() const { return !stopped_at_limit_; }
  const py::object& Error() const { return error_; }

 private:
  // Room for every code the bits received can still hold (the shortest code
  // is 2 bits), and one more, so that only max_samples fills the area.
  std::size_t Room() const { return static_cast<std::size_t>(PendingBits() / 2 + 1); }

  // Decodes data[0 .. left) (advancing data and left past the bytes taken)
  // into `result` from index `produced`, until the decoder needs more data,
  // finds an invalid code or has given `limit` samples. Grows the area (with
  // the GIL) should it fill before.
  delta::frame::Step Run(py::array_t<Sample>& result, std::size_t& produced, const std::uint8_t*& data,
                         std::size_t& left, std::size_t limit) {
    for (;;) {
      const auto cap = static_cast<std::size_t>(result.size());
      Sample* out = result.mutable_data();
      const delta::frame::StepResult s = decoder_.Decode(out + produced, cap - produced, data, left);
      produced += s.samples;
      data += s.consumed;
      left -= s.consumed;
      if (s.step != delta::frame::Step::Full || produced >= limit) return s.step;
      const std::size_t next = std::min<std::size_t>(limit, std::max(cap + cap / 2, cap + 4096));
      if (PyGILState_Check()) {
        result.resize({static_cast<py::ssize_t>(next)}, false);
      } else {
        py::gil_scoped_acquire locked;
        result.resize({static_cast<py::ssize_t>(next)}, false);
      }
    }
  }

  [[noreturn]] void Fail(const py::object& samples, std::size_t produced) {
    kept_.clear();
    error_ = MakeInvalidCodeError(samples, produced, decoder_.Position(), kWidth<Sample>, std::nullopt);
    Raise(error_);
  }

  delta::frame::StreamDecoder<Sample> decoder_;
  std::vector<std::uint8_t> kept_;  // held back by max_samples: the stream's next bytes
  std::uint64_t received_ = 0;      // bytes of the stream given so far
  bool stopped_at_limit_ = false;   // the last call filled max_samples before the decoder needed data
  py::object error_;                // the invalid code that broke the stream, if any
};

class Decoder {
 public:
  explicit Decoder(int width) : width_(width) {
    WithSample(width, [&](auto tag) {
      impl_.template emplace<StreamState<decltype(tag)>>();
      return 0;
    });
  }

  py::object Decode(py::handle chunk, std::optional<py::ssize_t> max_samples) {
    if (max_samples && *max_samples < 0)
      throw py::value_error("max_samples must be 0 or more, not " + std::to_string(*max_samples));
    Busy busy(*this);
    ByteView view(chunk, "chunk");
    return std::visit(
        [&](auto& d) -> py::object {
          if (d.Error()) Raise(g_invalid_code_error, d.Error());
          return d.Decode(view, max_samples ? std::optional<std::size_t>(static_cast<std::size_t>(*max_samples))
                                            : std::nullopt);
        },
        impl_);
  }

  py::object Flush() {
    Busy busy(*this);
    return std::visit(
        [&](auto& d) -> py::object {
          if (d.Error()) Raise(g_invalid_code_error, d.Error());
          return d.Flush();
        },
        impl_);
  }

  void Reset() {
    Busy busy(*this);
    std::visit([](auto& d) { d.Reset(); }, impl_);
  }
  std::size_t PendingBits() const {
    return std::visit([](const auto& d) { return d.PendingBits(); }, impl_);
  }
  bool NeedsInput() const {
    return std::visit([](const auto& d) { return d.NeedsInput(); }, impl_);
  }
  int Width() const { return width_; }

 private:
  // Refuses a second call while one runs in another thread (the GIL is
  // released while decoding).
  struct Busy {
    explicit Busy(Decoder& d) : d_(d) {
      if (d_.busy_) throw std::runtime_error("this Decoder is already decoding in another thread");
      d_.busy_ = true;
    }
    ~Busy() { d_.busy_ = false; }
    Decoder& d_;
  };

  int width_;
  bool busy_ = false;
  std::variant<StreamState<std::uint8_t>, StreamState<std::int16_t>, StreamState<std::int32_t>> impl_;
};

// ---------------------------------------------------------------- container

// Reads a binary file fed in pieces through the frame contract's container
// splitter: a container's frames, each as soon as its last byte is read, or
// the whole file as one plain frame. Holds only the bytes of the frame being
// read (and of a length prefix cut between two pieces).
class ContainerReader {
 public:
  using Event = delta::frame::ContainerSplitter::Event;
  using End = delta::frame::ContainerSplitter::End;

  // The frames that these bytes complete, in order (bytes objects). After
  // bytes that the container cannot be read on from, returns the frames
  // before them; the next call (Feed or Finish) raises ContainerError.
  py::list Feed(py::handle chunk) {
    ByteView view(chunk, "the file's data");
    Check();
    py::list out;
    if (plain_) {
      held_.insert(held_.end(), view.data(), view.data() + view.size());
      return out;
    }
    const std::uint8_t* data = view.data();
    std::size_t size = view.size();
    const bool behind = !held_.empty();
    if (behind) {  // the bytes of a header or a length cut by the last piece come first
      held_.insert(held_.end(), data, data + size);
      data = held_.data();
      size = held_.size();
    }
    std::size_t at = 0;
    for (;;) {
      const auto s = splitter_.Next(data + at, size - at);
      const std::uint8_t* piece = data + at;
      at += s.used;
      switch (s.event) {
        case Event::NeedData:
          if (behind)
            held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(at));
          else
            held_.assign(data + at, data + size);
          return out;
        case Event::Plain:
          // Nothing is taken before this: the bytes so far are the file's first.
          plain_ = true;
          if (!behind) held_.assign(data, data + size);
          return out;
        case Event::Header: width_ = s.width; break;
        case Event::FrameStart:
          length_ = s.length;
          frame_.clear();
          ready_ = py::object();
          break;
        case Event::FrameBytes:
          if (frame_.empty() && !ready_ && s.used == length_)  // the whole frame in this piece
            ready_ = py::bytes(reinterpret_cast<const char*>(piece), s.used);
          else
            frame_.insert(frame_.end(), piece, piece + s.used);
          break;
        case Event::FrameEnd: out.append(TakeFrame()); break;
        case Event::Error: {
          // The frames before are returned; the next call raises.
          const bool prefix = s.prefix == delta::frame::PrefixCheck::Bad;
          SetError(prefix ? "its length is not a number of at most 10 bytes and 64 bits"
                          : delta::frame::HeaderCheckText(s.check),
                   prefix ? std::optional<std::uint64_t>(s.frame) : std::nullopt);
          held_.clear();
          return out;
        }
      }
    }
  }

  // The file has ended: its last frame (the plain frame, or a frame the
  // file ends inside, as a CutFrame), or None. Raises ContainerError for a
  // file that ends inside the header or inside a frame's length.
  py::object Finish() {
    Check();
    finished_ = true;
    switch (splitter_.Finish(held_.size())) {
      case End::Whole: return py::none();
      case End::Plain:
        plain_ = true;
        return py::bytes(reinterpret_cast<const char*>(held_.data()), held_.size());
      case End::CutFrame: return g_cut_frame(TakeFrame(), py::int_(length_));
      case End::CutPrefix: Fail(delta::frame::ContainerEndText(End::CutPrefix), splitter_.Frames() + 1);
      case End::CutHeader:
      case End::Failed: break;
    }
    Fail(delta::frame::ContainerEndText(End::CutHeader), std::nullopt);
  }

  py::object Width() const { return plain_ || width_ == 0 ? py::object(py::none()) : py::object(py::int_(width_)); }
  bool Plain() const { return plain_; }
  std::uint64_t Frames() const { return splitter_.Frames(); }

 private:
  void Check() const {
    if (error_) Raise(error_);
    if (finished_) throw py::value_error("this file has been read to its end already");
  }

  py::object TakeFrame() {
    py::object frame = ready_ ? ready_ : py::bytes(reinterpret_cast<const char*>(frame_.data()), frame_.size());
    ready_ = py::object();
    frame_.clear();
    if (frame_.capacity() > (std::size_t{1} << 20)) std::vector<std::uint8_t>().swap(frame_);
    return frame;
  }

  // The container cannot be read on; every later call says so.
  void SetError(const std::string& what, std::optional<std::uint64_t> frame) {
    const std::string message = frame ? "frame " + std::to_string(*frame) + ": " + what : what;
    error_ = g_container_error(message, frame ? py::object(py::int_(*frame)) : py::object(py::none()));
  }
  [[noreturn]] void Fail(const std::string& what, std::optional<std::uint64_t> frame) {
    SetError(what, frame);
    Raise(error_);
  }

  delta::frame::ContainerSplitter splitter_;
  std::vector<std::uint8_t> held_;   // a cut header or length; for a plain file, the whole file
  std::vector<std::uint8_t> frame_;  // the current frame's bytes so far
  py::object ready_;                 // the current frame, when it came whole in one piece
  std::uint64_t length_ = 0;         // the current frame's length
  int width_ = 0;
  bool plain_ = false;
  bool finished_ = false;
  py::object error_;
};

// The bytes of a container of `width`-bit frames: its header (when `header`)
// and each frame with its length. Frames are numbered from `first` in
// messages.
py::bytes ContainerBytes(py::handle frames, int width, bool header, py::ssize_t first) {
  if (!delta::frame::ValidWidth(width))
    throw py::value_error("width must be 8, 16 or 32, not " + std::to_string(width));
  if (PyUnicode_Check(frames.ptr()) || PyBytes_Check(frames.ptr()) || PyByteArray_Check(frames.ptr()) ||
      PyMemoryView_Check(frames.ptr()))
    throw py::type_error("frames must be an iterable of bytes-like objects, not one bytes-like object");
  std::vector<FrameInput> inputs;
  std::size_t total = header ? delta::frame::kContainerHeaderSize : 0;
  auto number = static_cast<std::uint64_t>(first);
  for (py::handle item : py::iter(frames)) {
    const FrameInput& frame = inputs.emplace_back(item, number);
    if (frame.cut().cut)
      throw py::value_error("frame " + std::to_string(number) + " is cut short: its container ended after " +
                            std::to_string(frame.size()) + " of its " + Count(frame.cut().length, "byte") +
                            "; pass bytes(frame) to store what is left as a whole frame");
    std::uint8_t prefix[delta::frame::kMaxLengthPrefix];
    total += delta::frame::WriteFrameLength(frame.size(), prefix) + frame.size();
    ++number;
  }
  PyObject* raw = PyBytes_FromStringAndSize(nullptr, static_cast<py::ssize_t>(total));
  if (!raw) throw py::error_already_set();
  auto out = py::reinterpret_steal<py::bytes>(raw);
  auto* at = reinterpret_cast<std::uint8_t*>(PyBytes_AS_STRING(raw));
  if (header) {
    delta::frame::WriteContainerHeader(at, width);
    at += delta::frame::kContainerHeaderSize;
  }
  for (const FrameInput& frame : inputs) {
    at += delta::frame::WriteFrameLength(frame.size(), at);
    if (frame.size()) std::memcpy(at, frame.data(), frame.size());
    at += frame.size();
  }
  return out;
}

// ---------------------------------------------------------------- encode

// Encodes a one-dimensional C-contiguous array of the width's sample type,
// or of int64 (then every value is checked against the width's range).
py::bytes EncodeArray(py::array samples, int width) {
  if (samples.ndim() != 1 || !(samples.flags() & py::array::c_style))
    throw py::value_error("samples must be a one-dimensional contiguous array");
  const std::size_t count = static_cast<std::size_t>(samples.size());
  const std::size_t capacity = delta::MaxEncodedSize(count, width == 8 || width == 16 || width == 32 ? width : 32);
  PyObject* raw = PyBytes_FromStringAndSize(nullptr, static_cast<py::ssize_t>(capacity));
  if (!raw) throw py::error_already_set();
  py::bytes out = py::reinterpret_steal<py::bytes>(raw);
  auto* dest = reinterpret_cast<std::uint8_t*>(PyBytes_AS_STRING(raw));
  delta::EncodeResult r{};
  const bool wide = samples.dtype().is(py::dtype::of<std::int64_t>());
  const void* src = samples.data();
  auto run = [&] {
    std::optional<py::gil_scoped_release> unlocked;
    if (count >= kReleaseBytes) unlocked.emplace();
    if (wide) {
      r = delta::EncodeValues(static_cast<const std::int64_t*>(src), count, width, dest, capacity);
    } else {
      r = WithSample(width, [&](auto tag) {
        using Sample = decltype(tag);
        return delta::EncodeFrame(static_cast<const Sample*>(src), count, dest, capacity);
      });
    }
  };
  if (wide) {
    WithSample(width, [](auto) { return 0; });
    run();
  } else {
    const bool same = WithSample(width, [&](auto tag) { return samples.dtype().is(py::dtype::of<decltype(tag)>()); });
    if (!same) throw py::type_error("samples must be an array of the width's sample type or of int64");
    run();
  }
  if (r.status == delta::EncodeStatus::OutOfRange) {
    const std::int64_t value = static_cast<const std::int64_t*>(src)[r.samples];
    std::string range = width == 8 ? "0..255" : width == 16 ? "-32768..32767" : "-2147483648..2147483647";
    throw py::value_error("sample at index " + std::to_string(r.samples) + " is " + std::to_string(value) +
                          ", which " + AWidth(width) + "-bit sample cannot hold (" + range + ")");
  }
  if (r.status != delta::EncodeStatus::Ok) throw std::runtime_error("the encoder refused the samples");
  if (_PyBytes_Resize(&raw, static_cast<py::ssize_t>(r.bytes)) != 0) {
    out.release();
    throw py::error_already_set();
  }
  out.release();
  return py::reinterpret_steal<py::bytes>(raw);
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The codec core of morvela, bound directly (use the functions of the morvela package).";
  // Signatures are written into the docstrings, in Python's terms.
  py::options options;
  options.disable_function_signatures();
  py::module_ errors = py::module_::import("morvela._errors");
  g_invalid_code_error = py::object(errors.attr("InvalidCodeError")).release();
  g_truncated_error = py::object(errors.attr("TruncatedError")).release();
  g_container_error = py::object(errors.attr("ContainerError")).release();
  g_cut_frame = py::object(py::module_::import("morvela._frames").attr("CutFrame")).release();
  g_frames = py::object(py::module_::import("morvela._frames").attr("Frames")).release();

  m.def("decode", &Decode, py::arg("data"), py::arg("width"), py::arg("count") = py::none(),
        R"doc(decode(data: bytes-like, width: int, count: int | None = None) -> numpy.ndarray

Decode a delta-coded stream into a numpy array of samples.

Parameters
----------
data : bytes-like
    The stream: bytes, bytearray, memoryview, a C-contiguous numpy uint8
    array or any other contiguous buffer of single bytes. It is read in
    place, never copied.
width : int
    The sample width: 8, 16 or 32.
count : int, optional
    The number of samples to decode: a stream holding at least that many
    gives them (the rest is not read). By default the whole stream is
    decoded, and it must end after a complete code, followed at most by the
    zero padding of its last byte (fewer than 8 bits, all 0).

Returns
-------
numpy.ndarray
    One-dimensional, of dtype uint8, int16 or int32 for width 8, 16 or 32.

Raises
------
InvalidCodeError
    The stream holds a code that the width does not recognise; the error
    carries the samples before it (.samples) and where it begins
    (.bit_offset).
TruncatedError
    The stream ends inside a code (8 bits or more are left after the last
    complete code, or a left bit is 1), or count samples were asked for and
    the data holds fewer, or data is a CutFrame (a frame its container
    ends inside). The error carries the samples before the end (.samples),
    the bit after the last complete code (.bit_offset), the bits left from
    there (.bits_left) and the count asked for (.expected, or None).
TypeError
    data is not a contiguous bytes-like object.
ValueError
    width is not 8, 16 or 32, or count is negative.
)doc");

  m.def("decode_frames", &DecodeFrames, py::arg("frames"), py::arg("width"), py::arg("threads") = py::none(),
        py::arg("first_frame") = 1, py::arg("as_arrays") = true,
        R"doc(decode_frames(frames: Iterable[bytes-like], width: int, threads: int | None = None, first_frame: int = 1, as_arrays: bool = True) -> list | Frames

Decode many frames at once, on several threads, with the GIL released.

Each frame is its own stream (decoded from its start, as decode(frame,
width) would) and is decoded whole.

Parameters
----------
frames : iterable of bytes-like
    The frames, each bytes, bytearray, memoryview, numpy uint8 array, ...
    (a CutFrame from read_container is reported truncated).
width : int
    The sample width: 8, 16 or 32.
threads : int, optional
    The most threads to use; None or 0: as many as the process may run on,
    and never more than 64 (a larger count runs on 64). Small batches use
    fewer (a thread is started for every 16 KiB of input or so).
first_frame : int
    The number of the first frame (1 by default): frames are numbered
    first_frame, first_frame + 1, ... in the errors, so that an input
    decoded in batches keeps its numbers.
as_arrays : bool
    True (the default): a list with an array (or error) per frame. False: a
    Frames object holding every frame's samples in one array with offsets,
    made without a Python object per frame (the cheaper form for many small
    frames, and the one that gains from threads on them).

Returns
-------
list
    One item per frame, in order (results[i] is frame number
    first_frame + i): its samples as a numpy array, or, for a frame that is
    not whole, the error describing it (not raised): an InvalidCodeError
    for an invalid code, a TruncatedError for a frame ending inside a code
    or cut by its container. Both carry the samples before (.samples), the
    bit (.bit_offset), and the frame's number (.frame), which their message
    names ("frame 13: ..."). One bad frame never loses the others.
Frames
    With as_arrays=False: .samples (every frame's samples, frame after
    frame), .offsets (frame i is samples[offsets[i]:offsets[i + 1]]),
    .outcomes ("ok", "truncated", "invalid"), .bit_offsets, .bits_left; as
    a sequence, frames[i] gives what the list gives (a whole frame's samples
    as a view into .samples).

Raises
------
TypeError
    frames is not an iterable of contiguous bytes-like objects (the message
    names the first frame at fault by its number); nothing is decoded then.
ValueError
    width is not 8, 16 or 32, threads is negative or first_frame is less
    than 1.
)doc");

  m.def("_frame_error", &FrameErrorOf, py::arg("samples"), py::arg("code"), py::arg("bit"), py::arg("bits_left"),
        py::arg("width"), py::arg("size"), py::arg("declared"), py::arg("frame"),
        "_frame_error(samples, code, bit, bits_left, width, size, declared, frame) -> InvalidCodeError | "
        "TruncatedError\n\nThe error of a frame of a Frames object (use Frames[i] or Frames.error(i)).");

  py::class_<Decoder> decoder(m, "Decoder", R"doc(Decoder(width)

A stream decoder for data that arrives in pieces, used like
zlib.decompressobj: each decode(chunk) takes the next bytes of one stream and
returns the samples whose codes are complete, keeping the bits of an
unfinished code for the next call.

Parameters
----------
width : int
    The sample width: 8, 16 or 32.

Examples
--------
>>> d = Decoder(8)
>>> d.decode(b"\x2a")   # +1 and +2 fill the byte
array([1, 3], dtype=uint8)
>>> d.decode(b"\x1d")   # -3 completes; the rest is padding
array([0], dtype=uint8)
>>> d.pending_bits
3
)doc");
  decoder.def(py::init<int>(), py::arg("width"))
      .def("decode", &Decoder::Decode, py::arg("chunk"), py::arg("max_samples") = py::none(),
           R"doc(decode(chunk: bytes-like, max_samples: int | None = None) -> numpy.ndarray

Decode the next bytes of the stream.

Parameters
----------
chunk : bytes-like
    The next bytes (b"" to go on with bytes already given).
max_samples : int, optional
    Return at most this many samples; the rest stays held for the next call
    (needs_input is then False).

Returns
-------
numpy.ndarray
    The samples whose codes are complete in the bytes given so far.

Raises
------
InvalidCodeError
    An invalid code; .samples holds the samples of this call before it and
    .bit_offset its position from the start of the stream. The stream
    cannot go on: every later call raises the same error until reset().
)doc")
      .def("flush", &Decoder::Flush, R"doc(flush() -> numpy.ndarray

End the stream: decode every complete code still held and start a new stream.

Returns
-------
numpy.ndarray
    The samples still held (those that max_samples kept back).

Raises
------
TruncatedError
    The stream ended inside a code: after the last complete code, 8 bits or
    more are left, or a left bit is 1. .samples holds the samples decoded
    by this call (the earlier ones were returned by decode()), .bit_offset
    the stream bit where the cut code starts, .bits_left its bits; the
    message counts every sample of the stream. The decoder starts a new
    stream all the same.
InvalidCodeError
    As decode().
)doc")
      .def("reset", &Decoder::Reset, "reset() -> None\n\nForget everything held and start a new stream (also after an invalid code).")
      .def_property_readonly("width", &Decoder::Width, "The sample width: 8, 16 or 32.")
      .def_property_readonly("pending_bits", &Decoder::PendingBits,
                             "The number of bits received but not yet decoded: 0 at a code boundary, otherwise "
                             "an unfinished code (or the padding of a frame's last byte), or what max_samples "
                             "kept back.")
      .def_property_readonly("needs_input", &Decoder::NeedsInput,
                             "False when the last decode() stopped at max_samples: call decode(b\"\") for the "
                             "samples held; True otherwise.")
      .def("__repr__", [](const Decoder& d) {
        return "<morvela.Decoder width=" + std::to_string(d.Width()) +
               " pending_bits=" + std::to_string(d.PendingBits()) + ">";
      });

  py::class_<ContainerReader>(m, "_ContainerReader",
                              "Splits a binary file fed in pieces into its frames (use morvela.read_container).")
      .def(py::init<>())
      .def("feed", &ContainerReader::Feed, py::arg("data"),
           "feed(data: bytes-like) -> list[bytes]\n\nThe next bytes of the file; returns the frames they complete.")
      .def("finish", &ContainerReader::Finish,
           "finish() -> bytes | CutFrame | None\n\nThe file has ended: its last frame, if any; raises ContainerError "
           "for a file cut inside its header or a frame's length.")
      .def_property_readonly("width", &ContainerReader::Width,
                             "The width of the container's header (None before it, and for a plain file).")
      .def_property_readonly("plain", &ContainerReader::Plain, "True when the file is not a container.")
      .def_property_readonly("frames", &ContainerReader::Frames, "The frames begun so far.");
  m.def("_container_bytes", &ContainerBytes, py::arg("frames"), py::arg("width"), py::arg("header"),
        py::arg("first_frame"),
        "_container_bytes(frames, width, header, first_frame) -> bytes\n\nThe frames with their lengths, after the "
        "header when header is true (use morvela.write_container).");

  // Shown as part of the package, where users find them.
  for (const char* name : {"decode", "decode_frames", "Decoder"}) m.attr(name).attr("__module__") = "morvela";

  m.def("_encode_array", &EncodeArray, py::arg("samples"), py::arg("width"),
        "_encode_array(samples: numpy.ndarray, width: int) -> bytes\n\nEncode a 1-D contiguous array of the width's "
        "sample type or of int64 (use morvela.encode).");
}
