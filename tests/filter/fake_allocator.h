// An IMemAllocator that only answers SetProperties: it records each request
// and grants what the test tells it to (by default exactly what was asked).
#pragma once

#include <windows.h>
#include <strmif.h>

#include <vector>

namespace corvantis::testing {

class FakeAllocator final : public IMemAllocator {
 public:
  // HRESULT of SetProperties.
  HRESULT result = S_OK;
  // Added to what was asked, in the granted properties.
  LONG extraBuffers = 0;
  LONG extraBytes = 0;
  std::vector<ALLOCATOR_PROPERTIES> requests;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* request,
                                          ALLOCATOR_PROPERTIES* actual) override;
  HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES* properties) override;
  HRESULT STDMETHODCALLTYPE Commit() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Decommit() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample** sample, REFERENCE_TIME*, REFERENCE_TIME*,
                                      DWORD) override;
  HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample*) override { return E_NOTIMPL; }

  LONG References() const { return refCount_; }

 private:
  volatile LONG refCount_ = 0;
  ALLOCATOR_PROPERTIES granted_ = {};
};

}  // namespace corvantis::testing
