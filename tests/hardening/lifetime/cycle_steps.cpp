#include "tests/hardening/lifetime/cycle_steps.h"

#include <corvantis/corvantis.h>

#include "tests/filter/test_media_types.h"
#include "tests/module/corvantis_dll.h"
#include "tests/support/com_test.h"

namespace corvantis::testing {

const GUID& SubtypeOf(int bytesPerPixel) {
  return bytesPerPixel == 3 ? MEDIASUBTYPE_RGB24 : MEDIASUBTYPE_RGB32;
}

::testing::AssertionResult Failed(const char* what, HRESULT hr) {
  return ::testing::AssertionFailure() << what << ": 0x" << std::hex << hr << std::dec;
}

CMediaType InputTypeOf(const FrameSetup& s) {
  return VideoInfoType(SubtypeOf(s.bytesPerPixel), s.inWidth, s.inHeight);
}

bool AsksForLayout(const FrameSetup& s) { return s.flip || s.outBiWidth != s.outWidth; }

// The pitch goes in as the type's width, and a negative height means top-down: a 10x4 output with
// pitch 12, flipped, is asked for as 12 by -4.
CMediaType AskedTypeOf(const FrameSetup& s) {
  return VideoInfoType(SubtypeOf(s.bytesPerPixel), s.outBiWidth, s.flip ? -s.outHeight : s.outHeight);
}

::testing::AssertionResult CreateThroughFactory(ComPtr<IBaseFilter>* filter) {
  // This reference must be gone before DllCanUnloadNow is asked, or it could account for the
  // S_FALSE expected there in place of the filter.
  ComPtr<IClassFactory> factory;
  HRESULT hr = CorvantisDll::Get().GetClassObject(kCorvantisClsid, IID_IClassFactory,
                                                   factory.put_void());
  if (hr != S_OK) return Failed("DllGetClassObject", hr);
  hr = factory->CreateInstance(nullptr, IID_IBaseFilter, filter->put_void());
  if (hr != S_OK) return Failed("CreateInstance", hr);
  ::testing::AssertionResult released = ReleaseLast(factory);
  if (!released) return released << " (the class factory)";
  // The module counts the filter: it must not unload under it.
  if ((hr = CorvantisDll::Get().CanUnloadNow()) != S_FALSE) {
    return Failed("DllCanUnloadNow with a filter alive", hr);
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ApplySettings(IBaseFilter* filter, const FrameSetup& s) {
  ComPtr<IResize> resize;
  ComPtr<IScaleSettings> settings;
  HRESULT hr = filter->QueryInterface(IID_IResize, resize.put_void());
  if (hr != S_OK) return Failed("IResize", hr);
  if ((hr = filter->QueryInterface(IID_IScaleSettings, settings.put_void())) != S_OK) {
    return Failed("IScaleSettings", hr);
  }
  // Height comes before width: a 10x4 output passes 4, 10.
  if ((hr = resize->put_Size(s.outHeight, s.outWidth, s.flag)) != S_OK) return Failed("put_Size", hr);
  if ((hr = settings->put_Method(s.method)) != S_OK) return Failed("put_Method", hr);
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult Unlink(IPin* out, IFilterGraph* graph, const char* what) {
  ComPtr<IPin> in;
  // The peer is fetched while the link stands, since a disconnected pin no longer names it. Both
  // ends need a call of their own: Disconnect clears only the pin it is given.
  HRESULT hr = out->ConnectedTo(in.put());
  if (hr != S_OK) return Failed(what, hr) << " was not connected";
  hr = graph ? graph->Disconnect(out) : out->Disconnect();
  if (hr != S_OK) return Failed(what, hr) << ", output side";
  hr = graph ? graph->Disconnect(in.get()) : in->Disconnect();
  if (hr != S_OK) return Failed(what, hr) << ", input side";
  ComPtr<IPin> still;
  if ((hr = out->ConnectedTo(still.put())) != VFW_E_NOT_CONNECTED) {
    return Failed(what, hr) << " is still connected";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace corvantis::testing
