// The transform on a pool of threads: for every method of our own, both
// pixel sizes and the plans that matter, a frame cut into 1, 2, 3 or 8
// bands gives the reference's bytes in guarded buffers; and how many bands
// a frame takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/fast/resample_tables.h"
#include "core/frame_bands.h"
#include "core/frame_transform.h"
#include "core/scale_bilinear.h"
#include "core/scale_nearest.h"
#include "core/std_band_pool.h"
#include "tests/core/band_hand_out.h"
#include "tests/core/buffer_frame.h"
#include "tests/memory/guarded_block.h"
#include "same_frame.h"

namespace corvantis {
namespace {

using testing::GuardedBlock;
using testing::NoBackend;
using testing::SameFrame;

// Each row gives BandCount's inputs and the count it must return; a forced count of 0 leaves the
// choice to the size and the processors.
TEST(BandCount, FollowsTheFrameTheProcessorsAndTheForcedCount) {
  struct Case {
    const char* what;
    int32_t dstW, dstH, processors, forced, bands;
  };
  // The automatic count is one band per full 65536 destination pixels: 256 x 512 is 131072 and
  // gives 2, while 256 x 511 is 130816 and gives 1. It is then capped at 8 and at the processors,
  // and never falls below 1. A forced count skips the size and the processors but is still held to
  // the rows and to kMaxForcedBands.
  const Case cases[] = {
      {"W3 stays on one thread", 300, 200, 15, 0, 1},
      {"just under two bands", 256, 511, 15, 0, 1},
      {"two bands of 64 Ki pixels", 256, 512, 15, 0, 2},
      {"1280x720: 14 by size, capped at 8", 1280, 720, 15, 0, 8},
      {"capped by the processors", 1920, 1080, 3, 0, 3},
      {"no processor reported", 1920, 1080, 0, 0, 1},
      {"forced past the size and the processors", 300, 200, 1, 5, 5},
      {"forced 1: the calling thread alone", 3840, 2160, 15, 1, 1},
      {"forced past the rows: one a row", 50, 3, 15, 8, 3},
      {"forced past the cap", 4000, 4000, 15, 1000, kMaxForcedBands},
      {"no rows", 300, 0, 15, 4, 1},
      {"no columns", 0, 200, 15, 0, 1},
      {"negative sizes", -5, -9, 15, 2, 1},
      {"huge, not overflowing", 2000000000, 2000000000, 15, 0, 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BandCount(c.dstW, c.dstH, c.processors, c.forced), c.bands) << c.what;
  }
}

// Band k owns the rows from BandEdge(k) up to but not including BandEdge(k + 1). Starting at 0,
// ending at rows and rising strictly in between means no gap, no overlap and no empty band.
TEST(BandCount, TheEdgesCoverEveryRowOnce) {
  for (int32_t rows : {1, 2, 7, 200, 1081}) {
    for (int32_t bands : {1, 2, 3, 8, 64}) {
      // Strictly rising edges need at least one row a band, so 8 bands over 7 rows is left out;
      // BandCount holds its result to the rows for the same reason.
      if (bands > rows) continue;
      EXPECT_EQ(BandEdge(rows, bands, 0), 0);
      EXPECT_EQ(BandEdge(rows, bands, bands), rows);
      for (int32_t k = 0; k < bands; ++k) {
        EXPECT_LT(BandEdge(rows, bands, k), BandEdge(rows, bands, k + 1))
            << rows << " rows, " << bands << " bands: band " << k << " is empty";
      }
    }
  }
  // An index outside the bands is clamped to the nearest end, and a count of 0 bands gives edge 0.
  EXPECT_EQ(BandEdge(10, 2, -3), 0);
  EXPECT_EQ(BandEdge(10, 2, 9), 10);
  EXPECT_EQ(BandEdge(10, 0, 1), 0);
}

TEST(BandCount, TheEnvironmentTextGivesACountOrAutomatic) {
  struct Case {
    const char* text;
    int32_t forced;
  };
  // The whole text must be decimal digits: a sign, a space, a trailing letter or a hex prefix
  // makes it automatic, which is 0. "08" is decimal 8, and a number above 64 becomes 64 even when
  // it is too long for 32 bits.
  const Case cases[] = {{nullptr, 0}, {"", 0},     {"0", 0},   {"1", 1},    {"4", 4},
                        {"08", 8},    {"64", 64},  {"65", 64}, {"99999999999999", 64},
                        {"-2", 0},    {" 4", 0},   {"4 ", 0},  {"4x", 0},   {"0x10", 0},
                        {"+3", 0},    {"3.5", 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(ForcedBandsOf(c.text), c.forced) << (c.text ? c.text : "(null)");
  }
}

// A sample over a guarded block: the byte after its end faults.
class GuardedSample {
 public:
  GuardedSample(size_t size, uint8_t fill)
      : block_(size, fill), frame_(block_.data(), static_cast<int32_t>(size)) {}
  // Lets the tests pass a GuardedSample straight to Transform.
  operator FrameSample&() { return frame_; }
  GuardedBlock& block() { return block_; }

 private:
  // Must stay declared before frame_, whose constructor takes block_.data(); members are built in
  // declaration order.
  GuardedBlock block_;
  testing::BufferFrame frame_;
};

struct ThreadCase {
  const char* what;
  int32_t inWidth, inHeight, outWidth, outHeight, flag;
  // A negative outPad makes the pitch shorter than the row: 35 pixels with -31 leave a pitch of 4
  // pixels.
  int32_t inPad, outPad;  // pixels of stride past the row
};

constexpr ThreadCase kThreadCases[] = {
    {"shrink 1.6", 64, 48, 40, 30, kResizeStretch, 0, 0},
    {"exact 2:1", 96, 40, 48, 20, kResizeStretch, 0, 0},
    {"enlarge 3x", 21, 13, 63, 39, kResizeStretch, 0, 0},
    {"letterbox", 80, 30, 50, 40, kResizePreserveAspectRatio, 0, 0},
    {"fill, odd sizes", 101, 77, 37, 41, kResizePreserveAspectRatioNoLetterbox, 0, 0},
    {"padded strides", 45, 31, 29, 23, kResizeStretch, 3, 5},
    {"crop", 60, 50, 30, 20, kResizeCrop, 1, 2},
    // A hostile pitch shorter than the rows: each row overwrites part of
    // the one before, so the frame keeps to one thread's order.
    {"rows overlapping", 40, 30, 35, 24, kResizeStretch, 0, -31},
};

const ScaleMethod kOwnMethods[] = {kMethodNearest, kMethodBilinear, kMethodLinear, kMethodArea,
                                   kMethodLanczos3};

TransformState StateOf(const ThreadCase& c, int32_t bpp, ScaleMethod method, bool flip) {
  TransformState s;
  s.settings = {c.outWidth, c.outHeight, c.flag, method};
  s.stream.inWidth = c.inWidth;
  s.stream.inHeight = c.inHeight;
  s.stream.inBitCount = static_cast<uint16_t>(8 * bpp);
  // The input pitch is given in pixels, as a bitmap width, while outStride below is in bytes: 29
  // pixels with 5 of padding make 102 bytes at 3 bytes a pixel.
  s.stream.inBiWidth = c.inWidth + c.inPad;
  s.stream.bytesPerPixel = bpp;
  s.stream.outStride = bpp * (c.outWidth + c.outPad);
  s.stream.flip = flip;
  return s;
}

// What the reference scalers write over a cleared frame.
std::vector<uint8_t> ReferenceFrame(const TransformState& s, const uint8_t* in, size_t outBytes) {
  // The caller must have prepared s, because the scalers read s.plan. Bytes they do not write,
  // such as letterbox bars, stay 0 in the expected frame.
  std::vector<uint8_t> out(outBytes, 0);
  const ScaleMethod method = s.settings.method;
  const int32_t bpp = s.stream.bytesPerPixel;
  // Crop is drawn by the nearest scaler whatever the method, so a crop with kMethodLanczos3
  // expects the same bytes as one with kMethodNearest.
  if (s.settings.resizeFlag == kResizeCrop || method == kMethodNearest) {
    ScaleNearest(bpp, in, out.data(), s.plan, s.stream.flip);
  } else if (method == kMethodBilinear) {
    ScaleBilinear(bpp, in, out.data(), s.plan, s.stream.flip);
  } else {
    ScaleResample(method, bpp, in, out.data(), s.plan, s.stream.flip);
  }
  return out;
}

TEST(ThreadBands, EveryCountGivesTheReferenceBytes) {
  // One pool serves every case, so its threads are reused while the band count keeps changing.
  StdBandPool pool;
  NoBackend backend;
  for (const ThreadCase& c : kThreadCases) {
    for (int32_t bpp : {3, 4}) {
      for (ScaleMethod method : kOwnMethods) {
        for (bool flip : {false, true}) {
          TransformState probe = StateOf(c, bpp, method, flip);
          // The probe is prepared only for its plan, which sizes the buffers and drives the
          // reference; the states under test start fresh and are prepared inside Transform.
          PrepareResize(probe, backend);
          const size_t inBytes = static_cast<size_t>(probe.plan.inStride) * c.inHeight;
          // Rows that overlap end one row past the last pitch.
          const size_t outBytes = static_cast<size_t>(std::max(
              probe.plan.outStride * c.outHeight,
              probe.plan.outStride * (c.outHeight - 1) + bpp * c.outWidth));
          GuardedSample in(inBytes, 0);
          // The seed depends only on the case and pixel size, so a failure recurs with the same
          // input.
          std::mt19937 rng(static_cast<uint32_t>(c.inWidth * 7 + bpp));
          for (size_t k = 0; k < inBytes; ++k) in.block().data()[k] = static_cast<uint8_t>(rng());
          const std::vector<uint8_t> expected = ReferenceFrame(probe, in.block().data(), outBytes);
          for (int32_t threads : {1, 2, 3, 8}) {
            const std::string where = std::string(c.what) + ", method " + std::to_string(method) +
                                      ", " + std::to_string(bpp) + " bytes" +
                                      (flip ? ", flipped" : "") + ", " +
                                      std::to_string(threads) + " threads";
            TransformState s = StateOf(c, bpp, method, flip);
            s.pool = &pool;
            s.processors = 8;
            s.forcedBands = threads;
            // Starts as 0xC3 where the reference starts as 0, so a bar left uncleared shows. For
            // overlapping rows the size is the larger term: a 12-byte stride, 24 rows and 35
            // three-byte pixels need 12 * 23 + 105 = 381 bytes, not 288.
            GuardedSample out(outBytes, 0xC3);
            // Twice: the second frame runs on the bands the first prepared.
            for (int frame = 0; frame < 2; ++frame) {
              Transform(s, backend, in, out);
              // Every case has at least 20 output rows, so the row limit never lowers a count of
              // 8. This is the planned count, and it holds for the overlapping rows too.
              ASSERT_EQ(s.bands, threads) << where;  // what the preparation decided
              ASSERT_TRUE(SameFrame(expected, out.block().Copy(), s.plan.outStride, bpp))
                  << where << ", frame " << frame;
            }
          }
        }
      }
    }
  }
}

// A settings change between frames takes effect at the next frame with the
// bands of the new plan; a pool that was stopped starts again.
TEST(ThreadBands, ANewPreparationCutsTheNewFrame) {
  StdBandPool pool;
  NoBackend backend;
  const ThreadCase c = kThreadCases[0];
  TransformState s = StateOf(c, 4, kMethodLanczos3, false);
  s.pool = &pool;
  s.processors = 8;
  s.forcedBands = 3;
  GuardedSample in(static_cast<size_t>(4 * c.inWidth) * c.inHeight, 0x31);
  for (size_t k = 0; k < in.block().size(); ++k) in.block().data()[k] = static_cast<uint8_t>(k * 13);
  struct Step {
    int32_t outWidth, outHeight;
    ScaleMethod method;
    int32_t forced;
  };
  // The second step has only 2 rows, so its forced 3 must come down to 2 bands.
  const Step steps[] = {{40, 30, kMethodLanczos3, 3}, {33, 2, kMethodArea, 3},
                        {50, 60, kMethodBilinear, 8}, {17, 19, kMethodNearest, 2}};
  for (const Step& step : steps) {
    s.settings.outWidth = step.outWidth;
    s.settings.outHeight = step.outHeight;
    s.settings.method = step.method;
    s.stream.outStride = 4 * step.outWidth;
    s.forcedBands = step.forced;
    // Set after the new size, method, stride and count, so that the next Transform plans from all
    // of them.
    s.prepareNeeded = true;
    GuardedSample out(static_cast<size_t>(4 * step.outWidth) * step.outHeight, 0xC3);
    Transform(s, backend, in, out);
    EXPECT_EQ(s.bands, std::min(step.forced, step.outHeight));
    // The reference has to come after Transform, which fills in the s.plan it reads.
    EXPECT_TRUE(SameFrame(ReferenceFrame(s, in.block().data(), out.block().size()),
                          out.block().Copy(), s.plan.outStride, 4))
        << step.outWidth << "x" << step.outHeight << ", method " << step.method;
    // Stopping after each step makes the next frame start the pool's threads anew.
    pool.Stop();
  }
}

TEST(ThreadBands, ThePoolHandsEachBandOutOnceWithinItsFrame) {
  StdBandPool pool;
  // An empty string is the passing result; the many short frames give a rare clash between one
  // frame's end and the next one's start a chance to show.
  EXPECT_EQ(testing::HandOutFrames(pool, 100000), "");
}

// Whatever a forced count says, a transform without a pool runs one band.
TEST(ThreadBands, WithoutAPoolOneBand) {
  NoBackend backend;
  TransformState s = StateOf(kThreadCases[0], 3, kMethodLinear, false);
  // The case has 30 output rows, enough for 8 bands, so the single band comes from the pool left
  // unset.
  s.forcedBands = 8;
  PrepareResize(s, backend);
  EXPECT_EQ(s.bands, 1);
}

}  // namespace
}  // namespace corvantis
