// Memory that faults on the first byte outside it, the one guarded buffer of
// every test: under Windows a block placed right against an inaccessible
// page, after it ("guard after": a read or write one byte past the end
// faults) or before it ("guard before": one byte before the start faults).
// The pages are the process's own (VirtualAlloc), so nothing of the C or C++
// heap lies beside them. On the host (the core's tests under
// AddressSanitizer) it is an exactly sized heap block, whose ends the
// sanitizer guards.
#pragma once

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvantis::testing {

enum class GuardMode { kAfter, kBefore };

// "after" or "before", for failure messages.
const char* GuardModeName(GuardMode mode);

class GuardedBlock {
 public:
  explicit GuardedBlock(GuardMode mode) : mode_(mode) {}
  // A placed block of `size` bytes, guard after, each byte `fill`: a frame
  // of the core's tests.
  GuardedBlock(size_t size, uint8_t fill);
  ~GuardedBlock();
  GuardedBlock(const GuardedBlock&) = delete;
  GuardedBlock& operator=(const GuardedBlock&) = delete;
  GuardedBlock(GuardedBlock&& other) noexcept;
  GuardedBlock& operator=(GuardedBlock&& other) noexcept;

  // The largest alignment Place honours: the granularity of VirtualAlloc.
  static constexpr size_t kMaxAlign = 64 * 1024;

  // Places a block of `size` bytes (0 is allowed) with `prefix` accessible
  // bytes in front of it, and returns its first byte; null when `align` is
  // not a power of two up to kMaxAlign (on the host: other than 1), or for
  // lack of memory. The previous
  // block's pages are reused when they are large enough, so placing again is
  // cheap; the bytes are not cleared.
  //
  // Guard after: the block ends exactly where the guard page starts. Its
  // start is `size` bytes before a guard aligned to `align`, so it is aligned
  // exactly when `size` is a multiple of `align` (GuardedAllocator rounds
  // its buffer sizes for that).
  // Guard before: the prefix, rounded up to `align`, starts exactly where
  // the guard page ends, and the block follows it, so it is always aligned;
  // with a prefix of 0 the block itself starts at the guard. Pages that
  // follow the block are accessible up to a second guard page.
  uint8_t* Place(size_t size, size_t prefix = 0, size_t align = 1);

  GuardMode mode() const { return mode_; }
  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  std::vector<uint8_t> Copy() const { return std::vector<uint8_t>(data_, data_ + size_); }
  // The first byte that faults past the end (guard after) or the last byte
  // that faults before the start (guard before, no prefix): the address the
  // guard tests expect a fault at.
  const uint8_t* GuardAddress() const;

  // Gives the pages back; data() is null until the next Place.
  void Free();

 private:
  GuardMode mode_;
#ifdef _WIN32
  bool Reserve(size_t accessible, size_t lead);

  uint8_t* region_ = nullptr;     // the whole reservation
  size_t regionBytes_ = 0;
  uint8_t* accessible_ = nullptr; // first accessible byte
  size_t accessibleBytes_ = 0;    // accessible pages, a multiple of the page size
  size_t leadAlign_ = 0;          // alignment the guard placement was made for
#else
  std::vector<uint8_t> bytes_;    // prefix and block, exactly
#endif
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

#ifdef _WIN32
// The page size of this system.
size_t PageBytes();

// Whether `address` lies in a committed page that faults on every access: a
// guard.
bool IsNoAccess(const void* address);
#endif

}  // namespace corvantis::testing
