// IResize and IScaleSettings: thin setters and getters over the settings,
// each under the settings lock, each change taking effect at the next frame.

#include "core/scale_method.h"
#include "filter/frame_limits.h"
#include "filter/scale_filter.h"
#include "framework/transform_input_pin.h"

namespace corvantis {

HRESULT STDMETHODCALLTYPE CScaleFilter::get_Size(int* height, int* width, long* flag) {
  if (!height || !width || !flag) return E_POINTER;
  CAutoLock lock(&settingsLock_);
  *height = state_.settings.outHeight;
  *width = state_.settings.outWidth;
  *flag = state_.settings.resizeFlag;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CScaleFilter::get_InputSize(int* height, int* width) {
  if (!height || !width) return E_POINTER;
  CAutoLock lock(&settingsLock_);
  *height = state_.stream.inHeight;
  *width = state_.stream.inWidth;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CScaleFilter::put_Size(int height, int width, long flag) {
  if (!IsAcceptableOutputSize(width, height)) return E_INVALIDARG;
  CAutoLock lock(&settingsLock_);
  ScaleSettings& s = state_.settings;
  if (width == s.outHeight && height == s.outWidth) {
    // Kept for hosts that rely on it: the current size turned on its side
    // (and so any square size repeated) is taken as a mix-up and ignored.
    OutputDebugStringA("put_Size() called with swapped x, y\n");
  } else {
    s.outWidth = width;
    s.outHeight = height;
  }
  s.resizeFlag = flag;
  UpdateOutputType();
  state_.prepareNeeded = true;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CScaleFilter::get_MediaType(AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  CAutoLock lock(&settingsLock_);
  // The caller owns the copy (its own format block and pUnk reference) and
  // frees it with FreeMediaType, as with the platform's other type getters.
  const HRESULT hr = CopyMediaType(type, &outputType_);
  if (FAILED(hr)) FreeMediaType(*type);  // nothing is handed out, pUnk included
  return hr;
}

HRESULT STDMETHODCALLTYPE CScaleFilter::put_MediaType(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  CAutoLock lock(&settingsLock_);
  CMediaType copy;
  if (FAILED(copy.Set(*type))) return E_OUTOFMEMORY;
  outputType_.Swap(copy);
  UpdateOutputType();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CScaleFilter::put_Method(int method) {
  if (!IsKnownMethod(method)) return E_INVALIDARG;
  CAutoLock lock(&settingsLock_);
  state_.settings.method = method;
  state_.prepareNeeded = true;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CScaleFilter::put_Flag(int flag) {
  CAutoLock lock(&settingsLock_);
  state_.settings.resizeFlag = flag;
  state_.prepareNeeded = true;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CScaleFilter::put_Extra(int) { return S_OK; }

}  // namespace corvantis
