// Our frames on one thread at the AVX2 level against the AVX-512 level, for
// every method of our own and both pixel sizes. Prints
//   levels AVX2 AVX512                            (or "levels AVX2 AVX2": none here)
//   ratio avx512-JOB W1 R W4 R W5 R               (AVX2 time / AVX-512 time)
// A frame the AVX-512 level has no row for would run the AVX2 rows on both
// sides: it is not timed and prints 1.00. CORVANTIS_SIMD caps the faster
// side as it caps the filter.
// Each figure is the best of rounds taken in turn.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_workloads.h"
#include "bench/pass_timing.h"
#include "bench/transform_pass.h"
#include "core/fast/cpu_features.h"
#include "core/scale_method.h"

namespace corvantis::bench {
namespace {

volatile uint8_t gSink;

const Workload kLarge[] = {kWorkloads[0], kWorkloads[3], kW5};

struct Method {
  const char* name;
  ScaleMethod method;
};

constexpr Method kMethods[] = {{"nearest", kMethodNearest},
                               {"bilinear", kMethodBilinear},
                               {"linear", kMethodLinear},
                               {"area", kMethodArea},
                               {"lanczos", kMethodLanczos3}};


int Main() {
  const SimdLevel top = CapSimdLevel(DetectSimdLevel(), std::getenv("CORVANTIS_SIMD"));
  const SimdLevel base = std::min(top, SimdLevel::kAVX2);
  const SimdLevel wide = std::min(top, SimdLevel::kAVX512);
  std::printf("levels %s %s\n", SimdLevelName(base), SimdLevelName(wide));
  for (int32_t bpp : {4, 3}) {
    for (const Method& m : kMethods) {
      std::string line = std::string("ratio avx512-rgb") + (bpp == 4 ? "32-" : "24-") + m.name;
      for (const Workload& w : kLarge) {
        Frames f(w, bpp);
        TransformPass avx2(w, f, bpp, m.method, nullptr, 1, 1, base);
        TransformPass avx512(w, f, bpp, m.method, nullptr, 1, 1, wide);
        double ratio = 1.0;
        if (avx512.served() != avx2.served()) {
          const std::vector<double> t =
              BestInTurn({[&] { avx2.Run(); }, [&] { avx512.Run(); }}, 5);
          gSink = f.out[f.outBytes / 2];
          ratio = t[0] / t[1];
        }
        char text[64];
        std::snprintf(text, sizeof text, " %s %.2f", w.name, ratio);
        line += text;
      }
      std::printf("%s\n", line.c_str());
      std::fflush(stdout);
    }
  }
  return 0;
}

}  // namespace
}  // namespace corvantis::bench

int main() { return corvantis::bench::Main(); }
