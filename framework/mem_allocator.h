// A memory allocator: one block cut into samples of the agreed size,
// alignment and prefix. GetBuffer blocks until a sample is free; Decommit
// releases every waiter with VFW_E_NOT_COMMITTED and frees the memory once the
// last sample is back.
#pragma once

#include "framework/platform.h"

#include <vector>

#include "framework/critical_section.h"
#include "framework/unknown.h"

namespace corvantis {

class CMediaSample;

class CMemAllocator : public CUnknown, public IMemAllocator {
 public:
  explicit CMemAllocator(const wchar_t* name = L"CMemAllocator", IUnknown* outer = nullptr);
  ~CMemAllocator() override;

  CORVANTIS_DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IMemAllocator
  HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* request,
                                          ALLOCATOR_PROPERTIES* actual) override;
  HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES* properties) override;
  HRESULT STDMETHODCALLTYPE Commit() override;
  HRESULT STDMETHODCALLTYPE Decommit() override;
  HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample** sample, REFERENCE_TIME* start,
                                      REFERENCE_TIME* stop, DWORD flags) override;
  HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample* sample) override;

  // Called by a sample of this allocator when its last reference goes.
  void ReturnSample(CMediaSample* sample);

 protected:
  // For an allocator that places its buffers elsewhere (a test allocator
  // puts each against an inaccessible page). Each runs under the
  // allocator's lock.
  //
  // What SetProperties grants for `request` once the state allows a
  // change: S_OK with `granted`, or the refusal.
  virtual HRESULT GrantProperties(const ALLOCATOR_PROPERTIES& request,
                                  ALLOCATOR_PROPERTIES* granted);
  // At Commit: makes the samples of GrantedProperties(), handing each to
  // AddSample. On a failure the samples added so far are deleted.
  virtual HRESULT AllocateBuffers();
  // Takes `sample` as a free sample of this allocator; it is deleted once
  // the allocator is decommitted with every sample home. False for a null
  // sample, or (the sample deleted) for lack of memory.
  bool AddSample(CMediaSample* sample);
  const ALLOCATOR_PROPERTIES& GrantedProperties() const { return properties_; }

  LONG Outstanding();
  bool IsCommitted();
  // Threads waiting in GetBuffer now.
  LONG Waiters();

 private:
  bool HasBuffers() const { return !samples_.empty(); }
  void FreeBuffers();

  CCritSec lock_;
  HANDLE sampleFreed_;  // semaphore: one count per woken waiter
  ALLOCATOR_PROPERTIES properties_ = {};
  bool propertiesSet_ = false;
  bool committed_ = false;
  BYTE* memory_ = nullptr;
  std::vector<CMediaSample*> samples_;
  std::vector<CMediaSample*> freeSamples_;
  LONG outstanding_ = 0;
  LONG waiters_ = 0;
};

}  // namespace corvantis
