// libFuzzer target over the pixel core: every input is decoded into a
// stream, the host's settings and two samples, and then runs through the
// formulas, the plan, the bounds, each pixel mover directly, the tables at
// every instruction set level and the frame transform, all compared byte
// for byte with the reference. A finding aborts; a run that ends normally
// writes core_fuzz.xml with its figures into the working directory.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/fast/cpu_features.h"
#include "core/fast/scale_kernels.h"
#include "format_checks.h"
#include "fuzz_case.h"
#include "fuzz_finding.h"
#include "fuzz_frames.h"
#include "fuzz_report.h"
#include "scaler_checks.h"
#include "tests/hardening/run_environment.h"
#include "transform_checks.h"

namespace corvantis::testing {
namespace {

// A broken feature check must not make the run compare C with C: every
// level that runs here has a table of its own, and a row it has is not
// another level's.
void RequireDistinctLevels() {
  constexpr int kCount = static_cast<int>(sizeof kSimdLevels / sizeof kSimdLevels[0]);
  const LevelKernels* sets[kCount];
  for (int l = 0; l < kCount; ++l) sets[l] = LevelTable<LevelKernels>(kSimdLevels[l]);
  const auto same = [](auto a, auto b) { return a && a == b; };
  for (int a = 0; a < kCount; ++a) {
    if (!SimdLevelRuns(kSimdLevels[a])) continue;
    FUZZ_REQUIRE(sets[a]) << SimdLevelName(kSimdLevels[a]) << " runs but has no rows";
    for (int b = 0; b < a; ++b) {
      FUZZ_REQUIRE(!same(sets[a]->down32, sets[b]->down32) &&
                   !same(sets[a]->nearest32, sets[b]->nearest32))
          << SimdLevelName(kSimdLevels[a]) << " runs the rows of " << SimdLevelName(kSimdLevels[b]);
    }
  }
}

// CORVANTIS_FUZZ_VERBOSE=1: every input's case and pass on standard error
// (for reading a crash input or the seed corpus).
bool& Verbose() {
  static bool verbose = false;
  return verbose;
}

void RunOne(const uint8_t* data, size_t size) {
  FuzzCounts& counts = Counts();
  ++counts.inputs;
  FuzzCase c = DecodeFuzzCase(data, size);
  const ResizePlan plan = PlanOf(c.settings, c.stream);
  ResolveBufferSizes(c, plan);
  SetCurrentCase(Describe(c));

  CheckFrameFormulas(c);
  CheckPlanInvariants(c, plan);
  CheckBounds(c, plan);
  CheckIntegerWeight(c.fraction);

  const Pass pass = CheckTransform(c);
  if (Verbose()) std::fprintf(stderr, "core_fuzz: %s -> %s\n", Describe(c).c_str(), NameOf(pass));
  if (pass == Pass::kNone) ++counts.refused;
  switch (pass) {
    case Pass::kNone:
      break;
    case Pass::kCopy:
      ++counts.copies;
      break;
    case Pass::kNearest:
      ++counts.nearest;
      break;
    case Pass::kBilinear:
      ++counts.bilinear;
      break;
    case Pass::kResample:
      ++counts.resample;
      break;
    case Pass::kGdi:
      ++counts.gdi;
      break;
    case Pass::kGdip:
      ++counts.gdip;
      break;
  }

  CheckRowCopy(c, plan);
  if (SmallEnough(plan)) {
    CheckReferenceScalers(c, plan, true);
    counts.tablesBuilt += static_cast<uint64_t>(CheckTables(c, plan));
  }
  if (!c.overrides.empty()) {
    const ResizePlan fuzzed = OverriddenPlan(c, plan);
    SetCurrentCase(Describe(c) + "; fuzzed " + Describe(fuzzed));
    CheckBounds(c, fuzzed);
    if (SmallEnough(fuzzed)) {
      CheckReferenceScalers(c, fuzzed, false);
      counts.tablesBuilt += static_cast<uint64_t>(CheckTables(c, fuzzed));
    }
  }
}

}  // namespace
}  // namespace corvantis::testing

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  using namespace corvantis;
  using namespace corvantis::testing;
  const char* seed = std::getenv("CORVANTIS_SEED");
  const bool longRun = StressRunSelected();
  SetFuzzSeed(seed);
  const char* verbose = std::getenv("CORVANTIS_FUZZ_VERBOSE");
  Verbose() = verbose && std::strcmp(verbose, "1") == 0;
  std::fprintf(stderr, "core_fuzz: seed %s, %s run, instruction sets up to %s\n",
               seed ? seed : "unset", longRun ? "long" : "bounded",
               SimdLevelName(DetectSimdLevel()));
  RequireDistinctLevels();
  WriteReportAtExit("core_fuzz.xml", longRun ? "Stress" : "Bounded");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  corvantis::testing::RunOne(data, size);
  return 0;
}
