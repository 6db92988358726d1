// One graph in the platform's Filter Graph Manager: the bench source, the
// Corvantis filter from a loaded DLL's class factory and the bench sink,
// connected with explicit RGB types, set to a size and a method.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/graph/bench_sink.h"
#include "bench/graph/bench_source.h"
#include "framework/com_ptr.h"

namespace corvantis::bench {

// A bottom-up VIDEOINFOHEADER RGB type with packed rows (the widths timed
// give rows of whole 4-byte words in both pixel sizes).
CMediaType RgbType(int32_t width, int32_t height, int32_t bytesPerPixel);

struct GraphShape {
  int32_t inWidth, inHeight, outWidth, outHeight, bytesPerPixel, method;
  bool typeOnEverySample = false;  // the source puts its type on each sample
};

class BenchGraph {
 public:
  BenchGraph() = default;
  ~BenchGraph();
  BenchGraph(const BenchGraph&) = delete;
  BenchGraph& operator=(const BenchGraph&) = delete;

  // Builds, connects and runs the graph, then fills the source's buffers
  // with `frame`. False with `error` set when any step fails.
  bool Start(IClassFactory* factory, const GraphShape& shape, std::vector<uint8_t> frame,
             std::string* error);
  void Finish();

  CBenchSource* Source() const { return source_; }
  CBenchSinkPin* SinkPin() const { return sink_ ? sink_->Pin() : nullptr; }
  // The filter's input pin as the source's pin delivers to it.
  IMemInputPin* FilterInput() const { return source_ ? source_->Pin()->Downstream() : nullptr; }
  // The allocator of the filter's output buffers (the sink's).
  IMemAllocator* OutputAllocator() const { return SinkPin() ? SinkPin()->Allocator() : nullptr; }

 private:
  ComPtr<IGraphBuilder> graph_;
  ComPtr<IMediaControl> control_;
  ComPtr<IBaseFilter> filter_;
  CBenchSource* source_ = nullptr;
  CBenchSink* sink_ = nullptr;
  bool running_ = false;
};

}  // namespace corvantis::bench
