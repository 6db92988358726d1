#include "core/frame_transform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/copy_rows.h"
#include "core/fast/cpu_features.h"
#include "core/scale_bilinear.h"
#include "core/scale_nearest.h"
#include "fake_sample.h"

namespace corvantis {
namespace {

using testing::FakeSample;
using Log = std::vector<std::string>;

// Records what the transform asks of the back-ends. A draw marks the first
// output byte so that a test sees which buffer it was given.
class RecordingBackend final : public ImagingBackend {
 public:
  void ReleaseBitmaps() override { log.push_back("ReleaseBitmaps"); }
  void CreateGdipBitmaps() override { log.push_back("CreateGdipBitmaps"); }
  void CreateGdiBitmaps() override { log.push_back("CreateGdiBitmaps"); }
  void GdiStretch(const uint8_t*, uint8_t* out, int32_t inSize, int32_t outSize,
                  bool halftone) override {
    log.push_back(halftone ? "GdiStretch(halftone)" : "GdiStretch(coloroncolor)");
    sizes = {inSize, outSize};
    if (outSize > 0) out[0] = kDrawMark;
  }
  void GdipDraw(const uint8_t*, uint8_t* out, int32_t inSize, int32_t outSize) override {
    log.push_back("GdipDraw");
    sizes = {inSize, outSize};
    if (outSize > 0) out[0] = kDrawMark;
  }
  static constexpr uint8_t kDrawMark = 0xEE;
  Log log;
  std::vector<int32_t> sizes;
};

int32_t InputStrideOf(int32_t bpp, int32_t width) { return (bpp * width + 3) & ~3; }

// A state as negotiation leaves it for a bottom-up input of inW x inH and an
// output type of outW x outH built by the filter itself.
TransformState ConnectedState(int32_t bpp, int32_t inW, int32_t inH, int32_t outW,
                              int32_t outH, int32_t flag, ScaleMethod method,
                              bool flip = false) {
  TransformState s;
  s.settings = {outW, outH, flag, method};
  s.stream.inWidth = inW;
  s.stream.inHeight = inH;
  s.stream.inBitCount = static_cast<uint16_t>(bpp * 8);
  s.stream.inBiWidth = inW;
  s.stream.bytesPerPixel = bpp;
  s.stream.outStride = bpp * outW;
  s.stream.flip = flip;
  return s;
}

// Every byte tells its row, column and channel apart.
std::vector<uint8_t> PatternFrame(int32_t bpp, int32_t w, int32_t h) {
  std::vector<uint8_t> f(size_t(InputStrideOf(bpp, w)) * h, 0x5A);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int32_t c = 0; c < bpp; ++c)
        f[size_t(y) * InputStrideOf(bpp, w) + size_t(x) * bpp + c] =
            uint8_t(y * 7 + x * 3 + c * 101);
  return f;
}

struct Frame {
  Log log;
  FakeSample in;
  FakeSample out;
  Frame(const std::vector<uint8_t>& input, size_t outSize, uint8_t outFill = 0xCD)
      : in("in", input.size(), &log), out("out", outSize, &log) {
    in.bytes = input;
    if (!out.bytes.empty()) std::memset(out.bytes.data(), outFill, out.bytes.size());
  }
};

TEST(FrameTransform, DefaultsCropTheCentreOfA320x240Frame) {
  TransformState s = ConnectedState(3, 320, 240, 300, 200, kResizeCrop, kMethodNearest);
  ASSERT_EQ(s.settings.outWidth, TransformState{}.settings.outWidth);
  ASSERT_EQ(s.settings.resizeFlag, TransformState{}.settings.resizeFlag);
  ASSERT_EQ(s.settings.method, TransformState{}.settings.method);
  RecordingBackend backend;
  const std::vector<uint8_t> input = PatternFrame(3, 320, 240);
  Frame f(input, 300 * 200 * 3);

  Transform(s, backend, f.in, f.out);

  EXPECT_EQ(s.plan.srcX, 10);
  EXPECT_EQ(s.plan.srcY, 20);
  EXPECT_FALSE(s.prepareNeeded);
  EXPECT_EQ(backend.log, Log{"ReleaseBitmaps"});
  std::vector<uint8_t> expected(300 * 200 * 3);
  for (int y = 0; y < 200; ++y)
    std::memcpy(&expected[size_t(y) * 900], &input[size_t(y + 20) * 960 + 10 * 3], 900);
  EXPECT_EQ(f.out.bytes, expected);
}

// Which scaler or back-end a frame reaches, by method and by the kind of
// frame; and which resources the preparation made.
struct DispatchCase {
  ScaleMethod method;
  const char* created;  // resource made after ReleaseBitmaps, or ""
  const char* drawn;    // back-end draw for a stretched frame, or ""
};

const DispatchCase kDispatchCases[] = {
    {0, "CreateGdipBitmaps", "GdipDraw"},
    {3, "CreateGdipBitmaps", "GdipDraw"},
    {7, "CreateGdipBitmaps", "GdipDraw"},
    {8, "CreateGdiBitmaps", "GdiStretch(coloroncolor)"},
    {9, "CreateGdiBitmaps", "GdiStretch(halftone)"},
    {10, "", ""},
    {11, "", ""},
    {12, "", ""},
    {13, "", ""},
    {14, "", ""},
    {15, "", ""},
    {-1, "", ""},
};

class TransformDispatch : public ::testing::TestWithParam<DispatchCase> {};

Log Prepared(const DispatchCase& c) {
  Log l{"ReleaseBitmaps"};
  if (*c.created) l.push_back(c.created);
  return l;
}

TEST_P(TransformDispatch, EqualSizesCopyRowsWhateverTheMethodAndFlag) {
  const DispatchCase c = GetParam();
  for (int32_t flag : {0, 1, 2, 3, 7}) {
    for (bool flip : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "flag " << flag << " flip " << flip);
      // 5 pixels of RGB24: input rows are padded to 16 bytes, output rows 15.
      TransformState s = ConnectedState(3, 5, 3, 5, 3, flag, c.method, flip);
      RecordingBackend backend;
      const std::vector<uint8_t> input = PatternFrame(3, 5, 3);
      Frame f(input, 15 * 3);
      Transform(s, backend, f.in, f.out);
      EXPECT_EQ(backend.log, Prepared(c));
      std::vector<uint8_t> expected(15 * 3);
      for (int y = 0; y < 3; ++y)
        std::memcpy(&expected[size_t(flip ? 2 - y : y) * 15], &input[size_t(y) * 16], 15);
      EXPECT_EQ(f.out.bytes, expected);
    }
  }
}

