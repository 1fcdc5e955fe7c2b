// The three exports of the built shared library, loaded at run time by name
// (dlopen on Linux, LoadLibraryA on Windows) and bound by name through the
// header's function-pointer types, as a host does. Nothing here uses the
// decoder classes.
//
// Every test loads the library in SetUp and unloads it in TearDown, checking
// that it is really gone from the process, so each test starts from a fresh
// load. ctest also runs every test in a process of its own.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "Morvela.h"
#include "delta_encoder.h"
#include "dynamic_library.h"

namespace {

using delta::testing::CloseLibrary;
using delta::testing::FindSymbol;
using delta::testing::IdentifyImage;
using delta::testing::ImageId;
using delta::testing::ImageMapped;
using delta::testing::LastLoaderError;
using delta::testing::LibraryHandle;
using delta::testing::MapForbiddenPage;
using delta::testing::OpenLibrary;
using delta::testing::UnmapForbiddenPage;

constexpr const char* kLibraryFile = MORVELA_LIBRARY_FILE;
constexpr std::byte kUntouched{0xA5};
constexpr std::size_t kBufferBytes = 256;

// True while the dynamic loader still holds the library in this process.
bool LoaderHoldsLibrary() { return delta::testing::LoaderHoldsLibrary(kLibraryFile); }

// One page that may be neither read nor written: pointers into it prove that a
// call does not touch what they point to (it would crash the process).
class ForbiddenPage {
 public:
  ForbiddenPage() : page_(MapForbiddenPage(size_)) {}
  ~ForbiddenPage() { UnmapForbiddenPage(page_, size_); }
  ForbiddenPage(const ForbiddenPage&) = delete;
  ForbiddenPage& operator=(const ForbiddenPage&) = delete;
  bool ok() const { return page_ != nullptr; }
  template <typename T>
  T* at(std::size_t offset) const {
    return reinterpret_cast<T*>(static_cast<char*>(page_) + offset);
  }

 private:
  std::size_t size_ = 0;
  void* page_;
};

// The outcome of one bFMorvelaUnZip call and the whole samples buffer after it.
struct Call {
  std::uint8_t result;
  std::uint16_t count;
  std::uint16_t length;
  // Aligned for the widest sample type: the library writes elements of the
  // active width's type into it.
  alignas(std::int32_t) std::array<std::byte, kBufferBytes> buffer;
};

// The buffer that a call leaves when it writes `samples` as elements of `width`
// bits and nothing else.
std::array<std::byte, kBufferBytes> Image(int width, const std::vector<std::int64_t>& samples) {
  std::array<std::byte, kBufferBytes> image;
  image.fill(kUntouched);
  std::size_t offset = 0;
  for (const std::int64_t s : samples) {
    if (width == 8) {
      const auto v = static_cast<std::uint8_t>(s);
      std::memcpy(image.data() + offset, &v, sizeof v);
    } else if (width == 16) {
      const auto v = static_cast<std::int16_t>(s);
      std::memcpy(image.data() + offset, &v, sizeof v);
    } else {
      const auto v = static_cast<std::int32_t>(s);
      std::memcpy(image.data() + offset, &v, sizeof v);
    }
    offset += static_cast<std::size_t>(width / 8);
  }
  return image;
}

// A frame whose decoding is known at every width. Two samples from it leave
// the stream at byte 1 (length 5 returned); the other five follow from byte 1.
const std::vector<std::uint8_t> kFrame{0x15, 0x16, 0x7A, 0x81, 0x92, 0x06};
std::vector<std::int64_t> FrameSamples(int width) {
  if (width == 8) return {3, 239, 246, 246, 247, 91, 89};
  return {3, -17, -10, -10, -9, 91, 89};
}
std::vector<std::int64_t> Slice(const std::vector<std::int64_t>& v, std::size_t from, std::size_t to) {
  return {v.begin() + static_cast<std::ptrdiff_t>(from), v.begin() + static_cast<std::ptrdiff_t>(to)};
}

class MorvelaExports : public ::testing::Test {
 protected:
  void SetUp() override { Load(); }
  void TearDown() override { Unload(); }

