// Every failure of corvantis-host.exe: one line on standard error that names
// the problem, a non-zero exit, and no output file left behind.
#include <gtest/gtest.h>

#include <windows.h>

#include "tests/tools/core_oracle.h"
#include "tests/tools/host_process.h"
#include "tools/bmp_file.h"
#include "tools/image_file.h"

namespace corvantis::host::testing {
namespace {

TEST(HostErrors, ReportsOneLineAndLeavesNoFile) {
  ScratchFolder scratch;
  const std::wstring dll = BinaryFolder() + L"\\corvantis.dll";
  const std::wstring good = scratch.Path(L"good.bmp");
  const std::wstring truncated = scratch.Path(L"truncated.bmp");
  const std::wstring text = scratch.Path(L"notes.png");
  const std::wstring out = scratch.Path(L"out.bmp");
  std::string error;
  const std::vector<uint8_t> file = EncodeBmp(PatternImage(6, 4, 3, 1));
  ASSERT_TRUE(WriteWholeFile(good, file, &error)) << error;
  ASSERT_TRUE(WriteWholeFile(truncated, std::vector<uint8_t>(file.begin(), file.end() - 1), &error));
  ASSERT_TRUE(WriteWholeFile(text, {'n', 'o', 't', 'e', 's'}, &error));

  static const struct {
    std::vector<std::wstring> args;  // {IN}, {OUT}, {DLL} stand for the paths
    unsigned long exitCode;
    const char* message;  // the start of the line after "corvantis-host: "
    bool usageFollows = false;
  } kCases[] = {
      {{L"resize", L"{IN}"}, 2, "resize takes two arguments: IN and OUT", true},
      {{L"resize", L"{IN}", L"{OUT}", L"--method", L"12"}, 2, "bad --method '12' (expected 0 to 11)",
       true},
      {{L"resize", L"{MISSING}", L"{OUT}", L"--dll", L"{DLL}"}, 1, "cannot open '"},
      {{L"resize", L"{TRUNCATED}", L"{OUT}", L"--dll", L"{DLL}"}, 1, "cannot read '"},
      {{L"resize", L"{TEXT}", L"{OUT}", L"--dll", L"{DLL}"}, 1, "cannot read '"},
      {{L"resize", L"{IN}", L"{OUT}.jpg", L"--dll", L"{DLL}"}, 2, "cannot write '"},
      {{L"resize", L"{IN}", L"{OUT}", L"--dll", L"{TEXT}"}, 1, "cannot load the filter DLL '"},
      {{L"resize", L"-", L"{OUT}", L"--input-size", L"4x4", L"--format", L"rgb24", L"--dll", L"{DLL}"},
       2, "frames from a stream go to a folder or to - (standard output), not to '"},
  };
  for (const auto& c : kCases) {
    std::vector<std::wstring> args;
    for (const std::wstring& arg : c.args) {
      if (arg == L"{IN}") args.push_back(good);
      else if (arg == L"{OUT}") args.push_back(out);
      else if (arg == L"{OUT}.jpg") args.push_back(scratch.Path(L"out.jpg"));
      else if (arg == L"{DLL}") args.push_back(dll);
      else if (arg == L"{MISSING}") args.push_back(scratch.Path(L"missing.bmp"));
      else if (arg == L"{TRUNCATED}") args.push_back(truncated);
      else if (arg == L"{TEXT}") args.push_back(text);
      else args.push_back(arg);
    }
    const HostRun run = RunHost(args, scratch);
    SCOPED_TRACE(c.message);
    EXPECT_EQ(run.exitCode, c.exitCode);
    const std::string prefix = std::string("corvantis-host: ") + c.message;
    EXPECT_EQ(run.err.compare(0, prefix.size(), prefix), 0) << run.err;
    const size_t lineEnd = run.err.find('\n');
    ASSERT_NE(lineEnd, std::string::npos);
    // The usage text follows a bad command line; nothing follows other errors.
    if (c.usageFollows) {
      EXPECT_EQ(run.err.compare(lineEnd + 1, 6, "usage:"), 0) << run.err;
    } else {
      EXPECT_EQ(lineEnd + 1, run.err.size()) << run.err;
    }
    EXPECT_TRUE(run.out.empty());
    EXPECT_FALSE(FileExists(out));
    EXPECT_FALSE(FileExists(out + L".tmp"));
    EXPECT_FALSE(FileExists(scratch.Path(L"out.jpg")));
  }
}

}  // namespace
}  // namespace corvantis::host::testing
