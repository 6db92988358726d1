// The wide window program of a three-byte row: one 64- or 128-byte window
// per 64-byte chunk.
#include "core/fast/wide_window_program.h"

#include <algorithm>

namespace corvantis {
namespace {

// The first and last source byte of chunk c's bytes; low > high when the
// chunk takes none.
struct Span {
  // These starting values lose to the first real byte in min and max, so a chunk whose pixels are
  // all skipped keeps low > high.
  int32_t low = INT32_MAX, high = -1;
};

Span SpanOf(int32_t c, int32_t bytes, int32_t bytesPerPixel, const int32_t* first,
            const int32_t* second, const uint8_t* skip) {
  Span s;
  const int32_t begin = kWideChunkBytes * c, end = std::min(bytes, begin + kWideChunkBytes);
  for (int32_t k = begin; k < end; ++k) {
    // Chunks cut through pixels: with three bytes per pixel, k = 64 is byte 1 of pixel 21, whose
    // byte 0 ends the chunk before.
    const int32_t pixel = k / bytesPerPixel, byte = k % bytesPerPixel;
    if (skip && skip[pixel]) continue;
    for (const int32_t* column : {first, second}) {
      if (!column) continue;
      s.low = std::min(s.low, column[pixel] + byte);
      s.high = std::max(s.high, column[pixel] + byte);
    }
  }
  return s;
}

size_t AlignedStart(const std::vector<uint8_t>& v) {
  // The outer remainder turns 64 into 0 for data already aligned; an address 16 past a boundary
  // gives 48.
  return (64 - reinterpret_cast<uintptr_t>(v.data()) % 64) % 64;
}

}  // namespace

bool WideWindowStorage::Build(int32_t count, int32_t bytesPerPixel, const int32_t* first,
                              const int32_t* second, const uint8_t* skip, int32_t sourceBytes) {
  Release();
  if (count <= 0 || bytesPerPixel <= 0) return false;
  const int64_t rowBytes = int64_t{count} * bytesPerPixel;
  // Leaves room for rounding up to whole chunks and for begin + kWideChunkBytes without
  // overflowing int32_t.
  if (rowBytes > INT32_MAX - kWideChunkBytes) return false;
  const int32_t bytes = static_cast<int32_t>(rowBytes);
  const int32_t chunks = (bytes + kWideChunkBytes - 1) / kWideChunkBytes;

  int32_t widest = 0;
  for (int32_t c = 0; c < chunks; ++c) {
    const Span s = SpanOf(c, bytes, bytesPerPixel, first, second, skip);
    // A fully skipped chunk gives a negative width here and so never widens the window.
    widest = std::max(widest, s.high - s.low + 1);
  }
  // Bytes 100 to 227 span 128 and take two windows; one byte more gives 0, and the build declines
  // before anything is allocated.
  const int32_t windows = widest <= kWideChunkBytes ? 1 : widest <= 2 * kWideChunkBytes ? 2 : 0;
  const int32_t windowBytes = windows * kWideChunkBytes;
  if (windows == 0 || sourceBytes < windowBytes) return false;

  const size_t part = static_cast<size_t>(kWideChunkBytes) * static_cast<size_t>(chunks);
  offsets_.assign(static_cast<size_t>(chunks), 0);
  // The 63 spare bytes let the first part move up to a 64-byte boundary. Skipped pixels and the
  // tail of the last chunk keep index 0.
  indexes_.assign((second ? 2 : 1) * part + 63, 0);
  uint8_t* const firstIndexes = indexes_.data() + AlignedStart(indexes_);
  uint8_t* const secondIndexes = firstIndexes + part;
  for (int32_t c = 0; c < chunks; ++c) {
    const Span s = SpanOf(c, bytes, bytesPerPixel, first, second, skip);
    // The window stays inside the source row: it ends with the row where
    // the chunk's bytes lie in its last bytes.
    const int32_t offset = std::min(s.low, sourceBytes - windowBytes);
    offsets_[static_cast<size_t>(c)] = offset;
    const int32_t begin = kWideChunkBytes * c, end = std::min(bytes, begin + kWideChunkBytes);
    for (int32_t k = begin; k < end; ++k) {
      const int32_t pixel = k / bytesPerPixel, byte = k % bytesPerPixel;
      if (skip && skip[pixel]) continue;
      // Stays below windowBytes, also for a window moved back: with 300 source bytes and a 64-byte
      // window, a chunk starting at 250 gets offset 236, so byte 299 has index 63.
      firstIndexes[k] = static_cast<uint8_t>(first[pixel] + byte - offset);
      if (second) secondIndexes[k] = static_cast<uint8_t>(second[pixel] + byte - offset);
    }
  }
  // Set last, since built() and View() go by chunks_.
  windows_ = windows;
  chunks_ = chunks;
  seconds_ = second != nullptr;
  return true;
}

void WideWindowStorage::Release() {
  windows_ = 0;
  chunks_ = 0;
  seconds_ = false;
  // Swapping with an empty vector gives the memory back, where clear() would keep the capacity
  // that Bytes() counts.
  std::vector<int32_t>().swap(offsets_);
  std::vector<uint8_t>().swap(indexes_);
}

WideWindowProgram WideWindowStorage::View() const {
  WideWindowProgram w{};
  // The row runners ask for a view even after a release, and then get null pointers and zero
  // counts.
  if (chunks_ == 0) return w;
  w.windows = windows_;
  w.chunks = chunks_;
  w.offsets = offsets_.data();
  w.first = indexes_.data() + AlignedStart(indexes_);
  w.second = seconds_
                 ? w.first + static_cast<size_t>(kWideChunkBytes) * static_cast<size_t>(chunks_)
                 : nullptr;
  return w;
}

size_t WideWindowStorage::Bytes() const {
  return offsets_.capacity() * sizeof(int32_t) + indexes_.capacity();
}

}  // namespace corvantis
