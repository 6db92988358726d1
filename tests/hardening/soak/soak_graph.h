// The soak's graph: our push source -> Corvantis from the DLL -> the
// platform's Sample Grabber -> Null Renderer, no clock, and the pin work of
// a host that reconnects it: the output side alone (a new output type), or
// everything from a new input type on.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <gtest/gtest.h>

#include <vector>

#include "tests/hardening/soak/filter_model.h"
#include "tests/module/corvantis_graph.h"

#include <qedit.h>

namespace corvantis::testing {

const GUID& SubtypeOf(const InputFormat& input);

class SoakGraph {
 public:
  // Builds and runs the graph for `input` with the host's first settings.
  ::testing::AssertionResult Start(const InputFormat& input, int32_t outWidth, int32_t outHeight,
                                   int32_t flag, int32_t method);
  // Stops it and lets go of everything (not after a hang: a stuck thread
  // may still be inside).
  void Destroy();

  HRESULT Run() { return graph_.Platform().Run(); }
  HRESULT Pause() { return graph_.Platform().Pause(); }
  HRESULT Stop() { return graph_.Platform().Stop(); }

  // The grabber calls `callback` for every frame.
  HRESULT SetCallback(ISampleGrabberCB* callback);

  // Breaks the connections from Corvantis's output on. The graph must be
  // stopped.
  void DisconnectOutput();
  // Connects Corvantis's output to the grabber with `type` (null: the
  // filter's own) and the grabber to the renderer with the same. With an
  // `allocator`, the grabber's input offers it, so Corvantis writes into
  // its buffers.
  HRESULT ConnectOutput(const AM_MEDIA_TYPE* type, IMemAllocator* allocator = nullptr);
  // Breaks every connection, offers `input` from the source and connects
  // the source to Corvantis. The graph must be stopped.
  HRESULT ConnectInput(const InputFormat& input);
  // What the output connection holds now.
  OutputConnection ReadOutput();

  HRESULT Push(const std::vector<BYTE>& frame, REFERENCE_TIME start);
  // The source's stream-control calls: a flush, a new segment, the end of
  // the stream.
  HRESULT Flush();
  HRESULT NewSegment();
  HRESULT EndOfStream();

  IResize* Resize() const { return graph_.Resize(); }
  IScaleSettings* Settings() const { return graph_.Settings(); }

 private:
  HRESULT Disconnect(IPin* pin);

  CorvantisGraph graph_;
};

}  // namespace corvantis::testing
