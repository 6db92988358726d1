/*
 * Feeds frames into a DirectShow graph from the caller's own thread. One media type, built at
 * construction, is all the pin proposes or accepts, and DecideBufferSize asks for samples that
 * hold a whole frame of it. Each PushFrame then takes a sample from the pin, has it filled, stamps
 * it and delivers it. The samples come from the allocator settled when the pin connects, so the
 * connection has to be made before the first push.
 */
#include "tools/push_source.h"

#include "core/frame_format.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "tools/image.h"

namespace corvantis::host {
namespace {

// {3D8C5B21-6E47-4A0F-9C12-8B5E7A40D6F3}
const CLSID kPushSourceClassId = {
    0x3d8c5b21, 0x6e47, 0x4a0f, {0x9c, 0x12, 0x8b, 0x5e, 0x7a, 0x40, 0xd6, 0xf3}};

}  // namespace

CMediaType MakeRgbVideoType(int32_t width, int32_t height, int32_t bytesPerPixel,
                            REFERENCE_TIME frameDuration) {
  CMediaType type(&MEDIATYPE_Video);
  type.SetSubtype(bytesPerPixel == 4 ? &MEDIASUBTYPE_RGB32 : &MEDIASUBTYPE_RGB24);
  type.SetFormatType(&FORMAT_VideoInfo);
  auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  // A negative height marks top-down rows. The rectangles and the byte count need the plain number
  // of rows, while biHeight keeps the sign.
  const int32_t rows = height < 0 ? -height : height;
  // Rows are padded to 4 bytes: 5 pixels of 3 bytes take 16 bytes instead of 15, so 2 rows take
  // 32.
  const int32_t frameBytes = DibStride(8 * bytesPerPixel, width) * rows;
  if (info) {
    info->AvgTimePerFrame = frameDuration;
    info->rcSource = {0, 0, width, rows};
    info->rcTarget = {0, 0, width, rows};
    BITMAPINFOHEADER& header = info->bmiHeader;
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(bytesPerPixel * 8);
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(frameBytes);
  }
  type.SetSampleSize(static_cast<ULONG>(frameBytes));
  type.SetTemporalCompression(FALSE);
  return type;
}

// The height must be positive here, as frameBytes_ is multiplied by it with its sign.
CPushSource::CPushSource(int32_t width, int32_t height, int32_t bytesPerPixel,
                         REFERENCE_TIME frameDuration)
    : CBaseFilter(L"CPushSource", nullptr, &lock_, kPushSourceClassId),
      offered_(MakeRgbVideoType(width, height, bytesPerPixel, frameDuration)),
      frameBytes_(DibStride(8 * bytesPerPixel, width) * height),
      pin_(new (std::nothrow) CPushSourcePin(this, &lock_)) {}

// The filter owns its pin, so a pointer from Pin or GetPin must not outlive the filter.
CPushSource::~CPushSource() { delete pin_; }

CBasePin* CPushSource::GetPin(int index) { return index == 0 ? pin_ : nullptr; }

namespace {

// Lets a frame already in memory go through the same delivery path as a streamed one. It keeps
// only the pointer, so the pixels must last until PushFrame returns.
class CopyFiller : public FrameFiller {
 public:
  CopyFiller(const uint8_t* pixels, int32_t bytes) : pixels_(pixels), bytes_(bytes) {}
  bool Fill(uint8_t* buffer, int32_t bytes) override {
    if (bytes_ != bytes) return false;
    std::memcpy(buffer, pixels_, static_cast<size_t>(bytes));
    return true;
  }

 private:
  const uint8_t* const pixels_;
  const int32_t bytes_;
};

}  // namespace

HRESULT CPushSource::PushFrame(const uint8_t* pixels, int32_t bytes, REFERENCE_TIME start,
                               REFERENCE_TIME stop) {
  if (bytes != frameBytes_) return E_UNEXPECTED;
  CopyFiller filler(pixels, bytes);
  const HRESULT hr = PushFrame(filler, start, stop);
  // S_FALSE would pass a FAILED test as success, so a caller with a whole frame gets an error
  // instead.
  return hr == S_FALSE ? E_UNEXPECTED : hr;
}

// Every way out after GetDeliveryBuffer releases the sample. The allocator has a limited number of
// them, and a sample kept back could leave a later call waiting for a free one.
HRESULT CPushSource::PushFrame(FrameFiller& filler, REFERENCE_TIME start, REFERENCE_TIME stop) {
  IMediaSample* sample = nullptr;
  HRESULT hr = pin_->GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  if (!data || frameBytes_ > sample->GetSize()) {
    sample->Release();
    return E_UNEXPECTED;
  }
  // A frame the filler gives up on is never delivered, even if part of it was written.
  if (!filler.Fill(data, frameBytes_)) {
    sample->Release();
    return S_FALSE;
  }
  // The buffer may be larger than the frame, so the length in use is set for each sample.
  sample->SetActualDataLength(frameBytes_);
  sample->SetTime(&start, &stop);
  sample->SetSyncPoint(TRUE);
  sample->SetPreroll(FALSE);
  sample->SetDiscontinuity(FALSE);
  hr = pin_->Deliver(sample);
  sample->Release();
  return hr;
}

HRESULT CPushSource::PushEndOfStream() { return pin_->DeliverEndOfStream(); }

CPushSourcePin::CPushSourcePin(CPushSource* source, CCritSec* lock)
    : CBaseOutputPin(L"CPushSourcePin", source, lock, L"Frames", L"Out"), source_(source) {}

HRESULT CPushSourcePin::CheckMediaType(const CMediaType* type) {
  return *type == source_->OfferedType() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// The end of the list is a success code, so a caller has to compare with S_OK and not just test
// FAILED.
HRESULT CPushSourcePin::GetMediaType(int position, CMediaType* type) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  return type->Set(source_->OfferedType());
}

// Raises the request to at least one buffer of one frame and leaves larger wishes alone: 0 buffers
// of 100 bytes become 1 of 100 for a 32-byte frame. An allocator may succeed and still grant less,
// hence the check of granted.
HRESULT CPushSourcePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  request->cBuffers = std::max<long>(request->cBuffers, 1);
  request->cbBuffer = std::max<long>(request->cbBuffer, source_->FrameBytes());
  ALLOCATOR_PROPERTIES granted = {};
  const HRESULT hr = allocator->SetProperties(request, &granted);
  if (FAILED(hr)) return hr;
  if (granted.cBuffers < request->cBuffers || granted.cbBuffer < request->cbBuffer) return E_FAIL;
  return S_OK;
}

}  // namespace corvantis::host