TEST_P(TransformDispatch, CropRunsNearestNeighbourWhateverTheMethod) {
  const DispatchCase c = GetParam();
  TransformState s = ConnectedState(4, 6, 5, 4, 7, kResizeCrop, c.method);
  RecordingBackend backend;
  const std::vector<uint8_t> input = PatternFrame(4, 6, 5);
  Frame f(input, 4 * 4 * 7);
  Transform(s, backend, f.in, f.out);
  EXPECT_EQ(backend.log, Prepared(c));
  // Columns 1..4 of the input, rows 0..4 placed at output row 1; bars zero.
  std::vector<uint8_t> expected(4 * 4 * 7, 0);
  for (int y = 0; y < 5; ++y)
    std::memcpy(&expected[size_t(y + 1) * 16], &input[size_t(y) * 24 + 4], 16);
  EXPECT_EQ(f.out.bytes, expected);
}

TEST_P(TransformDispatch, StretchRunsTheScalerOfTheMethod) {
  const DispatchCase c = GetParam();
  for (int32_t bpp : {3, 4}) {
    SCOPED_TRACE(::testing::Message() << "bytes per pixel " << bpp);
    TransformState s = ConnectedState(bpp, 7, 5, 4, 3, kResizeStretch, c.method);
    RecordingBackend backend;
    const std::vector<uint8_t> input = PatternFrame(bpp, 7, 5);
    const size_t outSize = size_t(bpp) * 4 * 3;
    Frame f(input, outSize);
    Transform(s, backend, f.in, f.out);

    Log expectedLog = Prepared(c);
    if (*c.drawn) expectedLog.push_back(c.drawn);
    EXPECT_EQ(backend.log, expectedLog);

    std::vector<uint8_t> expected(outSize, 0);
    if (c.method == kMethodNearest) {
      ScaleNearest(bpp, input.data(), expected.data(), s.plan, false);
    } else if (c.method == kMethodBilinear) {
      ScaleBilinear(bpp, input.data(), expected.data(), s.plan, false);
    } else if (IsResampleMethod(c.method)) {
      ScaleResample(c.method, bpp, input.data(), expected.data(), s.plan, false);
    } else if (*c.drawn) {
      expected[0] = RecordingBackend::kDrawMark;
      EXPECT_EQ(backend.sizes, (std::vector<int32_t>{int32_t(input.size()), int32_t(outSize)}));
    }
    // Unknown methods have no scaler: the frame stays as preparation cleared it.
    EXPECT_EQ(f.out.bytes, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, TransformDispatch, ::testing::ValuesIn(kDispatchCases),
                         [](const auto& info) {
                           const int m = info.param.method;
                           return m < 0 ? std::string("Minus") + std::to_string(-m)
                                        : "Method" + std::to_string(m);
                         });

TEST(FrameTransform, PreparesAndClearsOncePerChange) {
  // Letterbox 8x2 into 4x4: picture rows 1..2, bars at rows 0 and 3.
  TransformState s = ConnectedState(3, 8, 2, 4, 4, kResizePreserveAspectRatio, 9);
  RecordingBackend backend;
  const std::vector<uint8_t> input = PatternFrame(3, 8, 2);

  Frame first(input, 12 * 4);
  Transform(s, backend, first.in, first.out);
  EXPECT_EQ(first.out.bytes[12 * 3 + 5], 0) << "bar cleared by the preparing frame";

  // The next frames do not prepare and do not clear their buffers.
  Frame second(input, 12 * 4);
  Transform(s, backend, second.in, second.out);
  EXPECT_EQ(second.out.bytes[12 * 3 + 5], 0xCD);
  EXPECT_EQ(backend.log, (Log{"ReleaseBitmaps", "CreateGdiBitmaps", "GdiStretch(halftone)",
                              "GdiStretch(halftone)"}));

  // A change prepares anew: here from method 9 to method 10, which releases
  // the DIB sections and makes nothing.
  backend.log.clear();
  s.settings.method = kMethodNearest;
  s.prepareNeeded = true;
  Frame third(input, 12 * 4);
  Transform(s, backend, third.in, third.out);
  EXPECT_EQ(backend.log, Log{"ReleaseBitmaps"});
  std::vector<uint8_t> expected(12 * 4, 0);
  ScaleNearest(3, input.data(), expected.data(), s.plan, false);
  EXPECT_EQ(third.out.bytes, expected);
}

TEST(FrameTransform, SwitchingToLetterboxLeavesBlackBars) {
  TransformState s = ConnectedState(4, 4, 2, 4, 4, kResizeStretch, kMethodNearest);
  RecordingBackend backend;
  const std::vector<uint8_t> input = PatternFrame(4, 4, 2);
  Frame f(input, 16 * 4);
  Transform(s, backend, f.in, f.out);  // fills the whole frame

  s.settings.resizeFlag = kResizePreserveAspectRatio;
  s.prepareNeeded = true;
  Transform(s, backend, f.in, f.out);  // same buffer, as an allocator cycles it

  ASSERT_EQ(s.plan.dstY, 1);
  ASSERT_EQ(s.plan.dstH, 2);
  std::vector<uint8_t> expected(16 * 4, 0);
  ScaleNearest(4, input.data(), expected.data(), s.plan, false);
  EXPECT_EQ(f.out.bytes, expected);
  EXPECT_EQ(std::vector<uint8_t>(f.out.bytes.begin(), f.out.bytes.begin() + 16),
            std::vector<uint8_t>(16, 0));
}

struct PropertyCase {
  const char* name;
  bool hasTime;
  int64_t start, stop;
  bool hasMediaTime;
  bool sync, preroll, discontinuity;
};

const PropertyCase kPropertyCases[] = {
    {"AllMarks", true, 1000, 2000, true, true, true, true},
    {"StartTimeOnly", true, 500, 501, false, false, false, false},
    {"NoTimes", false, 0, 0, false, true, false, true},
    {"MediaTimeOnly", false, 0, 0, true, false, true, false},
};

class TransformProperties : public ::testing::TestWithParam<PropertyCase> {};

TEST_P(TransformProperties, AreCopiedInOrderAndDiscontinuityCleared) {
  const PropertyCase c = GetParam();
  TransformState s = ConnectedState(3, 4, 2, 2, 2, kResizeStretch, kMethodNearest);
  s.prepareNeeded = false;  // a later frame: only the property copy differs
  s.plan = ComputeResizePlan(4, 2, 24, 4, 2, 2, 6, kResizeStretch);
  RecordingBackend backend;
  Frame f(PatternFrame(3, 4, 2), 12);
  f.in.hasTime = c.hasTime;
  f.in.timeStart = c.start;
  f.in.timeStop = c.stop;
  f.in.hasMediaTime = c.hasMediaTime;
  f.in.mediaStart = 7;
  f.in.mediaStop = 9;
  f.in.syncPoint = c.sync;
  f.in.preroll = c.preroll;
  f.in.discontinuity = true;
  // What the framework put on the output sample before the transform.
  f.out.hasTime = true;
  f.out.timeStart = 111;
  f.out.timeStop = 222;
  f.out.discontinuity = true;

  Transform(s, backend, f.in, f.out);

  EXPECT_EQ(f.out.timeStart, c.hasTime ? c.start : 111);
  EXPECT_EQ(f.out.timeStop, c.hasTime ? c.stop : 222);
  EXPECT_EQ(f.out.hasMediaTime, c.hasMediaTime);
  if (c.hasMediaTime) {
    EXPECT_EQ(f.out.mediaStart, 7);
    EXPECT_EQ(f.out.mediaStop, 9);
  }
  EXPECT_EQ(f.out.syncPoint, c.sync);
  EXPECT_EQ(f.out.preroll, c.preroll);
  EXPECT_FALSE(f.out.discontinuity);

  Log expected{"in.GetPointer", "out.GetPointer", "in.GetSize", "out.GetSize",
               "in.GetTime", "in.GetMediaTime"};
  if (c.hasTime) expected.push_back("out.SetTime");
  if (c.hasMediaTime) expected.push_back("out.SetMediaTime");
  for (const char* op : {"in.IsSyncPoint", "out.SetSyncPoint", "in.IsPreroll",
                         "out.SetPreroll", "out.SetDiscontinuity"}) {
    expected.push_back(op);
  }
  EXPECT_EQ(f.log, expected);
}

INSTANTIATE_TEST_SUITE_P(Samples, TransformProperties, ::testing::ValuesIn(kPropertyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Buffers that do not hold what the plan needs: a host changed the output
// size while the pins stayed connected, or an upstream sent a short sample.
// Nothing outside either buffer is touched (the sanitizer watches the exact
// allocations) and the frame stays as preparation cleared it.
struct ShortBufferCase {
  const char* name;
  int32_t flag;
  ScaleMethod method;
  size_t inSize, outSize;
};

const ShortBufferCase kShortBufferCases[] = {
    {"NearestOutputShort", kResizeStretch, kMethodNearest, 16 * 4, 24 * 3 - 1},
    {"BilinearOutputShort", kResizeStretch, kMethodBilinear, 16 * 4, 24 * 3 - 1},
    {"CropOutputShort", kResizeCrop, kMethodNearest, 16 * 4, 24},
    {"NearestInputShort", kResizeStretch, kMethodNearest, 16 * 3 + 14, 24 * 3},
    {"BilinearInputShort", kResizeStretch, kMethodBilinear, 5, 24 * 3},
    {"CropInputShort", kResizeCrop, kMethodNearest, 16, 24 * 3},
};

class TransformShortBuffers : public ::testing::TestWithParam<ShortBufferCase> {};

TEST_P(TransformShortBuffers, LeaveTheFrameCleared) {
  const ShortBufferCase c = GetParam();
  // 5x4 RGB24 in (stride 16), 8x3 out (stride 24).
  TransformState s = ConnectedState(3, 5, 4, 8, 3, c.flag, c.method);
  RecordingBackend backend;
  std::vector<uint8_t> input = PatternFrame(3, 5, 4);
  input.resize(c.inSize, 0x77);
  Frame f(input, c.outSize);
  Transform(s, backend, f.in, f.out);
  EXPECT_EQ(f.out.bytes, std::vector<uint8_t>(c.outSize, 0));
}

INSTANTIATE_TEST_SUITE_P(Buffers, TransformShortBuffers, ::testing::ValuesIn(kShortBufferCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FrameTransform, IdentityCopyStaysInsideShortBuffers) {
  // The last input row needs no padding: 2 * 16 + 15 bytes are enough.
  for (size_t inSize : {size_t(2 * 16 + 15), size_t(2 * 16 + 14)}) {
    for (size_t outSize : {size_t(15 * 3), size_t(15 * 3 - 1)}) {
      TransformState s = ConnectedState(3, 5, 3, 5, 3, kResizeStretch, kMethodNearest);
      RecordingBackend backend;
      std::vector<uint8_t> input = PatternFrame(3, 5, 3);
      input.resize(inSize);
      Frame f(input, outSize);
      Transform(s, backend, f.in, f.out);
      const bool fits = inSize == 2 * 16 + 15 && outSize == 15 * 3;
      EXPECT_EQ(f.out.bytes[15], fits ? input[16] : 0) << inSize << " " << outSize;
    }
  }
}

TEST(FrameTransform, SizesOfZeroOrBelowWriteNothing) {
  const int32_t sizes[][4] = {{0, 0, 4, 4}, {4, 4, 0, 3}, {4, 4, 3, -2},
                              {-4, 3, 2, 2}, {0, 0, 0, 0}, {-3, -3, -3, -3}};
  for (const auto& z : sizes) {
    for (ScaleMethod method : {kMethodNearest, kMethodBilinear}) {
      for (int32_t flag : {0, 1, 2, 3}) {
        TransformState s = ConnectedState(4, z[0], z[1], z[2], z[3], flag, method);
        RecordingBackend backend;
        Frame f(std::vector<uint8_t>(64, 9), 64);
        Transform(s, backend, f.in, f.out);
        EXPECT_EQ(f.out.bytes, std::vector<uint8_t>(64, 0));
      }
    }
  }
}

// A header whose bit count disagrees with its subtype gives a pixel size the
// scalers do not know; nearest neighbour then writes nothing and bilinear
// takes its three-byte path, which must still stay inside the buffers.
TEST(FrameTransform, OddPixelSizesStayInsideTheBuffers) {
  for (int32_t bpp : {0, 1, 2, 5}) {
    for (ScaleMethod method : {kMethodNearest, kMethodBilinear}) {
      SCOPED_TRACE(::testing::Message() << "bytes per pixel " << bpp << " method " << method);
      TransformState s = ConnectedState(bpp, 6, 4, 3, 2, kResizeStretch, method);
      RecordingBackend backend;
      const size_t inSize = size_t(InputStrideOf(bpp, 6)) * 4;
      const size_t outSize = size_t(bpp) * 3 * 2;
      Frame f(std::vector<uint8_t>(inSize, 9), outSize);
      Transform(s, backend, f.in, f.out);
      if (method == kMethodNearest || bpp < 3) {
        EXPECT_EQ(f.out.bytes, std::vector<uint8_t>(outSize, 0));
      }
    }
  }
}

TEST(FrameTransform, SamplesWithoutBuffersAreSurvived) {
  TransformState s = ConnectedState(3, 4, 4, 2, 2, kResizeStretch, kMethodNearest);
  RecordingBackend backend;
  Log log;
  FakeSample in("in", 0, &log), out("out", 0, &log);
  in.reportedSize = 48;   // claims a buffer it does not have
  out.reportedSize = 12;
  Transform(s, backend, in, out);
  FakeSample realIn("in", 48, &log);
  Transform(s, backend, realIn, out);
  EXPECT_FALSE(s.prepareNeeded);
}

// --- The tables built beside the plan ------------------------------------

struct TablesCase {
  const char* what;
  int32_t outW, outH, flag;
  ScaleMethod method;
  TableScaler scaler;  // what the frames run over the tables, or kNone
};

// 64x48 input: each case says which scaler's tables the preparation
// builds (none for the identity copy and the back-ends).
const TablesCase kTablesCases[] = {
    {"nearest stretch", 40, 30, kResizeStretch, kMethodNearest, TableScaler::kNearest},
    {"crop whatever the method", 40, 30, kResizeCrop, kMethodGdiHalftone, TableScaler::kNearest},
    {"bilinear letterbox", 100, 90, kResizePreserveAspectRatio, kMethodBilinear,
     TableScaler::kBilinear},
    {"bilinear fill", 100, 90, kResizePreserveAspectRatioNoLetterbox, kMethodBilinear,
     TableScaler::kBilinear},
    {"identity copies rows", 64, 48, kResizeStretch, kMethodBilinear, TableScaler::kNone},
    {"GDI+ draws", 40, 30, kResizeStretch, 3, TableScaler::kNone},
    {"unknown method", 40, 30, kResizeStretch, 12, TableScaler::kNone},
};

// Every level the processor runs gives the bytes of the reference scaler,
// flipped or not, and the preparation builds the tables the frames use.
TEST(FrameTransform, PreparationBuildsTheTablesTheFramesRun) {
  for (const TablesCase& c : kTablesCases) {
    for (int32_t bpp : {3, 4}) {
      for (bool flip : {false, true}) {
        for (SimdLevel level : kSimdLevels) {
          if (!SimdLevelRuns(level)) continue;
          SCOPED_TRACE(::testing::Message() << c.what << ", " << bpp << " bytes, "
                                            << SimdLevelName(level) << (flip ? ", flipped" : ""));
          TransformState s = ConnectedState(bpp, 64, 48, c.outW, c.outH, c.flag, c.method, flip);
          s.simdLevel = level;
          RecordingBackend backend;
          const std::vector<uint8_t> input = PatternFrame(bpp, 64, 48);
          const size_t outSize = size_t(bpp) * c.outW * c.outH;
          Frame f(input, outSize);
          Transform(s, backend, f.in, f.out);
          if (c.scaler == TableScaler::kNone) {
            EXPECT_EQ(s.tables.Bytes(), 0u);
            continue;
          }
          EXPECT_TRUE(s.tables.Serves(c.scaler, bpp, s.plan));
          std::vector<uint8_t> expected(outSize, 0);
          if (c.scaler == TableScaler::kNearest) {
            ScaleNearest(bpp, input.data(), expected.data(), s.plan, flip);
          } else {
            ScaleBilinear(bpp, input.data(), expected.data(), s.plan, flip);
          }
          EXPECT_EQ(f.out.bytes, expected);
          // The next frame (no preparation) runs the same tables.
          Frame g(input, outSize, 0);
          Transform(s, backend, g.in, g.out);
          EXPECT_EQ(g.out.bytes, expected);
        }
      }
    }
  }
}

// A change of settings prepares again: the old tables go, new ones come.
TEST(FrameTransform, ASettingsChangeRebuildsTheTables) {
  TransformState s = ConnectedState(4, 64, 48, 40, 30, kResizeStretch, kMethodBilinear);
  RecordingBackend backend;
  const std::vector<uint8_t> input = PatternFrame(4, 64, 48);
  Frame f(input, 4 * 40 * 30);
  Transform(s, backend, f.in, f.out);
  EXPECT_TRUE(s.tables.Serves(TableScaler::kBilinear, 4, s.plan));
  s.settings.method = kMethodNearest;
  s.prepareNeeded = true;
  Transform(s, backend, f.in, f.out);
  EXPECT_TRUE(s.tables.Serves(TableScaler::kNearest, 4, s.plan));
  EXPECT_FALSE(s.tables.Serves(TableScaler::kBilinear, 4, s.plan));
  s.settings.method = kMethodGdiColorOnColor;
  s.prepareNeeded = true;
  Transform(s, backend, f.in, f.out);
  EXPECT_EQ(s.tables.Bytes(), 0u);
}

}  // namespace
}  // namespace corvantis
