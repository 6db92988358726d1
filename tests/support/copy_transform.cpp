/*
 * Copies frames unchanged and logs the overrides the framework calls as strings, in the order they
 * arrive. Most overrides record their name first and then forward to CTransformFilter, so an entry
 * shows that a call arrived, not that it succeeded. Settings and records share recordLock_, which
 * is held only for short copies and released before a wait, an event signal or a base call. A test
 * thread can therefore read the log while a streaming thread sits inside Transform or Stop.
 */
#include "tests/support/copy_transform.h"

#include <cstdlib>
#include <cstring>

#include "framework/transform_input_pin.h"
#include "tests/support/test_thread.h"
#include "tests/support/video_types.h"

namespace corvantis::testing {

namespace {

const char* DirectionName(PIN_DIRECTION direction) { return direction == PINDIR_INPUT ? "in" : "out"; }

bool IsRgbVideo(const CMediaType& type) {
  return VideoInfoOf(type) != nullptr &&
         (type.subtype == MEDIASUBTYPE_RGB24 || type.subtype == MEDIASUBTYPE_RGB32);
}

}  // namespace

const CLSID CCopyTransform::kClassId = {
    0x0c9b7f52, 0x6e13, 0x4a80, {0xb4, 0x5d, 0x21, 0x9e, 0x07, 0x66, 0xd3, 0x1f}};

CCopyTransform::CCopyTransform(IUnknown* outer) : CTransformFilter(L"CCopyTransform", outer, kClassId) {}

// The event fires before the base class starts stopping, so a test can act while Stop is under
// way. The second entry, "Stop returned", lets it compare the end of Stop with "Transform
// returned" from a held frame.
HRESULT STDMETHODCALLTYPE CCopyTransform::Stop() {
  HANDLE entered = nullptr;
  {
    CAutoLock lock(&recordLock_);
    entered = stopEntered_;
    calls_.push_back("Stop");
  }
  if (entered) SetEvent(entered);
  const HRESULT hr = CTransformFilter::Stop();
  Record("Stop returned");
  return hr;
}

HRESULT CCopyTransform::Transform(IMediaSample* in, IMediaSample* out) {
  int frame = 0;
  HANDLE entered = nullptr;
  HANDLE release = nullptr;
  {
    CAutoLock lock(&recordLock_);
    // Frames are numbered from construction, since nothing resets transforms_. The first call gets
    // 0, so the initial heldFrame_ of -1 matches no frame.
    frame = transforms_++;
    calls_.push_back("Transform");
    if (frame == heldFrame_) {
      entered = heldEntered_;
      release = heldRelease_;
    }
  }
  if (entered) {
    SetEvent(entered);
    // The wait runs without recordLock_; holding it here would block Stop and Calls until the
    // release. The result is ignored, so after a timeout the frame is copied as usual.
    WaitForSingleObject(release, kDeadlockTimeoutMs);
  }
  BYTE* source = nullptr;
  BYTE* target = nullptr;
  in->GetPointer(&source);
  out->GetPointer(&target);
  LONG bytes = in->GetActualDataLength();
  // The copy is capped at the output buffer: 100 source bytes into an 80-byte buffer copy 80, and
  // the output's data length is set to 80.
  if (bytes > out->GetSize()) bytes = out->GetSize();
  std::memcpy(target, source, static_cast<size_t>(bytes));
  out->SetActualDataLength(bytes);
  // Only a held frame logs its return, which keeps the log of ordinary frames to one entry each.
  if (entered) Record("Transform returned");
  return S_OK;
}

HRESULT CCopyTransform::CheckInputType(const CMediaType* type) {
  GUID refused;
  {
    CAutoLock lock(&recordLock_);
    calls_.push_back("CheckInputType");
    refused = behaviour_.refusedInputSubtype;
  }
  // The default GUID_NULL refuses nothing extra, because the subtype has already been narrowed to
  // RGB24 or RGB32.
  if (!IsRgbVideo(*type) || type->subtype == refused) return VFW_E_INVALID_MEDIA_TYPE;
  return S_OK;
}

HRESULT CCopyTransform::CheckTransform(const CMediaType* in, const CMediaType* out) {
  GUID refused;
  {
    CAutoLock lock(&recordLock_);
    calls_.push_back("CheckTransform");
    // Stored before the checks, so the list also holds the types that are refused below.
    checkedOutputs_.push_back(*out);
    refused = behaviour_.refusedOutputSubtype;
  }
  if (!IsRgbVideo(*in) || !IsRgbVideo(*out)) return VFW_E_INVALID_MEDIA_TYPE;
  if (out->subtype != in->subtype || out->subtype == refused) return VFW_E_INVALID_MEDIA_TYPE;
  // IsRgbVideo has ruled out a null VideoInfoOf for both types, so the headers can be read
  // directly. Keep that check first.
  const BITMAPINFOHEADER& a = VideoInfoOf(*in)->bmiHeader;
  const BITMAPINFOHEADER& b = VideoInfoOf(*out)->bmiHeader;
  // The sign of biHeight gives only the row order, so heights 240 and -240 count as the same size.
  if (a.biWidth != b.biWidth || std::labs(a.biHeight) != std::labs(b.biHeight)) {
    return VFW_E_INVALID_MEDIA_TYPE;
  }
  return S_OK;
}

HRESULT CCopyTransform::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  // Keeps the request as it arrived. E_FAIL stays as the result when a failure has been ordered,
  // and the allocator is then not touched.
  BufferDecision decision = {allocator, *request, E_FAIL};
  bool fail = false;
  LONG count = 1;
  {
    CAutoLock lock(&recordLock_);
    calls_.push_back("DecideBufferSize");
    fail = behaviour_.failingBufferDecisions > 0;
    // Each ordered failure is used up by one call: with 2 set, the first two calls fail and the
    // third negotiates.
    if (fail) --behaviour_.failingBufferDecisions;
    count = behaviour_.bufferCount;
  }
  if (!fail) {
    ALLOCATOR_PROPERTIES wanted = *request;
    wanted.cBuffers = count;
    wanted.cbBuffer = FrameBytes(m_pInput->CurrentMediaType());
    ALLOCATOR_PROPERTIES granted = {};
    decision.result = allocator->SetProperties(&wanted, &granted);
    // SetProperties can succeed and still grant less than was asked, so the granted values decide.
    if (SUCCEEDED(decision.result) &&
        (granted.cBuffers < wanted.cBuffers || granted.cbBuffer < wanted.cbBuffer)) {
      decision.result = E_FAIL;
    }
  }
  CAutoLock lock(&recordLock_);
  decisions_.push_back(decision);
  return decision.result;
}

