/*
 * Holds the seed and the current case's description in function-local statics and prints both when
 * a check fails. FUZZ_REQUIRE creates a temporary FindingMessage, the details are streamed into
 * it, and its destructor reports and aborts at the end of the statement.
 */
#include "fuzz_finding.h"

#include <cstdio>
#include <cstdlib>

namespace corvantis::testing {
namespace {

std::string& Seed() {
  static std::string seed = "unset";
  return seed;
}

std::string& CurrentCase() {
  static std::string description;
  return description;
}

}  // namespace

void SetFuzzSeed(const char* seed) { Seed() = seed ? seed : "unset"; }

void SetCurrentCase(std::string description) { CurrentCase() = std::move(description); }

void ReportFinding(const std::string& what) {
  std::fprintf(stderr, "core_fuzz finding (seed %s): %s\n  case: %s\n", Seed().c_str(),
               what.c_str(), CurrentCase().c_str());
  // abort() need not flush open streams.
  std::fflush(stderr);
  std::abort();
}

FindingMessage::FindingMessage(const char* condition, const char* file, int line) {
  text_ << file << ":" << line << ": " << condition << " failed: ";
}

// Ends the process: a finding is never recovered from.
FindingMessage::~FindingMessage() { ReportFinding(text_.str()); }

}  // namespace corvantis::testing
