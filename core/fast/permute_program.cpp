/*
 * Turns the source byte offset of each four-byte pixel into a lane index relative to a base shared
 * by its block of 8 destination pixels. Build makes two passes: the first finds the lowest source
 * pixel of each block and how many windows the row needs, the second places the bases and writes
 * the lanes. The window count holds for the whole row, so one wide block gives every block two
 * windows. View returns pointers into the vectors, which the next Build or Release invalidates.
 */
#include "core/fast/permute_program.h"

#include <algorithm>

namespace corvantis {
namespace {

constexpr int32_t kBlock = 8;
constexpr int32_t kSecondWindow = INT32_MIN;  // bit 31: from the second window

}  // namespace

bool PermuteStorage::Build(int32_t count, const int32_t* first, const int32_t* second,
                           const uint8_t* skip, int32_t sourcePixels) {
  Release();
  // Room for two windows is required, so sourcePixels - span cannot go negative below.
  if (count <= 0 || sourcePixels < 2 * kBlock) return false;
  const int32_t blocks = (count + kBlock - 1) / kBlock;
  std::vector<int32_t> lowest(static_cast<size_t>(blocks), -1);
  int32_t windows = 1;
  for (int32_t b = 0; b < blocks; ++b) {
    int32_t lo = -1, hi = -1;
    for (int32_t j = b * kBlock; j < std::min(count, (b + 1) * kBlock); ++j) {
      if (skip && skip[j]) continue;
      for (int32_t pass = 0; pass < (second ? 2 : 1); ++pass) {
        const int32_t pixel = (pass == 0 ? first[j] : second[j]) / 4;
        lo = lo < 0 ? pixel : std::min(lo, pixel);
        hi = std::max(hi, pixel);
      }
    }
    if (lo < 0) continue;  // every pixel of the block is left out
    // Pixels 5 to 12 fit one window, 5 to 13 need two, and 5 to 21 are out of reach.
    if (hi - lo >= 2 * kBlock) return false;
    if (hi - lo >= kBlock) windows = 2;
    lowest[static_cast<size_t>(b)] = lo;
  }

  const int32_t span = windows * kBlock;
  bases_.assign(static_cast<size_t>(blocks), 0);
  first_.assign(static_cast<size_t>(blocks) * kBlock, 0);
  if (second) second_.assign(static_cast<size_t>(blocks) * kBlock, 0);
  for (int32_t b = 0; b < blocks; ++b) {
    // A window that would pass the end of the row is moved back to end there.
    const int32_t base = std::min(std::max(lowest[static_cast<size_t>(b)], 0), sourcePixels - span);
    bases_[static_cast<size_t>(b)] = base;
    for (int32_t j = b * kBlock; j < std::min(count, (b + 1) * kBlock); ++j) {
      if (skip && skip[j]) continue;
      for (int32_t pass = 0; pass < (second ? 2 : 1); ++pass) {
        // With base 20, source pixel 30 is lane 10, stored as lane 2 with bit 31 set.
        const int32_t lane = (pass == 0 ? first[j] : second[j]) / 4 - base;
        (pass == 0 ? first_ : second_)[static_cast<size_t>(j)] =
            lane >= kBlock ? ((lane - kBlock) | kSecondWindow) : lane;
      }
    }
  }
  // Set last, so built() turns true only when the tables are complete.
  windows_ = windows;
  blocks_ = blocks;
  return true;
}

void PermuteStorage::Release() {
  windows_ = blocks_ = 0;
  std::vector<int32_t>().swap(bases_);
  std::vector<int32_t>().swap(first_);
  std::vector<int32_t>().swap(second_);
}

PermuteProgram PermuteStorage::View() const {
  PermuteProgram p;
  p.windows = windows_;
  p.blocks = blocks_;
  p.bases = bases_.data();
  p.first = first_.data();
  p.second = second_.empty() ? nullptr : second_.data();
  return p;
}

size_t PermuteStorage::Bytes() const {
  return (bases_.capacity() + first_.capacity() + second_.capacity()) * sizeof(int32_t);
}

}  // namespace corvantis
