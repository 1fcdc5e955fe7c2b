// morvela._core: the codec core bound for Python. Bytes-like inputs are read
// in place through the buffer protocol, samples come back as numpy arrays,
// and the decoding itself runs with the GIL released.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "delta/chunked.h"
#include "delta/encoder.h"
#include "delta/frame/outcome.h"
#include "delta/stream.h"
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

// The error classes, defined in morvela._errors; kept for the life of the
// process.
py::handle g_invalid_code_error;
py::handle g_truncated_error;

[[noreturn]] void Raise(py::handle type, const py::object& error) {
  PyErr_SetObject(type.ptr(), error.ptr());
  throw py::error_already_set();
}

py::object MakeInvalidCodeError(py::object samples, std::size_t count, std::uint64_t bit, int width,
                                std::optional<std::size_t> frame) {
  std::string message = "invalid code at bit " + std::to_string(bit) + " (byte " + std::to_string(bit / 8) +
                        ", bit " + std::to_string(bit % 8) + ") of a stream of " + std::to_string(width) +
                        "-bit samples, after " + std::to_string(count) + " samples";
  if (frame) message = "frame " + std::to_string(*frame) + ": " + message;
  py::object frame_index = frame ? py::object(py::int_(*frame)) : py::object(py::none());
  return g_invalid_code_error(message, samples, py::int_(bit), frame_index);
}

