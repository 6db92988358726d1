/*
 * Plays the allocator in a buffer negotiation: SetProperties logs the request, then returns the
 * configured failure or grants the request plus the configured extras, which GetProperties reports
 * afterwards. No buffers are ever handed out.
 */
#include "tests/filter/fake_allocator.h"

namespace corvantis::testing {

HRESULT STDMETHODCALLTYPE FakeAllocator::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IMemAllocator) {
    *ppv = static_cast<IMemAllocator*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE FakeAllocator::AddRef() {
  return static_cast<ULONG>(InterlockedIncrement(&refCount_));
}

// Reaching zero deletes nothing: the count starts at zero and only shows whether references are
// balanced, so the object's owner must outlive its users.
ULONG STDMETHODCALLTYPE FakeAllocator::Release() {
  return static_cast<ULONG>(InterlockedDecrement(&refCount_));
}

HRESULT STDMETHODCALLTYPE FakeAllocator::SetProperties(ALLOCATOR_PROPERTIES* request,
                                                       ALLOCATOR_PROPERTIES* actual) {
  if (!request || !actual) return E_POINTER;
  // Recorded before the result is looked at, so refused requests are logged too, while granted_
  // keeps its earlier value.
  requests.push_back(*request);
  if (FAILED(result)) return result;
  granted_ = *request;
  granted_.cBuffers += extraBuffers;
  granted_.cbBuffer += extraBytes;
  *actual = granted_;
  return result;
}

HRESULT STDMETHODCALLTYPE FakeAllocator::GetProperties(ALLOCATOR_PROPERTIES* properties) {
  if (!properties) return E_POINTER;
  *properties = granted_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME*,
                                                   REFERENCE_TIME*, DWORD) {
  if (sample) *sample = nullptr;
  return E_NOTIMPL;
}

}  // namespace corvantis::testing
