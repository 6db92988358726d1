// A finding ends the run: the message (with the seed and the case being
// run) goes to standard error and the process aborts, so libFuzzer keeps
// the input as a crash artifact and no report is written.
#pragma once

#include <sstream>
#include <string>

namespace corvantis::testing {

// The seed of this run (CORVANTIS_SEED, as the runner passes it to -seed).
void SetFuzzSeed(const char* seed);
// What the current input decoded to; part of every finding.
void SetCurrentCase(std::string description);

[[noreturn]] void ReportFinding(const std::string& what);

// FUZZ_REQUIRE(condition) << "details";
class FindingMessage {
 public:
  FindingMessage(const char* condition, const char* file, int line);
  [[noreturn]] ~FindingMessage();
  template <typename T>
  FindingMessage& operator<<(const T& value) {
    text_ << value;
    return *this;
  }

 private:
  std::ostringstream text_;
};

}  // namespace corvantis::testing

#define FUZZ_REQUIRE(condition) \
  if (condition) {              \
  } else                        \
    ::corvantis::testing::FindingMessage(#condition, __FILE__, __LINE__)