  void Load() {
    ASSERT_FALSE(LoaderHoldsLibrary()) << "the library is already in the process";
    handle_ = OpenLibrary(kLibraryFile);
    ASSERT_NE(handle_, nullptr) << LastLoaderError();
    image_ = IdentifyImage(handle_, kLibraryFile);
    initialization_ = reinterpret_cast<MorvelaInitializationFn>(FindSymbol(handle_, "bFMorvelaInitialization"));
    unzip_ = reinterpret_cast<MorvelaUnZipFn>(FindSymbol(handle_, "bFMorvelaUnZip"));
    finalization_ = reinterpret_cast<MorvelaFinalizationFn>(FindSymbol(handle_, "bFMorvelaFinalization"));
    ASSERT_NE(initialization_, nullptr);
    ASSERT_NE(unzip_, nullptr);
    ASSERT_NE(finalization_, nullptr);
  }

  // Unloads the library and checks that it really left the process, so the
  // next load starts from zeroed static storage.
  void Unload() {
    if (handle_ == nullptr) return;
    ASSERT_TRUE(CloseLibrary(handle_)) << LastLoaderError();
    handle_ = nullptr;
    initialization_ = nullptr;
    unzip_ = nullptr;
    finalization_ = nullptr;
    EXPECT_FALSE(LoaderHoldsLibrary()) << "the library stayed loaded after it was closed";
    EXPECT_FALSE(ImageMapped(image_)) << "the library's image is still mapped after it was closed";
  }

  void Reload() {
    Unload();
    Load();
  }

  std::uint8_t Initialization(int width) { return initialization_(static_cast<std::uint8_t>(width)); }
  std::uint8_t Finalization() { return finalization_(); }

  // One bFMorvelaUnZip call into a buffer of untouched bytes.
  Call UnZip(std::span<const std::uint8_t> data, unsigned wanted) {
    Call call{};
    call.buffer.fill(kUntouched);
    call.count = static_cast<std::uint16_t>(wanted);
    call.length = static_cast<std::uint16_t>(data.size());
    call.result = unzip_(call.buffer.data(), &call.count, data.data(), &call.length);
    return call;
  }

  // Checks that no width is selected: UnZip refuses and touches nothing.
  void ExpectNoWidth() {
    const Call call = UnZip(kFrame, 5);
    EXPECT_EQ(call.result, 0);
    EXPECT_EQ(call.count, 5);
    EXPECT_EQ(call.length, kFrame.size());
    EXPECT_EQ(call.buffer, Image(8, {}));
  }

  // Checks that `width` is active at the start of a stream: the whole frame
  // decodes from its first bit and previous sample 0, into elements of `width`.
  void ExpectFreshStream(int width) {
    const Call call = UnZip(kFrame, 7);
    EXPECT_EQ(call.result, 1);
    EXPECT_EQ(call.count, 7);
    EXPECT_EQ(call.length, 1);
    EXPECT_EQ(call.buffer, Image(width, FrameSamples(width)));
  }

  // Starts the frame at `width` and decodes its first two samples.
  void StartFrame(int width) {
    ASSERT_EQ(Initialization(width), 1);
    const Call call = UnZip(kFrame, 2);
    ASSERT_EQ(call.result, 1);
    ASSERT_EQ(call.count, 2);
    ASSERT_EQ(call.length, 5);
    ASSERT_EQ(call.buffer, Image(width, Slice(FrameSamples(width), 0, 2)));
  }

  // Checks that the frame started by StartFrame(width) goes on where it stopped.
  void ExpectFrameContinues(int width) {
    const Call call = UnZip(std::span(kFrame).subspan(1), 5);
    EXPECT_EQ(call.result, 1);
    EXPECT_EQ(call.count, 5);
    EXPECT_EQ(call.length, 1);
    EXPECT_EQ(call.buffer, Image(width, Slice(FrameSamples(width), 2, 7)));
  }

