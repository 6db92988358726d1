// Media type negotiation: the input types the filter takes, the one output
// type it offers, the output types it accepts and its buffer request.
#include "filter/scale_filter.h"

#include <amvideo.h>
#include <dvdmedia.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <cstdlib>

#include "core/frame_format.h"
#include "filter/frame_limits.h"
#include "filter/stream_values.h"
#include "framework/bitmap_header.h"
#include "framework/transform_input_pin.h"

namespace corvantis {
namespace {

// Agrees formats with the neighbouring pins and records what the frame transform later needs,
// holding the settings lock throughout. An accepted input type is copied into outputType_,
// UpdateOutputType writes the host's output size over it, and GetMediaType offers the result.
// CheckTransform records the stride and flip of the output type it accepts. DecideBufferSize
// multiplies that recorded stride by the output height, so it depends on CheckTransform having run
// first.
bool IsRgbSubtype(const GUID& subtype) {
  return subtype == MEDIASUBTYPE_RGB32 || subtype == MEDIASUBTYPE_ARGB32 ||
         subtype == MEDIASUBTYPE_RGB24;
}

}  // namespace

HRESULT CScaleFilter::CheckInputType(const CMediaType* type) {
  if (!type) return E_POINTER;
  CAutoLock lock(&settingsLock_);
  if (type->formattype != FORMAT_VideoInfo) return VFW_E_INVALID_MEDIA_TYPE;
  if (type->subtype != MEDIASUBTYPE_RGB24 && type->subtype != MEDIASUBTYPE_RGB32) {
    return VFW_E_INVALID_MEDIA_TYPE;
  }
  const BITMAPINFOHEADER* header = BitmapHeaderOf(*type);  // null for a short block
  // Only bottom-up input passes: a negative biHeight marks a top-down bitmap and is refused, as is
  // zero.
  if (!header || header->biHeight <= 0) return VFW_E_INVALID_MEDIA_TYPE;
  if (!IsAcceptableInputFrame(header->biBitCount, header->biWidth, header->biHeight)) {
    return VFW_E_INVALID_MEDIA_TYPE;
  }

  // Copied before any state is touched, so running out of memory leaves the recorded sizes and the
  // offered type as they were.
  CMediaType copy;
  if (FAILED(copy.Set(*type))) return E_OUTOFMEMORY;
  const DerivedStream derived = DeriveStream(type, nullptr, state_.settings);
  // Only the picture size is recorded here. Transform reads the bit count and row width from the
  // connected type, since a type that passes this check need not become the connection's.
  state_.stream.inHeight = derived.values.inHeight;
  state_.stream.inWidth = derived.values.inWidth;
  state_.prepareNeeded = true;
  // Replaces any type the host gave to put_MediaType. The output size survives, because
  // UpdateOutputType writes it back from the settings.
  outputType_.Swap(copy);
  UpdateOutputType();
  return S_OK;
}

HRESULT CScaleFilter::CheckTransform(const CMediaType* in, const CMediaType* out) {
  if (!in || !out) return E_POINTER;
  CAutoLock lock(&settingsLock_);
  const BITMAPINFOHEADER* header = BitmapHeaderOf(*out);
  if (!header) return VFW_E_INVALID_MEDIA_TYPE;
  if (!IsRgbSubtype(in->subtype) || !IsRgbSubtype(out->subtype)) return VFW_E_INVALID_MEDIA_TYPE;
  if (in->subtype != out->subtype) return VFW_E_INVALID_MEDIA_TYPE;
  // The sign gives only the row order: for an output height of 480, both 480 and -480 pass, and
  // -480 sets flip below. Widening first keeps the absolute value of the lowest 32-bit number
  // representable.
  if (std::llabs(int64_t{header->biHeight}) != state_.settings.outHeight) {
    return VFW_E_INVALID_MEDIA_TYPE;
  }
  // A width of zero or below gives no row pitch to write with, and a frame
  // whose buffer would not fit 32 bits cannot be allocated.
  const DerivedStream derived = DeriveStream(nullptr, out, state_.settings);
  if (header->biWidth <= 0 || derived.frameBytes > kMaxFrameBytes) {
    return VFW_E_INVALID_MEDIA_TYPE;
  }

  // The plan writes rows outStride apart: a new pitch needs a new plan.
  if (derived.values.outStride != state_.plan.outStride) state_.prepareNeeded = true;
  state_.stream.outStride = derived.values.outStride;
  state_.stream.flip = derived.values.flip;
  return S_OK;
}

HRESULT CScaleFilter::GetMediaType(int position, CMediaType* type) {
  if (!type) return E_POINTER;
  CAutoLock lock(&settingsLock_);
  if (!InputPin() || !InputPin()->IsConnected()) return VFW_E_NOT_CONNECTED;
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  return SUCCEEDED(type->Set(outputType_)) ? S_OK : E_OUTOFMEMORY;
}

HRESULT CScaleFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  if (!allocator || !request) return E_POINTER;
  CAutoLock lock(&settingsLock_);
  if (!InputPin() || !InputPin()->IsConnected()) return VFW_E_NOT_CONNECTED;
  const CMediaType& connected = InputPin()->CurrentMediaType();
  if (!BitmapHeaderOf(connected)) return VFW_E_INVALID_MEDIA_TYPE;
  state_.stream.bytesPerPixel = DeriveStream(&connected, nullptr, state_.settings).values.bytesPerPixel;

