// One filter graph of the platform's Filter Graph Manager: our push source,
// a Corvantis filter and our sink, connected and running. The caller pushes
// frames on its own thread; each reaches the consumer before Push returns.
#pragma once
#include <string>

#include "framework/com_ptr.h"
#include "framework/platform.h"
#include "tools/filter_loader.h"
#include "tools/frame_sink.h"
#include "tools/push_source.h"

namespace corvantis::host {

// The time stamps the host gives its frames: 25 frames a second.
constexpr REFERENCE_TIME kFrameDuration = 400000;

// What the host sets on the filter; whatever is not set keeps the
// filter's own default.
struct FilterSettings {
  bool hasSize = false;
  int32_t width = 0;
  int32_t height = 0;
  bool hasFlag = false;
  int32_t flag = 0;
  bool hasMethod = false;
  int32_t method = 0;
  bool topDown = false;  // the sink asks for top-down output
};

class ResizeGraph {
 public:
  ResizeGraph() = default;
  ~ResizeGraph();
  ResizeGraph(const ResizeGraph&) = delete;
  ResizeGraph& operator=(const ResizeGraph&) = delete;

  // Builds and runs the graph for frames of the given size and pixel size.
  bool Start(FilterLoader& loader, const FilterSettings& settings, int32_t inWidth,
             int32_t inHeight, int32_t bytesPerPixel, REFERENCE_TIME frameDuration,
             FrameConsumer* consumer, std::string* error);
  // One frame of InputFrameBytes() bytes, bottom-up, rows 4-byte aligned.
  bool Push(const uint8_t* pixels, REFERENCE_TIME start, REFERENCE_TIME stop,
            std::string* error);
  // The same, written by `filler` straight into the sample. A filler that
  // stops makes Push return false with `error` untouched.
  bool Push(FrameFiller& filler, REFERENCE_TIME start, REFERENCE_TIME stop, std::string* error);
  // Ends the stream, stops the graph and releases everything.
  void Finish();

  int32_t InputFrameBytes() const { return source_ ? source_->FrameBytes() : 0; }
  // Start failed because the filter refused a size, flag or method the user
  // chose (a usage error, not a fault).
  bool SettingRefused() const { return settingRefused_; }
  // The output frame the filter was set to make.
  int32_t OutputWidth() const { return outWidth_; }
  int32_t OutputHeight() const { return outHeight_; }

 private:
  // True for S_OK; otherwise false with `error` naming why the frame was lost.
  bool Delivered(HRESULT hr, std::string* error) const;

  ComPtr<IGraphBuilder> graph_;
  ComPtr<IMediaControl> control_;
  ComPtr<IBaseFilter> filter_;
  int32_t outWidth_ = 0;
  int32_t outHeight_ = 0;
  long outFlag_ = 0;
  CPushSource* source_ = nullptr;  // counted
  CFrameSink* sink_ = nullptr;     // counted
  bool settingRefused_ = false;
  bool built_ = false;    // filters added: Stop before they are removed
  bool running_ = false;
};

}  // namespace corvantis::host
