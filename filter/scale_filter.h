// CScaleFilter: the Corvantis transform filter. It rescales every RGB24 or
// RGB32 frame to the output size its host sets, and answers IResize and
// IScaleSettings beside the filter interfaces.
#pragma once

#include <corvantis/corvantis.h>

#include "backends/gdi_backend.h"
#include "backends/gdip_backend.h"
#include "core/frame_transform.h"
#include "filter/band_pool.h"
#include "framework/critical_section.h"
#include "framework/media_type.h"
#include "framework/transform_filter.h"

namespace corvantis {

class CScaleFilter final : public CTransformFilter,
                           public IResize,
                           public IScaleSettings,
                           private ImagingBackend {
 public:
  // The factory's creation function. Null for lack of memory (`hr` is left
  // alone: construction cannot fail).
  static CUnknown* WINAPI CreateInstance(IUnknown* outer, HRESULT* hr);

  CORVANTIS_DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IMediaFilter: the band threads end with the stream.
  HRESULT STDMETHODCALLTYPE Stop() override;

  // CTransformFilter
  HRESULT Transform(IMediaSample* in, IMediaSample* out) override;
  HRESULT CheckInputType(const CMediaType* type) override;
  HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  HRESULT GetMediaType(int position, CMediaType* type) override;

  // IResize
  HRESULT STDMETHODCALLTYPE get_Size(int* height, int* width, long* flag) override;
  HRESULT STDMETHODCALLTYPE get_InputSize(int* height, int* width) override;
  HRESULT STDMETHODCALLTYPE put_Size(int height, int width, long flag) override;
  HRESULT STDMETHODCALLTYPE get_MediaType(AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE put_MediaType(const AM_MEDIA_TYPE* type) override;

  // IScaleSettings
  HRESULT STDMETHODCALLTYPE put_Method(int method) override;
  HRESULT STDMETHODCALLTYPE put_Flag(int flag) override;
  HRESULT STDMETHODCALLTYPE put_Extra(int value) override;

 private:
  explicit CScaleFilter(IUnknown* outer);
  ~CScaleFilter() override;

  // Writes the output size into the stored output type. Runs inside the
  // caller's hold of the settings lock.
  void UpdateOutputType();

  // ImagingBackend: the platform back-ends of methods 0 to 9.
  void ReleaseBitmaps() override;
  void CreateGdipBitmaps() override;
  void CreateGdiBitmaps() override;
  void GdiStretch(const uint8_t* in, uint8_t* out, int32_t inSize, int32_t outSize,
                  bool halftone) override;
  void GdipDraw(const uint8_t* in, uint8_t* out, int32_t inSize, int32_t outSize) override;

  // Held by every operation on the fields below; always the last lock taken.
  CCritSec settingsLock_;
  TransformState state_;
  // The one type the output pin offers; it owns its format block and pUnk.
  CMediaType outputType_;
  // Resources of the platform back-ends, made by a preparation for methods
  // 0 to 7 (GDI+ bitmaps) and 8, 9 (DIB sections).
  GdipBitmaps gdip_;
  GdiBitmaps gdi_;
  // The threads of the bands of methods 10 to 14: started by the first
  // frame that has more than one band, ended by Stop and the destructor.
  Win32BandPool bands_;

  DrawTarget Target() const;
};

}  // namespace corvantis