// A caller's bytes-like object, held through the buffer protocol for as long
// as this object lives (the exporter cannot resize it meanwhile). Must be
// created and destroyed with the GIL held.
class ByteView {
 public:
  ByteView(py::handle obj, const std::string& what) {
    PyObject* o = obj.ptr();
    if (PyUnicode_Check(o)) throw py::type_error(what + " must be a bytes-like object, not str (encode the text first)");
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

// How decoding a whole stream ended.
struct Run {
  std::size_t samples;
  bool invalid;      // an invalid code at bit_offset
  bool exhausted;    // the data ran out before `want` samples
  std::uint64_t bit_offset;
};

// Decodes a stream from its start: `want` samples, or all of them when want
// is SIZE_MAX. Writes to out[0..cap) and, when that fills before the data
// ends, calls grow(new_cap), which returns the (moved) area with the samples
// written so far kept; decoding goes on from the resume byte.
template <typename Sample, typename Grow>
Run DecodeStream(const std::uint8_t* data, std::size_t size, std::size_t want, Sample* out, std::size_t cap,
                 Grow&& grow) {
  if (want == 0) return {0, false, false, 0};
  if (size == 0) return {0, false, true, 0};
  const std::size_t bound = std::min(want, size * 4);  // the shortest code is 2 bits
  delta::ChunkDecoder<Sample> decoder;
  std::size_t done = 0;
  for (;;) {
    const delta::ChunkResult r = decoder.Decode(out + done, cap - done, data, size);
    done += r.samples;
    if (r.outcome == delta::Outcome::Invalid) return {done, true, false, decoder.Position()};
    if (r.outcome == delta::Outcome::Exhausted) return {done, false, true, 0};
    if (done == want) return {done, false, false, 0};
    if (cap >= bound) return {done, false, true, 0};  // no bit left for another code
    data += r.next;
    size -= r.next;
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
py::array DecodeTyped(const ByteView& view, bool counted, std::size_t want) {
  const std::size_t size = view.size();
  const std::size_t bound = std::min(want, size * 4);
  py::array_t<Sample> result(static_cast<py::ssize_t>(FirstArea(bound, sizeof(Sample))));
  Sample* out = result.mutable_data();
  Run run{};
  {
    std::optional<py::gil_scoped_release> unlocked;
    if (size >= kReleaseBytes) unlocked.emplace();
    run = DecodeStream<Sample>(view.data(), size, want, out, static_cast<std::size_t>(result.size()),
                               [&](std::size_t cap) {
                                 py::gil_scoped_acquire locked;
                                 result.resize({static_cast<py::ssize_t>(cap)}, false);
                                 return result.mutable_data();
                               });
  }
  if (static_cast<std::size_t>(result.size()) != run.samples)
    result.resize({static_cast<py::ssize_t>(run.samples)}, false);
  if (run.invalid)
    Raise(g_invalid_code_error,
          MakeInvalidCodeError(result, run.samples, run.bit_offset, kWidth<Sample>, std::nullopt));
  if (counted && run.exhausted) {
    const std::string message = "the data holds " + std::to_string(run.samples) + " of the " +
                                std::to_string(want) + " samples asked for";
    Raise(g_truncated_error, g_truncated_error(message, result, py::int_(want)));
  }
  return result;
}

py::array Decode(py::handle data, int width, std::optional<py::ssize_t> count) {
  if (count && *count < 0) throw py::value_error("count must be 0 or more, not " + std::to_string(*count));
  ByteView view(data, "data");
  const bool counted = count.has_value();
  const std::size_t want = counted ? static_cast<std::size_t>(*count) : std::numeric_limits<std::size_t>::max();
  return WithSample(width, [&](auto tag) -> py::array { return DecodeTyped<decltype(tag)>(view, counted, want); });
}

// ---------------------------------------------------------------- decode_frames

// One frame's bytes: a bytes object is read directly (it is immutable and a
// reference is kept), anything else through the buffer protocol.
class FrameInput {
 public:
  FrameInput(py::handle obj, std::size_t index) {
    PyObject* o = obj.ptr();
    if (PyBytes_CheckExact(o)) {
      owner_ = py::reinterpret_borrow<py::object>(obj);
      data_ = reinterpret_cast<const std::uint8_t*>(PyBytes_AS_STRING(o));
      size_ = static_cast<std::size_t>(PyBytes_GET_SIZE(o));
    } else {
      view_.emplace(obj, "frame " + std::to_string(index));
      data_ = view_->data();
      size_ = view_->size();
    }
  }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  py::object owner_;
  std::optional<ByteView> view_;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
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

// The samples of a group of frames decoded together take this many bytes at
// most (a single frame's first area may be larger), so that memory stays
// bounded whatever the number of frames.
constexpr std::size_t kGroupBytes = std::size_t{64} << 20;

// Decodes the frames in groups, each on `threads` threads with the GIL
// released (delta::threads::DecodeFrames: each frame into its first area,
// as decode() reserves it, all in one area), then makes the group's arrays in
// order under the GIL. A frame that holds more samples than its first area
// is decoded again into an area that grows.
template <typename Sample>
py::list DecodeFramesTyped(const std::vector<FrameInput>& frames, unsigned threads) {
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
      if (last > first && (offsets.back() + cap) * sizeof(Sample) > kGroupBytes) break;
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
      const delta::frame::Result& r = results[i - first];
      Run run{r.samples, r.outcome == delta::frame::Outcome::Invalid, false, r.bit};
      PyObject* samples;
      if (r.full) {
        std::vector<Sample> grown(offsets[i - first + 1] - offsets[i - first]);
        {
          py::gil_scoped_release unlocked;
          run = DecodeStream<Sample>(frames[i].data(), frames[i].size(), std::numeric_limits<std::size_t>::max(),
                                     grown.data(), grown.size(), [&](std::size_t more) {
                                       grown.resize(more);
                                       return grown.data();
                                     });
        }
        samples = NewSamples<Sample>(descr.ptr(), grown.data(), run.samples);
      } else {
        samples = NewSamples<Sample>(descr.ptr(), area.get() + offsets[i - first], r.samples);
      }
      if (run.invalid) {
        py::object error = MakeInvalidCodeError(py::reinterpret_steal<py::object>(samples), run.samples,
                                                run.bit_offset, kWidth<Sample>, i);
        PyList_SET_ITEM(out.ptr(), static_cast<py::ssize_t>(i), error.release().ptr());
      } else {
        PyList_SET_ITEM(out.ptr(), static_cast<py::ssize_t>(i), samples);
      }
    }
    first = last;
  }
  return out;
}

py::list DecodeFrames(py::handle frames, int width, std::optional<py::ssize_t> threads) {
  if (threads && *threads < 1) throw py::value_error("threads must be 1 or more, not " + std::to_string(*threads));
  WithSample(width, [](auto) { return 0; });  // checks the width before reading frames
  if (PyUnicode_Check(frames.ptr()) || PyBytes_Check(frames.ptr()) || PyByteArray_Check(frames.ptr()) ||
      PyMemoryView_Check(frames.ptr()))
    throw py::type_error("frames must be a sequence of bytes-like objects, not one bytes-like object");
  std::vector<FrameInput> inputs;
  if (PyList_CheckExact(frames.ptr()) || PyTuple_CheckExact(frames.ptr())) {
    const py::ssize_t n = PySequence_Fast_GET_SIZE(frames.ptr());
    PyObject** items = PySequence_Fast_ITEMS(frames.ptr());
    inputs.reserve(static_cast<std::size_t>(n));
    for (py::ssize_t i = 0; i < n; ++i) inputs.emplace_back(items[i], static_cast<std::size_t>(i));
  } else {
    py::iterator it;
    try {
      it = py::iter(frames);
    } catch (py::error_already_set& e) {
      if (!e.matches(PyExc_TypeError)) throw;
      throw py::type_error(std::string("frames must be an iterable of bytes-like objects, not '") +
                           Py_TYPE(frames.ptr())->tp_name + "'");
    }
    for (; it != py::iterator::sentinel(); ++it) inputs.emplace_back(*it, inputs.size());
  }
  // At most delta::threads::kMaxThreads, whatever was asked for.
  const unsigned want = delta::threads::ThreadCount(
      threads ? static_cast<unsigned>(std::min<py::ssize_t>(*threads, UINT_MAX)) : 0u);
  return WithSample(width, [&](auto tag) { return DecodeFramesTyped<decltype(tag)>(inputs, want); });
}

// ---------------------------------------------------------------- stream decoder

// Decoder's state for one sample type: the core's chunk decoder, which
// carries the bytes of a code that a chunk ends inside, and the bytes that
// max_samples kept back (the rest of a chunk from the resume byte on), which
// are decoded before the next chunk.
template <typename Sample>
class StreamDecoder {
 public:
  py::object Decode(const ByteView& chunk, std::optional<std::size_t> max_samples) {
    const std::size_t limit = max_samples ? *max_samples : std::numeric_limits<std::size_t>::max();
    const std::size_t size = chunk.size();
    received_ += size;
    // One more than the bits received can hold: the call stops at the limit
    // or, with every complete code decoded, at the end of the data.
    const auto cap = static_cast<std::size_t>(std::min<std::uint64_t>(limit, PendingBits() / 2 + 1));
    py::array_t<Sample> result(static_cast<py::ssize_t>(cap));
    Sample* out = result.mutable_data();
    std::size_t produced = 0;
    bool invalid = false;
    {
      std::optional<py::gil_scoped_release> unlocked;
      if (kept_.size() + size >= kReleaseBytes) unlocked.emplace();
      bool chunk_taken = false;
      if (!kept_.empty()) {
        const delta::ChunkResult r = decoder_.Decode(out, cap, kept_.data(), kept_.size());
        produced = r.samples;
        invalid = r.outcome == delta::Outcome::Invalid;
        if (r.outcome == delta::Outcome::Completed) {  // the limit again: the chunk waits behind the rest
          kept_.erase(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(r.next));
          kept_.insert(kept_.end(), chunk.data(), chunk.data() + size);
          chunk_taken = true;
        } else {
          kept_.clear();
        }
      }
      if (!chunk_taken && !invalid) {
        const delta::ChunkResult r = decoder_.Decode(out + produced, cap - produced, chunk.data(), size);
        produced += r.samples;
        invalid = r.outcome == delta::Outcome::Invalid;
        if (r.outcome == delta::Outcome::Completed) kept_.assign(chunk.data() + r.next, chunk.data() + size);
      }
    }
    stopped_at_limit_ = max_samples.has_value() && produced == limit;
    result.resize({static_cast<py::ssize_t>(produced)}, false);
    if (invalid) {
      error_ = MakeInvalidCodeError(result, produced, decoder_.Position(), kWidth<Sample>, std::nullopt);
      Raise(g_invalid_code_error, error_);
    }
    return result;
  }

  // Decodes what is held and checks that only the zero padding of a last
  // byte is left; then starts a new stream.
  py::object Flush() {
    const std::size_t cap = static_cast<std::size_t>(PendingBits() / 2 + 1);
    py::array_t<Sample> result(static_cast<py::ssize_t>(cap));
    const delta::ChunkResult r = decoder_.Decode(result.mutable_data(), cap, kept_.data(), kept_.size());
    kept_.clear();
    result.resize({static_cast<py::ssize_t>(r.samples)}, false);
    if (r.outcome == delta::Outcome::Invalid) {
      error_ = MakeInvalidCodeError(result, r.samples, decoder_.Position(), kWidth<Sample>, std::nullopt);
      Raise(g_invalid_code_error, error_);
    }
    const std::uint64_t left = PendingBits();
    const std::uint64_t at = decoder_.Position();
    const bool padding = decoder_.EndsCleanly();
    Reset();
    if (!padding) {
      const std::string message = "the stream ends inside a code: " + std::to_string(left) +
                                  " bits from bit " + std::to_string(at) + " do not make a whole code";
      Raise(g_truncated_error, g_truncated_error(message, result, py::none()));
    }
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
  delta::ChunkDecoder<Sample> decoder_;
  std::vector<std::uint8_t> kept_;  // held back by max_samples: the stream's next bytes, after those carried
  std::uint64_t received_ = 0;      // bytes of the stream given so far
  bool stopped_at_limit_ = false;
  py::object error_;                // the invalid code that broke the stream, if any
};

class Decoder {
 public:
  explicit Decoder(int width) : width_(width) {
    WithSample(width, [&](auto tag) {
      impl_.template emplace<StreamDecoder<decltype(tag)>>();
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
  std::variant<StreamDecoder<std::uint8_t>, StreamDecoder<std::int16_t>,
               StreamDecoder<std::int32_t>>
      impl_;
};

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
                          ", which a " + std::to_string(width) + "-bit sample cannot hold (" + range + ")");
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
    The number of samples to decode. By default every complete code in the
    data is decoded (bits left over at the end, such as the zero padding of
    the last byte, are ignored).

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
    count samples were asked for but the data holds fewer; the error
    carries the samples decoded (.samples).
TypeError
    data is not a contiguous bytes-like object.
ValueError
    width is not 8, 16 or 32, or count is negative.
)doc");

  m.def("decode_frames", &DecodeFrames, py::arg("frames"), py::arg("width"), py::arg("threads") = py::none(),
        R"doc(decode_frames(frames: Iterable[bytes-like], width: int, threads: int | None = None) -> list

Decode many frames at once, on several threads, with the GIL released.

Each frame is its own stream (decoded from its start, as decode(frame,
width) would) and is decoded whole.

Parameters
----------
frames : iterable of bytes-like
    The frames, each bytes, bytearray, memoryview, numpy uint8 array, ...
width : int
    The sample width: 8, 16 or 32.
threads : int, optional
    The most threads to use; by default as many as the process may run on,
    and never more than 64 (a larger count runs on 64). Small batches use
    fewer (a thread is started for every 16 KiB of input or so).

Returns
-------
list
    One item per frame, in order: its samples as a numpy array, or, for a
    frame holding an invalid code, the InvalidCodeError describing it (not
    raised) with the samples before the code (.samples), its position
    (.bit_offset) and the frame's index (.frame). One bad frame never loses
    the others.

Raises
------
TypeError
    frames is not an iterable of contiguous bytes-like objects (the message
    names the first frame at fault); nothing is decoded then.
ValueError
    width is not 8, 16 or 32, or threads is less than 1.
)doc");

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
    The bits left over are more than the zero padding of a last byte: the
    stream ended inside a code. .samples holds the samples decoded by this
    call. The decoder starts a new stream all the same.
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

  // Shown as part of the package, where users find them.
  for (const char* name : {"decode", "decode_frames", "Decoder"}) m.attr(name).attr("__module__") = "morvela";

  m.def("_encode_array", &EncodeArray, py::arg("samples"), py::arg("width"),
        "_encode_array(samples: numpy.ndarray, width: int) -> bytes\n\nEncode a 1-D contiguous array of the width's "
        "sample type or of int64 (use morvela.encode).");
}
