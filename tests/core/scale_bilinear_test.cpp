// Bilinear scalers: whole frames against literal bytes, the reference row
// against the tests' SSE2 copy, the reference against a transcription of the formulas, and
// plans that must not lead a scaler outside its buffers.
#include "core/scale_bilinear.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bilinear32_row_sse2.h"
#include "core/resize_plan.h"
#include "core/scale_bilinear_rows.h"
#include "same_frame.h"

namespace corvantis {
namespace {

using testing::BilinearSimd;
using testing::Bilinear32RowFor;
using testing::SameFrame;
using testing::ScaleBilinear32With;

constexpr uint8_t X = 0xA5;  // output byte that no scaler may write
constexpr uint8_t P = 0xEE;  // input row padding, never read

struct Rect {
  int32_t x, y, w, h;
};

struct BilinearCase {
  const char* name;
  int32_t bytesPerPixel;
  int32_t inWidth, inHeight, inStride;
  std::vector<uint8_t> input;  // inStride * inHeight bytes
  Rect src, dst;
  int32_t outHeight, outStride;
  bool flip;
  std::vector<uint8_t> expected;  // outStride * outHeight bytes
};

// Steps as the plan computes them: srcW / dstW in double precision, infinite
// for an empty destination.
double StepOf(int32_t srcExtent, int32_t dstExtent) {
  return dstExtent == 0 ? std::numeric_limits<double>::infinity()
                        : static_cast<double>(srcExtent) / static_cast<double>(dstExtent);
}

ResizePlan PlanOf(const Rect& src, const Rect& dst, int32_t inWidth, int32_t inHeight,
                  int32_t inStride, int32_t outHeight, int32_t outStride) {
  ResizePlan p{};
  p.srcX = src.x;
  p.srcY = src.y;
  p.srcW = src.w;
  p.srcH = src.h;
  p.dstX = dst.x;
  p.dstY = dst.y;
  p.dstW = dst.w;
  p.dstH = dst.h;
  p.xStep = StepOf(src.w, dst.w);
  p.yStep = StepOf(src.h, dst.h);
  p.outHeight = outHeight;
  p.inHeight = inHeight;
  p.inWidth = inWidth;
  p.outStride = outStride;
  p.inStride = inStride;
  return p;
}

ResizePlan PlanOf(const BilinearCase& c) {
  return PlanOf(c.src, c.dst, c.inWidth, c.inHeight, c.inStride, c.outHeight, c.outStride);
}

const char* NameOf(BilinearSimd simd) { return simd == BilinearSimd::kC ? "C" : "SSE2"; }

// Exactly sized copies, so that AddressSanitizer sees any byte read or
// written past a frame.
std::vector<uint8_t> Scale(const BilinearCase& c, BilinearSimd simd, uint8_t fill = X) {
  const std::vector<uint8_t> input(c.input);
  std::vector<uint8_t> output(static_cast<size_t>(c.outStride) * c.outHeight, fill);
  const ResizePlan plan = PlanOf(c);
  if (c.bytesPerPixel == 4) {
    ScaleBilinear32With(simd, input.data(), output.data(), plan, c.flip);
  } else {
    ScaleBilinear24(input.data(), output.data(), plan, c.flip);
  }
  return output;
}

// Literal frames: inputs with their row padding, plans as ComputeResizePlan
// would make them for the rectangles, and every byte of the output frame.
static const BilinearCase kCases[] = {
    // 3x3 -> 4x4. Pixel (3, 3), the last three bytes, blends P00..P11 at rows/columns 1, 2
    // with fx = fy = 0.75: 46, 12, 125. Byte 1 wraps across (0 -> 200 gives 214) and
    // again down (214 -> 30 read as +72 gives 12).
    {"WorkedExample24", 3, 3, 3, 12,
     {60, 90, 20, 15, 250, 130, 5, 128, 77, P, P, P,
      220, 44, 10, 10, 0, 200, 50, 200, 200, P, P, P,
      0, 255, 180, 100, 30, 100, 30, 30, 100, P, P, P},
     {0, 0, 3, 3}, {0, 0, 4, 4}, 4, 12, false,
     {23, 62, 95, 37, 36, 104, 58, 12, 115, 28, 223, 96,
      26, 81, 31, 31, 58, 34, 14, 251, 147, 16, 172, 118,
      7, 250, 233, 231, 33, 250, 10, 0, 200, 40, 214, 200,
      13, 9, 164, 12, 13, 183, 77, 22, 125, 46, 12, 125}},
    // Same picture, four bytes, weights 191: pixel (3, 3) is 44, 76, 125, 255. Byte 1 goes
    // down by the true difference (214 -> 30 gives 76); the fourth bytes, all 255, stay 255.
    {"WorkedExample32", 4, 3, 3, 12,
     {60, 90, 20, 255, 15, 250, 130, 255, 5, 128, 77, 255,
      220, 44, 10, 255, 10, 0, 200, 255, 50, 200, 200, 255,
      0, 255, 180, 255, 100, 30, 100, 255, 30, 30, 100, 255},
     {0, 0, 3, 3}, {0, 0, 4, 4}, 4, 16, false,
     {23, 61, 93, 255, 35, 35, 103, 255, 57, 139, 114, 255, 27, 93, 95, 255,
      25, 143, 93, 255, 93, 57, 96, 255, 13, 188, 147, 255, 14, 171, 117, 255,
      7, 249, 232, 255, 231, 33, 249, 255, 10, 0, 200, 255, 39, 214, 200, 255,
      12, 73, 162, 255, 76, 12, 182, 255, 77, 22, 125, 255, 44, 76, 125, 255}},
    // A uniform picture stays uniform, enlarged or reduced.
    {"Uniform24", 3, 5, 3, 16,
     {12, 34, 56, 12, 34, 56, 12, 34, 56, 12, 34, 56, 12, 34, 56, P,
      12, 34, 56, 12, 34, 56, 12, 34, 56, 12, 34, 56, 12, 34, 56, P,
      12, 34, 56, 12, 34, 56, 12, 34, 56, 12, 34, 56, 12, 34, 56, P},
     {0, 0, 5, 3}, {0, 0, 7, 4}, 4, 21, false,
     {12, 34, 56, 12, 34, 56, 12, 34, 56, 12, 34, 56, 12, 34, 56, 12, 34, 56, 12, 34, 56,
      12, 34, 56, 12, 34, 56, 12, 34, 56, 12, 34, 56, 12, 34, 56, 12, 34, 56, 12, 34, 56,
      12, 34, 56, 12, 34, 56, 12, 34, 56, 12, 34, 56, 12, 34, 56, 12, 34, 56, 12, 34, 56,
      12, 34, 56, 12, 34, 56, 12, 34, 56, 12, 34, 56, 12, 34, 56, 12, 34, 56, 12, 34, 56}},
    {"Uniform32", 4, 5, 3, 20,
     {12, 34, 56, 78, 12, 34, 56, 78, 12, 34, 56, 78, 12, 34, 56, 78, 12, 34, 56, 78,
      12, 34, 56, 78, 12, 34, 56, 78, 12, 34, 56, 78, 12, 34, 56, 78, 12, 34, 56, 78,
      12, 34, 56, 78, 12, 34, 56, 78, 12, 34, 56, 78, 12, 34, 56, 78, 12, 34, 56, 78},
     {0, 0, 5, 3}, {0, 0, 3, 2}, 2, 12, false,
     {12, 34, 56, 78, 12, 34, 56, 78, 12, 34, 56, 78,
      12, 34, 56, 78, 12, 34, 56, 78, 12, 34, 56, 78}},
    // 2x2 -> 4x4. Column 0 sits at x = 0: columns 1 and 0 half and half (row 0 likewise
    // mixes rows 1 and 0); column 3 sits at x = 1.5, r = 2: columns 1 and 0 with fx = 0, so
    // the wrapped column gets no weight.
    {"WrapAtFirstRowAndColumn24", 3, 2, 2, 8,
     {0, 40, 200, 100, 80, 0, P, P,
      60, 120, 30, 20, 160, 220, P, P},
     {0, 0, 2, 2}, {0, 0, 4, 4}, 4, 12, false,
     {45, 100, 241, 30, 80, 243, 45, 100, 241, 60, 120, 238,
      50, 60, 228, 0, 40, 200, 50, 60, 228, 100, 80, 0,
      45, 100, 240, 30, 80, 243, 45, 100, 240, 60, 120, 238,
      40, 140, 253, 60, 120, 30, 40, 140, 253, 20, 160, 220}},
    // Same with weight 127 at the wrapped first row and column.
    {"WrapAtFirstRowAndColumn32", 4, 2, 2, 8,
     {0, 40, 200, 10, 100, 80, 0, 250,
      60, 120, 30, 90, 20, 160, 220, 130},
     {0, 0, 2, 2}, {0, 0, 4, 4}, 4, 16, false,
     {44, 100, 240, 55, 30, 80, 114, 50, 44, 99, 240, 55, 59, 120, 110, 189,
      50, 60, 228, 1, 0, 40, 200, 10, 49, 59, 227, 2, 100, 80, 0, 250,
      44, 99, 239, 55, 29, 79, 115, 49, 44, 98, 239, 55, 60, 119, 109, 190,
      39, 140, 252, 110, 60, 120, 30, 90, 40, 139, 253, 109, 20, 160, 220, 130}},
    // One row, 3 -> 6. Column 0 mixes columns 2 and 0 half and half (byte 1: 80, 40 -> 60).
    // Columns 2 and 4 sit at fx = 0.5 between 0 and 100 and between 100 and 0: 50 both ways.
    // Column 5 (x = 2.5) is column 2 exactly.
    {"ThreeToSixColumns24", 3, 3, 1, 12,
     {0, 40, 250, 100, 60, 10, 0, 80, 130, P, P, P},
     {0, 0, 3, 1}, {0, 0, 6, 1}, 1, 18, false,
     {0, 60, 190, 0, 40, 250, 50, 50, 2, 100, 60, 10, 50, 70, 70, 0, 80, 130}},
    // Weight 127 at fx = 0.5: 0 -> 100 gives 49 but 100 -> 0 gives 50.
    {"ThreeToSixColumns32", 4, 3, 1, 12,
     {0, 40, 250, 100, 100, 60, 10, 0, 0, 80, 130, 100},
     {0, 0, 3, 1}, {0, 0, 6, 1}, 1, 24, false,
     {0, 60, 189, 100, 0, 40, 250, 100, 49, 49, 1, 50, 100, 60, 10, 0, 50, 69, 69, 49, 0, 80, 130, 100}},
    // One row, 3 -> 7. Column 6: x = 2.571428571428571, columns 2 and 0, fx =
    // 0.07142857142857117: 0 -> 127 gives trunc(9.07) = 9; 200 -> 72 (difference -128) gives 191.
    {"ThreeToSevenColumns24", 3, 3, 1, 12,
     {127, 72, 10, 50, 50, 50, 0, 200, 20, P, P, P},
     {0, 0, 3, 1}, {0, 0, 7, 1}, 1, 21, false,
     {63, 136, 15, 117, 82, 11, 100, 65, 24, 67, 55, 41, 40, 28, 44, 18, 238, 31, 9, 191, 20}},
    // Column 6 with wx = 18: 0 -> 127 gives floor(8.93) = 8; 200 -> 72 gives 191.
    {"ThreeToSevenColumns32", 4, 3, 1, 12,
     {127, 72, 10, 30, 50, 50, 50, 50, 0, 200, 20, 40},
     {0, 0, 3, 1}, {0, 0, 7, 1}, 1, 28, false,
     {63, 136, 15, 35, 117, 82, 10, 30, 99, 64, 24, 37, 66, 54, 41, 45, 39, 27, 43, 47, 18, 238, 30, 43, 8, 191, 19, 39}},
    // One row, 3 -> 4. Column 3: fx = 0.75 between 0 and 200, read as -56: 214.
    {"ThreeToFourColumns24", 3, 3, 1, 12,
     {90, 33, 7, 0, 10, 128, 200, 20, 0, P, P, P},
     {0, 0, 3, 1}, {0, 0, 4, 1}, 1, 12, false,
     {145, 26, 3, 68, 28, 37, 0, 10, 128, 214, 17, 32}},
    // The same 214 in the four-byte path.
    {"ThreeToFourColumns32", 4, 3, 1, 12,
     {90, 33, 7, 1, 0, 10, 128, 255, 200, 20, 0, 2},
     {0, 0, 3, 1}, {0, 0, 4, 1}, 1, 16, false,
     {145, 26, 3, 1, 67, 27, 36, 0, 0, 10, 128, 255, 214, 17, 32, 1}},
    // One column, 3 -> 4. Row 3: fy = 0.75 between rows 1 and 2; falling 200 -> 100
    // gives 125, rising 100 -> 200 gives 175. Row 0 mixes rows 2 and 0.
    {"ThreeToFourRows24", 3, 1, 3, 4,
     {5, 6, 7, P,
      200, 100, 0, P,
      100, 200, 255, P},
     {0, 0, 1, 3}, {0, 0, 1, 4}, 4, 3, false,
     {53, 231, 3,
      246, 29, 6,
      200, 100, 0,
      125, 175, 0}},
    // Falling 200 -> 100 gives 125 here too, rising 100 -> 200 gives 174 (floor of 74.6).
    {"ThreeToFourRows32", 4, 1, 3, 4,
     {5, 6, 7, 8,
      200, 100, 0, 255,
      100, 200, 255, 0},
     {0, 0, 1, 3}, {0, 0, 1, 4}, 4, 4, false,
     {52, 103, 131, 3,
      52, 29, 5, 68,
      200, 100, 0, 255,
      125, 174, 190, 64}},
    // One row, 2 -> 12. Columns 2 and 3 sit on rounding boundaries of double precision:
    // 2 * (1 / 6) + 0.5 lies halfway between two doubles, and 3 * (1 / 6) rounds to exactly
    // 0.5, so column 3 is column 0 (100, 0, 30) and column 9 is column 1. Every operation
    // rounded to 53 bits gives this frame; x87 80-bit arithmetic does not (built with
    // -mfpmath=387 column 2 reads 83, 17, 35).
    {"TwoToTwelveColumns24", 3, 2, 1, 8,
     {100, 0, 30, 0, 100, 60, P, P},
     {0, 0, 2, 1}, {0, 0, 12, 1}, 1, 36, false,
     {50, 50, 45, 66, 34, 40, 83, 17, 36, 100, 0, 30, 84, 16, 34, 67, 33, 39, 50, 50, 45, 34, 66, 49, 17, 83, 54, 0, 100, 60, 16, 84, 56, 33, 67, 51}},
    // Same: column 3 is column 0 exactly, column 9 is column 1 exactly.
    {"TwoToTwelveColumns32", 4, 2, 1, 8,
     {100, 0, 30, 200, 0, 100, 60, 100},
     {0, 0, 2, 1}, {0, 0, 12, 1}, 1, 48, false,
     {49, 50, 45, 149, 66, 33, 40, 166, 82, 17, 35, 182, 100, 0, 30, 200, 83, 16, 34, 183, 67, 32, 39, 167, 50, 49, 44, 150, 33, 66, 49, 133, 17, 82, 54, 117, 0, 100, 60, 100, 16, 83, 55, 116, 32, 67, 50, 132}},
    // Letterboxed into rows 1 and 2 of a 5-row frame and flipped: destination row i lands
    // at 5 - 1 - (1 + i), rows 3 and 2; rows 0, 1 and 4 are untouched.
    {"FlipWithLetterbox24", 3, 2, 2, 8,
     {0, 40, 200, 100, 80, 0, P, P,
      60, 120, 30, 20, 160, 220, P, P},
     {0, 0, 2, 2}, {0, 1, 3, 2}, 5, 9, true,
     {X, X, X, X, X, X, X, X, X,
      X, X, X, X, X, X, X, X, X,
      45, 100, 240, 35, 86, 242, 55, 113, 239,
      45, 100, 241, 35, 86, 243, 55, 113, 239,
      X, X, X, X, X, X, X, X, X}},
    {"FlipWithLetterbox32", 4, 2, 2, 8,
     {0, 40, 200, 10, 100, 80, 0, 250,
      60, 120, 30, 90, 20, 160, 220, 130},
     {0, 0, 2, 2}, {0, 1, 3, 2}, 5, 12, true,
     {X, X, X, X, X, X, X, X, X, X, X, X,
      X, X, X, X, X, X, X, X, X, X, X, X,
      44, 99, 239, 55, 34, 85, 114, 51, 54, 112, 238, 188,
      44, 100, 240, 55, 34, 86, 113, 51, 53, 113, 238, 186,
      X, X, X, X, X, X, X, X, X, X, X, X}},
    // Source rectangle 2x1 at (2, 1) of a 5x3 frame -> 4x2. The first column blends with
    // column 1 (srcX - 1), not with column 4 on the far side; the first row with row 0.
    {"CroppedSource24", 3, 5, 3, 16,
     {7, 7, 7, 10, 20, 30, 50, 60, 70, 90, 100, 110, 250, 240, 230, P,
      9, 9, 9, 15, 25, 35, 55, 65, 75, 95, 105, 115, 245, 235, 225, P,
      1, 1, 1, 200, 0, 100, 0, 200, 50, 128, 64, 32, 1, 2, 3, P},
     {2, 1, 2, 1}, {0, 0, 4, 2}, 2, 12, false,
     {32, 42, 52, 52, 62, 72, 72, 82, 92, 92, 102, 112,
      35, 45, 55, 55, 65, 75, 75, 85, 95, 95, 105, 115}},
    {"CroppedSource32", 4, 5, 3, 20,
     {7, 7, 7, 7, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 250, 240, 230, 220,
      9, 9, 9, 9, 15, 25, 35, 45, 55, 65, 75, 85, 95, 105, 115, 125, 245, 235, 225, 215,
      1, 1, 1, 1, 200, 0, 100, 50, 0, 200, 50, 100, 128, 64, 32, 16, 1, 2, 3, 4},
     {2, 1, 2, 1}, {0, 0, 4, 2}, 2, 16, false,
     {31, 41, 51, 61, 52, 62, 72, 82, 71, 81, 91, 101, 92, 102, 112, 122,
      34, 44, 54, 64, 55, 65, 75, 85, 74, 84, 94, 104, 95, 105, 115, 125}},
    // Destination 2x2 at (1, 1) of a 4x4 frame: nothing outside it is touched.
    {"InsideLargerFrame24", 3, 3, 3, 12,
     {60, 90, 20, 15, 250, 130, 5, 128, 77, P, P, P,
      220, 44, 10, 10, 0, 200, 50, 200, 200, P, P, P,
      0, 255, 180, 100, 30, 100, 30, 30, 100, P, P, P},
     {0, 0, 3, 3}, {1, 1, 2, 2}, 4, 12, false,
     {X, X, X, X, X, X, X, X, X, X, X, X,
      X, X, X, 23, 62, 95, 58, 12, 115, X, X, X,
      X, X, X, 7, 250, 233, 10, 0, 200, X, X, X,
      X, X, X, X, X, X, X, X, X, X, X, X}},
    {"InsideLargerFrame32", 4, 3, 3, 12,
     {60, 90, 20, 255, 15, 250, 130, 255, 5, 128, 77, 255,
      220, 44, 10, 255, 10, 0, 200, 255, 50, 200, 200, 255,
      0, 255, 180, 255, 100, 30, 100, 255, 30, 30, 100, 255},
     {0, 0, 3, 3}, {1, 1, 2, 2}, 4, 16, false,
     {X, X, X, X, X, X, X, X, X, X, X, X, X, X, X, X,
      X, X, X, X, 23, 61, 93, 255, 57, 139, 114, 255, X, X, X, X,
      X, X, X, X, 7, 249, 232, 255, 10, 0, 200, 255, X, X, X, X,
      X, X, X, X, X, X, X, X, X, X, X, X, X, X, X, X}},
    // An empty destination (infinite step) writes nothing.
    {"EmptyWidth24", 3, 2, 2, 8,
     {0, 40, 200, 100, 80, 0, P, P,
      60, 120, 30, 20, 160, 220, P, P},
     {0, 0, 2, 2}, {1, 0, 0, 2}, 2, 6, false,
     {X, X, X, X, X, X,
      X, X, X, X, X, X}},
    {"EmptyHeight24", 3, 2, 2, 8,
     {0, 40, 200, 100, 80, 0, P, P,
      60, 120, 30, 20, 160, 220, P, P},
     {0, 0, 2, 2}, {0, 1, 2, 0}, 2, 6, true,
     {X, X, X, X, X, X,
      X, X, X, X, X, X}},
    {"EmptyWidth32", 4, 2, 2, 8,
     {0, 40, 200, 10, 100, 80, 0, 250,
      60, 120, 30, 90, 20, 160, 220, 130},
     {0, 0, 2, 2}, {1, 0, 0, 2}, 2, 8, false,
     {X, X, X, X, X, X, X, X,
      X, X, X, X, X, X, X, X}},
    {"EmptyHeight32", 4, 2, 2, 8,
     {0, 40, 200, 10, 100, 80, 0, 250,
      60, 120, 30, 90, 20, 160, 220, 130},
     {0, 0, 2, 2}, {0, 1, 2, 0}, 2, 8, true,
     {X, X, X, X, X, X, X, X,
      X, X, X, X, X, X, X, X}},
};

const BilinearCase& CaseNamed(const std::string& name) {
  for (const BilinearCase& c : kCases) {
    if (name == c.name) return c;
  }
  ADD_FAILURE() << "no case " << name;
  return kCases[0];
}

struct TableParam {
  size_t index;
  BilinearSimd simd;
};

void PrintTo(const TableParam& p, std::ostream* os) {
  *os << kCases[p.index].name << " through " << NameOf(p.simd);
}

// Three-byte cases run once (one arithmetic); four-byte cases through the
// reference and the fast row.
std::vector<TableParam> TableParams() {
  std::vector<TableParam> params;
  for (size_t k = 0; k < sizeof kCases / sizeof kCases[0]; ++k) {
    params.push_back({k, BilinearSimd::kC});
    if (kCases[k].bytesPerPixel == 4) params.push_back({k, BilinearSimd::kSSE2});
  }
  return params;
}

class BilinearTable : public ::testing::TestWithParam<TableParam> {};

TEST_P(BilinearTable, WritesTheExpectedFrame) {
  const BilinearCase& c = kCases[GetParam().index];
  const BilinearSimd simd = GetParam().simd;
  if (!Bilinear32RowFor(simd)) GTEST_SKIP() << NameOf(simd) << " is not built here";
  ASSERT_EQ(c.input.size(), static_cast<size_t>(c.inStride) * c.inHeight);
  ASSERT_EQ(c.expected.size(), static_cast<size_t>(c.outStride) * c.outHeight);
  EXPECT_TRUE(SameFrame(c.expected, Scale(c, simd), c.outStride, c.bytesPerPixel));
}

INSTANTIATE_TEST_SUITE_P(
    Frames, BilinearTable, ::testing::ValuesIn(TableParams()),
    [](const ::testing::TestParamInfo<TableParam>& info) {
      return std::string(kCases[info.param.index].name) + "_" + NameOf(info.param.simd);
    });

TEST(ScaleBilinear, FourBytesPerPixelTakeTheFourBytePath) {
  const BilinearCase& c = CaseNamed("WorkedExample32");
  std::vector<uint8_t> output(c.expected.size(), X);
  ScaleBilinear(4, c.input.data(), output.data(), PlanOf(c), c.flip);
  EXPECT_TRUE(SameFrame(c.expected, output, c.outStride, 4));
  std::vector<uint8_t> direct(c.expected.size(), X);
  ScaleBilinear32(c.input.data(), direct.data(), PlanOf(c), c.flip);
  EXPECT_TRUE(SameFrame(c.expected, direct, c.outStride, 4));
}

TEST(ScaleBilinear, EveryOtherByteCountTakesTheThreeBytePath) {
  const BilinearCase& c = CaseNamed("WorkedExample24");
  for (int32_t bytesPerPixel : {3, 0, 2, 5, -4}) {
    std::vector<uint8_t> output(c.expected.size(), X);
    ScaleBilinear(bytesPerPixel, c.input.data(), output.data(), PlanOf(c), c.flip);
    EXPECT_TRUE(SameFrame(c.expected, output, c.outStride, 3))
        << "bytes per pixel " << bytesPerPixel;
  }
}

// A broken feature check must not turn the comparisons below into the
// reference against itself.
TEST(BilinearSimdChoice, FastRowIsNotTheReference) {
  const Bilinear32RowFunction reference = Bilinear32RowFor(BilinearSimd::kC);
  const Bilinear32RowFunction fast = Bilinear32RowFor(BilinearSimd::kSSE2);
  EXPECT_EQ(reference, &ScaleBilinear32Row_C);
  if (!fast) GTEST_SKIP() << "SSE2 is not built here";
  EXPECT_NE(fast, reference);
}

// --- The reference against a transcription of the formulas ---------------

int32_t Mod(int64_t v, int32_t n) { return static_cast<int32_t>(((v % n) + n) % n); }

int32_t Sbyte(int32_t v) {
  const int32_t m = Mod(v, 256);
  return m >= 128 ? m - 256 : m;
}

struct OracleTap {
  int32_t c0, c1;
  double f;
};

OracleTap OracleTapAt(int32_t index, double step, int32_t origin, int32_t extent) {
  const double position = static_cast<double>(index) * step + static_cast<double>(origin);
  const int32_t r = static_cast<int32_t>(std::trunc(position + 0.5));
  return {Mod(r - 1 + extent, extent), Mod(r + extent, extent),
          position - (static_cast<double>(r - 1) + 0.5)};
}

uint8_t OracleByte(int32_t bytesPerPixel, int32_t p00, int32_t p01, int32_t p10, int32_t p11,
                   double fx, double fy) {
  if (bytesPerPixel == 3) {
    const int32_t h0 = Mod(p00 + static_cast<int32_t>(std::trunc(Sbyte(p01 - p00) * fx)), 256);
    const int32_t h1 = Mod(p10 + static_cast<int32_t>(std::trunc(Sbyte(p11 - p10) * fx)), 256);
    return static_cast<uint8_t>(Mod(h0 + static_cast<int32_t>(std::trunc(Sbyte(h1 - h0) * fy)), 256));
  }
  const int32_t wx = static_cast<int32_t>(std::trunc(fx * 255.0));
  const int32_t wy = static_cast<int32_t>(std::trunc(fy * 255.0));
  const int32_t h0 = Mod(p00 + static_cast<int32_t>(std::floor(Sbyte(p01 - p00) * wx / 256.0)), 256);
  const int32_t h1 = Mod(p10 + static_cast<int32_t>(std::floor(Sbyte(p11 - p10) * wx / 256.0)), 256);
  return static_cast<uint8_t>(h0 + static_cast<int32_t>(std::floor((h1 - h0) * wy / 256.0)));
}

void OracleScale(int32_t bytesPerPixel, const std::vector<uint8_t>& in, std::vector<uint8_t>& out,
                 const ResizePlan& p, bool flip) {
  for (int32_t i = 0; i < p.dstH; ++i) {
    const OracleTap ty = OracleTapAt(i, p.yStep, p.srcY, p.inHeight);
    const int32_t row = flip ? p.outHeight - 1 - (p.dstY + i) : p.dstY + i;
    for (int32_t j = 0; j < p.dstW; ++j) {
      const OracleTap tx = OracleTapAt(j, p.xStep, p.srcX, p.inWidth);
      for (int32_t b = 0; b < bytesPerPixel; ++b) {
        auto at = [&](int32_t k, int32_t c) {
          return in[static_cast<size_t>(k) * p.inStride + static_cast<size_t>(c) * bytesPerPixel + b];
        };
        out[static_cast<size_t>(row) * p.outStride + static_cast<size_t>(p.dstX + j) * bytesPerPixel + b] =
            OracleByte(bytesPerPixel, at(ty.c0, tx.c0), at(ty.c0, tx.c1), at(ty.c1, tx.c0),
                       at(ty.c1, tx.c1), tx.f, ty.f);
      }
    }
  }
}

// --- Seeded sweeps --------------------------------------------------------

class Sweep {
 public:
  explicit Sweep(uint32_t seed) : rng_(seed) {}
  int32_t Pick(int32_t lo, int32_t hi) {
    return lo + static_cast<int32_t>(rng_() % static_cast<uint32_t>(hi - lo + 1));
  }
  std::vector<uint8_t> Bytes(size_t n) {
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) b = static_cast<uint8_t>(rng_() >> 24);
    return v;
  }