  // With a recorded stride of 2560 and an output height of 480 this asks for 1228800 bytes.
  const int64_t bytes = OutputFrameBytes(state_.stream, state_.settings);
  if (bytes <= 0 || bytes > kMaxFrameBytes) return E_FAIL;
  request->cBuffers = 1;
  request->cbBuffer = static_cast<long>(bytes);
  ALLOCATOR_PROPERTIES actual{};
  const HRESULT hr = allocator->SetProperties(request, &actual);
  if (FAILED(hr)) return hr;
  // SetProperties can succeed yet grant less than was asked, so the granted values are compared
  // too.
  if (actual.cBuffers < request->cBuffers || actual.cbBuffer < request->cbBuffer) return E_FAIL;
  return S_OK;
}

void CScaleFilter::UpdateOutputType() {
  const int32_t width = state_.settings.outWidth;
  const int32_t height = state_.settings.outHeight;
  if (BITMAPINFOHEADER* header = BitmapHeaderOf(outputType_)) {
    header->biHeight = height;
    header->biWidth = width;
    const DerivedStream derived = DeriveStream(nullptr, &outputType_, state_.settings);
    state_.stream.bytesPerPixel = derived.values.bytesPerPixel;
    const int64_t size = derived.imageBytes;
    // Saturates instead of wrapping: 0x100000010 would otherwise be declared as 16 bytes.
    const DWORD declared = size < 0 || size > 0xFFFFFFFF ? 0xFFFFFFFF : DWORD(size);
    header->biSizeImage = declared;
    outputType_.lSampleSize = declared;
    // VIDEOINFOHEADER2 starts with the same two rectangles.
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(outputType_.pbFormat);
    info->rcSource = RECT{0, 0, width, height};
    info->rcTarget = RECT{0, 0, width, height};
    if (outputType_.formattype == FORMAT_VideoInfo2) {
      auto* info2 = reinterpret_cast<VIDEOINFOHEADER2*>(outputType_.pbFormat);
      // CheckInputType takes only FORMAT_VideoInfo, so this larger header can come only from
      // put_MediaType.
      info2->dwInterlaceFlags = 0;
      info2->dwPictAspectRatioX = 0;
      info2->dwPictAspectRatioY = 0;
      info2->dwControlFlags = 0;
    }
  }
  state_.prepareNeeded = true;
}

}  // namespace corvantis
