// Builds the resampling tables of one plan: the taps of both axes, their
// pairs for the rows that read them, the kind of every row and the scratch.
#include "core/fast/resample_tables.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace corvantis {
namespace {

// Values of padding after the intermediate row: the across rows read up to
// 8 values past a pixel's last tap, the down rows write up to 32 values.
constexpr size_t kMidPad = 40;

int32_t PairOf(const int16_t* w) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(w[0])) |
                              (static_cast<uint32_t>(static_cast<uint16_t>(w[1])) << 16));
}

}  // namespace

bool ResamplePlanRuns(const ResizePlan& p) {
  // An empty source extent (a fill that cuts to less than one column or
  // row) is served: every centre then sits at its offset, inside the frame.
  return p.dstW > 0 && p.dstH > 0 && p.srcW >= 0 && p.srcH >= 0 && p.srcX >= 0 && p.srcY >= 0 &&
         p.srcX < p.inWidth && p.srcY < p.inHeight &&
         int64_t{p.srcX} + p.srcW <= p.inWidth && int64_t{p.srcY} + p.srcH <= p.inHeight &&
         p.dstX >= 0 && p.dstY >= 0 && int64_t{p.dstY} + p.dstH <= p.outHeight &&
         p.inStride > 0 && p.outStride > 0;
}

bool ResamplePlanFitsBudget(ScaleMethod method, int32_t bytesPerPixel, const ResizePlan& p) {
  if (!IsResampleMethod(method)) return false;
  const ResampleKernel kernel = KernelOfMethod(method);
  const double sx = ResampleTapBound(kernel, p.srcW, p.dstW);
  const double sy = ResampleTapBound(kernel, p.srcH, p.dstH);
  const double bound = double(p.dstW) * (8 + 4 * sx) + double(p.dstH) * (9 + 2 * sy) +
                       sy * sizeof(void*) + 2 * (double(p.inWidth) + sx + 8) * bytesPerPixel + 192;
  return bound <= kResampleTableBudget;
}

bool ResampleTables::Prepare(ScaleMethod method, int32_t bytesPerPixel, const ResizePlan& plan,
                             SimdLevel level) {
  Release();
  if (!IsResampleMethod(method) || (bytesPerPixel != 3 && bytesPerPixel != 4) ||
      !ResamplePlanRuns(plan) || !ResamplePlanFitsBudget(method, bytesPerPixel, plan)) {
    return false;
  }
  const ResampleKernel kernel = KernelOfMethod(method);
  if (!BuildResampleAxis(kernel, plan.srcX, plan.srcW, plan.dstW, plan.inWidth, columns_) ||
      !BuildResampleAxis(kernel, plan.srcY, plan.srcH, plan.dstH, plan.inHeight, rows_)) {
    Release();
    return false;
  }
  try {
    for (int32_t& f : columns_.first) f -= columns_.lowest;
    bytesPerPixel_ = bytesPerPixel;
    SizeScratch(scratch_);
  } catch (const std::exception&) {
    Release();
    return false;
  }
  method_ = method;
  plan_ = plan;
  ChooseRows(level);
  try {
    if (chosen_.pairedWeights) BuildPairs();
    // The reference computes every row; the fast levels copy a row whose
    // taps and weights are the previous row's.
    rowKinds_.assign(static_cast<size_t>(rows_.count), kComputeRow);
    if (level != SimdLevel::kC) BuildRowKinds();
  } catch (const std::exception&) {
    Release();
    return false;
  }
  return true;
}

void ResampleTables::BuildPairs() {
  const size_t stride = static_cast<size_t>(columns_.stride);
  const size_t pairCount = static_cast<size_t>(columns_.count / 2);
  pairs_.assign(pairCount * stride + 8, 0);
  for (size_t p = 0; p < pairCount; ++p) {
    const int16_t* w0 = columns_.WeightsOf(static_cast<int32_t>(2 * p));
    const int16_t* w1 = columns_.WeightsOf(static_cast<int32_t>(2 * p + 1));
    for (size_t k = 0; k < stride; k += 2) {
      pairs_[p * stride + k] = PairOf(w0 + k);
      pairs_[p * stride + k + 1] = PairOf(w1 + k);
    }
  }
}

