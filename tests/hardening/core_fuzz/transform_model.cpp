/*
 * Predicts what one frame must do to its output buffer and to the drawing back end. ModelFrame
 * does the preparation first when asked, then lets ChoosePass settle the pass from the settings,
 * stream values, plan and buffers, and finally runs a row copy, a reference scaler or a stub draw.
 * ChoosePass touches no pixels, so a refusal is known before a byte is read or written by a pass.
 * Expected back-end calls are appended in order: release, create, draw. Affordable is a separate
 * question for the caller; ModelFrame does not ask it.
 */
#include "transform_model.h"

#include <algorithm>
#include <cstring>

#include "core/fast/resample_tables.h"
#include "core/frame_bounds.h"
#include "core/scale_bilinear.h"
#include "core/scale_nearest.h"
#include "fuzz_finding.h"
#include "fuzz_frames.h"

namespace corvantis::testing {
namespace {

bool Identity(const ScaleSettings& s, const StreamValues& v) {
  return s.outWidth == v.inWidth && s.outHeight == v.inHeight;
}

bool NearestRuns(const StreamValues& v, const ResizePlan& plan, const FrameBuffers& f) {
  return (v.bytesPerPixel == 3 || v.bytesPerPixel == 4) && plan.dstW > 0 && plan.dstH > 0 &&
         ScaleFitsBuffers(plan, v.bytesPerPixel, f.inSize, f.outSize);
}

}  // namespace

const char* NameOf(Pass pass) {
  switch (pass) {
    case Pass::kNone:
      return "none";
    case Pass::kCopy:
      return "copy";
    case Pass::kNearest:
      return "nearest";
    case Pass::kBilinear:
      return "bilinear";
    case Pass::kResample:
      return "resample";
    case Pass::kGdi:
      return "GDI";
    case Pass::kGdip:
      return "GDI+";
  }
  return "?";
}

// The order of the tests is the precedence of the passes. Equal sizes win over any method, and the
// crop flag wins over the method, so a crop with a GDI method runs nearest. GDI and GDI+ are
// chosen without a bounds test here; the copy and our own scalers must first fit both buffers.
Pass ChoosePass(const ScaleSettings& s, const StreamValues& v, const ResizePlan& plan,
                const FrameBuffers& f) {
  if (!f.in || !f.out) return Pass::kNone;
  if (Identity(s, v)) {
    // The smaller stride bounds what a row holds on both sides: strides of 960 and 964 copy 960
    // bytes. A zero or negative stride on either side makes this nonpositive and refuses the copy.
    const int32_t rowBytes = std::min(plan.inStride, plan.outStride);
    return rowBytes > 0 && plan.outHeight > 0 && CopyFitsBuffers(plan, f.inSize, f.outSize)
               ? Pass::kCopy
               : Pass::kNone;
  }
  if (s.resizeFlag == kResizeCrop || s.method == kMethodNearest) {
    return NearestRuns(v, plan, f) ? Pass::kNearest : Pass::kNone;
  }
  if (IsGdiMethod(s.method)) return Pass::kGdi;
  if (IsGdipMethod(s.method)) return Pass::kGdip;
  if (s.method == kMethodBilinear) {
    // Every pixel size but 4 takes the three-byte path.
    const int32_t touched = v.bytesPerPixel == 4 ? 4 : 3;
    return plan.dstW > 0 && plan.dstH > 0 && ScaleFitsBuffers(plan, touched, f.inSize, f.outSize)
               ? Pass::kBilinear
               : Pass::kNone;
  }
  if (IsResampleMethod(s.method)) {
    const int32_t bpp = v.bytesPerPixel;
    return (bpp == 3 || bpp == 4) && ResamplePlanRuns(plan) &&
                   ResamplePlanFitsBudget(s.method, bpp, plan) && ScaleFitsBuffers(plan, bpp, f.inSize, f.outSize)
               ? Pass::kResample
               : Pass::kNone;
  }
  return Pass::kNone;
}

// Answers true without a size test for copies and platform draws. A crop counts as our own scaler
// whatever the method, matching the precedence in ChoosePass.
bool Affordable(const ScaleSettings& s, const StreamValues& v, const ResizePlan& plan) {
  if (Identity(s, v)) return true;
  const bool ownScaler = s.resizeFlag == kResizeCrop || s.method == kMethodNearest ||
                         s.method == kMethodBilinear || IsResampleMethod(s.method);
  return !ownScaler || SmallEnough(plan);
}

Pass ModelFrame(const ScaleSettings& s, const StreamValues& v, const ResizePlan& plan,
                bool prepare, const FrameBuffers& f, std::vector<BackendCall>* calls) {
  if (prepare) {
    calls->push_back(BackendCall::kRelease);
    if (IsGdipMethod(s.method)) calls->push_back(BackendCall::kCreateGdip);
    if (IsGdiMethod(s.method)) calls->push_back(BackendCall::kCreateGdi);
    // The clearing comes before the pass is chosen, so a prepared frame that is then refused
    // leaves zeros, while an unprepared one leaves the old bytes.
    if (f.out && f.outSize > 0) std::memset(f.out, 0, static_cast<size_t>(f.outSize));
  }
  const Pass pass = ChoosePass(s, v, plan, f);
  const int32_t inSize = static_cast<int32_t>(f.inSize), outSize = static_cast<int32_t>(f.outSize);
  switch (pass) {
    case Pass::kNone:
      break;
    case Pass::kCopy: {
      // Source row k to output row k, or to its mirror image.
      const size_t rowBytes = static_cast<size_t>(std::min(plan.inStride, plan.outStride));
      for (int32_t k = 0; k < plan.outHeight; ++k) {
        // With outHeight 4 and flip set, source row 0 lands in row 3 and source row 3 in row 0.
        // The 64-bit row keeps the offset product below from overflowing 32 bits.
        const int64_t row = v.flip ? int64_t{plan.outHeight} - 1 - k : k;
        std::memcpy(f.out + row * plan.outStride, f.in + int64_t{k} * plan.inStride, rowBytes);
      }
      break;
    }
    case Pass::kNearest:
      // The plan is tested before the scaler runs, so a bad position is reported with its plan
      // instead of as a stray read.
      FUZZ_REQUIRE(NearestInsideFrame(plan))
          << "the transform would read nearest positions outside the input frame: "
          << Describe(plan);
      ScaleNearest(v.bytesPerPixel, f.in, f.out, plan, v.flip);
      break;
    case Pass::kBilinear:
      ScaleBilinear(v.bytesPerPixel, f.in, f.out, plan, v.flip);
      break;
    case Pass::kResample:
      ScaleResample(s.method, v.bytesPerPixel, f.in, f.out, plan, v.flip);
      break;
    case Pass::kGdi: {
      const BackendCall call = s.method == kMethodGdiHalftone ? BackendCall::kStretchHalftone
                                                              : BackendCall::kStretch;
      calls->push_back(call);
      StubDraw(call, f.in, inSize, f.out, outSize);
      break;
    }
    case Pass::kGdip:
      calls->push_back(BackendCall::kDraw);
      StubDraw(BackendCall::kDraw, f.in, inSize, f.out, outSize);
      break;
  }
  return pass;
}

}  // namespace corvantis::testing
