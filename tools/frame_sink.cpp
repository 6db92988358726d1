/*
 * Ends a DirectShow graph by passing each received sample to a FrameConsumer. Propose stores a
 * type before connection; the pin then offers it from GetMediaType and holds candidates to its
 * orientation in CheckMediaType. While streaming, Receive derives the frame's layout from the
 * agreed type and calls the consumer synchronously, so a slow consumer holds up the upstream
 * filter and its result goes back there.
 */
#include "tools/frame_sink.h"

#include <dvdmedia.h>

#include <new>

namespace corvantis::host {
namespace {

// {8A2F6C13-D4B5-4E97-A1C8-5F03B29E7D64}
const CLSID kFrameSinkClassId = {
    0x8a2f6c13, 0xd4b5, 0x4e97, {0xa1, 0xc8, 0x5f, 0x03, 0xb2, 0x9e, 0x7d, 0x64}};

// Checks the format block's size before casting, and returns null for other format kinds or a
// short block. Callers rely on that null to reject a type or to see that nothing was proposed.
const BITMAPINFOHEADER* HeaderOf(const CMediaType& type) {
  if (type.formattype == FORMAT_VideoInfo && type.pbFormat &&
      type.cbFormat >= sizeof(VIDEOINFOHEADER)) {
    return &reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
  }
  if (type.formattype == FORMAT_VideoInfo2 && type.pbFormat &&
      type.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
    return &reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat)->bmiHeader;
  }
  return nullptr;
}

}  // namespace

CFrameSink::CFrameSink(FrameConsumer* consumer)
    : CBaseFilter(L"CFrameSink", nullptr, &lock_, kFrameSinkClassId),
      consumer_(consumer),
      pin_(new (std::nothrow) CFrameSinkPin(this, &lock_)) {}

// The filter owns its pin. If the nothrow allocation failed, pin_ is null and this delete does
// nothing.
CFrameSink::~CFrameSink() { delete pin_; }

CBasePin* CFrameSink::GetPin(int index) { return index == 0 ? pin_ : nullptr; }

void CFrameSink::Propose(const CMediaType& type) {
  CAutoLock lock(&lock_);
  proposed_ = type;
}

CFrameSinkPin::CFrameSinkPin(CFrameSink* sink, CCritSec* lock)
    : CBaseInputPin(L"CFrameSinkPin", sink, lock, L"Frames", L"In"), sink_(sink) {}

HRESULT CFrameSinkPin::CheckMediaType(const CMediaType* type) {
  if (type->subtype != MEDIASUBTYPE_RGB24 && type->subtype != MEDIASUBTYPE_RGB32) {
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  const BITMAPINFOHEADER* header = HeaderOf(*type);
  if (!header || header->biWidth <= 0 || header->biHeight == 0 ||
      (header->biBitCount != 24 && header->biBitCount != 32)) {
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  const BITMAPINFOHEADER* proposed = HeaderOf(sink_->Proposed());
  // A negative height means top-down. With a proposal of -200, a candidate of 200 is refused;
  // without a proposal, both orientations pass.
  if (proposed && (proposed->biHeight < 0) != (header->biHeight < 0)) {
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  return S_OK;
}

HRESULT CFrameSinkPin::GetMediaType(int position, CMediaType* type) {
  if (position < 0) return E_INVALIDARG;
  // Position 0 is the sole entry, and an unset proposal makes the list empty.
  if (position > 0 || !sink_->Proposed().IsValid()) return VFW_S_NO_MORE_ITEMS;
  return type->Set(sink_->Proposed());
}

HRESULT STDMETHODCALLTYPE CFrameSinkPin::Receive(IMediaSample* sample) {
  HRESULT hr = CBaseInputPin::Receive(sample);
  // Compares with S_OK rather than using FAILED, because the base class returns S_FALSE while
  // flushing and such a sample must not reach the consumer.
  if (hr != S_OK) return hr;
  const BITMAPINFOHEADER* header = HeaderOf(CurrentMediaType());
  if (!header) return VFW_E_INVALIDMEDIATYPE;
  // At 24 bits and 300 pixels this is 3 x 300 = 900 bytes.
  const int32_t rowBytes = (header->biBitCount >> 3) * header->biWidth;
  const int32_t height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  BYTE* data = nullptr;
  if (FAILED(sample->GetPointer(&data)) || !data) return E_POINTER;
  // The product is widened to 64 bits before it is compared with the buffer's capacity.
  if (static_cast<int64_t>(rowBytes) * height > sample->GetSize()) return VFW_E_BUFFER_OVERFLOW;
  REFERENCE_TIME start = 0, stop = 0;
  // A sample without a time stamp is still delivered, with `timed` false.
  const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
  return sink_->Consumer()->OnFrame(data, rowBytes, height, header->biHeight < 0, start, stop,
                                    timed);
}

}  // namespace corvantis::host
