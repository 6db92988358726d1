#include "core/fast/gather_program.h"

#include <algorithm>
#include <cstddef>

namespace corvantis {
namespace {

constexpr uint8_t kNotHere = 0x80;  // a shuffle index that yields zero

// The source bytes one chunk needs, for the first and the second column.
struct ChunkNeeds {
  int32_t bytes = 0;  // destination bytes of the chunk that lie in the row
  int32_t first[kChunkBytes];
  int32_t second[kChunkBytes];
};

// A skipped byte needs nothing (-1).
ChunkNeeds NeedsOf(int32_t c, int32_t rowBytes, int32_t bytesPerPixel, const int32_t* first,
                   const int32_t* second, const uint8_t* skip) {
  ChunkNeeds n;
  const int32_t start = c * kChunkBytes;
  n.bytes = std::max(0, std::min(kChunkBytes, rowBytes - start));
  for (int32_t k = 0; k < n.bytes; ++k) {
    const int32_t p = start + k;
    const int32_t pixel = p / bytesPerPixel, byte = p % bytesPerPixel;
    if (skip && skip[pixel]) {
      n.first[k] = n.second[k] = -1;
      continue;
    }
    n.first[k] = first[pixel] + byte;
    n.second[k] = second ? second[pixel] + byte : n.first[k];
  }
  return n;
}

// Windows covering every needed byte, greedily from the lowest one still
// uncovered; a window that would pass the end of the row is moved back to
// end there. Returns their number (at most 32) and their offsets.
int32_t CoverChunk(const ChunkNeeds& n, int32_t sourceBytes, int32_t* offsets) {
  bool covered[2 * kChunkBytes] = {};
  int32_t windows = 0;
  for (;;) {
    int32_t lowest = -1;
    for (int32_t k = 0; k < 2 * n.bytes; ++k) {
      const int32_t s = k < n.bytes ? n.first[k] : n.second[k - n.bytes];
      if (!covered[k] && s >= 0 && (lowest < 0 || s < lowest)) lowest = s;
    }
    if (lowest < 0) return windows;
    const int32_t w = std::min(lowest, sourceBytes - kChunkBytes);
    offsets[windows++] = w;
    for (int32_t k = 0; k < 2 * n.bytes; ++k) {
      const int32_t s = k < n.bytes ? n.first[k] : n.second[k - n.bytes];
      if (s >= w && s < w + kChunkBytes) covered[k] = true;
    }
  }
}

}  // namespace

bool GatherStorage::Build(int32_t count, int32_t bytesPerPixel, const int32_t* first,
                          const int32_t* second, const uint8_t* skip, int32_t sourceBytes,
                          int32_t maxWindows) {
  Release();
  if (count <= 0 || sourceBytes < kChunkBytes) return false;
  const int64_t rowBytes = int64_t{count} * bytesPerPixel;
  if (rowBytes > INT32_MAX - 2 * kChunkBytes) return false;
  const int32_t chunks = static_cast<int32_t>(2 * ((rowBytes + 2 * kChunkBytes - 1) / (2 * kChunkBytes)));
  const int32_t bytes = static_cast<int32_t>(rowBytes);

  int32_t windows = 1;
  int32_t cover[2 * kChunkBytes];
  for (int32_t c = 0; c < chunks; ++c) {
    windows = std::max(windows, CoverChunk(NeedsOf(c, bytes, bytesPerPixel, first, second, skip),
                                           sourceBytes, cover));
    if (windows > maxWindows) return false;
  }

  // Offsets, then 32 shuffle bytes per window for each column.
  const int32_t recordInts = 2 * windows + (second ? 16 : 8) * windows;
  records_.assign(static_cast<size_t>(recordInts) * static_cast<size_t>(chunks / 2), 0);
  for (int32_t c = 0; c < chunks; ++c) {
    int32_t* record = records_.data() + static_cast<ptrdiff_t>(c / 2) * recordInts;
    uint8_t* shuffles = reinterpret_cast<uint8_t*>(record + 2 * windows) + 16 * (c % 2);
    for (int32_t pass = 0; pass < (second ? 2 : 1); ++pass) {
      for (int32_t w = 0; w < windows; ++w) {
        std::fill_n(shuffles + 32 * (pass * windows + w), kChunkBytes, kNotHere);
      }
    }
    const ChunkNeeds n = NeedsOf(c, bytes, bytesPerPixel, first, second, skip);
    const int32_t used = CoverChunk(n, sourceBytes, cover);
    for (int32_t w = 0; w < used; ++w) record[2 * w + c % 2] = cover[w];
    // Each byte comes from the first window that holds it.
    for (int32_t k = 0; k < n.bytes; ++k) {
      for (int32_t pass = 0; pass < (second ? 2 : 1); ++pass) {
        const int32_t s = pass == 0 ? n.first[k] : n.second[k];
        if (s < 0) continue;
        for (int32_t w = 0; w < used; ++w) {
          if (s >= cover[w] && s < cover[w] + kChunkBytes) {
            shuffles[32 * (pass * windows + w) + k] = static_cast<uint8_t>(s - cover[w]);
            break;
          }
        }
      }
    }
  }
  windows_ = windows;
  chunks_ = chunks;
  recordInts_ = recordInts;
  return true;
}

void GatherStorage::Release() {
  windows_ = chunks_ = recordInts_ = 0;
  std::vector<int32_t>().swap(records_);
}

GatherProgram GatherStorage::View() const {
  GatherProgram g;
  g.windows = windows_;
  g.chunks = chunks_;
  g.recordInts = recordInts_;
  g.pairs = records_.data();
  return g;
}

size_t GatherStorage::Bytes() const { return records_.capacity() * sizeof(int32_t); }

}  // namespace corvantis