  LibraryHandle handle_ = nullptr;
  ImageId image_{};
  MorvelaInitializationFn initialization_ = nullptr;
  MorvelaUnZipFn unzip_ = nullptr;
  MorvelaFinalizationFn finalization_ = nullptr;
};

// A freshly loaded library has no width: UnZip refuses without touching any of
// its four arguments, and Finalization has nothing to release.
TEST_F(MorvelaExports, FreshLoadHasNoWidth) {
  std::array<std::byte, kBufferBytes> samples;
  samples.fill(kUntouched);
  const std::array<std::uint8_t, 3> data{0x15, 0x16, 0x7A};
  std::uint16_t count = 5;
  std::uint16_t length = 3;
  EXPECT_EQ(unzip_(samples.data(), &count, data.data(), &length), 0);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(samples, Image(8, {}));

  ForbiddenPage page;
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(unzip_(page.at<void>(0), page.at<std::uint16_t>(64), page.at<const std::uint8_t>(128),
                   page.at<std::uint16_t>(192)),
            0);

  EXPECT_EQ(Finalization(), 0);
  ExpectNoWidth();
  // The library works once a width is chosen.
  ASSERT_EQ(Initialization(8), 1);
  ExpectFreshStream(8);
}

// Unloading without Finalization and loading again finds no width selected:
// the decoder ends with the library, and a new load starts zeroed.
TEST_F(MorvelaExports, ReloadWithoutFinalizationHasNoWidth) {
  StartFrame(16);
  Unload();  // checks that the loader dropped the library and its pages are unmapped
  Load();
  ASSERT_FALSE(HasFatalFailure());
  ExpectNoWidth();
  EXPECT_EQ(Finalization(), 0);
}

// The control for the reload case: while another handle keeps the library
// loaded, closing one handle does not reset it, and the check above sees that.
TEST_F(MorvelaExports, StateSurvivesWhileAnotherHandleHoldsTheLibrary) {
  LibraryHandle second = OpenLibrary(kLibraryFile);
  ASSERT_NE(second, nullptr) << LastLoaderError();
  StartFrame(16);
  ASSERT_TRUE(CloseLibrary(handle_));
  handle_ = second;
  EXPECT_TRUE(LoaderHoldsLibrary());
  EXPECT_TRUE(ImageMapped(image_));
  ExpectFrameContinues(16);
}

// Every state of the library-wide decoder against every kind of call that
// changes it. Each case starts from a fresh load.
TEST_F(MorvelaExports, StateTable) {
  enum class Event { Initialization, Finalization };
  enum class After { NoWidth, FreshStream, SameStream };
  struct Case {
    int before;  // 0: no width; otherwise the active width, partway into the frame
    Event event;
    int width;  // the argument of Initialization
    std::uint8_t result;
    After after;
    int after_width;
  };
  std::vector<Case> cases;
  const int unsupported[] = {0, 7, 12, 24, 64, 255};
  for (const int before : {0, 8, 16, 32}) {
    for (const int w : {8, 16, 32}) cases.push_back({before, Event::Initialization, w, 1, After::FreshStream, w});
    for (const int w : unsupported)
      cases.push_back({before, Event::Initialization, w, 0, before == 0 ? After::NoWidth : After::SameStream, before});
    cases.push_back({before, Event::Finalization, 0, std::uint8_t{before != 0}, After::NoWidth, 0});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "before " << c.before << ", "
                                      << (c.event == Event::Initialization ? "Initialization " : "Finalization ")
                                      << c.width);
    Reload();
    ASSERT_FALSE(HasFatalFailure());
    if (c.before != 0) StartFrame(c.before);
    const std::uint8_t result = c.event == Event::Initialization ? Initialization(c.width) : Finalization();
    EXPECT_EQ(result, c.result);
    switch (c.after) {
      case After::NoWidth: ExpectNoWidth(); break;
      case After::FreshStream: ExpectFreshStream(c.after_width); break;
      case After::SameStream: ExpectFrameContinues(c.after_width); break;
    }
  }
}

TEST_F(MorvelaExports, FinalizationReleasesTheWidthOnce) {
  ASSERT_EQ(Initialization(8), 1);
  EXPECT_EQ(Finalization(), 1);
  EXPECT_EQ(Finalization(), 0);
  ExpectNoWidth();
  ASSERT_EQ(Initialization(16), 1);
  ExpectFreshStream(16);
}

// A width left behind keeps nothing: after 16 -> 8 -> 16, the 16-bit decoder
// starts afresh rather than where its earlier stream stopped.
TEST_F(MorvelaExports, ReturningToAWidthStartsAfresh) {
  StartFrame(16);
  StartFrame(8);
  ASSERT_EQ(Initialization(16), 1);
  ExpectFreshStream(16);
}

