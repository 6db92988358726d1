/*
 * Drives the fuzz as a series of sessions, each with its own filter, until the requested inputs
 * are used up or a check fails. Run owns the random source and the session; FuzzSession::Step does
 * one case and reports through gtest, whose failure flag is the stop signal. The iteration in the
 * fault record counts across sessions.
 */
#include "tests/hardening/fuzz/filter_fuzzer.h"

#include <gtest/gtest.h>

#include "tests/hardening/fuzz/fault_report.h"
#include "tests/hardening/fuzz/fuzz_random.h"
#include "tests/hardening/fuzz/fuzz_session.h"

namespace corvantis::testing {
namespace {

// A fresh filter this often, so that early states (never connected, no
// output type, defaults) keep being hit.
constexpr unsigned long kSessionCases = 4000;

}  // namespace

const char* FuzzActionName(FuzzAction action) {
  switch (action) {
    case FuzzAction::kConnect: return "connect input";
    case FuzzAction::kDisconnect: return "disconnect input";
    case FuzzAction::kCheckInputType: return "CheckInputType";
    case FuzzAction::kInputQueryAccept: return "input QueryAccept";
    case FuzzAction::kOutputQueryAccept: return "output QueryAccept";
    case FuzzAction::kCheckTransform: return "CheckTransform";
    case FuzzAction::kPutSize: return "put_Size";
    case FuzzAction::kPutFlag: return "put_Flag";
    case FuzzAction::kPutMethod: return "put_Method";
    case FuzzAction::kPutMediaType: return "put_MediaType";
    case FuzzAction::kPutExtra: return "put_Extra";
    case FuzzAction::kSetMediaType: return "SetMediaType";
    case FuzzAction::kGetMediaType: return "GetMediaType";
    case FuzzAction::kNullGetters: return "null pointers";
    case FuzzAction::kDecideBufferSize: return "DecideBufferSize";
    case FuzzAction::kFrame: return "frame";
    case FuzzAction::kCount: break;
  }
  return "?";
}

FilterFuzzer::FilterFuzzer(uint32_t seed) : seed_(seed) {}

FilterFuzzer::~FilterFuzzer() = default;

void FilterFuzzer::Run(uint64_t inputs) {
  // One generator feeds all sessions, so a case depends on every draw before it. Repeating a late
  // case means running the seed from the start.
  FuzzRandom random(seed_);
  FuzzWhere& where = CurrentWhere();
  where.seed = seed_;
  for (uint64_t done = 0; done < inputs && !::testing::Test::HasFailure();) {
    ++counts_.sessions;
    session_ = std::make_unique<FuzzSession>(random, counts_);
    // Both counters advance together: 10000 inputs give sessions of 4000, 4000 and 2000 cases.
    for (unsigned long i = 0; i < kSessionCases && done < inputs; ++i, ++done) {
      where.iteration = static_cast<unsigned long>(done);
      session_->Step();
      // Leaving here skips the increments, so the iteration in the record stays that of the failed
      // case.
      if (::testing::Test::HasFailure()) break;
    }
    // The old session is destroyed before the next is built, so two filters are not alive at once.
    session_.reset();
  }
}

}  // namespace corvantis::testing
