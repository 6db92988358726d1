// Output megapixels per second of the core's scalers and row copy, beside a
// memcpy of the same output bytes, for three typical resizes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/copy_rows.h"
#include "core/fast/cpu_features.h"
#include "core/fast/scale_tables.h"
#include "core/resize_plan.h"
#include "core/scale_bilinear.h"
#include "core/scale_nearest.h"

namespace corvantis {
namespace {

struct Resize {
  int32_t inWidth, inHeight, outWidth, outHeight;
};

// Indexed by the benchmark's first argument.
constexpr Resize kResizes[] = {
    {1920, 1080, 1280, 720},
    {1280, 720, 1920, 1080},
    {320, 240, 300, 200},
};

// Frames and a stretch plan of one resize, filled once outside the timing.
struct Frames {
  // The plan comes first because its strides and heights decide the size of both buffers.
  ResizePlan plan;
  std::vector<uint8_t> in;
  std::vector<uint8_t> out;

  Frames(const Resize& r, int32_t bytesPerPixel) {
    plan = ComputeResizePlan(r.inWidth, r.inHeight, static_cast<uint16_t>(8 * bytesPerPixel),
                             r.inWidth, r.outWidth, r.outHeight, bytesPerPixel * r.outWidth,
                             kResizeStretch);
    in.resize(static_cast<size_t>(plan.inStride) * plan.inHeight);
    out.resize(static_cast<size_t>(plan.outStride) * plan.outHeight);
    uint32_t seed = 12345u;
    for (uint8_t& b : in) {
      // The fixed seed gives the same picture in every run. The arithmetic wraps modulo 2^32,
      // where the low bits of such a generator repeat quickly, so the top byte is used.
      seed = seed * 1664525u + 1013904223u;
      b = static_cast<uint8_t>(seed >> 24);
    }
  }
};

// Attaches the rates after the loop, when the iteration count is final. Pixels are those of the
// output: 100 iterations at 1280x720 count as 92.16 megapixels.
void Report(benchmark::State& state, const Resize& r, int32_t bytesPerPixel) {
  const double pixels = static_cast<double>(r.outWidth) * r.outHeight;
  // With kIsRate the library divides the total by the elapsed time, so the value passed is the
  // work of all iterations together.
  state.counters["Mpix/s"] =
      benchmark::Counter(pixels * 1e-6 * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  // Counts pixel bytes only, so any row padding is left out of the byte rate.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(pixels) * bytesPerPixel);
  state.SetLabel(std::to_string(r.inWidth) + "x" + std::to_string(r.inHeight) + " -> " +
                 std::to_string(r.outWidth) + "x" + std::to_string(r.outHeight));
}

// The scaler is a template argument, fixed at compile time. The kBytes value must match its pixel
// size, because it shapes the plan and the buffers that the scaler walks.
template <void (*Scaler)(const uint8_t*, uint8_t*, const ResizePlan&, bool), int32_t kBytes>
void BM_Scale(benchmark::State& state) {
  const Resize& r = kResizes[state.range(0)];
  Frames f(r, kBytes);
  for (auto _ : state) {
    Scaler(f.in.data(), f.out.data(), f.plan, false);
    benchmark::DoNotOptimize(f.out.data());
    benchmark::ClobberMemory();
  }
  Report(state, r, kBytes);
}

// The transform's path: tables prepared once, then one pass a frame, with
// the rows of each instruction set level.
template <TableScaler kScaler, int32_t kBytes, SimdLevel kLevel>
void BM_Tables(benchmark::State& state) {
  // Running rows built for a missing instruction set would end the whole program with an illegal
  // instruction, so the level is tested before anything uses it.
  if (!SimdLevelRuns(kLevel)) {
    state.SkipWithError("this processor does not run the level");
    return;
  }
  const Resize& r = kResizes[state.range(0)];
  Frames f(r, kBytes);
  ScaleTables tables;
  // Preparation stays outside the loop, so its cost does not show in the rate. A plan without
  // tables is reported as an error instead of being timed.
  if (!tables.Prepare(kScaler, kBytes, f.plan, kLevel)) {
    state.SkipWithError("no tables for this plan");
    return;
  }
  for (auto _ : state) {
    tables.Run(f.in.data(), f.out.data(), false);
    benchmark::DoNotOptimize(f.out.data());
    benchmark::ClobberMemory();
  }
  Report(state, r, kBytes);
}

// The identity path's copy of an output-sized frame (source rows at the
// output pitch), and memcpy of the same bytes as the floor.
template <int32_t kBytes>
void BM_CopyRows(benchmark::State& state) {
  const Resize& r = kResizes[state.range(0)];
  const int32_t pitch = kBytes * r.outWidth;
  // Filling both buffers here touches their memory before the timing starts, so the loop does not
  // pay for first use of the pages. The picture is constant because a copy does not depend on the
  // values.
  std::vector<uint8_t> in(static_cast<size_t>(pitch) * r.outHeight, 0x5A), out(in.size());
  for (auto _ : state) {
    CopyRows(in.data(), pitch, out.data(), pitch, static_cast<uint32_t>(pitch), r.outHeight,
             false);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  Report(state, r, kBytes);
}

template <int32_t kBytes>
void BM_Memcpy(benchmark::State& state) {
  const Resize& r = kResizes[state.range(0)];
  // The size equals the pitch times the rows in BM_CopyRows, 1280 x 720 x 3 = 2764800 bytes for
  // the first resize, so the two rates compare directly.
  const size_t bytes = static_cast<size_t>(kBytes) * r.outWidth * r.outHeight;
  std::vector<uint8_t> in(bytes, 0x5A), out(bytes);
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), bytes);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  Report(state, r, kBytes);
}

// Registers the arguments 0, 1 and 2, which index kResizes. A resize added there is not timed
// until this range grows, and a range past the table would read beyond its end.
#define CORVANTIS_RESIZES DenseRange(0, 2)

BENCHMARK(BM_Memcpy<3>)->Name("Memcpy24")->CORVANTIS_RESIZES;
BENCHMARK(BM_Memcpy<4>)->Name("Memcpy32")->CORVANTIS_RESIZES;
BENCHMARK(BM_CopyRows<3>)->Name("CopyRows24")->CORVANTIS_RESIZES;
BENCHMARK(BM_CopyRows<4>)->Name("CopyRows32")->CORVANTIS_RESIZES;
// These scalers take the plan on each call, whereas the Tables benchmarks below reuse prepared
// tables; comparing the two shows what the preparation saves.
BENCHMARK(BM_Scale<ScaleNearest24, 3>)->Name("ScaleNearest24")->CORVANTIS_RESIZES;
BENCHMARK(BM_Scale<ScaleNearest32, 4>)->Name("ScaleNearest32")->CORVANTIS_RESIZES;
BENCHMARK(BM_Scale<ScaleBilinear24, 3>)->Name("ScaleBilinear24")->CORVANTIS_RESIZES;
BENCHMARK(BM_Scale<ScaleBilinear32, 4>)->Name("ScaleBilinear32")->CORVANTIS_RESIZES;

// Registers one scaler at four instruction set levels. Adjacent string literals join, so
// "Nearest24" becomes TablesNearest24_C and so on. The last statement has no semicolon, which the
// line using the macro supplies.
#define CORVANTIS_TABLES(scaler, bytes, name)                                             \
  BENCHMARK(BM_Tables<TableScaler::scaler, bytes, SimdLevel::kC>)                          \
      ->Name("Tables" name "_C")                                                           \
      ->CORVANTIS_RESIZES;                                                                 \
  BENCHMARK(BM_Tables<TableScaler::scaler, bytes, SimdLevel::kSSE2>)                       \
      ->Name("Tables" name "_SSE2")                                                        \
      ->CORVANTIS_RESIZES;                                                                 \
  BENCHMARK(BM_Tables<TableScaler::scaler, bytes, SimdLevel::kSSSE3>)                      \
      ->Name("Tables" name "_SSSE3")                                                       \
      ->CORVANTIS_RESIZES;                                                                 \
  BENCHMARK(BM_Tables<TableScaler::scaler, bytes, SimdLevel::kAVX2>)                       \
      ->Name("Tables" name "_AVX2")                                                        \
      ->CORVANTIS_RESIZES

// Each line yields four levels by three resizes, 12 benchmarks. The byte count and the digits in
// the name are separate arguments, so they have to be kept in step by hand.
CORVANTIS_TABLES(kNearest, 3, "Nearest24");
CORVANTIS_TABLES(kNearest, 4, "Nearest32");
CORVANTIS_TABLES(kBilinear, 3, "Bilinear24");
CORVANTIS_TABLES(kBilinear, 4, "Bilinear32");

}  // namespace
}  // namespace corvantis
