#include "tests/hardening/lifetime/filter_cycle.h"

#include <corvantis/corvantis.h>

#include "tests/filter/test_media_types.h"
#include "tests/hardening/lifetime/cycle_steps.h"
#include "tests/hardening/lifetime/frame_catcher.h"
#include "tests/support/com_test.h"
#include "tests/support/counting_unknown.h"
#include "tests/support/frame_source.h"
#include "tests/support/platform_graph.h"
#include "tests/support/video_types.h"

namespace corvantis::testing {
namespace {

// Stream control as a graph does it, downstream first.
template <typename Change>
::testing::AssertionResult EachFilter(IBaseFilter* const (&chain)[3], const char* what,
                                      Change change) {
  for (IBaseFilter* filter : chain) {
    const HRESULT hr = change(filter);
    if (hr != S_OK) return Failed(what, hr);
  }
  return ::testing::AssertionSuccess();
}

// The host hands the filter an output type of its own, with a pUnk whose
// references must all be gone with the filter, and reads the stored type
// back (a copy it owns and frees). The output pin then offers that type.
::testing::AssertionResult StoreHostType(IBaseFilter* filter, const FrameSetup& s,
                                         IUnknown* hostUnknown) {
  ComPtr<IResize> resize;
  HRESULT hr = filter->QueryInterface(IID_IResize, resize.put_void());
  if (hr != S_OK) return Failed("IResize", hr);
  CMediaType type = VideoInfoType(SubtypeOf(s.bytesPerPixel), s.outWidth, s.outHeight);
  hostUnknown->AddRef();  // the type's own, released with it
  type.pUnk = hostUnknown;
  if ((hr = resize->put_MediaType(&type)) != S_OK) return Failed("put_MediaType", hr);

  AM_MEDIA_TYPE stored{};
  if ((hr = resize->get_MediaType(&stored)) != S_OK) return Failed("get_MediaType", hr);
  const VIDEOINFOHEADER* header = VideoInfoOf(stored);
  const bool sized = header && header->bmiHeader.biWidth == s.outWidth &&
                     header->bmiHeader.biHeight == s.outHeight;
  const bool sameUnknown = stored.pUnk == hostUnknown;
  FreeMediaType(stored);
  if (!sized) return ::testing::AssertionFailure() << "the stored type lost the output size";
  if (!sameUnknown) return ::testing::AssertionFailure() << "the stored type lost the host's pUnk";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult StreamDirect(IBaseFilter* filter, CFrameSource* source,
                                        CFrameCatcher* catcher, const FrameSetup& s,
                                        const std::vector<BYTE>& input, IUnknown* hostUnknown,
                                        std::vector<BYTE>* frame) {
  const ComPtr<IPin> inPin = FirstPin(filter, PINDIR_INPUT);
  const ComPtr<IPin> outPin = FirstPin(filter, PINDIR_OUTPUT);
  if (!inPin || !outPin) return ::testing::AssertionFailure() << "Corvantis has no pins";
  HRESULT hr = source->Pin()->Connect(inPin.get(), nullptr);
  if (hr != S_OK) return Failed("input", hr);
  ::testing::AssertionResult result = ApplySettings(filter, s);
  if (result) result = StoreHostType(filter, s, hostUnknown);
  if (!result) return result;
  if (AsksForLayout(s)) {
    const CMediaType asked = AskedTypeOf(s);
    hr = outPin->Connect(catcher->Pin(), &asked);
  } else {
    hr = outPin->Connect(catcher->Pin(), nullptr);
  }
  if (hr != S_OK) return Failed("output", hr);

  IBaseFilter* const chain[3] = {catcher, filter, source};
  result = EachFilter(chain, "pause", [](IBaseFilter* f) { return f->Pause(); });
  if (result) result = EachFilter(chain, "run", [](IBaseFilter* f) { return f->Run(0); });
  if (!result) return result;
  FrameMarks marks;
  marks.start = 0;
  marks.stop = 1000;
  hr = source->DeliverFrame(input.data(), static_cast<LONG>(input.size()), marks);
  if (hr != S_OK) return Failed("deliver", hr);
  if (!(result = EachFilter(chain, "stop", [](IBaseFilter* f) { return f->Stop(); }))) return result;

  const std::vector<std::vector<BYTE>> frames = catcher->Frames();
  if (frames.size() != 1) {
    return ::testing::AssertionFailure() << frames.size() << " frames arrived, not 1";
  }
  *frame = frames[0];
  if (!(result = Unlink(source->Pin(), nullptr, "input link"))) return result;
  return Unlink(outPin.get(), nullptr, "output link");
}

}  // namespace

::testing::AssertionResult RunDirectCycle(const CycleSetting& setting,
                                          const std::vector<BYTE>& input,
                                          std::vector<BYTE>* frame) {
  // Lives for the whole run, so that a reference a leaked filter keeps is
  // counted here and never points at a dead object. The loop stops at the
  // first failure, so every cycle starts with no reference on it.
  static CountingUnknown hostUnknown;
  ComPtr<IBaseFilter> filter;
  ::testing::AssertionResult result = CreateThroughFactory(&filter);
  if (!result) return result;
  ComPtr<CFrameSource> source(new CFrameSource(InputTypeOf(setting.setup), 1));
  ComPtr<CFrameCatcher> catcher(new CFrameCatcher(setting.downstreamAllocator));
  result = StreamDirect(filter.get(), source.get(), catcher.get(), setting.setup, input,
                        &hostUnknown, frame);
  if (!result) return result;
  // Nothing but these owners may hold the three filters now.
  if (!(result = ReleaseLast(filter))) return result << " (Corvantis)";
  if (!(result = ReleaseLast(source))) return result << " (the source)";
  if (!(result = ReleaseLast(catcher))) return result << " (the catcher)";
  if (hostUnknown.count() != 0) {
    return ::testing::AssertionFailure() << hostUnknown.count()
                                         << " reference(s) on the host type's pUnk left";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace corvantis::testing
