// Our scalers' throughput without Google Benchmark, so that the same loop
// runs natively and in the 32-bit and 64-bit Windows builds under Wine.
// Prints one line per job and workload:
//   timing JOB W MPIX
// with the best of five timed rounds in output megapixels per second, each
// job followed by its memory roof (bench/roof_stream.h) on the same frames:
//   timing roof:rgb32-rect W MPIX   (whole source rectangle: bilinear, 12 to 14)
//   timing roof:rgb32-rows W MPIX   (the source rows nearest takes)
// --resample adds the resampling filters (methods 12 to 14).
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/bench_workloads.h"
#include "bench/pass_timing.h"
#include "bench/roof_stream.h"
#include "core/fast/cpu_features.h"
#include "core/fast/resample_tables.h"
#include "core/fast/row_copy.h"
#include "core/fast/scale_tables.h"
#include "core/scale_method.h"

namespace corvantis::bench {
namespace {

// Keeps the compiler from dropping the passes.
volatile uint8_t gSink;

template <typename Pass>
double MegapixelsPerSecond(const Workload& w, Pass& pass) {
  return OutputMegapixels(w) / SecondsPerPass(pass);
}

template <typename Pass>
double BestMegapixelsPerSecond(const Workload& w, Pass pass, const Frames& f) {
  pass();  // warm the caches and the tables
  double best = 0;
  for (int round = 0; round < 5; ++round) {
    const double rate = MegapixelsPerSecond(w, pass);
    gSink = f.out[f.outBytes / 2];
    if (rate > best) best = rate;
  }
  return best;
}

// A job and the two forms of its roof timed in turn, round after round, the
// best of each kept: on a shared machine the memory system's load changes
// from one second to the next, and a job and its roof should see the same.
// The roof is the faster form.
template <typename Pass, typename RoofA, typename RoofB>
void BestOfJobAndRoof(const Workload& w, Pass pass, RoofA cached, RoofB streamed,
                      const Frames& f, double* ours, double* roof) {
  pass();
  cached();
  streamed();
  *ours = *roof = 0;
  for (int round = 0; round < 5; ++round) {
    const double rate = MegapixelsPerSecond(w, pass);
    const double rateCached = MegapixelsPerSecond(w, cached);
    const double rateStreamed = MegapixelsPerSecond(w, streamed);
    gSink = f.out[f.outBytes / 2];
    if (rate > *ours) *ours = rate;
    if (rateCached > *roof) *roof = rateCached;
    if (rateStreamed > *roof) *roof = rateStreamed;
  }
}

// One job and its roof (the pixel size and read pattern of the job, on the
// job's own frames), timed in turn.
template <typename Pass>
void TimeWithRoof(const char* job, const Workload& w, int32_t bytesPerPixel, RoofReads reads,
                  const Frames& f, Pass pass) {
  const RoofFunction cached = RoofFor(DetectSimdLevel(), false);
  const RoofFunction streamed = RoofFor(DetectSimdLevel(), true);
  const char* kind = reads == RoofReads::kRectangle ? "rect" : "rows";
  double ours = 0, limit = 0;
  if (cached && streamed) {
    const RoofPlan plan = MakeRoofPlan(f.plan, bytesPerPixel, reads);
    BestOfJobAndRoof(
        w, pass, [&] { cached(plan, f.plan, f.in, f.out); },
        [&] { streamed(plan, f.plan, f.in, f.out); }, f, &ours, &limit);
  } else {
    ours = BestMegapixelsPerSecond(w, pass, f);
  }
  std::printf("timing %s %s %.0f\n", job, w.name, ours);
  std::printf("timing roof:rgb%d-%s %s %.0f\n", 8 * bytesPerPixel, kind, w.name, limit);
  std::fflush(stdout);
}

void TimeResampling() {
  const struct {
    const char* name;
    int32_t bytesPerPixel;
    ScaleMethod method;
  } kJobs[] = {
      {"rgb32-linear", 4, kMethodLinear},  {"rgb32-area", 4, kMethodArea},
      {"rgb32-lanczos", 4, kMethodLanczos3}, {"rgb24-linear", 3, kMethodLinear},
      {"rgb24-area", 3, kMethodArea},      {"rgb24-lanczos", 3, kMethodLanczos3},
  };
  for (const auto& job : kJobs) {
    for (const Workload& w : kWorkloads) {
      Frames f(w, job.bytesPerPixel);
      ResampleTables tables;
      if (!tables.Prepare(job.method, job.bytesPerPixel, f.plan, DetectSimdLevel())) {
        std::printf("timing %s %s 0\n", job.name, w.name);
        continue;
      }
      TimeWithRoof(job.name, w, job.bytesPerPixel, RoofReads::kRectangle, f,
                   [&] { tables.Run(f.in, f.out, false); });
    }
  }
}

int Main(bool resampling) {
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
      TimeWithRoof(job.name, w, job.bytesPerPixel,
                   job.scaler == TableScaler::kNearest ? RoofReads::kNearestRows
                                                       : RoofReads::kRectangle,
                   f, [&] { tables.Run(f.in, f.out, false); });
    }
  }
  if (resampling) TimeResampling();
  for (const Workload& w : kWorkloads) {
    const Workload same{w.name, w.outWidth, w.outHeight, w.outWidth, w.outHeight};
    Frames f(same, 4);
    const ResizePlan& p = f.plan;
    const double rate = BestMegapixelsPerSecond(
        w,
        [&] {
          CopyRowsAt(DetectSimdLevel(), f.in, p.inStride, f.out, p.outStride,
                     static_cast<uint32_t>(p.outStride), p.outHeight, false);
        },
        f);
    std::printf("timing identity %s %.0f\n", w.name, rate);
  }
  return 0;
}

}  // namespace
}  // namespace corvantis::bench

int main(int argc, char** argv) {
  const bool resampling = argc > 1 && std::strcmp(argv[1], "--resample") == 0;
  return corvantis::bench::Main(resampling);
}
