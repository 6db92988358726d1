/*
 * Derives everything a back-end test needs from one stream shape, a pixel size and a flip setting.
 * The constructor fixes the strides and the plan once, and the other members build types and
 * headers from the same stored sizes, so the two sides agree. The free functions list the cases,
 * name them and print a setup for failure messages.
 */
#include "tests/backends/backend_setup.h"

#include "framework/platform.h"

#include "tests/support/video_types.h"

namespace corvantis::testing {

// Members initialise in declaration order, and the plan reads bytesPerPixel_ through bitCount() as
// well as outStride_, so plan_ must stay declared after both. An `outStride` of zero or less
// selects the packed row.
BackendSetup::BackendSetup(const StreamShape& shape, int32_t bytesPerPixel, bool flip,
                           int32_t outStride)
    : shape_(shape),
      bytesPerPixel_(bytesPerPixel),
      flip_(flip),
      inStride_(AlignedStride(bytesPerPixel, shape.inWidth)),
      outStride_(outStride > 0 ? outStride : PackedStride(bytesPerPixel, shape.outWidth)),
      plan_(ComputeResizePlan(shape.inWidth, shape.inHeight, bitCount(), shape.inWidth,
                              shape.outWidth, shape.outHeight, outStride_, shape.flag)) {}

CMediaType BackendSetup::InputType() const {
  return MakeRgbType(bytesPerPixel_ == 3 ? MEDIASUBTYPE_RGB24 : MEDIASUBTYPE_RGB32,
                     shape_.inWidth, shape_.inHeight);
}

// Uses the picture's width even when a wider output stride was given; that stride reaches only the
// plan and the target.
CMediaType BackendSetup::OutputType() const {
  return MakeRgbType(bytesPerPixel_ == 3 ? MEDIASUBTYPE_RGB24 : MEDIASUBTYPE_RGB32,
                     shape_.outWidth, shape_.outHeight);
}

BITMAPINFOHEADER BackendSetup::InputHeader() const {
  return RgbHeader(shape_.inWidth, shape_.inHeight, bitCount());
}

BITMAPINFOHEADER BackendSetup::OutputHeader() const {
  return RgbHeader(shape_.outWidth, shape_.outHeight, bitCount());
}

Gdiplus::PixelFormat BackendSetup::Format() const {
  return bytesPerPixel_ == 3 ? PixelFormat24bppRGB : PixelFormat32bppRGB;
}

// Five shapes, two pixel sizes and two orientations give 20 cases, with flip changing fastest.
std::vector<BackendCase> AllBackendCases() {
  std::vector<BackendCase> cases;
  for (const StreamShape& shape : kBackendShapes) {
    for (int32_t bpp : {3, 4}) {
      for (bool flip : {false, true}) cases.push_back(BackendCase{shape, bpp, flip});
    }
  }
  return cases;
}

// GoogleTest needs unique names without spaces or punctuation, so shape names must keep to that
// too.
std::string BackendCaseName(const ::testing::TestParamInfo<BackendCase>& info) {
  return std::string(info.param.shape.name) + (info.param.bytesPerPixel == 3 ? "24" : "32") +
         (info.param.flip ? "Flipped" : "Upright");
}

std::ostream& operator<<(std::ostream& os, const BackendSetup& s) {
  const ResizePlan& p = s.plan();
  return os << s.shape().name << ": " << s.shape().inWidth << "x" << s.shape().inHeight << " -> "
            << s.shape().outWidth << "x" << s.shape().outHeight << " flag " << s.shape().flag
            << ", " << s.bitCount() << "-bit" << (s.flip() ? ", flipped" : "") << ", source "
            << p.srcX << " " << p.srcY << " " << p.srcW << " " << p.srcH << ", destination "
            << p.dstX << " " << p.dstY << " " << p.dstW << " " << p.dstH;
}

}  // namespace corvantis::testing
