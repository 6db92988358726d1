// Chooses the rows of a preparation of the resampling filters with the
// picker, and the exact 2:1 area rows where both axes have that shape.
#include <cstdint>

#include "core/fast/level_pick.h"
#include "core/fast/resample_tables.h"

namespace corvantis {
namespace {

// Every index takes source indices 2j and 2j + 1 past the first one's, with
// weights of 1/2 each: an exact 2:1 area axis.
bool ExactPairs(const ResampleAxis& a) {
  constexpr int16_t half = kResampleWeightOne / 2;
  for (int32_t j = 0; j < a.count; ++j) {
    const int16_t* w = a.WeightsOf(j);
    if (a.used[static_cast<size_t>(j)] != 2 || w[0] != half || w[1] != half ||
        a.first[static_cast<size_t>(j)] != a.first[0] + 2 * j) {
      return false;
    }
  }
  return true;
}

}  // namespace

void ResampleTables::ChooseRows(SimdLevel level) {
  const bool four = bytesPerPixel_ == 4;
  chosen_ = ResampleRows{};
  chosen_.down = Pick(level, &ResampleKernels::down);
  chosen_.downNarrow = Pick(level, &ResampleKernels::downNarrow);
  chosen_.across = Pick(level, four ? &ResampleKernels::across32 : &ResampleKernels::across24);
  chosen_.pairedWeights = LevelTable<ResampleKernels>(chosen_.across.level)->pairedWeights;
  if (method_ == kMethodArea && ExactPairs(columns_) && ExactPairs(rows_)) {
    chosen_.box = Pick(level, four ? &ResampleKernels::box32 : &ResampleKernels::box24);
  }
}

}  // namespace corvantis
