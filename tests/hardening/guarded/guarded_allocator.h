// The framework's CMemAllocator with every sample's buffer in a guarded
// block of one mode, so that a filter handed it (as its output pin's
// downstream allocator, or through NotifyAllocator on its input pin) faults
// at the first byte it touches outside a buffer.
//
// Semantics, those of CMemAllocator (and IMemAllocator) except for what is
// granted:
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
//   the pages cannot be had. New buffers start cleared, as the platform's
//   memory does. Decommit: GetBuffer fails from then on, every waiter wakes
//   with VFW_E_NOT_COMMITTED, and the pages go once the last sample is home
//   (a stale buffer pointer then faults).
// - GetBuffer blocks until a sample is free or the allocator is
//   decommitted; VFW_E_TIMEOUT with AM_GBF_NOWAIT. A sample comes home at
//   its last Release; ReleaseBuffer accepts our samples (S_OK, nothing to
//   do) and refuses others (E_INVALIDARG).
// - A type attached to a sample is kept with its format block in a guarded
//   block too, which IMediaSample2::GetProperties hands out.
#pragma once

#include "framework/platform.h"

#include "framework/critical_section.h"
#include "framework/mem_allocator.h"
#include "tests/memory/guarded_block.h"

namespace corvantis::testing {

class GuardedAllocator final : public CMemAllocator {
 public:
  // A new allocator with one reference, owned by the caller.
  static GuardedAllocator* Create(GuardMode mode);

  HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample** sample, REFERENCE_TIME* start,
                                      REFERENCE_TIME* stop, DWORD flags) override;

  // What SetProperties grants for `request`, state apart (committed,
  // samples out): S_OK with `granted`, or the refusal. For callers that
  // must know the answer before they ask.
  static HRESULT Grant(GuardMode mode, const ALLOCATOR_PROPERTIES& request, LONG adjustBuffers,
                       LONG adjustBytes, ALLOCATOR_PROPERTIES* granted);

  // Added to the granted cBuffers and cbBuffer of every SetProperties from
  // now on (neither goes below 0; an adjusted size may lose the alignment).
  void SetGrantAdjustment(LONG buffers, LONG bytes);

  GuardMode mode() const { return mode_; }
  using CMemAllocator::IsCommitted;
  using CMemAllocator::Outstanding;
  using CMemAllocator::Waiters;
  LONG References() const { return m_cRef; }

  // Buffers handed out by GetBuffer, by every guarded allocator of the
  // process together.
  static LONG BuffersHandedOut();

 private:
  explicit GuardedAllocator(GuardMode mode);

  HRESULT GrantProperties(const ALLOCATOR_PROPERTIES& request,
                          ALLOCATOR_PROPERTIES* granted) override;
  HRESULT AllocateBuffers() override;

  const GuardMode mode_;
  CCritSec adjustmentLock_;
  LONG adjustBuffers_ = 0;
  LONG adjustBytes_ = 0;
};

}  // namespace corvantis::testing
