// CScaleFilter as an object: its creation, its interfaces, the frame
// transform it runs and the hooks the back-ends draw through.
#include "filter/scale_filter.h"

#include <new>

#include "core/frame_format.h"
#include "filter/media_sample_frame.h"
#include "filter/simd_environment.h"
#include "filter/stream_values.h"
#include "framework/bitmap_header.h"
#include "framework/transform_input_pin.h"

namespace corvantis {

// Builds the filter object and runs each frame through the shared transform code, passing itself
// as the imaging back-end. Transform holds the settings lock for the whole frame; when a
// preparation is due it first refreshes the input values, processor count and environment limits.
// The private drawing hooks take no lock themselves and use the plan, stream values and offered
// type in place, so they rely on their caller's hold.
CUnknown* WINAPI CScaleFilter::CreateInstance(IUnknown* outer, HRESULT*) {
  return new (std::nothrow) CScaleFilter(outer);
}

CScaleFilter::CScaleFilter(IUnknown* outer)
    : CTransformFilter(nullptr, outer, CLSID_Corvantis) {
  state_.pool = &bands_;
}

CScaleFilter::~CScaleFilter() {
  // No reference is left, so no lock is needed.
  bands_.Stop();
  ReleaseBitmaps();
}

HRESULT STDMETHODCALLTYPE CScaleFilter::Stop() {
  // Called before settingsLock_ is taken because that lock must be the last one acquired; holding
  // it across the base call would reverse the order with any lock the base takes.
  const HRESULT hr = CTransformFilter::Stop();
  // After the frame in progress; a frame that still comes starts them again.
  CAutoLock lock(&settingsLock_);
  bands_.Stop();
  return hr;
}

HRESULT STDMETHODCALLTYPE CScaleFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // The cast selects the right base subobject: each interface has its own vtable pointer, so a
  // plain this would not do.
  if (riid == IID_IResize) return GetInterface(static_cast<IResize*>(this), ppv);
  if (riid == IID_IScaleSettings) return GetInterface(static_cast<IScaleSettings*>(this), ppv);
  return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CScaleFilter::Transform(IMediaSample* in, IMediaSample* out) {
  CAutoLock lock(&settingsLock_);
  if (state_.prepareNeeded) {
    // The plan takes the input stride from the header of the connected type.
    const DerivedStream derived =
        DeriveStream(InputPin() ? &InputPin()->CurrentMediaType() : nullptr, nullptr,
                     state_.settings);
    state_.stream.inBitCount = derived.values.inBitCount;
    state_.stream.inBiWidth = derived.values.inBiWidth;
    state_.processors = UsableProcessors();
    state_.forcedBands = ForcedBandsFromEnvironment();
    state_.simdLevel = SimdLevelFromEnvironment();
  }
  MediaSampleFrame inFrame(in);
  MediaSampleFrame outFrame(out);
  // The namespace is spelled out because a bare Transform would find this member function instead.
  corvantis::Transform(state_, *this, inFrame, outFrame);
  return S_OK;
}

DrawTarget CScaleFilter::Target() const {
  return DrawTarget{&state_.plan, state_.stream.flip};
}

void CScaleFilter::ReleaseBitmaps() {
  gdip_.Release();
  gdi_.Release();
}

void CScaleFilter::CreateGdipBitmaps() {
  if (!InputPin()) return;
  const CMediaType& input = InputPin()->CurrentMediaType();
  const StreamValues& v = state_.stream;
  // The input stride comes from inBitCount and inBiWidth, which Transform refreshes before a
  // preparation; the output stride is the one CheckTransform recorded.
  gdip_.Create(input, v.inWidth, v.inHeight, InputStride(v.inBitCount, v.inBiWidth), outputType_,
               state_.settings.outWidth, state_.settings.outHeight, v.outStride);
}

void CScaleFilter::CreateGdiBitmaps() {
  const BITMAPINFOHEADER* input =
      InputPin() ? BitmapHeaderOf(InputPin()->CurrentMediaType()) : nullptr;
  const BITMAPINFOHEADER* output = BitmapHeaderOf(outputType_);
  if (input && output) gdi_.Create(*input, *output);
}

void CScaleFilter::GdiStretch(const uint8_t* in, uint8_t* out, int32_t inSize, int32_t outSize,
                              bool halftone) {
  gdi_.Stretch(in, inSize, out, outSize, halftone, Target());
}

void CScaleFilter::GdipDraw(const uint8_t* in, uint8_t* out, int32_t inSize, int32_t outSize) {
  // The method number goes through unchanged, since 0 to 7 are themselves GDI+ interpolation
  // modes.
  gdip_.Draw(in, inSize, out, outSize, state_.settings.method, Target());
}

}  // namespace corvantis
