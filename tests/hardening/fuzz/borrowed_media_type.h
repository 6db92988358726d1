// A CMediaType over another type's fields and format block, for the calls
// that take a CMediaType (CheckInputType, CheckTransform): the filter reads
// the guarded block itself, not a copy. Nothing is owned or freed.
#pragma once

#include "framework/media_type.h"

namespace corvantis::testing {

class BorrowedMediaType final : public CMediaType {
 public:
  explicit BorrowedMediaType(const AM_MEDIA_TYPE& type) {
    static_cast<AM_MEDIA_TYPE&>(*this) = type;  // the record only: no deep copy
  }
  ~BorrowedMediaType() {
    // The block and pUnk stay with their owner.
    pbFormat = nullptr;
    cbFormat = 0;
    pUnk = nullptr;
  }
  BorrowedMediaType(const BorrowedMediaType&) = delete;
  BorrowedMediaType& operator=(const BorrowedMediaType&) = delete;
};

}  // namespace corvantis::testing