HRESULT CCopyTransform::GetMediaType(int position, CMediaType* type) {
  Record("GetMediaType " + std::to_string(position));
  if (position < 0) return E_INVALIDARG;
  // Only position 0 exists, and it is the type the input pin currently has.
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  return type->Set(m_pInput->CurrentMediaType());
}

HRESULT CCopyTransform::StartStreaming() {
  Record("StartStreaming");
  return S_OK;
}

HRESULT CCopyTransform::StopStreaming() {
  Record("StopStreaming");
  return S_OK;
}

HRESULT CCopyTransform::AlterQuality(Quality quality) {
  Record("AlterQuality");
  return CTransformFilter::AlterQuality(quality);
}

HRESULT CCopyTransform::SetMediaType(PIN_DIRECTION direction, const CMediaType* type) {
  Record(std::string("SetMediaType ") + DirectionName(direction));
  return CTransformFilter::SetMediaType(direction, type);
}

HRESULT CCopyTransform::CheckConnect(PIN_DIRECTION direction, IPin* pin) {
  Record(std::string("CheckConnect ") + DirectionName(direction));
  return CTransformFilter::CheckConnect(direction, pin);
}

HRESULT CCopyTransform::BreakConnect(PIN_DIRECTION direction) {
  Record(std::string("BreakConnect ") + DirectionName(direction));
  return CTransformFilter::BreakConnect(direction);
}

HRESULT CCopyTransform::CompleteConnect(PIN_DIRECTION direction, IPin* receivePin) {
  Record(std::string("CompleteConnect ") + DirectionName(direction));
  return CTransformFilter::CompleteConnect(direction, receivePin);
}

HRESULT CCopyTransform::EndOfStream() {
  Record("EndOfStream");
  return CTransformFilter::EndOfStream();
}

HRESULT CCopyTransform::BeginFlush() {
  Record("BeginFlush");
  return CTransformFilter::BeginFlush();
}

HRESULT CCopyTransform::EndFlush() {
  Record("EndFlush");
  return CTransformFilter::EndFlush();
}

HRESULT CCopyTransform::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  Record("NewSegment");
  return CTransformFilter::NewSegment(start, stop, rate);
}

// Replaces every setting at once, including the number of buffer failures still to come.
void CCopyTransform::SetBehaviour(const Behaviour& behaviour) {
  CAutoLock lock(&recordLock_);
  behaviour_ = behaviour;
}

void CCopyTransform::HoldFrame(int frame, HANDLE entered, HANDLE release) {
  CAutoLock lock(&recordLock_);
  heldFrame_ = frame;
  heldEntered_ = entered;
  heldRelease_ = release;
}

void CCopyTransform::SignalStop(HANDLE entered) {
  CAutoLock lock(&recordLock_);
  stopEntered_ = entered;
}

std::vector<std::string> CCopyTransform::Calls() {
  CAutoLock lock(&recordLock_);
  return calls_;
}

// Clears the three logs but leaves the frame counter, the behaviour and any hold in place, so
// HoldFrame numbers keep counting across a clear.
void CCopyTransform::ClearCalls() {
  CAutoLock lock(&recordLock_);
  calls_.clear();
  checkedOutputs_.clear();
  decisions_.clear();
}

std::vector<CMediaType> CCopyTransform::CheckedOutputTypes() {
  CAutoLock lock(&recordLock_);
  return checkedOutputs_;
}

std::vector<CCopyTransform::BufferDecision> CCopyTransform::BufferDecisions() {
  CAutoLock lock(&recordLock_);
  return decisions_;
}

LONG CCopyTransform::TransformCount() {
  CAutoLock lock(&recordLock_);
  return transforms_;
}

void CCopyTransform::Record(const std::string& call) {
  CAutoLock lock(&recordLock_);
  calls_.push_back(call);
}

}  // namespace corvantis::testing
