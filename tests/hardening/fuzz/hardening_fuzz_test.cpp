// The seeded fuzz of the filter under Wine. One run drives fresh filters
// with random (about half hostile) types, settings, buffer negotiations and
// guarded frames; each answer must be the documented one, a refusal must
// leave everything the host reads as it was, and every frame of our own
// scalers must equal the core's to the byte. An access violation kills the
// process after the fault report has named seed, iteration and case.
#include <gtest/gtest.h>

#include <windows.h>
#include <gdiplus.h>

#include <cstdio>

#include "tests/filter/com_scope.h"
#include "tests/hardening/fuzz/fault_report.h"
#include "tests/hardening/fuzz/filter_fuzzer.h"
#include "tests/hardening/fuzz/fuzz_settings.h"

namespace corvantis::testing {
namespace {

// GDI+ as a host starts it, so that methods 0 to 7 draw for real.
class GdiplusScope {
 public:
  GdiplusScope() {
    Gdiplus::GdiplusStartupInput input;
    started_ = Gdiplus::GdiplusStartup(&token_, &input, nullptr) == Gdiplus::Ok;
  }
  ~GdiplusScope() {
    if (started_) Gdiplus::GdiplusShutdown(token_);
  }
  bool started() const { return started_; }

 private:
  ULONG_PTR token_ = 0;
  bool started_ = false;
};

void PrintCounts(const FuzzCounts& c) {
  std::printf("hardening_fuzz: %llu inputs in %llu filters, %llu refused; %llu frames, %llu compared "
              "with the core, %llu of them scaled\n",
              static_cast<unsigned long long>(c.inputs), static_cast<unsigned long long>(c.sessions),
              static_cast<unsigned long long>(c.refused), static_cast<unsigned long long>(c.frames),
              static_cast<unsigned long long>(c.framesCompared),
              static_cast<unsigned long long>(c.framesScaled));
  for (int a = 0; a < static_cast<int>(FuzzAction::kCount); ++a) {
    std::printf("  %-20s %llu\n", FuzzActionName(static_cast<FuzzAction>(a)),
                static_cast<unsigned long long>(c.perAction[a]));
  }
  std::fflush(stdout);
}

void RunSeed(uint32_t seed, uint64_t inputs, FuzzCounts* counts) {
  InstallFaultReport();
  ComScope com;
  GdiplusScope gdiplus;
  ASSERT_TRUE(gdiplus.started()) << "GdiplusStartup failed";
  FilterFuzzer fuzzer(seed);
  fuzzer.Run(inputs);
  *counts = fuzzer.counts();
}

TEST(HardeningFuzz, SeededInputsGetTheDocumentedAnswers) {
  const FuzzSettings settings = FuzzSettingsFromEnvironment();
  std::printf("hardening_fuzz: seed %u (CORVANTIS_SEED), %llu inputs%s\n", settings.seed,
              static_cast<unsigned long long>(settings.inputs),
              settings.stress ? " (CORVANTIS_STRESS=1)" : "");
  std::fflush(stdout);
  FuzzCounts counts;
  RunSeed(settings.seed, settings.inputs, &counts);
  PrintCounts(counts);
  RecordProperty("fuzz_inputs", static_cast<int>(counts.inputs));
  RecordProperty("fuzz_refused", static_cast<int>(counts.refused));
  // A fault never gets here: the process dies and leaves no report.
  RecordProperty("fuzz_faults", 0);
  EXPECT_EQ(counts.inputs, settings.inputs) << "stopped at the first failure, seed " << settings.seed;
  // A fuzz whose frames never get scaled proves nothing about the scalers.
  EXPECT_GT(counts.framesScaled, counts.frames / 10) << "seed " << settings.seed;
}

}  // namespace
}  // namespace corvantis::testing
