// Our scalers' throughput without Google Benchmark, so that the same loop
// runs natively and in the 32-bit and 64-bit Windows builds under Wine.
// Prints one line per job and workload:
//   timing JOB W MPIX
// with the best of five timed rounds in output megapixels per second.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/bench_workloads.h"
#include "core/copy_rows.h"
#include "core/fast/cpu_features.h"
#include "core/fast/scale_tables.h"

namespace corvantis::bench {
namespace {

// Keeps the compiler from dropping the passes.
volatile uint8_t gSink;

template <typename Pass>
double BestMegapixelsPerSecond(const Workload& w, Pass pass, const Frames& f) {
  using Clock = std::chrono::steady_clock;
  pass();  // warm the caches and the tables
  double best = 0;
  for (int round = 0; round < 5; ++round) {
    const Clock::time_point start = Clock::now();
    long passes = 0;
    double seconds = 0;
    do {
      pass();
      ++passes;
      seconds = std::chrono::duration<double>(Clock::now() - start).count();
    } while (seconds < 0.1);
    gSink = f.out[f.outBytes / 2];
    const double rate = static_cast<double>(passes) * OutputMegapixels(w) / seconds;
    if (rate > best) best = rate;
  }
  return best;
}

int Main() {
  std::printf("level %s\n", SimdLevelName(DetectSimdLevel()));
  const struct {
    const char* name;
    int32_t bytesPerPixel;
    TableScaler scaler;
  } kJobs[] = {
      {"rgb32-nearest", 4, TableScaler::kNearest},
      {"rgb32-bilinear", 4, TableScaler::kBilinear},
      {"rgb24-nearest", 3, TableScaler::kNearest},
      {"rgb24-bilinear", 3, TableScaler::kBilinear},
  };
  for (const auto& job : kJobs) {
    for (const Workload& w : kWorkloads) {
      Frames f(w, job.bytesPerPixel);
      ScaleTables tables;
      if (!tables.Prepare(job.scaler, job.bytesPerPixel, f.plan, DetectSimdLevel())) {
        std::printf("timing %s %s 0\n", job.name, w.name);
        continue;
      }
      const double rate =
          BestMegapixelsPerSecond(w, [&] { tables.Run(f.in, f.out, false); }, f);
      std::printf("timing %s %s %.0f\n", job.name, w.name, rate);
      std::fflush(stdout);
    }
  }
  for (const Workload& w : kWorkloads) {
    const Workload same{w.name, w.outWidth, w.outHeight, w.outWidth, w.outHeight};
    Frames f(same, 4);
    const ResizePlan& p = f.plan;
    const double rate = BestMegapixelsPerSecond(
        w,
        [&] {
          CopyRows(f.in, p.inStride, f.out, p.outStride,
                   static_cast<uint32_t>(p.outStride), p.outHeight, false);
        },
        f);
    std::printf("timing identity %s %.0f\n", w.name, rate);
  }
  return 0;
}

}  // namespace
}  // namespace corvantis::bench

int main() { return corvantis::bench::Main(); }
