// The window program of a nearest row: one 32-byte window per chunk.
#include "core/fast/window_program.h"

#include <algorithm>

namespace corvantis {
namespace {

constexpr int32_t kWindowBytes = 2 * kChunkBytes;
constexpr uint8_t kNotHere = 0x80;  // a shuffle index that gives 0

}  // namespace

bool WindowStorage::Build(int32_t count, int32_t bytesPerPixel, const int32_t* first,
                          int32_t sourceBytes) {
  Release();
  if (count <= 0 || bytesPerPixel <= 0 || sourceBytes < kWindowBytes) return false;
  const int64_t rowBytes = int64_t{count} * bytesPerPixel;
  if (rowBytes > INT32_MAX - 2 * kChunkBytes) return false;
  const int32_t bytes = static_cast<int32_t>(rowBytes);
  const int32_t chunks = 2 * ((bytes + 2 * kChunkBytes - 1) / (2 * kChunkBytes));

  records_.assign(static_cast<size_t>(kWindowRecordInts) * static_cast<size_t>(chunks / 2), 0);
  for (int32_t c = 0; c < chunks; ++c) {
    int32_t* record = records_.data() + static_cast<ptrdiff_t>(c / 2) * kWindowRecordInts;
    uint8_t* shuffles = reinterpret_cast<uint8_t*>(record + 2) + kWindowBytes * (c % 2);
    std::fill_n(shuffles, kWindowBytes, kNotHere);
    const int32_t begin = kChunkBytes * c, end = std::min(bytes, begin + kChunkBytes);
    if (begin >= end) continue;  // padding: window 0, takes nothing
    int32_t low = INT32_MAX, high = -1;
    for (int32_t k = begin; k < end; ++k) {
      const int32_t s = first[k / bytesPerPixel] + k % bytesPerPixel;
      low = std::min(low, s);
      high = std::max(high, s);
    }
    if (high - low >= kWindowBytes) {
      Release();
      return false;
    }
    // The window stays inside the source row: it ends with the row where
    // the chunk's bytes lie in its last 32.
    const int32_t offset = std::min(low, sourceBytes - kWindowBytes);
    record[c % 2] = offset;
    for (int32_t k = begin; k < end; ++k) {
      const int32_t at = first[k / bytesPerPixel] + k % bytesPerPixel - offset;
      // Bytes 0..15 of the shuffles serve the window's low half, 16..31 its high half.
      shuffles[at < kChunkBytes ? k - begin : kChunkBytes + k - begin] =
          static_cast<uint8_t>(at % kChunkBytes);
    }
  }
  chunks_ = chunks;
  return true;
}

void WindowStorage::Release() {
  chunks_ = 0;
  std::vector<int32_t>().swap(records_);
}

WindowProgram WindowStorage::View() const {
  WindowProgram w;
  w.chunks = chunks_;
  w.pairs = records_.data();
  return w;
}

size_t WindowStorage::Bytes() const { return records_.capacity() * sizeof(int32_t); }

}  // namespace corvantis
