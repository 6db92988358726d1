// One CScaleFilter made through its creation function, driven directly:
// an upstream source of our own connects its input pin (so the filter sees
// a connected input type, as in a graph), CheckTransform accepts an output
// type as the output pin's connection would, and frames go through
// Transform with samples whose buffers fault on any access past their end.
#pragma once

#include <vector>

#include <gtest/gtest.h>

#include "filter/scale_filter.h"
#include "framework/com_ptr.h"
#include "tests/filter/core_reference.h"
#include "tests/filter/fake_media_sample.h"
#include "tests/filter/test_media_types.h"
#include "tests/support/frame_source.h"

namespace corvantis::testing {

// Every value the host can read back.
struct FilterSnapshot {
  int height, width;
  long flag;
  int inHeight, inWidth;
  TypeRecord outputType;
  bool operator==(const FilterSnapshot& o) const {
    return height == o.height && width == o.width && flag == o.flag && inHeight == o.inHeight &&
           inWidth == o.inWidth && outputType == o.outputType;
  }
};
void PrintTo(const FilterSnapshot& snapshot, std::ostream* os);

class ScaleFilterHarness {
 public:
  ScaleFilterHarness();
  ~ScaleFilterHarness();
  ScaleFilterHarness(const ScaleFilterHarness&) = delete;
  ScaleFilterHarness& operator=(const ScaleFilterHarness&) = delete;

  CScaleFilter* operator->() const { return filter_; }
  CScaleFilter* Filter() const { return filter_; }
  IResize* Resize() const { return filter_; }
  IScaleSettings* Settings() const { return filter_; }

  // Connects a source offering `type` to the input pin.
  HRESULT ConnectInput(const CMediaType& type);
  const CMediaType& InputType() const { return inputType_; }

  // Sets up `setup` completely: input type, output size and flag, method,
  // and the accepted output type (of outBiWidth, top-down when flip).
  ::testing::AssertionResult Stream(const FrameSetup& setup);
  const FrameSetup& Setup() const { return setup_; }
  // The output type Stream accepted.
  CMediaType OutputTypeOf(const FrameSetup& setup) const;

  // Runs one frame of `input` into an output sample of `outSize` bytes (the
  // setup's buffer size when -1) that starts as `fill` bytes.
  std::vector<BYTE> RunFrame(const std::vector<BYTE>& input, BYTE fill, LONG outSize = -1);

  FilterSnapshot Snapshot() const;

 private:
  CScaleFilter* filter_ = nullptr;
  ComPtr<IBaseFilter> owner_;
  ComPtr<CFrameSource> source_;
  CMediaType inputType_;
  FrameSetup setup_{};
};

}  // namespace corvantis::testing
