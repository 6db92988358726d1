// The core's Transform over a workload's frames as the filter runs it: the
// pass our frame timings measure.
#pragma once

#include <cstdint>

#include "bench/bench_workloads.h"
#include "core/fast/cpu_features.h"
#include "core/frame_bands.h"
#include "core/frame_transform.h"
#include "core/scale_method.h"
#include "tests/core/buffer_frame.h"

namespace corvantis::bench {

// A stretch of `w` by `method` with `forced` bands (0: automatic over
// `processors`) on `pool` (null: the calling thread alone), its rows those
// of `level` or of the best level below it that serves them.
class TransformPass {
 public:
  TransformPass(const Workload& w, Frames& f, int32_t bpp, ScaleMethod method, BandPool* pool,
                int32_t processors, int32_t forced, SimdLevel level = DetectSimdLevel())
      : in_(f.in, static_cast<int32_t>(f.inBytes)), out_(f.out, static_cast<int32_t>(f.outBytes)) {
    state_.settings = {w.outWidth, w.outHeight, kResizeStretch, method};
    state_.stream.inWidth = w.inWidth;
    state_.stream.inHeight = w.inHeight;
    state_.stream.inBitCount = static_cast<uint16_t>(8 * bpp);
    state_.stream.inBiWidth = w.inWidth;
    state_.stream.bytesPerPixel = bpp;
    state_.stream.outStride = bpp * w.outWidth;
    state_.pool = pool;
    state_.processors = processors;
    state_.forcedBands = forced;
    state_.simdLevel = level;
    Transform(state_, backend_, in_, out_);  // prepares
  }
  void Run() { Transform(state_, backend_, in_, out_); }
  int32_t bands() const { return state_.bands; }
  // The highest level among the rows the preparation chose to run.
  SimdLevel served() const {
    SimdLevel level = SimdLevel::kC;
    const auto take = [&level](const auto& picked) {
      if (picked.row && picked.level > level) level = picked.level;
    };
    const ChosenRows& rows = state_.tables.chosen();
    take(rows.nearest), take(rows.across), take(rows.down), take(rows.downDoubles);
    take(rows.pairs), take(rows.copy);
    const ResampleRows& resample = state_.resample.chosen();
    if (resample.box.row) {
      take(resample.box);  // the exact 2:1 area plans run the box rows alone
    } else {
      take(resample.down), take(resample.downNarrow), take(resample.across);
    }
    return level;
  }

 private:
  TransformState state_;
  testing::NoBackend backend_;
  testing::BufferFrame in_, out_;
};

}  // namespace corvantis::bench