// Asking for no samples completes at once: nothing is read or written, the
// length comes back as passed and the stream goes on unchanged.
TEST_F(MorvelaExports, ZeroWantedTouchesNothing) {
  ForbiddenPage page;
  ASSERT_TRUE(page.ok());
  for (const int width : {8, 16, 32}) {
    SCOPED_TRACE(width);
    StartFrame(width);
    std::uint16_t count = 0;
    std::uint16_t length = 5;
    EXPECT_EQ(unzip_(page.at<void>(0), &count, page.at<const std::uint8_t>(128), &length), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(length, 5);
    ExpectFrameContinues(width);
  }
}

// The decoder's outcomes reach the caller unchanged: result byte (exactly 1
// or 0), both counters and the samples, in elements of the active width.
TEST_F(MorvelaExports, OutcomesPassThrough) {
  struct Case {
    const char* name;
    int width;
    std::vector<std::uint8_t> data;
    unsigned wanted;
    std::uint8_t result;
    std::uint16_t count;
    std::uint16_t length;
    std::vector<std::int64_t> samples;
  };
  const std::vector<Case> cases{
      {"completed at 8", 8, {0x59, 0xED, 0x01}, 3, 1, 3, 1, {171, 170, 170}},
      {"completed at 16", 16, {0xD9, 0x77, 0xEF, 0x01}, 3, 1, 3, 1, {-16657, -16658, -16658}},
      {"escape at 32", 32, {0xF9, 0xFF, 0xFF, 0x9F, 0x63, 0x03}, 3, 1, 3, 1, {-100, -101, -102}},
      {"exhausted", 8, {0x03}, 4, 1, 1, 0, {0}},
      {"exhausted at 32", 32, {0x00, 0x00, 0x00, 0x00, 0x00}, 2, 1, 1, 0, {65536}},
      {"no bytes", 16, {}, 3, 1, 0, 0, {}},
      {"invalid at once", 8, {0x00, 0x00}, 2, 0, 0, 0, {}},
      {"invalid after three", 8, {0x24, 0x49, 0x02, 0x00}, 5, 0, 3, 2, {5, 10, 15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Initialization(c.width), 1);
    const Call call = UnZip(c.data, c.wanted);
    EXPECT_EQ(call.result, c.result);
    EXPECT_EQ(call.count, c.count);
    EXPECT_EQ(call.length, c.length);
    EXPECT_EQ(call.buffer, Image(c.width, c.samples));
  }
}

// A long stream at each width, decoded over many calls of varying sizes, each
// continuing where the previous one completed, gives back the encoded series.
template <typename Sample>
void DecodeInPieces(MorvelaUnZipFn unzip, int width) {
  using delta::testing::SeriesKind;
  const std::vector<Sample> series = delta::testing::MakeSeries<Sample>(SeriesKind::Mixed, 4000, 7u + width, width);
  const std::vector<std::uint8_t> bytes = delta::testing::Encode(series, width).bytes;

  const unsigned pieces[] = {1, 2, 7, 64, 3, 255, 17, 1000};
  std::vector<Sample> decoded(series.size());
  std::size_t done = 0;
  std::size_t offset = 0;  // first byte of the next call's data
  for (std::size_t call = 0; done < series.size(); ++call) {
    const auto wanted = static_cast<std::uint16_t>(std::min<std::size_t>(pieces[call % 8], series.size() - done));
    const auto passed = static_cast<std::uint16_t>(std::min<std::size_t>(bytes.size() - offset, 65535));
    std::uint16_t count = wanted;
    std::uint16_t length = passed;
    ASSERT_EQ(unzip(decoded.data() + done, &count, bytes.data() + offset, &length), 1) << "call " << call;
    ASSERT_EQ(count, wanted) << "call " << call;
    done += count;
    offset += passed - length;
  }
  EXPECT_EQ(decoded, series);
}

TEST_F(MorvelaExports, StreamOverManyCallsAtEachWidth) {
  ASSERT_EQ(Initialization(8), 1);
  DecodeInPieces<std::uint8_t>(unzip_, 8);
  ASSERT_EQ(Initialization(16), 1);
  DecodeInPieces<std::int16_t>(unzip_, 16);
  ASSERT_EQ(Initialization(32), 1);
  DecodeInPieces<std::int32_t>(unzip_, 32);
}

}  // namespace
