// The wide window program of a nearest row: one 64- or 128-byte window per
// 64-byte chunk.
#include "core/fast/wide_window_program.h"

#include <algorithm>

namespace corvantis {
namespace {

// The first and last source byte of chunk c's bytes.
struct Span {
  int32_t low, high;
};

Span SpanOf(int32_t c, int32_t bytes, int32_t bytesPerPixel, const int32_t* first) {
  Span s{INT32_MAX, -1};
  const int32_t begin = kWideChunkBytes * c, end = std::min(bytes, begin + kWideChunkBytes);
  for (int32_t k = begin; k < end; ++k) {
    const int32_t at = first[k / bytesPerPixel] + k % bytesPerPixel;
    s.low = std::min(s.low, at);
    s.high = std::max(s.high, at);
  }
  return s;
}

uint8_t* Aligned64(std::vector<uint8_t>& v) {
  return v.data() + (64 - reinterpret_cast<uintptr_t>(v.data()) % 64) % 64;
}

}  // namespace

bool WideWindowStorage::Build(int32_t count, int32_t bytesPerPixel, const int32_t* first,
                              int32_t sourceBytes) {
  Release();
  if (count <= 0 || bytesPerPixel <= 0) return false;
  const int64_t rowBytes = int64_t{count} * bytesPerPixel;
  if (rowBytes > INT32_MAX - kWideChunkBytes) return false;
  const int32_t bytes = static_cast<int32_t>(rowBytes);
  const int32_t chunks = (bytes + kWideChunkBytes - 1) / kWideChunkBytes;

  int32_t widest = 0;
  for (int32_t c = 0; c < chunks; ++c) {
    const Span s = SpanOf(c, bytes, bytesPerPixel, first);
    widest = std::max(widest, s.high - s.low + 1);
  }
  const int32_t windows = widest <= kWideChunkBytes ? 1 : widest <= 2 * kWideChunkBytes ? 2 : 0;
  const int32_t windowBytes = windows * kWideChunkBytes;
  if (windows == 0 || sourceBytes < windowBytes) return false;

  offsets_.assign(static_cast<size_t>(chunks), 0);
  indexes_.assign(static_cast<size_t>(kWideChunkBytes) * static_cast<size_t>(chunks) + 63, 0);
  uint8_t* indexes = Aligned64(indexes_);
  for (int32_t c = 0; c < chunks; ++c) {
    const Span s = SpanOf(c, bytes, bytesPerPixel, first);
    // The window stays inside the source row: it ends with the row where
    // the chunk's bytes lie in its last bytes.
    const int32_t offset = std::min(s.low, sourceBytes - windowBytes);
    offsets_[static_cast<size_t>(c)] = offset;
    const int32_t begin = kWideChunkBytes * c, end = std::min(bytes, begin + kWideChunkBytes);
    for (int32_t k = begin; k < end; ++k) {
      indexes[k] = static_cast<uint8_t>(first[k / bytesPerPixel] + k % bytesPerPixel - offset);
    }
  }
  windows_ = windows;
  chunks_ = chunks;
  return true;
}

void WideWindowStorage::Release() {
  windows_ = 0;
  chunks_ = 0;
  std::vector<int32_t>().swap(offsets_);
  std::vector<uint8_t>().swap(indexes_);
}

WideWindowProgram WideWindowStorage::View() const {
  WideWindowProgram w;
  w.windows = windows_;
  w.chunks = chunks_;
  w.offsets = offsets_.data();
  w.indexes = chunks_ > 0 ? indexes_.data() + (64 - reinterpret_cast<uintptr_t>(indexes_.data()) % 64) % 64
                          : nullptr;
  return w;
}

size_t WideWindowStorage::Bytes() const {
  return offsets_.capacity() * sizeof(int32_t) + indexes_.capacity();
}

}  // namespace corvantis
