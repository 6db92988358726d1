/*
 * Scales a frame bilinearly, one destination row at a time. A plan is first checked for sample
 * positions and output rows that fit, and a plan that fails writes nothing. The column geometry is
 * then set up once, and for each row the two source rows, the vertical fraction and the output
 * address are worked out and handed to a row function that blends the pixels. The three-byte and
 * four-byte paths share all of this and differ in the row function and in the form of the vertical
 * weight. Nothing is kept between calls.
 */
#include "core/scale_bilinear.h"

#include <cstddef>

#include "core/scale_bilinear_rows.h"

namespace corvantis {
namespace {

// Positions must convert to 32-bit indices: r = trunc(position + 0.5) and
// r - 1 stay inside int32 for every position strictly between these.
constexpr double kLowestPosition = -2147483647.0;
constexpr double kHighestPosition = 2147483646.0;

bool PositionFits(double position) {
  return position > kLowestPosition && position < kHighestPosition;  // false for NaN
}

// index * step + origin is monotonic in index, so the first and the last
// position bound all the others.
bool AxisFits(int32_t count, double step, int32_t origin) {
  const double o = static_cast<double>(origin);
  // The product with 0.0 is not redundant: an infinite or NaN step turns it into NaN, which
  // PositionFits rejects. With a count of 1 both tests look at index 0, so writing just the origin
  // would let such a step through.
  return PositionFits(0.0 * step + o) &&
         PositionFits(static_cast<double>(count - 1) * step + o);
}

}  // namespace

// The source rectangle is not compared with the input frame, because TapAt wraps every index into
// it; only the destination rows need a range check.
bool BilinearPlanRuns(const ResizePlan& plan) {
  return plan.dstW > 0 && plan.dstH > 0 && plan.inWidth > 0 &&
         plan.inHeight > 0 && plan.dstX >= 0 && plan.dstY >= 0 &&
         int64_t{plan.dstY} + plan.dstH <= plan.outHeight &&
         AxisFits(plan.dstW, plan.xStep, plan.srcX) &&
         AxisFits(plan.dstH, plan.yStep, plan.srcY);
}

namespace {

bool PlanRuns(const uint8_t* in, const uint8_t* out, const ResizePlan& plan) {
  return in && out && BilinearPlanRuns(plan);
}

// Row quantities shared by both paths, once per destination row.
struct RowSource {
  const uint8_t* row0;
  const uint8_t* row1;
  uint8_t* dst;
  double fy;
};

RowSource SourceOfRow(int32_t i, const uint8_t* in, uint8_t* out, const ResizePlan& plan,
                      bool flip, int32_t bytesPerPixel) {
  // With yStep 2 and srcY 0, row 0 has position 0, so its neighbours are -1 and 0 and the fraction
  // is 0.5; index -1 wraps to the last input row.
  const BilinearTap tap = TapAt(i, plan.yStep, static_cast<double>(plan.srcY), plan.inHeight);
  // Flipping changes only where the row is written, not which source rows it samples.
  const int32_t r = flip ? plan.outHeight - 1 - (plan.dstY + i) : plan.dstY + i;
  RowSource s;
  // Widened before the multiplication, so the byte offset of a large frame does not overflow 32
  // bits.
  s.row0 = in + static_cast<ptrdiff_t>(tap.first) * plan.inStride;
  s.row1 = in + static_cast<ptrdiff_t>(tap.second) * plan.inStride;
  s.dst = out + static_cast<ptrdiff_t>(r) * plan.outStride +
          static_cast<ptrdiff_t>(plan.dstX) * bytesPerPixel;
  s.fy = tap.fraction;
  return s;
}

BilinearColumns ColumnsOf(const ResizePlan& plan) {
  BilinearColumns c;
  c.origin = static_cast<double>(plan.srcX);
  c.step = plan.xStep;
  c.inWidth = plan.inWidth;
  c.count = plan.dstW;
  return c;
}

}  // namespace

void ScaleBilinear(int32_t bytesPerPixel, const uint8_t* in, uint8_t* out,
                   const ResizePlan& plan, bool flip) {
  if (bytesPerPixel == 4) {
    ScaleBilinear32(in, out, plan, flip);
  } else {
    ScaleBilinear24(in, out, plan, flip);
  }
}

void ScaleBilinear24(const uint8_t* in, uint8_t* out, const ResizePlan& plan, bool flip) {
  if (!PlanRuns(in, out, plan)) return;
  const BilinearColumns columns = ColumnsOf(plan);
  for (int32_t i = 0; i < plan.dstH; ++i) {
    const RowSource s = SourceOfRow(i, in, out, plan, flip, 3);
    ScaleBilinear24Row_C(Bilinear24Row{s.row0, s.row1, s.dst, s.fy}, columns);
  }
}

void ScaleBilinear32(const uint8_t* in, uint8_t* out, const ResizePlan& plan, bool flip) {
  ScaleBilinear32Rows(&ScaleBilinear32Row_C, in, out, plan, flip);
}

void ScaleBilinear32Rows(Bilinear32RowFunction rowFunction, const uint8_t* in, uint8_t* out,
                         const ResizePlan& plan, bool flip) {
  if (!PlanRuns(in, out, plan) || !rowFunction) return;
  const BilinearColumns columns = ColumnsOf(plan);
  for (int32_t i = 0; i < plan.dstH; ++i) {
    const RowSource s = SourceOfRow(i, in, out, plan, flip, 4);
    // The vertical weight is converted once per row, and the fraction is cut, not rounded: 0.5
    // gives 127.
    rowFunction(Bilinear32Row{s.row0, s.row1, s.dst, Weight255(s.fy)}, columns);
  }
}

}  // namespace corvantis
