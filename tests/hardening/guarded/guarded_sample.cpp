#include "tests/hardening/guarded/guarded_sample.h"

#include <utility>

namespace corvantis::testing {

GuardedSample::GuardedSample(CMemAllocator* allocator, GuardedBlock block, LONG size)
    : CMediaSample(allocator, block.data(), size),
      block_(std::move(block)),
      kept_{KeptType(block_.mode()), KeptType(block_.mode())} {}

// The base destructor would free a kept type as a CoTaskMem one.
GuardedSample::~GuardedSample() { SetMediaType(nullptr); }

AM_MEDIA_TYPE* GuardedSample::KeepType(const AM_MEDIA_TYPE& type) {
  for (KeptType& kept : kept_) {
    if (kept.used) continue;
    // A type with no block still gets a pointer: that of the guard.
    const bool copied = type.pbFormat && type.cbFormat
                            ? kept.type.Assign(type, type.pbFormat, type.cbFormat)
                            : kept.type.Assign(type, nullptr, 0);
    if (!copied) return nullptr;
    kept.used = true;
    return kept.type.get();
  }
  return nullptr;
}

void GuardedSample::ReleaseType(AM_MEDIA_TYPE* kept) {
  for (KeptType& slot : kept_) {
    if (slot.used && slot.type.get() == kept) {
      slot.type.AssignWithoutBlock(AM_MEDIA_TYPE{}, 0);
      slot.used = false;
    }
  }
}

}  // namespace corvantis::testing
