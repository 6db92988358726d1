// An IMemAllocator whose every sample has its buffer in a guarded block of
// one mode, so that a filter handed it (as its output pin's downstream
// allocator, or through NotifyAllocator on its input pin) faults at the
// first byte it touches outside a buffer.
//
// Semantics, those of IMemAllocator:
// - SetProperties: E_POINTER for a null argument; VFW_E_ALREADY_COMMITTED
//   while committed; VFW_E_BUFFERS_OUTSTANDING while samples are out;
//   VFW_E_BADALIGN unless cbAlign is a power of two up to 64 KiB;
//   E_INVALIDARG for cBuffers below 1, cbBuffer or cbPrefix below 0, or
//   buffers too large for a 32-bit process. A cbBuffer of 0 is allowed (a
//   sample of no bytes whose pointer is the guard).
// - What is granted: cBuffers and cbPrefix as asked; cbBuffer as asked in
//   guard-before mode (the buffer starts aligned right after the guard and
//   the prefix), and in guard-after mode rounded up to a multiple of
//   cbAlign, the least that lets an aligned buffer end at the guard. The
//   guard is thus always right after the last byte that GetSize reports.
//   SetGrantAdjustment adds to both counts, for allocators that grant less
//   (or more) than they were asked.
// - Commit: VFW_E_SIZENOTSET before any SetProperties; E_OUTOFMEMORY when
//   the pages cannot be had. Decommit: GetBuffer fails from then on, every
//   waiter wakes with VFW_E_NOT_COMMITTED, and the pages go once the last
//   sample is home (a sample's pointer then faults).
// - GetBuffer blocks until a sample is free or the allocator is
//   decommitted; VFW_E_TIMEOUT with AM_GBF_NOWAIT. A sample comes home at
//   its last Release; ReleaseBuffer accepts our samples (S_OK, nothing to
//   do) and refuses others (E_INVALIDARG).
#pragma once

#include <windows.h>
#include <strmif.h>

#include <vector>

#include "tests/hardening/guarded/guarded_block.h"

namespace corvantis::testing {

class GuardedSample;

class GuardedAllocator final : public IMemAllocator {
 public:
  // A new allocator with one reference, owned by the caller.
  static GuardedAllocator* Create(GuardMode mode);

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IMemAllocator
  HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* request,
                                          ALLOCATOR_PROPERTIES* actual) override;
  HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES* properties) override;
  HRESULT STDMETHODCALLTYPE Commit() override;
  HRESULT STDMETHODCALLTYPE Decommit() override;
  HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample** sample, REFERENCE_TIME* start,
                                      REFERENCE_TIME* stop, DWORD flags) override;
  HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample* sample) override;

  // What SetProperties grants for `request`, state apart (committed,
  // samples out): S_OK with `granted`, or the refusal. For callers that
  // must know the answer before they ask.
  static HRESULT Grant(GuardMode mode, const ALLOCATOR_PROPERTIES& request, LONG adjustBuffers,
                       LONG adjustBytes, ALLOCATOR_PROPERTIES* granted);

  // Added to the granted cBuffers and cbBuffer of every SetProperties from
  // now on (neither goes below 0; an adjusted size may lose the alignment).
  void SetGrantAdjustment(LONG buffers, LONG bytes);

  GuardMode mode() const { return mode_; }
  LONG Outstanding();
  bool IsCommitted();
  // Threads waiting in GetBuffer now.
  LONG Waiters();
  LONG References() const { return refCount_; }

 private:
  friend class GuardedSample;
  explicit GuardedAllocator(GuardMode mode);
  ~GuardedAllocator();
  void ReturnSample(GuardedSample* sample);
  HRESULT MakeBuffers();
  void FreeBuffers();

  const GuardMode mode_;
  volatile LONG refCount_ = 1;
  CRITICAL_SECTION lock_;
  CONDITION_VARIABLE sampleFreed_;
  ALLOCATOR_PROPERTIES properties_ = {};
  LONG adjustBuffers_ = 0;
  LONG adjustBytes_ = 0;
  bool propertiesSet_ = false;
  bool committed_ = false;
  bool hasBuffers_ = false;
  std::vector<GuardedSample*> samples_;  // owned
  std::vector<GuardedSample*> free_;
  LONG outstanding_ = 0;
  LONG waiters_ = 0;
};

}  // namespace corvantis::testing
