// Places guarded blocks: between no-access pages under Windows, as exact heap
// blocks on the host.
#include "tests/memory/guarded_block.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace corvantis::testing {
namespace {

#ifdef _WIN32
// Clearing the lowest set bit leaves zero only when one bit was set. Zero passes that test too,
// hence the separate check; 1 is accepted, so an `align` of 1 goes through.
bool IsPowerOfTwo(size_t value) { return value != 0 && (value & (value - 1)) == 0; }

// Divides instead of masking, so `multiple` need not be a power of two, only nonzero: 4097 rounded
// to 4096 gives 8192, while 0 stays 0.
size_t RoundUp(size_t value, size_t multiple) { return (value + multiple - 1) / multiple * multiple; }
#endif

// Anything larger cannot be a buffer of a 32-bit process anyway.
constexpr size_t kMaxBytes = 0x7FF00000u;

}  // namespace

const char* GuardModeName(GuardMode mode) { return mode == GuardMode::kAfter ? "after" : "before"; }

#ifdef _WIN32

size_t PageBytes() {
  static const size_t page = [] {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return static_cast<size_t>(info.dwPageSize);
  }();
  return page;
}

// VirtualQuery returns 0 when it cannot describe the address. The state is tested as well because
// the protection has a meaning only for committed pages.
bool IsNoAccess(const void* address) {
  MEMORY_BASIC_INFORMATION info{};
  if (!VirtualQuery(address, &info, sizeof info)) return false;
  return info.State == MEM_COMMIT && info.Protect == PAGE_NOACCESS;
}

GuardedBlock::~GuardedBlock() { Free(); }

