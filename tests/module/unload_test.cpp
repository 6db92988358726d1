// CoFreeUnusedLibrariesEx unloads the registered DLL after frames ran on its
// band threads, with none of them left: run in a process of its own
// (unload/unload_probe.cpp), since this one keeps the DLL loaded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "tests/module/module_test.h"
#include "tests/module/peer_build.h"
#include "tests/module/registry_probe.h"

namespace corvantis::testing {
namespace {

// Maps the text before a line's first space to everything after it, so a value may hold spaces
// itself; a line with no space is dropped, and a repeated key keeps its last value.
std::map<std::string, std::string> Facts(const std::string& text) {
  std::map<std::string, std::string> facts;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // The probe's text-mode output can end lines in CR LF, and getline strips only the LF; a
    // leftover CR would make "0\r" fail the comparisons with "0".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t space = line.find(' ');
    if (space != std::string::npos) facts[line.substr(0, space)] = line.substr(space + 1);
  }
  return facts;
}

class Unload : public ModuleTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    // The probe creates the filter by class id, so the registration has to be in place before it
    // starts.
    ASSERT_EQ(RunRegsvr32(Dll().Path(), false), 0);
  }
  void TearDown() override {
    EXPECT_EQ(RunRegsvr32(Dll().Path(), true), 0);
    ModuleTest::TearDown();
  }
};

TEST_P(Unload, FreeUnusedLibrariesLeavesNoBandThread) {
  const std::string probe = OwnBinary("unload_probe.exe");
  ASSERT_TRUE(FileExists(probe)) << probe;
  const ProgramRun run = RunProgram("\"" + probe + "\" " + GetParam(), 60000);
  // Exit code 0 only means every step ran; what the steps found is judged from the facts below.
  ASSERT_EQ(run.exitCode, 0u) << run.out;
  std::map<std::string, std::string> facts = Facts(run.out);
  for (const char* round : {"one", "four"}) {
    SCOPED_TRACE(round);
    const std::string r = round;
    EXPECT_EQ(facts[r + "-loaded-before"], "0") << "COM's load must be the only one";
    EXPECT_EQ(facts[r + "-created"], "0x00000000");
    EXPECT_EQ(facts[r + "-stream"], "same");
    EXPECT_EQ(facts[r + "-can-unload"], "0x00000000");
    EXPECT_NE(facts[r + "-unload-calls"], "0") << "the DLL stayed loaded";
    // A missing key reads as an empty string, which would pass the check against "0" above.
    EXPECT_FALSE(facts[r + "-unload-calls"].empty()) << run.out;
  }
  // The pool ran: three workers beside the streaming thread.
  EXPECT_GE(std::atoi(facts["band-workers"].c_str()), 3) << run.out;
  // The probe subtracts the first round's final count from the second's, so platform threads
  // already running after round one cancel out.
  EXPECT_EQ(facts["threads-left"], "0") << run.out;
}

INSTANTIATE_TEST_SUITE_P(Apartments, Unload, ::testing::Values("mta", "sta"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

}  // namespace
}  // namespace corvantis::testing
