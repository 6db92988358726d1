// Frames through the filter's Transform: the crop of the defaults, the
// identity copy, the core's scalers under every flag with the stride and
// orientation negotiation set, the sample properties, and buffers that no
// longer fit (every sample faults on any access past its end).
#include <gtest/gtest.h>

#include "framework/platform.h"

#include "filter/scale_filter.h"
#include "tests/filter/scale_filter_harness.h"
#include "tests/support/com_test.h"

namespace corvantis::testing {
namespace {

using FilterTransform = ComTest;

TEST_F(FilterTransform, DefaultsCutTheCentreOutOfA320x240Frame) {
  ScaleFilterHarness f;
  const CMediaType in = VideoInfoType(MEDIASUBTYPE_RGB24, 320, 240);
  ASSERT_EQ(f.ConnectInput(in), S_OK);
  CMediaType out;
  ASSERT_EQ(f->GetMediaType(0, &out), S_OK);
  ASSERT_EQ(f->CheckTransform(&in, &out), S_OK);

  const std::vector<BYTE> input = PatternFrame(320 * 240 * 3, 4);
  FakeMediaSample inSample(320 * 240 * 3);
  inSample.Write(input);
  FakeMediaSample outSample(300 * 200 * 3, 0x77);
  ASSERT_EQ(f->Transform(&inSample, &outSample), S_OK);
  const std::vector<BYTE> frame = outSample.Bytes();
  // From column 10 and row 20 of the input buffer, row by row.
  std::vector<BYTE> expected(frame.size());
  for (int r = 0; r < 200; ++r) {
    for (int c = 0; c < 900; ++c) expected[r * 900 + c] = input[(r + 20) * 960 + 30 + c];
  }
  EXPECT_TRUE(frame == expected) << "the centre 300 x 200 pixels";
}

struct IdentityCase {
  const char* name;
  int bytesPerPixel;
  int width;
  bool flip;
  int flag;
  int method;
};

const IdentityCase kIdentity[] = {
    {"Rgb24Crop", 3, 8, false, RESIZEF_CROP, 10},
    {"Rgb24StretchHalftone", 3, 8, false, RESIZEF_STRETCH, 9},
    {"Rgb24PaddedRows", 3, 5, false, RESIZEF_PRESERVEASPECTRATIO, 11},
    {"Rgb24TopDownGdiPlus", 3, 5, true, RESIZEF_PRESERVEASPECTRATIO_NOLETTERBOX, 0},
    {"Rgb32TopDownBilinear", 4, 3, true, RESIZEF_STRETCH, 11},
    {"Rgb32ColorOnColor", 4, 3, false, 7, 8},
};

class IdentityFrame : public ComTest, public ::testing::WithParamInterface<IdentityCase> {};

TEST_P(IdentityFrame, IsCopiedRowByRowWhateverTheFlagAndMethod) {
  const IdentityCase c = GetParam();
  const FrameSetup setup = {c.bytesPerPixel, c.width, 3, c.width, 3, c.width, c.flip, c.flag, c.method};
  ScaleFilterHarness f;
  ASSERT_TRUE(f.Stream(setup));
  const std::vector<BYTE> input = PatternFrame(InputBytesOf(setup), 5);
  const std::vector<BYTE> frame = f.RunFrame(input, 0x99);
  // Input rows are padded to 4 bytes, output rows are packed.
  const int inStride = InputStrideOf(setup);
  const int outStride = OutputStrideOf(setup);
  std::vector<BYTE> expected(static_cast<size_t>(outStride * 3));
  for (int r = 0; r < 3; ++r) {
    const int from = c.flip ? 2 - r : r;
    for (int b = 0; b < outStride; ++b) expected[r * outStride + b] = input[from * inStride + b];
  }
  EXPECT_EQ(frame, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, IdentityFrame, ::testing::ValuesIn(kIdentity),
                         [](const auto& info) { return std::string(info.param.name); });

// Our own scalers under every flag, for both pixel sizes and orientations,
// with an output pitch wider than the picture: each frame is the core's,
// the first (preparing) one cleared, the next one over the old bytes.
struct ScalerCase {
  int bytesPerPixel;
  bool flip;
  int flag;
  int method;
};

std::vector<ScalerCase> AllScalerCases() {
  std::vector<ScalerCase> cases;
  for (int bpp : {3, 4})
    for (bool flip : {false, true})
      for (int method : {10, 11, 12, 13, 14})
        for (int flag = 0; flag < 4; ++flag) cases.push_back({bpp, flip, flag, method});
  return cases;
}

class ScalerFrame : public ComTest, public ::testing::WithParamInterface<ScalerCase> {};

TEST_P(ScalerFrame, EqualsTheCoresFrame) {
  const ScalerCase c = GetParam();
  // 7 x 5 into 10 x 4: wider and lower, so every flag has its own plan
  // (bars, cuts, both), and a pitch of 12 pixels.
  const FrameSetup setup = {c.bytesPerPixel, 7, 5, 10, 4, 12, c.flip, c.flag, c.method};
  ScaleFilterHarness f;
  ASSERT_TRUE(f.Stream(setup));
  const std::vector<BYTE> first = PatternFrame(InputBytesOf(setup), 6);
  EXPECT_EQ(f.RunFrame(first, 0x3C), CoreFrame(setup, first, true, 0x3C));
  const std::vector<BYTE> second = PatternFrame(InputBytesOf(setup), 7);
  EXPECT_EQ(f.RunFrame(second, 0xD2), CoreFrame(setup, second, false, 0xD2));
}

INSTANTIATE_TEST_SUITE_P(Cases, ScalerFrame, ::testing::ValuesIn(AllScalerCases()),
                         [](const auto& info) {
                           const ScalerCase& c = info.param;
                           return std::string(c.bytesPerPixel == 3 ? "Rgb24" : "Rgb32") +
                                  (c.flip ? "TopDown" : "BottomUp") + "Method" +
                                  std::to_string(c.method) + "Flag" + std::to_string(c.flag);
                         });

TEST_F(FilterTransform, CropRunsNearestWhateverTheMethod) {
  for (int method = 0; method < 15; ++method) {
    SCOPED_TRACE(method);
    const FrameSetup setup = {4, 7, 5, 10, 4, 10, false, RESIZEF_CROP, method};
    ScaleFilterHarness f;
    ASSERT_TRUE(f.Stream(setup));
    const std::vector<BYTE> input = PatternFrame(InputBytesOf(setup), 8);
    FrameSetup nearest = setup;
    nearest.method = 10;
    EXPECT_EQ(f.RunFrame(input, 0x11), CoreFrame(nearest, input, true, 0x11));
  }
}

TEST_F(FilterTransform, PlatformMethodsDeliverEveryFrame) {
  // Methods 0 to 9 have no back-end yet; each frame still goes through.
  for (int method = 0; method < 10; ++method) {
    SCOPED_TRACE(method);
    for (int flag : {RESIZEF_STRETCH, RESIZEF_PRESERVEASPECTRATIO}) {
      const FrameSetup setup = {3, 7, 5, 10, 4, 10, true, flag, method};
      ScaleFilterHarness f;
      ASSERT_TRUE(f.Stream(setup));
      f.RunFrame(PatternFrame(InputBytesOf(setup), 9), 0x22);
      f.RunFrame(PatternFrame(InputBytesOf(setup), 10), 0x22);
    }
  }
}

struct MarksCase {
  const char* name;
  bool timeValid, stopValid, mediaTimeValid, syncPoint, preroll, discontinuity;
};

const MarksCase kMarks[] = {
    {"AllSet", true, true, true, true, true, true},
    {"NoneSet", false, false, false, false, false, false},
    {"StartTimeOnly", true, false, false, true, false, false},
    {"MediaTimeOnly", false, false, true, false, true, true},
};

class SampleMarks : public ComTest, public ::testing::WithParamInterface<MarksCase> {};

TEST_P(SampleMarks, TravelToTheOutputButNotTheDiscontinuity) {
  const MarksCase c = GetParam();
  const FrameSetup setup = {3, 8, 4, 4, 4, 4, false, RESIZEF_STRETCH, 10};
  ScaleFilterHarness f;
  ASSERT_TRUE(f.Stream(setup));
  FakeMediaSample in(InputBytesOf(setup));
  in.timeValid = c.timeValid;
  in.stopValid = c.stopValid;
  in.start = 1000;
  in.stop = 2000;
  in.mediaTimeValid = c.mediaTimeValid;
  in.mediaStart = 30;
  in.mediaStop = 31;
  in.syncPoint = c.syncPoint;
  in.preroll = c.preroll;
  in.discontinuity = c.discontinuity;
  // What the framework gave the output sample before Transform.
  FakeMediaSample out(OutputBytesOf(setup));
  out.timeValid = out.stopValid = true;
  out.start = 77;
  out.stop = 88;
  out.mediaTimeValid = true;
  out.mediaStart = 5;
  out.mediaStop = 6;
  out.syncPoint = !c.syncPoint;
  out.preroll = !c.preroll;
  out.discontinuity = true;
  ASSERT_EQ(f->Transform(&in, &out), S_OK);

  EXPECT_TRUE(out.timeValid);
  EXPECT_EQ(out.start, c.timeValid ? 1000 : 77);
  EXPECT_EQ(out.stop, c.timeValid ? (c.stopValid ? 2000 : 1001) : 88);
  EXPECT_TRUE(out.mediaTimeValid);
  EXPECT_EQ(out.mediaStart, c.mediaTimeValid ? 30 : 5);
  EXPECT_EQ(out.mediaStop, c.mediaTimeValid ? 31 : 6);
  EXPECT_EQ(out.syncPoint, c.syncPoint);
  EXPECT_EQ(out.preroll, c.preroll);
  EXPECT_FALSE(out.discontinuity);
  EXPECT_EQ(out.actualLengthCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SampleMarks, ::testing::ValuesIn(kMarks),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Buffers that do not fit -------------------------------------------

const FrameSetup kSmall = {3, 8, 4, 4, 4, 4, false, RESIZEF_STRETCH, 10};

TEST_F(FilterTransform, LargerOutputSizeWithoutRenegotiationWritesNothingPastTheBuffer) {
  for (int method : {10, 11}) {
    for (int flag = 0; flag < 4; ++flag) {
      SCOPED_TRACE(::testing::Message() << "method " << method << " flag " << flag);
      ScaleFilterHarness f;
      FrameSetup setup = kSmall;
      setup.method = method;
      ASSERT_TRUE(f.Stream(setup));
      // The buffers stay those of 4 x 4; the frame is now 9 x 6.
      ASSERT_EQ(f->put_Size(6, 9, flag), S_OK);
      const std::vector<BYTE> frame = f.RunFrame(PatternFrame(InputBytesOf(kSmall), 11), 0x44);
      EXPECT_EQ(frame, std::vector<BYTE>(frame.size(), 0)) << "the frame stays cleared";
    }
  }
}

TEST_F(FilterTransform, SmallerOutputSizeStaysInsideTheBuffer) {
  ScaleFilterHarness f;
  ASSERT_TRUE(f.Stream(kSmall));
  ASSERT_EQ(f->put_Size(2, 3, RESIZEF_STRETCH), S_OK);
  const std::vector<BYTE> input = PatternFrame(InputBytesOf(kSmall), 12);
  const std::vector<BYTE> frame = f.RunFrame(input, 0x44);
  // The new plan writes 3 x 2 at the negotiated pitch of 12 bytes; the rest
  // of the old buffer is cleared.
  FrameSetup setup = kSmall;
  setup.outWidth = 3;
  setup.outHeight = 2;
  std::vector<BYTE> expected = CoreFrame(setup, input, true, 0x44);
  expected.resize(frame.size(), 0);
  EXPECT_EQ(frame, expected);
}

TEST_F(FilterTransform, InputSampleShorterThanItsFrameIsNotRead) {
  for (int method : {10, 11}) {
    for (int flag = 0; flag < 4; ++flag) {
      SCOPED_TRACE(::testing::Message() << "method " << method << " flag " << flag);
      ScaleFilterHarness f;
      FrameSetup setup = kSmall;
      setup.method = method;
      setup.flag = flag;
      ASSERT_TRUE(f.Stream(setup));
      std::vector<BYTE> input = PatternFrame(InputBytesOf(setup), 13);
      input.pop_back();  // one byte short: the sample ends there
      const std::vector<BYTE> frame = f.RunFrame(input, 0x44);
      EXPECT_EQ(frame, std::vector<BYTE>(frame.size(), 0));
    }
  }
}

TEST_F(FilterTransform, OutputSampleShorterThanItsFrameIsNotOverrun) {
  for (int method : {10, 11}) {
    for (int flag = 0; flag < 4; ++flag) {
      SCOPED_TRACE(::testing::Message() << "method " << method << " flag " << flag);
      ScaleFilterHarness f;
      FrameSetup setup = kSmall;
      setup.method = method;
      setup.flag = flag;
      ASSERT_TRUE(f.Stream(setup));
      const LONG shortSize = OutputBytesOf(setup) - 1;
      const std::vector<BYTE> frame = f.RunFrame(PatternFrame(InputBytesOf(setup), 14), 0x44, shortSize);
      EXPECT_EQ(frame, std::vector<BYTE>(frame.size(), 0));
    }
  }
}

TEST_F(FilterTransform, HostTypeOfWiderPixelsCannotOverrunTheBuffers) {
  // An RGB32 output type stored while RGB24 streams makes the pixel size 4
  // until the next buffer decision; the RGB24 buffers must still hold.
  for (int method : {10, 11}) {
    SCOPED_TRACE(method);
    ScaleFilterHarness f;
    FrameSetup setup = kSmall;
    setup.method = method;
    ASSERT_TRUE(f.Stream(setup));
    const CMediaType wide = VideoInfoType(MEDIASUBTYPE_RGB32, 4, 4);
    ASSERT_EQ(f->put_MediaType(&wide), S_OK);
    f.RunFrame(PatternFrame(InputBytesOf(setup), 15), 0x44);
  }
}

TEST_F(FilterTransform, BitCountsOtherThanTheSubtypesStayInsideTheBuffers) {
  // The bit count is not checked against the subtype; whatever pixel size
  // it gives, every pass stays inside both samples.
  for (WORD bits : {0, 8, 16, 48}) {
    for (int method : {9, 10, 11}) {
      for (int flag = 0; flag < 4; ++flag) {
        SCOPED_TRACE(::testing::Message() << bits << " bits, method " << method << " flag " << flag);
        ScaleFilterHarness f;
        const CMediaType in = VideoInfoType(MEDIASUBTYPE_RGB24, 8, 4, bits);
        ASSERT_EQ(f.ConnectInput(in), S_OK);
        ASSERT_EQ(f->put_Size(4, 5, flag), S_OK);
        ASSERT_EQ(f->put_Method(method), S_OK);
        const CMediaType out = VideoInfoType(MEDIASUBTYPE_RGB24, 5, 4);
        ASSERT_EQ(f->CheckTransform(&in, &out), S_OK);
        const LONG inBytes = static_cast<LONG>(reinterpret_cast<VIDEOINFOHEADER*>(in.pbFormat)->bmiHeader.biSizeImage);
        f.RunFrame(PatternFrame(inBytes, 16), 0x66, 5 * 3 * 4);
      }
    }
  }
}

}  // namespace
}  // namespace corvantis::testing
