// Corvantis streaming in the platform's filter graph: every frame the
// Sample Grabber receives equals, byte for byte, the core's output for the
// same frame and setting, bottom-up with the offered type and top-down
// with a pitch of the downstream's choosing.
#include <gtest/gtest.h>

#include <string>

#include "framework/platform.h"
#include "tests/module/corvantis_graph.h"
#include "tests/module/module_test.h"

namespace corvantis::testing {
namespace {

struct GraphCase {
  const char* name;
  int bytesPerPixel;
  bool flip;
  int outBiWidth;
};

// 8 x 6 into 10 x 4: wider and lower, so the four flags give four plans
// (stretch, bars beside a crop, letterbox, a cut to fill); the packed RGB24
// row of 30 bytes is no multiple of 4.
const GraphCase kGraphCases[] = {
    {"Rgb24Offered", 3, false, 10},
    {"Rgb32Offered", 4, false, 10},
    {"Rgb24TopDownWider", 3, true, 12},
    {"Rgb32TopDownWider", 4, true, 12},
};

class GraphFrames : public ModuleTest, public ::testing::WithParamInterface<GraphCase> {};

TEST_P(GraphFrames, EqualTheCoresUnderEveryFlagForBothOwnScalers) {
  const GraphCase c = GetParam();
  FrameSetup setup = {c.bytesPerPixel, 8, 6, 10, 4, c.outBiWidth, c.flip, RESIZEF_CROP, 10};
  CorvantisGraph graph;
  ASSERT_TRUE(graph.Start(setup));

  // The connection carries the type the frames are laid out in.
  AM_MEDIA_TYPE connected{};
  ASSERT_EQ(graph.Output()->ConnectionMediaType(&connected), S_OK);
  ASSERT_NE(connected.pbFormat, nullptr);
  const BITMAPINFOHEADER& header = reinterpret_cast<VIDEOINFOHEADER*>(connected.pbFormat)->bmiHeader;
  EXPECT_EQ(header.biWidth, c.outBiWidth);
  EXPECT_EQ(header.biHeight, c.flip ? -4 : 4);
  FreeMediaType(connected);

  const std::vector<BYTE> first = PatternFrame(InputBytesOf(setup), 1);
  const std::vector<BYTE> second = PatternFrame(InputBytesOf(setup), 2);
  std::vector<std::vector<BYTE>> expected;
  for (int method : {10, 11}) {
    for (int flag = 0; flag < 4; ++flag) {
      setup.method = method;
      setup.flag = flag;
      ASSERT_EQ(graph.Settings()->put_Method(method), S_OK);
      ASSERT_EQ(graph.Settings()->put_Flag(flag), S_OK);
      // The first frame after the change prepares and clears its buffer;
      // the one after it is written over the first (one buffer).
      ASSERT_EQ(graph.Push(first), S_OK);
      ASSERT_EQ(graph.Push(second), S_OK);
      expected.push_back(CoreFrame(setup, first, true, 0xFF));
      expected.push_back(CoreFrame(setup, second, true, 0xFF));
    }
  }
  const std::vector<GrabbedSample> grabbed = graph.Grabbed();
  ASSERT_EQ(grabbed.size(), expected.size());
  for (size_t i = 0; i < grabbed.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "frame " << i << ": method " << (i < 8 ? 10 : 11)
                                      << " flag " << (i / 2) % 4);
    EXPECT_EQ(grabbed[i].bytes, expected[i]);
    EXPECT_EQ(grabbed[i].identity, grabbed[0].identity) << "one output buffer";
    EXPECT_EQ(grabbed[i].timeResult, S_OK);
    EXPECT_EQ(grabbed[i].start, static_cast<REFERENCE_TIME>(i) * 1000);
    EXPECT_EQ(grabbed[i].stop, static_cast<REFERENCE_TIME>(i + 1) * 1000);
    EXPECT_TRUE(grabbed[i].syncPoint);
    EXPECT_FALSE(grabbed[i].discontinuity);
  }
}

INSTANTIATE_TEST_SUITE_P(Types, GraphFrames, ::testing::ValuesIn(kGraphCases),
                         [](const auto& info) { return std::string(info.param.name); });

using GraphStreaming = ModuleTest;

TEST_F(GraphStreaming, DefaultsDeliverTheCentreOf320x240) {
  CorvantisGraph graph;
  FrameSetup setup = {3, 320, 240, 300, 200, 300, false, RESIZEF_CROP, 10};
  ASSERT_TRUE(graph.Start(setup));
  AM_MEDIA_TYPE connected{};
  ASSERT_EQ(graph.Output()->ConnectionMediaType(&connected), S_OK);
  EXPECT_EQ(connected.lSampleSize, 180000u);
  EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(connected.pbFormat)->bmiHeader.biSizeImage, 180000u);
  FreeMediaType(connected);

  const std::vector<BYTE> input = PatternFrame(InputBytesOf(setup), 3);
  ASSERT_EQ(graph.Push(input), S_OK);
  const std::vector<GrabbedSample> grabbed = graph.Grabbed();
  ASSERT_EQ(grabbed.size(), 1u);
  ASSERT_EQ(grabbed[0].bytes.size(), 180000u);
  std::vector<BYTE> centre(180000);
  for (int r = 0; r < 200; ++r) {
    for (int b = 0; b < 900; ++b) centre[r * 900 + b] = input[(r + 20) * 960 + 30 + b];
  }
  EXPECT_TRUE(grabbed[0].bytes == centre) << "column 10, row 20 on";
}

TEST_F(GraphStreaming, Width301IsDeclaredAs182400AndPackedAt903) {
  CorvantisGraph graph;
  FrameSetup setup = {3, 320, 240, 301, 200, 301, false, RESIZEF_STRETCH, 11};
  ASSERT_TRUE(graph.Start(setup));
  AM_MEDIA_TYPE connected{};
  ASSERT_EQ(graph.Output()->ConnectionMediaType(&connected), S_OK);
  EXPECT_EQ(connected.lSampleSize, 182400u);
  EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(connected.pbFormat)->bmiHeader.biSizeImage, 182400u);
  FreeMediaType(connected);

  const std::vector<BYTE> input = PatternFrame(InputBytesOf(setup), 4);
  ASSERT_EQ(graph.Push(input), S_OK);
  const std::vector<GrabbedSample> grabbed = graph.Grabbed();
  ASSERT_EQ(grabbed.size(), 1u);
  ASSERT_EQ(grabbed[0].bytes.size(), 180600u);
  EXPECT_TRUE(grabbed[0].bytes == CoreFrame(setup, input, true, 0));
}

}  // namespace
}  // namespace corvantis::testing