void ResampleTables::BuildRowKinds() {
  const size_t stride = static_cast<size_t>(rows_.stride);
  for (int32_t i = 0; i < rows_.count; ++i) {
    const size_t k = static_cast<size_t>(i);
    if (i > 0 && rows_.first[k] == rows_.first[k - 1] && rows_.used[k] == rows_.used[k - 1] &&
        std::equal(rows_.WeightsOf(i), rows_.WeightsOf(i) + stride, rows_.WeightsOf(i - 1))) {
      rowKinds_[k] = kRepeatRow;
    } else if (chosen_.downNarrow.row && NarrowDownRow(rows_.WeightsOf(i), rows_.used[k])) {
      rowKinds_[k] = kNarrowRow;
    }
  }
}

// The source-row pointers of one destination row and the intermediate row
// over the source span the taps reach.
void ResampleTables::SizeScratch(ResampleScratch& scratch) const {
  scratch.rowPointers_.assign(static_cast<size_t>(rows_.stride), nullptr);
  const size_t span = static_cast<size_t>(columns_.end - columns_.lowest);
  const size_t values =
      (span + static_cast<size_t>(columns_.stride)) * static_cast<size_t>(bytesPerPixel_) +
      kMidPad;
  scratch.mid_.assign(values + 32, 0);  // 64 bytes of room to align the start
  const uintptr_t address = reinterpret_cast<uintptr_t>(scratch.mid_.data());
  scratch.midOffset_ = ((64 - address % 64) % 64) / sizeof(int16_t);
}

bool ResampleTables::PrepareScratch(ResampleScratch& scratch) const {
  if (method_ < 0) return false;
  try {
    SizeScratch(scratch);
  } catch (const std::exception&) {
    scratch = ResampleScratch{};
    return false;
  }
  return true;
}

void ResampleTables::Release() {
  method_ = -1;
  bytesPerPixel_ = 0;
  plan_ = ResizePlan{};
  chosen_ = ResampleRows{};
  columns_ = ResampleAxis{};
  rows_ = ResampleAxis{};
  std::vector<int32_t>().swap(pairs_);
  std::vector<uint8_t>().swap(rowKinds_);
  scratch_ = ResampleScratch{};
}

bool ResampleTables::Serves(ScaleMethod method, int32_t bytesPerPixel,
                            const ResizePlan& plan) const {
  return method_ >= 0 && method == method_ && bytesPerPixel == bytesPerPixel_ &&
         plan == plan_;
}

int32_t ResampleTables::narrowRows() const {
  return static_cast<int32_t>(std::count(rowKinds_.begin(), rowKinds_.end(), kNarrowRow));
}

size_t ResampleTables::Bytes() const {
  return columns_.Bytes() + rows_.Bytes() + scratch_.Bytes() +
         pairs_.capacity() * sizeof(int32_t) + rowKinds_.capacity();
}

size_t ResampleTables::BytesBound() const {
  if (method_ < 0) return 0;
  const ResampleKernel kernel = KernelOfMethod(method_);
  const size_t sx = static_cast<size_t>(ResampleTapBound(kernel, plan_.srcW, plan_.dstW));
  const size_t sy = static_cast<size_t>(ResampleTapBound(kernel, plan_.srcH, plan_.dstH));
  const size_t span = static_cast<size_t>(columns_.end - columns_.lowest);
  const size_t bpp = static_cast<size_t>(bytesPerPixel_);
  return static_cast<size_t>(plan_.dstW) * (8 + 4 * sx) +
         static_cast<size_t>(plan_.dstH) * (9 + 2 * sy) + sy * sizeof(void*) +
         2 * (span + sx + 8) * bpp + 192;
}

}  // namespace corvantis
