// A sample of GuardedAllocator: the framework's CMediaSample over a buffer
// in a guarded block that it owns, keeping an attached media type with its
// format block in a guarded block too (IMediaSample2::GetProperties hands
// that record out, and the filter's input pin copies its block from there).
#pragma once

#include "framework/platform.h"

#include "framework/media_sample.h"
#include "tests/memory/guarded_block.h"
#include "tests/hardening/guarded/guarded_media_type.h"

namespace corvantis::testing {

class GuardedSample final : public CMediaSample {
 public:
  // A sample of `size` bytes over `block`, which is placed already.
  GuardedSample(CMemAllocator* allocator, GuardedBlock block, LONG size);
  ~GuardedSample() override;

 private:
  AM_MEDIA_TYPE* KeepType(const AM_MEDIA_TYPE& type) override;
  void ReleaseType(AM_MEDIA_TYPE* kept) override;

  // A new type is kept before the old one goes: two records at most.
  struct KeptType {
    explicit KeptType(GuardMode mode) : type(mode) {}
    GuardedMediaType type;
    bool used = false;
  };

  GuardedBlock block_;
  KeptType kept_[2];
};

}  // namespace corvantis::testing
