// The 32-bit and the 64-bit DLL give the same frames, byte for byte, for
// every method whose bytes the core defines: the frame table streamed here
// through this bitness's DLL, and by the other build's peer_probe through
// the other's. Each frame is also the core's own.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/module/frame_table.h"
#include "tests/module/module_test.h"
#include "tests/module/peer_build.h"

namespace corvantis::testing {
namespace {

constexpr DWORD kPeerTimeoutMs = 120000;

// A file name in the temporary folder, removed when the object goes.
class ScratchFile {
 public:
  ScratchFile() {
    char folder[MAX_PATH];
    char path[MAX_PATH];
    if (GetTempPathA(MAX_PATH, folder) != 0 && GetTempFileNameA(folder, "cvf", 0, path) != 0) {
      path_ = path;
    }
  }
  ~ScratchFile() {
    if (!path_.empty()) DeleteFileA(path_.c_str());
  }
  const std::string& Path() const { return path_; }
  std::string Read() const {
    std::string bytes;
    FILE* file = std::fopen(path_.c_str(), "rb");
    if (!file) return bytes;
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
    std::fclose(file);
    return bytes;
  }

 private:
  std::string path_;
};

// The first byte where two frames differ, as a message; empty when equal.
std::string FirstDifference(const std::vector<BYTE>& ours, const std::vector<BYTE>& theirs) {
  if (ours.size() != theirs.size()) {
    return std::to_string(ours.size()) + " bytes here, " + std::to_string(theirs.size()) + " there";
  }
  for (size_t i = 0; i < ours.size(); ++i) {
    if (ours[i] != theirs[i]) {
      return "byte " + std::to_string(i) + ": " + std::to_string(ours[i]) + " here, " +
             std::to_string(theirs[i]) + " there";
    }
  }
  return "";
}

using SameBytes = ModuleTest;

TEST_F(SameBytes, BothDllsGiveTheCoresFramesForTheWholeTable) {
  std::vector<TableFrame> own;
  std::string error;
  ASSERT_TRUE(RunFrameTable(&own, &error)) << error;
  ASSERT_FALSE(own.empty());
  for (const TableFrame& frame : own) {
    EXPECT_TRUE(frame.output == CoreFrame(frame.setup, frame.input, true, 0xFF))
        << frame.name << " is not the core's frame";
  }

  const std::string probe = PeerBinary("peer_probe.exe");
  if (!FileExists(probe)) GTEST_SKIP() << "the " << PeerBitness() << " build is not there (" << probe << ")";
  ScratchFile file;
  ASSERT_FALSE(file.Path().empty());
  const ProgramRun run = RunProgram("\"" + probe + "\" frames \"" + file.Path() + "\"", kPeerTimeoutMs);
  ASSERT_EQ(run.exitCode, 0u) << run.out;
  std::vector<TableFrame> peer;
  ASSERT_TRUE(ParseOutputs(file.Read(), &peer));
  ASSERT_EQ(peer.size(), own.size());
  int differing = 0;
  for (size_t i = 0; i < own.size(); ++i) {
    ASSERT_EQ(peer[i].name, own[i].name);
    const std::string difference = FirstDifference(own[i].output, peer[i].output);
    if (!difference.empty() && ++differing <= 10) {
      ADD_FAILURE() << own[i].name << ": " << OwnBitness() << " and " << PeerBitness()
                    << " DLLs differ at " << difference;
    }
  }
  EXPECT_EQ(differing, 0) << "of " << own.size() << " frames";
}

}  // namespace
}  // namespace corvantis::testing