// The source is left without a region, so its destructor releases nothing; it keeps its mode and
// can be placed again.
GuardedBlock::GuardedBlock(GuardedBlock&& other) noexcept
    : mode_(other.mode_),
      region_(std::exchange(other.region_, nullptr)),
      regionBytes_(std::exchange(other.regionBytes_, 0)),
      accessible_(std::exchange(other.accessible_, nullptr)),
      accessibleBytes_(std::exchange(other.accessibleBytes_, 0)),
      leadAlign_(std::exchange(other.leadAlign_, 0)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

GuardedBlock& GuardedBlock::operator=(GuardedBlock&& other) noexcept {
  // On self-assignment, Free would release the very pages that are about to be taken over.
  if (this != &other) {
    Free();
    mode_ = other.mode_;
    region_ = std::exchange(other.region_, nullptr);
    regionBytes_ = std::exchange(other.regionBytes_, 0);
    accessible_ = std::exchange(other.accessible_, nullptr);
    accessibleBytes_ = std::exchange(other.accessibleBytes_, 0);
    leadAlign_ = std::exchange(other.leadAlign_, 0);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void GuardedBlock::Free() {
  // MEM_RELEASE takes a size of 0 and the base address of the reservation, which is why region_ is
  // kept apart from accessible_.
  if (region_) VirtualFree(region_, 0, MEM_RELEASE);
  region_ = accessible_ = data_ = nullptr;
  regionBytes_ = accessibleBytes_ = leadAlign_ = size_ = 0;
}

// Layout, from the reservation's first byte (a multiple of 64 KiB, so any
// offset that is a multiple of `lead` is aligned to it):
//   guard after:  [accessible][guard page]
//   guard before: [guard, `lead` bytes][accessible][guard page]
bool GuardedBlock::Reserve(size_t accessible, size_t lead) {
  // The old pages go first, so when the new reservation fails the object is empty and data() is
  // null.
  Free();
  const size_t page = PageBytes();
  // The front guard spans `lead` bytes and not just one page, so that accessible_ lands on a
  // multiple of `lead`: with a lead of 8192 it is region + 8192.
  const size_t front = mode_ == GuardMode::kBefore ? lead : 0;
  const size_t total = front + accessible + page;
  uint8_t* region = static_cast<uint8_t*>(VirtualAlloc(nullptr, total, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  if (!region) return false;
  DWORD old = 0;
  // VirtualProtect works on whole pages, so front + accessible must be a multiple of the page
  // size; Place rounds both to ensure it.
  bool guarded = VirtualProtect(region + front + accessible, page, PAGE_NOACCESS, &old) != FALSE;
  if (front > 0) guarded = guarded && VirtualProtect(region, front, PAGE_NOACCESS, &old) != FALSE;
  if (!guarded) {
    VirtualFree(region, 0, MEM_RELEASE);
    return false;
  }
  region_ = region;
  regionBytes_ = total;
  accessible_ = region + front;
  accessibleBytes_ = accessible;
  leadAlign_ = lead;
  return true;
}

uint8_t* GuardedBlock::Place(size_t size, size_t prefix, size_t align) {
  // A request refused here or by the size check leaves the earlier block and its size in place;
  // only a failed Reserve empties the object.
  if (!IsPowerOfTwo(align) || align > kMaxAlign) return nullptr;
  // Each size is tested alone before the sum, so the sum cannot wrap in 32 bits: at most
  // 0x7FF00000 twice, 0xFFE00000.
  if (size > kMaxBytes || prefix > kMaxBytes || size + prefix > kMaxBytes) return nullptr;
  const size_t page = PageBytes();
  // Both are powers of two, so the larger is a multiple of the other: with 4096-byte pages an
  // align of 16 gives 4096, one of 8192 gives 8192.
  const size_t unit = std::max(page, align);
  if (mode_ == GuardMode::kAfter) {
    // The guard starts at accessible_ + accessibleBytes_; it is aligned to
    // `align` when the accessible span is a multiple of it.
    const size_t needed = RoundUp(prefix + size, unit);
    // The test of region_ matters when nothing is needed: an empty block without prefix still gets
    // a guard page to lie against. A kept span of 4096 bytes is not reused for an align of 8192,
    // since its end need not be aligned to that.
    const bool fits = region_ && accessibleBytes_ >= needed && accessibleBytes_ % align == 0;
    if (!fits && !Reserve(needed, 0)) return nullptr;
    // Counted back from the end of the span, not from `needed`, so a reused larger span still puts
    // the block against the guard: 100 bytes in 8192 start at offset 8092.
    data_ = accessible_ + accessibleBytes_ - size;
  } else {
    // A prefix of 10 with an align of 16 gives a gap of 16: the block starts at offset 16 and the
    // prefix gains 6 bytes.
    const size_t gap = RoundUp(prefix, align);
    const size_t needed = RoundUp(gap + size, page);
    // leadAlign_ is the alignment accessible_ was placed for: a lead of 4096 serves an align of
    // 16, but one of 8192 needs a new reservation.
    const bool fits = region_ && accessibleBytes_ >= needed && leadAlign_ % align == 0;
    if (!fits && !Reserve(needed, unit)) return nullptr;
    data_ = accessible_ + gap;
  }
  size_ = size;
  return data_;
}

const uint8_t* GuardedBlock::GuardAddress() const {
  if (!data_) return nullptr;
  return mode_ == GuardMode::kAfter ? data_ + size_ : accessible_ - 1;
}

#else

GuardedBlock::~GuardedBlock() { Free(); }

// Moving the vector hands over its heap buffer, so the copied data_ still points into it.
GuardedBlock::GuardedBlock(GuardedBlock&& other) noexcept
    : mode_(other.mode_),
      bytes_(std::move(other.bytes_)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

GuardedBlock& GuardedBlock::operator=(GuardedBlock&& other) noexcept {
  if (this != &other) {
    mode_ = other.mode_;
    bytes_ = std::move(other.bytes_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void GuardedBlock::Free() {
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity, and
  // stale accesses would go unnoticed.
  std::vector<uint8_t>().swap(bytes_);
  data_ = nullptr;
  size_ = 0;
}

// A new allocation of exactly the prefix and the block every time, so that
// the sanitizer's redzones lie right against both ends.
uint8_t* GuardedBlock::Place(size_t size, size_t prefix, size_t align) {
  if (align != 1 || size > kMaxBytes || prefix > kMaxBytes || size + prefix > kMaxBytes) {
    return nullptr;
  }
  // The new buffer is allocated, zeroed, before the old one is freed at the end of the statement.
  std::vector<uint8_t>(prefix + size).swap(bytes_);
  data_ = bytes_.data() + prefix;
  size_ = size;
  return data_;
}

const uint8_t* GuardedBlock::GuardAddress() const {
  if (!data_) return nullptr;
  return mode_ == GuardMode::kAfter ? data_ + size_ : bytes_.data() - 1;
}

#endif

GuardedBlock::GuardedBlock(size_t size, uint8_t fill) : mode_(GuardMode::kAfter) {
  // When Place fails, data_ is null and nothing is filled.
  if (Place(size) && size > 0) std::memset(data_, fill, size);
}

}  // namespace corvantis::testing
