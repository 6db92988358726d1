// The host's sink filter: see frame_sink.h.
#include "tools/frame_sink.h"

#include <dvdmedia.h>

#include <new>

#include "framework/bitmap_header.h"

namespace corvantis::host {
namespace {

// {8A2F6C13-D4B5-4E97-A1C8-5F03B29E7D64}
const CLSID kFrameSinkClassId = {
    0x8a2f6c13, 0xd4b5, 0x4e97, {0xa1, 0xc8, 0x5f, 0x03, 0xb2, 0x9e, 0x7d, 0x64}};

std::string ShapeText(int64_t width, int64_t height, int64_t bytesPerPixel) {
  return std::to_string(width) + "x" + std::to_string(height) + " pixels of " +
         std::to_string(bytesPerPixel) + " bytes";
}

}  // namespace

// The pin shares the filter's lock. Its allocation does not throw, so a failure shows as a null
// pin_ from GetPin.
CFrameSink::CFrameSink(FrameConsumer* consumer, const FrameShape& expected)
    : CBaseFilter(L"CFrameSink", nullptr, &lock_, kFrameSinkClassId),
      consumer_(consumer),
      expected_(expected),
      pin_(new (std::nothrow) CFrameSinkPin(this, &lock_)) {}

CFrameSink::~CFrameSink() { delete pin_; }

CBasePin* CFrameSink::GetPin(int index) { return index == 0 ? pin_ : nullptr; }

void CFrameSink::Propose(const CMediaType& type) {
  CAutoLock lock(&lock_);
  proposed_ = type;
}

// Returns a copy made under the lock, because the delivering thread may replace the text while the
// host reads it.
std::string CFrameSink::Refusal() const {
  CAutoLock lock(&lock_);
  return refusal_;
}

void CFrameSink::SetRefusal(const std::string& text) {
  CAutoLock lock(&lock_);
  refusal_ = text;
}

CFrameSinkPin::CFrameSinkPin(CFrameSink* sink, CCritSec* lock)
    : CBaseInputPin(L"CFrameSinkPin", sink, lock, L"Frames", L"In"), sink_(sink) {}

// Accepts a type in three steps: RGB24 or RGB32 with a usable header, then the proposed
// orientation, then the exact frame shape. Only a shape mismatch records a refusal text; the
// earlier returns leave the last one in place.
HRESULT CFrameSinkPin::CheckMediaType(const CMediaType* type) {
  if (type->subtype != MEDIASUBTYPE_RGB24 && type->subtype != MEDIASUBTYPE_RGB32) {
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  const BITMAPINFOHEADER* header = BitmapHeaderOf(*type);
  if (!header || header->biWidth <= 0 || header->biHeight == 0 ||
      (header->biBitCount != 24 && header->biBitCount != 32)) {
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  const BITMAPINFOHEADER* proposed = BitmapHeaderOf(sink_->Proposed());
  // The sign of biHeight gives the orientation, negative meaning top-down. Without a proposed
  // header either orientation passes.
  if (proposed && (proposed->biHeight < 0) != (header->biHeight < 0)) {
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  // A frame of another size than the output's would be written as one: the
  // type, at connection or changed by a sample, is the frame's.
  const FrameShape& expected = sink_->Expected();
  // Widened before negating, since the lowest 32-bit value has no positive 32-bit counterpart.
  const int64_t rows = header->biHeight < 0 ? -static_cast<int64_t>(header->biHeight)
                                            : header->biHeight;
  const int32_t bytesPerPixel = header->biBitCount >> 3;
  if (header->biWidth != expected.width || rows != expected.height ||
      bytesPerPixel != expected.bytesPerPixel) {
    sink_->SetRefusal("the filter sends frames of " + ShapeText(header->biWidth, rows, bytesPerPixel) +
                      " where the output is " +
                      ShapeText(expected.width, expected.height, expected.bytesPerPixel));
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  return S_OK;
}

HRESULT CFrameSinkPin::SetMediaType(const CMediaType* type) {
  const HRESULT hr = CBaseInputPin::SetMediaType(type);
  if (SUCCEEDED(hr)) {
    const BITMAPINFOHEADER* header = BitmapHeaderOf(*type);
    topDown_ = header && header->biHeight < 0;
    // Frame numbers in refusal messages restart with each type set here.
    received_ = 0;
    sink_->SetRefusal("");  // a type refused on the way to this one is no fault
  }
  return hr;
}

// Offers the proposal at position 0 and nothing after it; with no valid proposal the list is
// empty, which leaves the choice of type to the other pin.
HRESULT CFrameSinkPin::GetMediaType(int position, CMediaType* type) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0 || !sink_->Proposed().IsValid()) return VFW_S_NO_MORE_ITEMS;
  return type->Set(sink_->Proposed());
}

HRESULT STDMETHODCALLTYPE CFrameSinkPin::Receive(IMediaSample* sample) {
  HRESULT hr = CBaseInputPin::Receive(sample);
  // Anything but S_OK, including success codes such as the S_FALSE of a flush, goes back to the
  // caller, and the sample is neither counted nor delivered.
  if (hr != S_OK) return hr;
  ++received_;
  // A type change the base took has passed CheckMediaType: its size is the
  // output's; only its orientation is new.
  const AM_SAMPLE2_PROPERTIES& props = SampleProps();
  if ((props.dwSampleFlags & AM_SAMPLE_TYPECHANGED) && props.pMediaType) {
    const BITMAPINFOHEADER* header = BitmapHeaderOf(*props.pMediaType);
    if (!header) return VFW_E_INVALIDMEDIATYPE;
    topDown_ = header->biHeight < 0;
  }
  const FrameShape& shape = sink_->Expected();
  // Computed in 64 bits and without row padding: 640 x 480 at 3 bytes is 921600.
  const int64_t frameBytes = int64_t{shape.width} * shape.bytesPerPixel * shape.height;
  BYTE* data = nullptr;
  if (FAILED(sample->GetPointer(&data)) || !data) return E_POINTER;
  const int64_t actual = sample->GetActualDataLength();
  const int64_t size = sample->GetSize();
  // The data length must match exactly, while the buffer may be larger. Checking the buffer too
  // keeps a sample that claims more data than it can hold from being read past its end. The same
  // code is returned for short and long frames; the refusal text tells them apart.
  if (actual != frameBytes || size < frameBytes) {
    sink_->SetRefusal("frame " + std::to_string(received_) + " from the filter holds " +
                      std::to_string(actual) + " bytes (in a buffer of " + std::to_string(size) +
                      ") where a frame of " +
                      ShapeText(shape.width, shape.height, shape.bytesPerPixel) + " has " +
                      std::to_string(frameBytes));
    return VFW_E_BUFFER_OVERFLOW;
  }
  REFERENCE_TIME start = 0, stop = 0;
  // A sample without times is still delivered, with timed false; a start time without a stop time
  // counts as timed, as GetTime then returns a success code.
  const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
  return sink_->Consumer()->OnFrame(data, shape, topDown_, start, stop, timed);
}

}  // namespace corvantis::host
