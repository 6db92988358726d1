/*
 * Compares the core's frame arithmetic with independent models and rules for one fuzz case: row
 * and image sizes, the resize plan, buffer bounds and integer blend weights. The models work in 64
 * bits or in unsigned arithmetic, so they can state what a wrapped or saturated 32-bit result must
 * be without overflowing themselves. The four public checks share no state and take a decoded
 * case, a plan or a fraction. CheckBounds also accepts a plan that breaks the rules of
 * CheckPlanInvariants, as it tests only what holds for any plan. A broken rule is reported through
 * FUZZ_REQUIRE.
 */
#include "format_checks.h"

#include <cstdint>
#include <limits>

#include "core/frame_bounds.h"
#include "core/frame_format.h"
#include "core/trunc_weight.h"
#include "fuzz_finding.h"

namespace corvantis::testing {
namespace {

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

// Rounding goes toward +infinity: 5 gives 8 and -5 gives -4. The three counts above 2147483644
// would round to 2^31, which does not fit, and must give INT32_MIN.
void CheckRoundUpToFour(int32_t count) {
  const int32_t r = RoundUpToFour(count);
  if (count > INT32_MAX - 3 && count % 4 != 0) {
    FUZZ_REQUIRE(r == INT32_MIN) << "RoundUpToFour(" << count << ") gave " << r;
    return;
  }
  const int64_t gap = int64_t{r} - count;
  FUZZ_REQUIRE(r % 4 == 0 && gap >= 0 && gap < 4) << "RoundUpToFour(" << count << ") gave " << r;
}

// The pitch formula in 64 bits, reduced to the 32 bits the platform keeps.
int32_t InputStrideModel(uint16_t bitCount, int32_t width) {
  // Rows are padded to whole 32-bit words: 24 bits by 5 pixels is 120, plus 31 is 151, shifted
  // right by 3 is 18, and clearing the low two bits gives 16. A negative width enters as its
  // unsigned 32-bit pattern, so -1 at 24 bits wraps to 7 and gives 0.
  const uint64_t product = uint64_t{bitCount} * static_cast<uint32_t>(width);
  const uint32_t bits = static_cast<uint32_t>((product + 31u) & 0xFFFFFFFFu);
  return static_cast<int32_t>((bits >> 3) & ~uint32_t{3});
}

int32_t OutputStrideModel(uint16_t bitCount, int32_t width) {
  // Whole bytes per pixel and no padding: 24 bits by 5 pixels gives 15, by -5 pixels gives -15.
  const uint64_t product = uint64_t{static_cast<uint32_t>(bitCount >> 3)} * static_cast<uint32_t>(width);
  const uint32_t bits = static_cast<uint32_t>(product & 0xFFFFFFFFu);
  // A value with the top bit set has 2^32 subtracted in 64 bits, which gives the two's complement
  // reading without casting an out-of-range number.
  return bits <= 0x7FFFFFFFu ? static_cast<int32_t>(bits)
                             : static_cast<int32_t>(static_cast<int64_t>(bits) - (int64_t{1} << 32));
}

void CheckStrides(uint16_t bitCount, int32_t width) {
  const int32_t in = InputStride(bitCount, width);
  FUZZ_REQUIRE(in == InputStrideModel(bitCount, width))
      << "InputStride(" << bitCount << ", " << width << ") gave " << in;
  // The upper limit follows from the formula: the largest 32-bit value shifted right by 3 is 2^29
  // - 1, and clearing the low two bits leaves 2^29 - 4.
  FUZZ_REQUIRE(in >= 0 && in % 4 == 0 && in <= (1 << 29) - 4)
      << "InputStride(" << bitCount << ", " << width << ") gave " << in;
  const int32_t out = OutputStride(bitCount, width);
  FUZZ_REQUIRE(out == OutputStrideModel(bitCount, width))
      << "OutputStride(" << bitCount << ", " << width << ") gave " << out;
}

void CheckImageSize(int32_t bytesPerPixel, int32_t width, int32_t height) {
  const int64_t size = OutputImageSize(bytesPerPixel, width, height);
  // Width rounded up to 4 (toward +infinity below zero too), then the
  // product, or its sign's limit when it does not fit 64 bits.
  const int64_t w = width;
  // The inner steps turn C++'s signed remainder into one from 0 to 3. For 5 it is 1, so 3 is added
  // to make 8; for -5 it is 3, so 1 is added to make -4; a multiple of 4 gets 0.
  const int64_t padded = w + (4 - ((w % 4) + 4) % 4) % 4;
  const int64_t rows = int64_t{bytesPerPixel} * height;  // fits: two int32 values
  int64_t expected = 0;
  // A zero factor keeps the expected 0 and also keeps b, the divisor below, from being zero.
  if (rows != 0 && padded != 0) {
    const uint64_t a = rows < 0 ? 0 - static_cast<uint64_t>(rows) : static_cast<uint64_t>(rows);
    const uint64_t b = padded < 0 ? 0 - static_cast<uint64_t>(padded) : static_cast<uint64_t>(padded);
    const bool negative = (rows < 0) != (padded < 0);
    // Dividing tests for overflow without multiplying. A product of exactly -2^63 counts as too
    // large here, but the limit it then gets is that same value.
    if (a > static_cast<uint64_t>(kInt64Max) / b) {
      expected = negative ? kInt64Min : kInt64Max;
    } else {
      expected = rows * padded;
    }
  }
  FUZZ_REQUIRE(size == expected) << "OutputImageSize(" << bytesPerPixel << ", " << width << ", "
                                 << height << ") gave " << size << ", expected " << expected;
}

// NaN counts as equal to NaN, since a rectangle with both extents 0 gives a step of 0 / 0 on both
// sides.
bool SameDouble(double a, double b) { return a == b || (a != a && b != b); }

}  // namespace

void CheckFrameFormulas(const FuzzCase& c) {
  const StreamValues& v = c.stream;
  const ScaleSettings& s = c.settings;
  // The values go in as the case has them, with no filter for zero or negative ones; the formulas
  // must give a defined answer for those too.
  for (int32_t count : {v.inWidth, v.inHeight, s.outWidth, s.outHeight, v.inBiWidth, v.outStride}) {
    CheckRoundUpToFour(count);
  }
  CheckStrides(v.inBitCount, v.inBiWidth);
  CheckStrides(v.inBitCount, s.outWidth);
  CheckImageSize(v.bytesPerPixel, s.outWidth, s.outHeight);
  CheckImageSize(v.inBitCount >> 3, v.inBiWidth, v.inHeight);
}

void CheckPlanInvariants(const FuzzCase& c, const ResizePlan& p) {
  const StreamValues& v = c.stream;
  const ScaleSettings& s = c.settings;
  const std::string plan = Describe(p);
  FUZZ_REQUIRE(p.outHeight == s.outHeight && p.inHeight == v.inHeight && p.inWidth == v.inWidth &&
               p.outStride == v.outStride && p.inStride == InputStride(v.inBitCount, v.inBiWidth))
      << "the plan does not carry the frames it was given: " << plan;
  // Any size of zero or less must give empty rectangles. Returning here also keeps the ratios
  // below from dividing by zero.
  if (v.inWidth <= 0 || v.inHeight <= 0 || s.outWidth <= 0 || s.outHeight <= 0) {
    FUZZ_REQUIRE(p.srcX == 0 && p.srcY == 0 && p.srcW == 0 && p.srcH == 0 && p.dstX == 0 &&
                 p.dstY == 0 && p.dstW == 0 && p.dstH == 0)
        << "an empty size gave rectangles: " << plan;
    return;
  }
  // The sums are made in 64 bits, so an offset and extent that overflow 32 bits cannot wrap round
  // to a value that looks inside the frame.
  FUZZ_REQUIRE(p.srcX >= 0 && p.srcW >= 0 && int64_t{p.srcX} + p.srcW <= v.inWidth &&
               p.srcY >= 0 && p.srcH >= 0 && int64_t{p.srcY} + p.srcH <= v.inHeight)
      << "the source rectangle leaves the input frame: " << plan;
  FUZZ_REQUIRE(p.dstX >= 0 && p.dstW >= 0 && int64_t{p.dstX} + p.dstW <= s.outWidth &&
               p.dstY >= 0 && p.dstH >= 0 && int64_t{p.dstY} + p.dstH <= s.outHeight)
      << "the destination rectangle leaves the output frame: " << plan;

  const bool full = p.srcX == 0 && p.srcY == 0 && p.srcW == v.inWidth && p.srcH == v.inHeight &&
                    p.dstX == 0 && p.dstY == 0 && p.dstW == s.outWidth && p.dstH == s.outHeight;
  const double xRatio = static_cast<double>(v.inWidth) / static_cast<double>(s.outWidth);
  const double yRatio = static_cast<double>(v.inHeight) / static_cast<double>(s.outHeight);
  // Holds whatever the flag: with equal sizes crop, both aspect modes and stretch must all come to
  // the full frame at step 1.
  if (v.inWidth == s.outWidth && v.inHeight == s.outHeight) {
    FUZZ_REQUIRE(full && p.xStep == 1.0 && p.yStep == 1.0) << "equal sizes: " << plan;
  }
  switch (s.resizeFlag) {
    case kResizeCrop:
      // Crop never scales, so both rectangles have the smaller of the two sizes on each axis: 640
      // pixels in and 320 out give a width of 320.
      FUZZ_REQUIRE(p.xStep == 1.0 && p.yStep == 1.0 && p.srcW == p.dstW && p.srcH == p.dstH &&
                   p.srcW == (v.inWidth < s.outWidth ? v.inWidth : s.outWidth) &&
                   p.srcH == (v.inHeight < s.outHeight ? v.inHeight : s.outHeight))
          << "crop: " << plan;
      break;
    case kResizePreserveAspectRatio:
    case kResizePreserveAspectRatioNoLetterbox: {
      // Steps of the rectangles as they stand; a truncated empty extent
      // gives an infinite step.
      FUZZ_REQUIRE(SameDouble(p.xStep, static_cast<double>(p.srcW) / static_cast<double>(p.dstW)) &&
                   SameDouble(p.yStep, static_cast<double>(p.srcH) / static_cast<double>(p.dstH)))
          << "aspect flags: " << plan;
      const double f = static_cast<double>(v.inWidth) / static_cast<double>(v.inHeight);
      const double g = static_cast<double>(s.outWidth) / static_cast<double>(s.outHeight);
      // Exact comparison works for equal shapes, because a division is rounded the same way for
      // equal quotients: 1920 / 1080 and 1280 / 720 give the same double.
      if (f == g) {
        FUZZ_REQUIRE(full) << "equal aspect ratios: " << plan;
      }
      // Letterbox keeps the whole source, the other flag the whole output.
      if (s.resizeFlag == kResizePreserveAspectRatio) {
        FUZZ_REQUIRE(p.srcX == 0 && p.srcY == 0 && p.srcW == v.inWidth && p.srcH == v.inHeight)
            << "letterbox cut the source: " << plan;
      } else {
        FUZZ_REQUIRE(p.dstX == 0 && p.dstY == 0 && p.dstW == s.outWidth && p.dstH == s.outHeight)
            << "fill left bars: " << plan;
      }
      break;
    }
    default:
      // Every flag value without a case above is treated as a stretch, not just one named value.
      FUZZ_REQUIRE(full && p.xStep == xRatio && p.yStep == yRatio) << "stretch: " << plan;
      break;
  }
}

void CheckBounds(const FuzzCase& c, const ResizePlan& p) {
  const int64_t inSize = c.inSize, outSize = c.outSize;
  const int32_t bpp = c.stream.bytesPerPixel;
  // The extents the scalers need, by the formula, for the case's values.
  for (int32_t rows : {p.inHeight, p.outHeight, p.dstH}) {
    for (int32_t pitch : {p.inStride, p.outStride}) {
      const int64_t rowBytes = int64_t{bpp} * p.inWidth;
      const int64_t extent = RowsExtent(pitch, rowBytes, rows);
      // Emptiness is decided before the pitch: no rows with a negative pitch must give 0, not -1.
      if (rows <= 0 || rowBytes <= 0) {
        FUZZ_REQUIRE(extent == 0) << "RowsExtent(" << pitch << ", " << rowBytes << ", " << rows << ")";
      } else if (pitch < 0) {
        FUZZ_REQUIRE(extent == -1) << "RowsExtent(" << pitch << ", " << rowBytes << ", " << rows << ")";
      } else {
        FUZZ_REQUIRE(extent >= rowBytes) << "RowsExtent(" << pitch << ", " << rowBytes << ", " << rows
                                         << ") gave " << extent;
      }
    }
  }
  CopyFitsBuffers(p, inSize, outSize);
  CopyFitsBuffers(p, kInt64Max, kInt64Max);
  // Besides the case's own pixel size this tries zero, negative and extreme ones, which must not
  // upset the arithmetic or the two rules below.
  for (int32_t b : {bpp, 3, 4, 0, -1, INT32_MAX, INT32_MIN}) {
    const bool fits = ScaleFitsBuffers(p, b, inSize, outSize);
    const bool fitsAnything = ScaleFitsBuffers(p, b, kInt64Max, kInt64Max);
    // A pass that fits the case's buffers fits larger ones too.
    FUZZ_REQUIRE(!fits || fitsAnything) << "ScaleFitsBuffers with " << b << " bytes per pixel";
    // Only a pass that writes something must be refused by empty buffers; one with an empty
    // destination is left out of the rule.
    if (p.dstW > 0 && p.dstH > 0) {
      FUZZ_REQUIRE(!ScaleFitsBuffers(p, b, -1, -1) && !ScaleFitsBuffers(p, b, 0, 0))
          << "a pass fits buffers of no bytes, " << b << " bytes per pixel: " << Describe(p);
    }
  }
}

void CheckIntegerWeight(double fraction) {
  uint16_t weight = 0;
  // A refusal claims nothing, so there is nothing to check. Only a weight reported as proven is
  // held to the results below.
  if (!ProveIntegerWeight(fraction, &weight)) return;
  FUZZ_REQUIRE(fraction >= 0.0 && fraction < 1.0) << "a weight proven for " << fraction;
  // Tries all 256 differences, because one that truncates differently is enough to make the
  // integer path's pixels differ from the floating-point ones.
  for (int32_t d = -128; d <= 127; ++d) {
    FUZZ_REQUIRE(IntegerProduct(d, weight) == TruncatedProduct(d, fraction))
        << "weight " << weight << " for fraction " << fraction << " at difference " << d;
  }
}

}  // namespace corvantis::testing
