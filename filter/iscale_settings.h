// IScaleSettings, Corvantis's own interface: the scaling method, the resize
// flag once more, and a value kept for compatibility that has no effect.
// Every method may be called on any thread at any time; a change takes
// effect at the next frame.
#pragma once

#include <windows.h>
#include <unknwn.h>

// {C5A7E093-1B64-4D2E-8F39-7A0E6D52B481}
inline constexpr IID IID_IScaleSettings = {
    0xc5a7e093, 0x1b64, 0x4d2e, {0x8f, 0x39, 0x7a, 0x0e, 0x6d, 0x52, 0xb4, 0x81}};

struct IScaleSettings : public IUnknown {
  // 0 to 7: GDI+ interpolation mode of that number; 8: GDI StretchBlt with
  // COLORONCOLOR; 9: with HALFTONE; 10: nearest neighbour (the default);
  // 11: bilinear; 12: linear (triangle), 13: area (box), 14: Lanczos 3, the
  // resampling filters. Any other value: E_INVALIDARG, nothing changed.
  virtual HRESULT STDMETHODCALLTYPE put_Method(int method) = 0;
  // The same flag as IResize::put_Size's.
  virtual HRESULT STDMETHODCALLTYPE put_Flag(int flag) = 0;
  // Accepted and ignored.
  virtual HRESULT STDMETHODCALLTYPE put_Extra(int value) = 0;
};
