// While an AllocationRefusal lives, CoTaskMemAlloc refuses every request of
// at least a given size (through a COM malloc spy): an allocation a 64-bit
// process might well be granted fails as it does in a 32-bit one.
#pragma once

#include <objidl.h>

namespace corvantis::testing {

class AllocationRefusal {
 public:
  explicit AllocationRefusal(SIZE_T refuseFrom);
  // Revokes the spy. COM keeps a spy until the blocks allocated under it
  // are freed, so the spy itself lives as long as the process.
  ~AllocationRefusal();
  AllocationRefusal(const AllocationRefusal&) = delete;
  AllocationRefusal& operator=(const AllocationRefusal&) = delete;

  // Whether COM took the spy.
  bool Registered() const { return registered_; }
  // The requests refused so far.
  int Refused() const;

 private:
  bool registered_ = false;
};

}  // namespace corvantis::testing
