// One stream as a back-end sees it, built from sizes alone: the media types
// and headers of both sides, the strides, the plan and the draw target.
#pragma once

#include <windows.h>
#include <gdiplus.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backends/draw_target.h"
#include "core/resize_plan.h"
#include "framework/media_type.h"
#include "tests/backends/reference_draw.h"

namespace corvantis::testing {

struct StreamShape {
  const char* name;
  int32_t inWidth, inHeight;
  int32_t outWidth, outHeight;
  int32_t flag;
};

// Small streams of every kind of plan: both directions of stretch, bars
// above and below or left and right, and a cut source.
inline constexpr StreamShape kBackendShapes[] = {
    {"StretchDown", 12, 10, 7, 5, kResizeStretch},
    {"StretchUp", 5, 3, 11, 7, kResizeStretch},
    {"Letterbox", 16, 8, 9, 9, kResizePreserveAspectRatio},
    {"Pillarbox", 10, 16, 9, 5, kResizePreserveAspectRatio},
    {"NoLetterbox", 16, 8, 6, 6, kResizePreserveAspectRatioNoLetterbox},
};

// One shape in one pixel size, mirrored or not.
struct BackendCase {
  StreamShape shape;
  int32_t bytesPerPixel;
  bool flip;
};

// Every shape in 24 and 32 bits, each upright and mirrored.
std::vector<BackendCase> AllBackendCases();
// A test name such as "Letterbox24Flipped".
std::string BackendCaseName(const ::testing::TestParamInfo<BackendCase>& info);

class BackendSetup {
 public:
  // The output stride is the packed row of the output width unless
  // `outStride` gives one (a connected type may be wider than the picture).
  BackendSetup(const StreamShape& shape, int32_t bytesPerPixel, bool flip, int32_t outStride = 0);

  const StreamShape& shape() const { return shape_; }
  int32_t bytesPerPixel() const { return bytesPerPixel_; }
  uint16_t bitCount() const { return static_cast<uint16_t>(bytesPerPixel_ * 8); }
  bool flip() const { return flip_; }
  int32_t inStride() const { return inStride_; }
  int32_t inBytes() const { return inStride_ * shape_.inHeight; }
  int32_t outStride() const { return outStride_; }
  int32_t outBytes() const { return outStride_ * shape_.outHeight; }
  const ResizePlan& plan() const { return plan_; }
  DrawTarget Target() const { return DrawTarget{&plan_, flip_}; }

  // RGB24 or RGB32 video types of the input and of the stored output.
  CMediaType InputType() const;
  CMediaType OutputType() const;
  BITMAPINFOHEADER InputHeader() const;
  BITMAPINFOHEADER OutputHeader() const;
  Gdiplus::PixelFormat Format() const;

  Area SourceArea() const { return Area{plan_.srcX, plan_.srcY, plan_.srcW, plan_.srcH}; }
  Area DestinationArea() const { return Area{plan_.dstX, plan_.dstY, plan_.dstW, plan_.dstH}; }
  OutputFrame Frame(uint8_t fill) const {
    return OutputFrame{shape_.outHeight, outStride_, flip_, fill};
  }

 private:
  StreamShape shape_;
  int32_t bytesPerPixel_;
  bool flip_;
  int32_t inStride_;
  int32_t outStride_;
  ResizePlan plan_;
};

std::ostream& operator<<(std::ostream& os, const BackendSetup& setup);

}  // namespace corvantis::testing
