/*
 * Wires and rewires the soak's graph and reads back what the output connection settled on. A new
 * input type goes through ConnectInput, which breaks every connection and joins only the source to
 * the filter, so ConnectOutput has to follow before frames can reach the grabber. For a new output
 * type alone, DisconnectOutput comes before ConnectOutput. ReadOutput then gives the layout and
 * buffers of the new connection.
 */
#include "tests/hardening/soak/soak_graph.h"

#include "framework/platform.h"

#include <dvdmedia.h>

#include "framework/com_ptr.h"
#include "tests/filter/test_media_types.h"

namespace corvantis::testing {
namespace {

// Null for a missing, short or different format block. The header lies inside the type's own
// block, so it must not be used after FreeMediaType.
const BITMAPINFOHEADER* HeaderOf(const AM_MEDIA_TYPE& type) {
  if (!type.pbFormat) return nullptr;
  if (type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER)) {
    return &reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
  }
  if (type.formattype == FORMAT_VideoInfo2 && type.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
    return &reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat)->bmiHeader;
  }
  return nullptr;
}

}  // namespace

const GUID& SubtypeOf(const InputFormat& input) {
  return input.bytesPerPixel == 3 ? MEDIASUBTYPE_RGB24 : MEDIASUBTYPE_RGB32;
}

::testing::AssertionResult SoakGraph::Start(const InputFormat& input, int32_t outWidth,
                                            int32_t outHeight, int32_t flag, int32_t method) {
  const FrameSetup setup = {input.bytesPerPixel, input.width, input.height, outWidth, outHeight,
                            outWidth, false, flag, method};
  return graph_.Start(setup);
}

void SoakGraph::Destroy() { graph_.Platform().Destroy(); }

HRESULT SoakGraph::SetCallback(ISampleGrabberCB* callback) {
  return graph_.Platform().GrabberControl()->SetCallback(callback, 0);
}

HRESULT SoakGraph::Disconnect(IPin* pin) { return graph_.Platform().Graph()->Disconnect(pin); }

// The graph's Disconnect releases one pin only, so both ends of each connection are named. The
// results are dropped: a pin that was already free must not keep the others from being released.
void SoakGraph::DisconnectOutput() {
  PlatformGraph& p = graph_.Platform();
  const ComPtr<IPin> grabberOut = FirstPin(p.Grabber(), PINDIR_OUTPUT);
  Disconnect(graph_.Output());
  Disconnect(p.GrabberInput());
  Disconnect(grabberOut.get());
  Disconnect(p.RendererInput());
}

HRESULT SoakGraph::ConnectOutput(const AM_MEDIA_TYPE* type, IMemAllocator* allocator) {
  PlatformGraph& p = graph_.Platform();
  HRESULT hr = S_OK;
  if (allocator) {
    // The grabber's input hands out the allocator it was last told of.
    ComPtr<IMemInputPin> memInput;
    if (FAILED(hr = p.GrabberInput()->QueryInterface(IID_IMemInputPin, memInput.put_void()))) {
      return hr;
    }
    // This has to come before the connection, since the allocator is settled while the pins
    // connect.
    if (FAILED(hr = memInput->NotifyAllocator(allocator, FALSE))) return hr;
  }
  hr = p.ConnectDirect(graph_.Output(), p.GrabberInput(), type);
  if (FAILED(hr)) return hr;
  if (!type) return p.ConnectGrabberToRenderer();
  // The grabber hands its output's type up to its input, so the renderer
  // is asked for the same one.
  const ComPtr<IPin> grabberOut = FirstPin(p.Grabber(), PINDIR_OUTPUT);
  return p.ConnectDirect(grabberOut.get(), p.RendererInput(), type);
}

HRESULT SoakGraph::ConnectInput(const InputFormat& input) {
  DisconnectOutput();
  Disconnect(graph_.Source()->Pin());
  Disconnect(graph_.Input());
  // Set before connecting, because the source proposes this type during the connection.
  graph_.Source()->SetOfferedType(VideoInfoType(SubtypeOf(input), input.width, input.height));
  return graph_.Platform().ConnectDirect(graph_.Source()->Pin(), graph_.Input());
}

OutputConnection SoakGraph::ReadOutput() {
  OutputConnection c;
  AM_MEDIA_TYPE type{};
  if (graph_.Output()->ConnectionMediaType(&type) != S_OK) return c;
  if (const BITMAPINFOHEADER* header = HeaderOf(type)) {
    c.connected = true;
    // The row length in bytes, taken from biWidth without rounding: 24 bits and a biWidth of 20
    // give 3 * 20 = 60.
    c.stride = (header->biBitCount >> 3) * header->biWidth;
    // A negative height marks a top-down image.
    c.flip = header->biHeight < 0;
  }
  FreeMediaType(type);

  ComPtr<IMemInputPin> memInput;
  ComPtr<IMemAllocator> allocator;
  ALLOCATOR_PROPERTIES props{};
  if (FAILED(graph_.Platform().GrabberInput()->QueryInterface(IID_IMemInputPin,
                                                              memInput.put_void())) ||
      FAILED(memInput->GetAllocator(allocator.put())) ||
      FAILED(allocator->GetProperties(&props))) {
    // Without a readable allocator the buffer figures stay zero, so the connection is reported as
    // absent even though a type was agreed.
    c.connected = false;
    return c;
  }
  c.bufferBytes = props.cbBuffer;
  c.buffers = props.cBuffers;
  return c;
}

HRESULT SoakGraph::Push(const std::vector<BYTE>& frame, REFERENCE_TIME start) {
  FrameMarks marks;
  marks.start = start;
  // Times are in units of 100 ns, so a frame lasts 0.1 ms.
  marks.stop = start + 1000;
  return graph_.Source()->DeliverFrame(frame.data(), static_cast<LONG>(frame.size()), marks);
}

HRESULT SoakGraph::Flush() {
  const HRESULT hr = graph_.Source()->DeliverBeginFlush();
  // Sent even when the begin failed, so a flush that got only part of the way down is still ended.
  // The first failure is the one reported.
  const HRESULT ended = graph_.Source()->DeliverEndFlush();
  return FAILED(hr) ? hr : ended;
}

HRESULT SoakGraph::NewSegment() { return graph_.Source()->DeliverNewSegment(0, 50000000, 1.0); }

HRESULT SoakGraph::EndOfStream() { return graph_.Source()->DeliverEndOfStream(); }

}  // namespace corvantis::testing