 private:
  std::mt19937 rng_;  // the same sequence on every platform
};

struct SweepCase {
  ResizePlan plan;
  int32_t outWidth;
  bool flip;
  std::string description;
};

// Half the plans come from ComputeResizePlan under all four flags; the other
// half are odd crops: any source rectangle into any destination rectangle,
// with padded input rows.
SweepCase NextSweepCase(Sweep& s, int32_t bytesPerPixel) {
  SweepCase c;
  const int32_t inWidth = s.Pick(1, 64), inHeight = s.Pick(1, 64);
  c.outWidth = s.Pick(1, 64);
  const int32_t outHeight = s.Pick(1, 64);
  c.flip = s.Pick(0, 1) == 1;
  std::ostringstream d;
  if (s.Pick(0, 1) == 0) {
    const int32_t flag = s.Pick(0, 3);
    c.plan = ComputeResizePlan(inWidth, inHeight, static_cast<uint16_t>(8 * bytesPerPixel),
                               inWidth, c.outWidth, outHeight, bytesPerPixel * c.outWidth, flag);
    d << "flag " << flag;
  } else {
    Rect src, dst;
    src.w = s.Pick(1, inWidth);
    src.h = s.Pick(1, inHeight);
    src.x = s.Pick(0, inWidth - src.w);
    src.y = s.Pick(0, inHeight - src.h);
    dst.w = s.Pick(1, c.outWidth);
    dst.h = s.Pick(1, outHeight);
    dst.x = s.Pick(0, c.outWidth - dst.w);
    dst.y = s.Pick(0, outHeight - dst.h);
    const int32_t inStride = ((bytesPerPixel * inWidth + 3) & ~3) + 4 * s.Pick(0, 2);
    c.plan = PlanOf(src, dst, inWidth, inHeight, inStride, outHeight, bytesPerPixel * c.outWidth);
    d << "crop (" << src.x << ", " << src.y << ") " << src.w << "x" << src.h << " -> ("
      << dst.x << ", " << dst.y << ") " << dst.w << "x" << dst.h << ", in stride " << inStride;
  }
  d << ", " << inWidth << "x" << inHeight << " -> " << c.outWidth << "x" << outHeight
    << (c.flip ? ", flipped" : "");
  c.description = d.str();
  return c;
}

size_t FrameBytes(const ResizePlan& p, int32_t rows) {
  return static_cast<size_t>(p.inStride) * static_cast<size_t>(rows);
}

// True for the bytes of the destination rectangle, mirrored when flipped.
bool InDestination(const ResizePlan& p, bool flip, int32_t bytesPerPixel, int32_t row,
                   int32_t byte) {
  const int32_t i = flip ? p.outHeight - 1 - row - p.dstY : row - p.dstY;
  return i >= 0 && i < p.dstH && byte >= bytesPerPixel * p.dstX &&
         byte < bytesPerPixel * (p.dstX + p.dstW);
}

// The untouched bytes of the two outputs are compared too: each must still
// hold its own fill.
TEST(BilinearSweep, FastRowMatchesReferenceOnEveryByte) {
  if (!Bilinear32RowFor(BilinearSimd::kSSE2)) GTEST_SKIP() << "SSE2 is not built here";
  Sweep s(20240611u);
  for (int n = 0; n < 5000; ++n) {
    const SweepCase c = NextSweepCase(s, 4);
    const ResizePlan& p = c.plan;
    const std::vector<uint8_t> input = s.Bytes(FrameBytes(p, p.inHeight));
    const size_t outBytes = static_cast<size_t>(p.outStride) * p.outHeight;
    std::vector<uint8_t> reference(outBytes, 0x11), fast(outBytes, 0xEE);
    ScaleBilinear32With(BilinearSimd::kC, input.data(), reference.data(), p, c.flip);
    ScaleBilinear32With(BilinearSimd::kSSE2, input.data(), fast.data(), p, c.flip);
    std::vector<uint8_t> expectedFast(outBytes), expectedReference(reference);
    for (int32_t r = 0; r < p.outHeight; ++r) {
      for (int32_t b = 0; b < p.outStride; ++b) {
        const size_t k = static_cast<size_t>(r) * p.outStride + b;
        const bool inside = InDestination(p, c.flip, 4, r, b);
        expectedFast[k] = inside ? reference[k] : 0xEE;
        if (!inside) expectedReference[k] = 0x11;
      }
    }
    ASSERT_TRUE(SameFrame(expectedReference, reference, p.outStride, 4))
        << "reference, case " << n << ": " << c.description;
    ASSERT_TRUE(SameFrame(expectedFast, fast, p.outStride, 4))
        << "case " << n << ": " << c.description;
  }
}

TEST(BilinearSweep, ReferenceMatchesTheFormulas) {
  Sweep s(7u);
  for (int n = 0; n < 1200; ++n) {
    const int32_t bytesPerPixel = n % 2 == 0 ? 3 : 4;
    const SweepCase c = NextSweepCase(s, bytesPerPixel);
    const ResizePlan& p = c.plan;
    const std::vector<uint8_t> input = s.Bytes(FrameBytes(p, p.inHeight));
    const size_t outBytes = static_cast<size_t>(p.outStride) * p.outHeight;
    std::vector<uint8_t> actual(outBytes, X), expected(outBytes, X);
    if (bytesPerPixel == 4) {
      ScaleBilinear32With(BilinearSimd::kC, input.data(), actual.data(), p, c.flip);
    } else {
      ScaleBilinear24(input.data(), actual.data(), p, c.flip);
    }
    OracleScale(bytesPerPixel, input, expected, p, c.flip);
    ASSERT_TRUE(SameFrame(expected, actual, p.outStride, bytesPerPixel))
        << "case " << n << ", " << bytesPerPixel << " bytes: " << c.description;
  }
}

// --- Hostile plans --------------------------------------------------------

// Rectangles inside the frames but steps that no plan computes: the scalers
// must stay inside both (exactly sized) buffers. Positions that are not
// finite or do not fit 32-bit indices make the scaler write nothing.
struct HostileSteps {
  double xStep, yStep;
  bool writes;
};

static const HostileSteps kHostileSteps[] = {
    {std::numeric_limits<double>::quiet_NaN(), 1.0, false},
    {1.0, std::numeric_limits<double>::quiet_NaN(), false},
    {std::numeric_limits<double>::infinity(), 1.0, false},
    {1.0, -std::numeric_limits<double>::infinity(), false},
    {1e300, 1.0, false},
    {1.0, 1.2e9, false},    // row 2 lies past 2^31
    {-6e8, 1.0, false},     // column 4 lies below -2^31
    {4e8, 1.0, true},       // column 4 at 1.6e9: wraps from far away
    {-4e8, 6e8, true},
    {-0.75, -1.25, true},   // negative positions wrap to the far edge
    {0.0, 0.0, true},
    {5e-324, 7.5, true},
    {123.456, 0.001, true},
};

TEST(BilinearHostilePlans, StayInsideTheirBuffers) {
  const Rect src{1, 1, 3, 2}, dst{1, 2, 5, 3};
  for (const HostileSteps& h : kHostileSteps) {
    for (int32_t bytesPerPixel : {3, 4}) {
      for (bool flip : {false, true}) {
        ResizePlan p = PlanOf(src, dst, 5, 4, (bytesPerPixel * 5 + 3) & ~3, 6,
                              bytesPerPixel * 7);
        p.xStep = h.xStep;
        p.yStep = h.yStep;
        Sweep s(99u);
        const std::vector<uint8_t> input = s.Bytes(FrameBytes(p, p.inHeight));
        const size_t outBytes = static_cast<size_t>(p.outStride) * p.outHeight;
        std::vector<uint8_t> output(outBytes, X);
        std::vector<uint8_t> fast(outBytes, X);
        if (bytesPerPixel == 4) {
          ScaleBilinear32With(BilinearSimd::kC, input.data(), output.data(), p, flip);
          ScaleBilinear32With(BilinearSimd::kSSE2, input.data(), fast.data(), p, flip);
          EXPECT_TRUE(SameFrame(output, fast, p.outStride, 4))
              << "steps " << h.xStep << ", " << h.yStep;
        } else {
          ScaleBilinear24(input.data(), output.data(), p, flip);
        }
        size_t written = 0, strays = 0;
        for (int32_t r = 0; r < p.outHeight; ++r) {
          for (int32_t b = 0; b < p.outStride; ++b) {
            const bool inside = InDestination(p, flip, bytesPerPixel, r, b);
            const bool touched = output[static_cast<size_t>(r) * p.outStride + b] != X;
            written += touched;
            strays += touched && !inside;
          }
        }
        EXPECT_EQ(strays, 0u) << "steps " << h.xStep << ", " << h.yStep;
        EXPECT_EQ(written > 0, h.writes) << "steps " << h.xStep << ", " << h.yStep;
      }
    }
  }
}

// Plans whose rectangles break the invariants, or with no input frame: the
// scalers refuse them rather than write outside the frame.
TEST(BilinearHostilePlans, RefuseRectanglesOutsideTheFrames) {
  struct Broken {
    const char* what;
    void (*breakPlan)(ResizePlan&);
  };
  static const Broken kBroken[] = {
      {"destination below row 0 when flipped", [](ResizePlan& p) { p.dstY = 4; }},
      {"negative dstY", [](ResizePlan& p) { p.dstY = -1; }},
      {"negative dstX", [](ResizePlan& p) { p.dstX = -1; }},
      {"no input columns", [](ResizePlan& p) { p.inWidth = 0; }},
      {"no input rows", [](ResizePlan& p) { p.inHeight = 0; }},
      {"negative input width", [](ResizePlan& p) { p.inWidth = -3; }},
      {"source origin past 2^31", [](ResizePlan& p) { p.srcX = 2147483647; }},
      {"negative destination height", [](ResizePlan& p) { p.dstH = -2; }},
  };
  for (const Broken& b : kBroken) {
    for (int32_t bytesPerPixel : {3, 4}) {
      ResizePlan p = PlanOf(Rect{0, 0, 4, 4}, Rect{0, 1, 4, 4}, 4, 4, 4 * bytesPerPixel, 5,
                            4 * bytesPerPixel);
      b.breakPlan(p);
      const std::vector<uint8_t> input(4 * 4 * static_cast<size_t>(bytesPerPixel), 7);
      const std::vector<uint8_t> untouched(static_cast<size_t>(p.outStride) * 5, X);
      std::vector<uint8_t> output(untouched);
      if (bytesPerPixel == 4) {
        ScaleBilinear32With(BilinearSimd::kC, input.data(), output.data(), p, true);
        ScaleBilinear32With(BilinearSimd::kSSE2, input.data(), output.data(), p, true);
      } else {
        ScaleBilinear24(input.data(), output.data(), p, true);
      }
      EXPECT_EQ(output, untouched) << b.what << ", " << bytesPerPixel << " bytes";
    }
  }
}

TEST(BilinearHostilePlans, NullFramesAreRefused) {
  const BilinearCase& c = CaseNamed("WorkedExample32");
  std::vector<uint8_t> output(c.expected.size(), X);
  const std::vector<uint8_t> untouched(output);
  ScaleBilinear(4, nullptr, output.data(), PlanOf(c), false);
  ScaleBilinear(3, nullptr, output.data(), PlanOf(c), false);
  EXPECT_EQ(output, untouched);
  ScaleBilinear(4, c.input.data(), nullptr, PlanOf(c), false);
  ScaleBilinear(3, c.input.data(), nullptr, PlanOf(c), false);
}

}  // namespace
}  // namespace corvantis
