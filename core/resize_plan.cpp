// The resize plan of every flag, and the comparison of two plans.
#include "core/resize_plan.h"

#include "core/frame_format.h"

namespace corvantis {
namespace {

// Truncation toward zero. Every quotient the plan truncates lies between 0
// and one of the (positive) frame sizes, so the conversion is always defined.
int32_t Truncate(double value) { return static_cast<int32_t>(value); }

double Ratio(int32_t numerator, int32_t denominator) {
  return static_cast<double>(numerator) / static_cast<double>(denominator);
}

void Crop(int32_t inWidth, int32_t inHeight, int32_t outWidth, int32_t outHeight,
          ResizePlan& plan) {
  if (outWidth > inWidth) plan.dstX = (outWidth - inWidth) / 2;
  if (outHeight > inHeight) plan.dstY = (outHeight - inHeight) / 2;
  if (inWidth > outWidth) plan.srcX = (inWidth - outWidth) / 2;
  if (inHeight > outHeight) plan.srcY = (inHeight - outHeight) / 2;
  plan.srcW = plan.dstW = inWidth < outWidth ? inWidth : outWidth;
  plan.srcH = plan.dstH = inHeight < outHeight ? inHeight : outHeight;
  plan.xStep = 1.0;
  plan.yStep = 1.0;
}

// The steps of the rectangles as they now stand; a destination extent of 0
// gives an infinite step, which no scaler uses because it writes no pixel.
void RecomputeSteps(ResizePlan& plan) {
  plan.xStep = Ratio(plan.srcW, plan.dstW);
  plan.yStep = Ratio(plan.srcH, plan.dstH);
}

// Whole source inside the output, bars on the short sides.
void Letterbox(int32_t outWidth, int32_t outHeight, double sourceAspect,
               double outputAspect, ResizePlan& plan) {
  if (sourceAspect > outputAspect) {
    plan.dstH = Truncate(static_cast<double>(outWidth) / sourceAspect);
    plan.dstY = (outHeight - plan.dstH) / 2;
  } else if (sourceAspect < outputAspect) {
    plan.dstW = Truncate(static_cast<double>(outHeight) * sourceAspect);
    plan.dstX = (outWidth - plan.dstW) / 2;
  }
  RecomputeSteps(plan);
}

// Whole output covered, the overflow of the source cut on both sides.
void Fill(int32_t inWidth, int32_t inHeight, double sourceAspect, double outputAspect,
          ResizePlan& plan) {
  if (sourceAspect > outputAspect) {
    plan.srcW = Truncate(static_cast<double>(inHeight) * outputAspect);
    plan.srcX = (inWidth - plan.srcW) / 2;
  } else if (sourceAspect < outputAspect) {
    plan.srcH = Truncate(static_cast<double>(inWidth) / outputAspect);
    plan.srcY = (inHeight - plan.srcH) / 2;
  }
  RecomputeSteps(plan);
}

}  // namespace

ResizePlan ComputeResizePlan(int32_t inWidth, int32_t inHeight,
                             uint16_t inBitCount, int32_t inBiWidth,
                             int32_t outWidth, int32_t outHeight,
                             int32_t outStride, int32_t flag) {
  ResizePlan plan{};
  plan.outHeight = outHeight;
  plan.inHeight = inHeight;
  plan.inWidth = inWidth;
  plan.outStride = outStride;
  plan.inStride = InputStride(inBitCount, inBiWidth);
  // An empty size would make the ratios infinite or NaN: leave both
  // rectangles empty so that nothing is read or written.
  if (inWidth <= 0 || inHeight <= 0 || outWidth <= 0 || outHeight <= 0) return plan;

  plan.srcW = inWidth;
  plan.srcH = inHeight;
  plan.dstW = outWidth;
  plan.dstH = outHeight;
  plan.xStep = Ratio(inWidth, outWidth);
  plan.yStep = Ratio(inHeight, outHeight);
  const double sourceAspect = Ratio(inWidth, inHeight);
  const double outputAspect = Ratio(outWidth, outHeight);

  switch (flag) {
    case kResizeCrop:
      Crop(inWidth, inHeight, outWidth, outHeight, plan);
      break;
    case kResizePreserveAspectRatio:
      Letterbox(outWidth, outHeight, sourceAspect, outputAspect, plan);
      break;
    case kResizePreserveAspectRatioNoLetterbox:
      Fill(inWidth, inHeight, sourceAspect, outputAspect, plan);
      break;
    default:  // kResizeStretch and every unknown flag
      break;
  }
  return plan;
}

bool operator==(const ResizePlan& a, const ResizePlan& b) {
  return a.srcX == b.srcX && a.srcY == b.srcY && a.srcW == b.srcW && a.srcH == b.srcH &&
         a.dstX == b.dstX && a.dstY == b.dstY && a.dstW == b.dstW && a.dstH == b.dstH &&
         a.xStep == b.xStep && a.yStep == b.yStep && a.outHeight == b.outHeight &&
         a.inHeight == b.inHeight && a.inWidth == b.inWidth && a.outStride == b.outStride &&
         a.inStride == b.inStride;
}

}  // namespace corvantis
