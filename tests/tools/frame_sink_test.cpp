// The host's sink takes only whole frames of the output's size: a type of
// another size, at connection or changed by a sample, and a sample whose
// data length is not one frame are refused with a line naming both, and
// nothing reaches the consumer.
#include "tools/frame_sink.h"

#include <gtest/gtest.h>

#include <dvdmedia.h>

#include <cstring>
#include <functional>

#include "tests/support/com_test.h"
#include "tests/support/frame_source.h"
#include "tests/support/platform_graph.h"
#include "tests/support/video_types.h"
#include "tools/frame_collector.h"

namespace corvantis::host {
namespace {

using corvantis::testing::CFrameSource;
using corvantis::testing::MakeRgbType;
using corvantis::testing::PlatformGraph;

// 8 x 6 RGB24: rows of 24 bytes, 144 bytes a frame.
constexpr FrameShape kShape = {8, 6, 3};
constexpr LONG kFrameBytes = 144;

struct SinkRun {
  HRESULT connected = E_FAIL;
  HRESULT delivered = E_FAIL;
  int32_t frames = 0;  // what reached the consumer
  bool topDown = false;
  std::vector<uint8_t> bytes;
  std::string refusal;
};

class FrameSinkTest : public corvantis::testing::ComTest {
 protected:
  // Connects a source of `type` to a sink expecting `expected` and delivers
  // one sample that `prepare` fills.
  SinkRun Run(const CMediaType& type, const FrameShape& expected,
              const std::function<void(IMediaSample*)>& prepare) {
    SinkRun run;
    FrameCollector collector;
    {
      PlatformGraph graph;
      EXPECT_EQ(graph.Create(), S_OK);
      ComPtr<CFrameSource> source(new CFrameSource(type));
      ComPtr<CFrameSink> sink(new CFrameSink(&collector, expected));
      EXPECT_EQ(graph.Add(source.get(), L"Source"), S_OK);
      EXPECT_EQ(graph.Add(sink.get(), L"Sink"), S_OK);
      ComPtr<IMediaFilter> timing;
      if (SUCCEEDED(graph.Graph()->QueryInterface(IID_IMediaFilter, timing.put_void()))) {
        timing->SetSyncSource(nullptr);
      }
      run.connected = graph.ConnectDirect(source->Pin(), sink->Pin());
      if (run.connected == S_OK) {
        EXPECT_EQ(graph.Run(), S_OK);
        run.delivered = source->DeliverPrepared(prepare);
        graph.Stop();
      }
      run.refusal = sink->Refusal();
      graph.Destroy();
    }
    run.frames = collector.Count();
    if (run.frames > 0) {
      run.topDown = collector.Latest().topDown;
      run.bytes = collector.Latest().pixels;
    }
    return run;
  }
};

std::vector<uint8_t> Pattern(size_t bytes) {
  std::vector<uint8_t> pattern(bytes);
  for (size_t i = 0; i < bytes; ++i) pattern[i] = static_cast<uint8_t>(i * 7 + 3);
  return pattern;
}

// Fills the sample with the pattern and claims `actual` bytes of it.
std::function<void(IMediaSample*)> Claiming(LONG actual) {
  return [actual](IMediaSample* sample) {
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const std::vector<uint8_t> pattern = Pattern(static_cast<size_t>(sample->GetSize()));
    std::memcpy(data, pattern.data(), pattern.size());
    sample->SetActualDataLength(actual);
    REFERENCE_TIME start = 0, stop = 400000;
    sample->SetTime(&start, &stop);
  };
}

TEST_F(FrameSinkTest, HandsOnAWholeFrameOfTheExpectedShape) {
  const SinkRun run = Run(MakeRgbType(MEDIASUBTYPE_RGB24, 8, 6), kShape, Claiming(kFrameBytes));
  EXPECT_EQ(run.connected, S_OK);
  EXPECT_EQ(run.delivered, S_OK);
  EXPECT_EQ(run.frames, 1);
  EXPECT_EQ(run.bytes, Pattern(kFrameBytes));
  EXPECT_FALSE(run.topDown);
  EXPECT_EQ(run.refusal, "");
}

TEST_F(FrameSinkTest, RefusesAConnectionOfAnotherShape) {
  static const struct {
    GUID subtype;
    LONG width, height;
    const char* refusal;
  } kCases[] = {
      {MEDIASUBTYPE_RGB24, 6, 8,
       "the filter sends frames of 6x8 pixels of 3 bytes where the output is 8x6 pixels of 3 bytes"},
      {MEDIASUBTYPE_RGB24, 8, 5,
       "the filter sends frames of 8x5 pixels of 3 bytes where the output is 8x6 pixels of 3 bytes"},
      {MEDIASUBTYPE_RGB32, 8, 6,
       "the filter sends frames of 8x6 pixels of 4 bytes where the output is 8x6 pixels of 3 bytes"},
      {MEDIASUBTYPE_RGB24, 8, -7,
       "the filter sends frames of 8x7 pixels of 3 bytes where the output is 8x6 pixels of 3 bytes"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.refusal);
    const SinkRun run = Run(MakeRgbType(c.subtype, c.width, c.height), kShape, Claiming(kFrameBytes));
    EXPECT_NE(run.connected, S_OK);
    EXPECT_EQ(run.frames, 0);
    EXPECT_EQ(run.refusal, c.refusal);
  }
}

TEST_F(FrameSinkTest, RefusesASampleThatIsNotOneWholeFrame) {
  // The source's buffers hold 144 bytes; a sample may claim any length.
  static const struct {
    LONG actual;
    const char* refusal;
  } kCases[] = {
      {143, "frame 1 from the filter holds 143 bytes (in a buffer of 144) where a frame of 8x6 "
            "pixels of 3 bytes has 144"},
      {0, "frame 1 from the filter holds 0 bytes (in a buffer of 144) where a frame of 8x6 pixels "
          "of 3 bytes has 144"},
      {48, "frame 1 from the filter holds 48 bytes (in a buffer of 144) where a frame of 8x6 "
           "pixels of 3 bytes has 144"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.refusal);
    const SinkRun run = Run(MakeRgbType(MEDIASUBTYPE_RGB24, 8, 6), kShape, Claiming(c.actual));
    EXPECT_EQ(run.connected, S_OK);
    EXPECT_EQ(run.delivered, VFW_E_BUFFER_OVERFLOW);
    EXPECT_EQ(run.frames, 0);
    EXPECT_EQ(run.refusal, c.refusal);
  }
}

// A sample that carries a type of its own, and claims `actual` bytes.
std::function<void(IMediaSample*)> ChangingTo(const CMediaType& type, LONG actual) {
  return [type, actual](IMediaSample* sample) {
    Claiming(actual)(sample);
    sample->SetMediaType(const_cast<CMediaType*>(&type));
  };
}

TEST_F(FrameSinkTest, TakesATypeChangeOnlyToTheExpectedShape) {
  // A smaller frame in the same buffer would have been written at the
  // connection's size; the same size turned top-down is the same frame
  // shown the other way up.
  const SinkRun smaller = Run(MakeRgbType(MEDIASUBTYPE_RGB24, 8, 6), kShape,
                              ChangingTo(MakeRgbType(MEDIASUBTYPE_RGB24, 4, 3), 36));
  EXPECT_EQ(smaller.connected, S_OK);
  EXPECT_NE(smaller.delivered, S_OK);
  EXPECT_EQ(smaller.frames, 0);
  EXPECT_EQ(smaller.refusal,
            "the filter sends frames of 4x3 pixels of 3 bytes where the output is 8x6 pixels of 3 "
            "bytes");

  const SinkRun turned = Run(MakeRgbType(MEDIASUBTYPE_RGB24, 8, 6), kShape,
                             ChangingTo(MakeRgbType(MEDIASUBTYPE_RGB24, 8, -6), kFrameBytes));
  EXPECT_EQ(turned.delivered, S_OK);
  EXPECT_EQ(turned.frames, 1);
  EXPECT_TRUE(turned.topDown);
  EXPECT_EQ(turned.bytes, Pattern(kFrameBytes));

  // A type whose format block is shorter than its header is no video type.
  CMediaType lying = MakeRgbType(MEDIASUBTYPE_RGB24, 8, 6);
  lying.cbFormat = sizeof(VIDEOINFOHEADER) - 1;
  const SinkRun hostile = Run(MakeRgbType(MEDIASUBTYPE_RGB24, 8, 6), kShape, ChangingTo(lying, 144));
  EXPECT_NE(hostile.delivered, S_OK);
  EXPECT_EQ(hostile.frames, 0);
  lying.cbFormat = sizeof(VIDEOINFOHEADER);
}

}  // namespace
}  // namespace corvantis::host
