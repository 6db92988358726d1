// An allocator whose every buffer ends right at a no-access page, handed to
// the Sample Grabber's input so that Corvantis writes its output frames
// into it: a byte written past a buffer faults at once instead of passing
// unseen. New buffers start cleared, as the platform's memory does.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <vector>

#include "framework/critical_section.h"

namespace corvantis::testing {

class GuardedSample;

class GuardedAllocator final : public IMemAllocator {
 public:
  // A new allocator with one reference, the caller's.
  static GuardedAllocator* Create();

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // Grants exactly the buffers and bytes asked for, alignment 1, no prefix.
  HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* request,
                                          ALLOCATOR_PROPERTIES* actual) override;
  HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES* properties) override;
  HRESULT STDMETHODCALLTYPE Commit() override;
  HRESULT STDMETHODCALLTYPE Decommit() override;
  // Waits for a free buffer, or fails with VFW_E_NOT_COMMITTED.
  HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample** sample, REFERENCE_TIME* start,
                                      REFERENCE_TIME* stop, DWORD flags) override;
  HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample* sample) override;

  // A sample's last reference went.
  void Return(GuardedSample* sample);

  // Buffers handed out by every guarded allocator of the process.
  static LONG BuffersHandedOut();

 private:
  GuardedAllocator();
  ~GuardedAllocator();
  void FreeSamples();

  volatile LONG refCount_ = 1;
  CCritSec lock_;
  HANDLE sampleFreed_;  // semaphore: one count per woken waiter
  ALLOCATOR_PROPERTIES properties_ = {};
  bool propertiesSet_ = false;
  bool committed_ = false;
  std::vector<GuardedSample*> samples_;
  std::vector<GuardedSample*> free_;
  LONG outstanding_ = 0;
  LONG waiters_ = 0;
};

}  // namespace corvantis::testing
