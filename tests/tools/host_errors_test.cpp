// Every failure of corvantis-host.exe: one line on standard error that names
// the problem, a non-zero exit, and no output file left behind.
#include <gtest/gtest.h>

#include <windows.h>

#include <cctype>

#include "tests/tools/core_oracle.h"
#include "tests/tools/host_process.h"
#include "tools/bmp_file.h"
#include "tools/image_file.h"
#include "tools/options.h"

namespace corvantis::host::testing {
namespace {

TEST(HostErrors, ReportsOneLineAndLeavesNoFile) {
  ScratchFolder scratch;
  const std::wstring dll = BinaryFolder() + L"\\corvantis.dll";
  const std::wstring good = scratch.Path(L"good.bmp");
  const std::wstring truncated = scratch.Path(L"truncated.bmp");
  const std::wstring text = scratch.Path(L"notes.png");
  const std::wstring out = scratch.Path(L"out.bmp");
  const std::wstring noFolder = scratch.Path(L"no-such-folder\\out.bmp");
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
      // Usage errors: status 2, the line, then the usage text.
      {{L"resize", L"{IN}", L"{OUT}", L"--method", L"cubic"}, 2, "bad --method 'cubic' (expected a",
       true},
      {{L"resize", L"{IN}", L"{OUT}", L"--size"}, 2, "option --size needs a value", true},
      {{L"resize", L"{IN}", L"{OUT}", L"--flag="}, 2, "option --flag needs a value", true},
      {{L"resize", L"{IN}", L"{OUT}", L"--colour", L"red"}, 2, "unknown option --colour", true},
      {{L"resize", L"{IN}", L"{OUT}", L"--size", L"640"}, 2, "bad --size '640' (expected WxH", true},
      {{L"convert", L"{IN}", L"{OUT}"}, 2, "unknown command 'convert' (resize, demo or help)", true},
      // A number the filter does not take is the user's mistake too, in words.
      {{L"resize", L"{IN}", L"{OUT}", L"--method", L"99", L"--dll", L"{DLL}"}, 2,
       "the filter does not offer scaling method 99 ("},
      {{L"resize", L"{IN}", L"{OUT}", L"--method", L"-1", L"--dll", L"{DLL}"}, 2,
       "the filter does not offer scaling method -1 ("},
      // Paths on Wine's drive Z: are shown as the Unix paths they are.
      {{L"resize", L"Z:\\corvantis-no-such-folder\\in.bmp", L"{OUT}", L"--dll", L"{DLL}"}, 1,
       "cannot open '/corvantis-no-such-folder/in.bmp' (no such file or folder)"},
      {{L"resize", L"{IN}", L"{NOFOLDER}", L"--dll", L"{DLL}"}, 1,
       "cannot write '{NOFOLDER}' (no such file or folder)"},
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
      else if (arg == L"{NOFOLDER}") args.push_back(noFolder);
      else args.push_back(arg);
    }
    std::string message = c.message;
    const size_t slot = message.find("{NOFOLDER}");
    if (slot != std::string::npos) message.replace(slot, 10, PrintablePath(noFolder));
    const HostRun run = RunHost(args, scratch);
    SCOPED_TRACE(message);
    EXPECT_EQ(run.exitCode, c.exitCode);
    const std::string prefix = "corvantis-host: " + message;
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
    // Never the name of our temporary file.
    EXPECT_EQ(run.err.find(".tmp"), std::string::npos) << run.err;
    // A refusal by the filter: the platform's words for its code, then the
    // code (the words are the platform's, so only their presence is tested).
    if (message.rfind("the filter does not offer", 0) == 0) {
      const size_t open = run.err.find('(');
      ASSERT_NE(open, std::string::npos);
      EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(run.err[open + 1]))) << run.err;
      EXPECT_NE(run.err.find(", 0x80070057)\r\n"), std::string::npos) << run.err;
    }
  }
}

TEST(HostErrors, NamesTheUsersPathsAndValuesInUtf8) {
  // An accented letter and CJK characters in paths and values come out as
  // the user wrote them; a control character is shown, not sent.
  ScratchFolder scratch;
  std::string error;
  ASSERT_TRUE(SaveImageFile(scratch.Path(L"in.bmp"), PatternImage(6, 4, 3, 3), &error)) << error;
  const std::wstring dll = BinaryFolder() + L"\\corvantis.dll";
  const std::wstring missing = scratch.Path(L"caf\u00e9-\u6f22\u5b57.bmp");
  const std::string root = PrintablePath(scratch.Root());
  static const struct {
    std::vector<std::wstring> args;  // {IN}, {OUT} and {MISSING} stand for the paths
    unsigned long exitCode;
    std::string line;  // after "corvantis-host: ", {ROOT} for the scratch folder
  } kCases[] = {
      {{L"resize", L"{MISSING}", L"{OUT}"}, 1,
       "cannot open '{ROOT}\\caf\xc3\xa9-\xe6\xbc\xa2\xe5\xad\x97.bmp' (no such file or folder)"},
      {{L"resize", L"{IN}", L"{OUT}", L"--size", L"2\u00d73"}, 2,
       "bad --size '2\xc3\x97" "3' (expected WxH, 1 to 65535 each)"},
      {{L"resize", L"{IN}", L"{OUT}", L"--gr\u00f6\u00dfe", L"1"}, 2,
       "unknown option --gr\xc3\xb6\xc3\x9f" "e"},
      {{L"resize", L"{IN}", L"{OUT}", L"--flag", L"a\x1b[2J"}, 2,
       "bad --flag 'a\\x1b[2J' (expected a number or stretch, crop, letterbox or fill)"},
      {{L"resize", L"{IN}", L"{OUT}.\u6f22"}, 2,
       "cannot write '{ROOT}\\out.\xe6\xbc\xa2': the name must end in .bmp or .png"},
  };
  for (const auto& c : kCases) {
    std::vector<std::wstring> args;
    for (const std::wstring& arg : c.args) {
      if (arg == L"{IN}") args.push_back(scratch.Path(L"in.bmp"));
      else if (arg == L"{OUT}") args.push_back(scratch.Path(L"out.bmp"));
      else if (arg == L"{OUT}.\u6f22") args.push_back(scratch.Path(L"out.\u6f22"));
      else if (arg == L"{MISSING}") args.push_back(missing);
      else args.push_back(arg);
    }
    args.insert(args.end(), {L"--dll", dll});
    std::string line = c.line;
    const size_t slot = line.find("{ROOT}");
    if (slot != std::string::npos) line.replace(slot, 6, root);
    SCOPED_TRACE(line);
    const HostRun run = RunHost(args, scratch);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), "corvantis-host: " + line + "\r\n");
  }
}

TEST(HostErrors, RefusesOutThatIsInAndLeavesTheInputAsItWas) {
  ScratchFolder scratch;
  std::string error;
  const std::wstring picture = scratch.Path(L"in.bmp");
  const std::wstring frames = scratch.Path(L"frames");
  ASSERT_TRUE(SaveImageFile(picture, PatternImage(6, 4, 3, 3), &error)) << error;
  ASSERT_TRUE(CreateDirectoryW(frames.c_str(), nullptr));
  ASSERT_TRUE(SaveImageFile(frames + L"\\frame_000001.png", PatternImage(6, 4, 3, 4), &error));
  ASSERT_TRUE(SaveImageFile(frames + L"\\frame_000002.png", PatternImage(6, 4, 3, 5), &error));
  const std::vector<uint8_t> pictureBytes = FileBytes(picture);
  const std::vector<uint8_t> frameBytes = FileBytes(frames + L"\\frame_000001.png");
  // The same file or folder however it is spelt.
  static const struct {
    const wchar_t* in;
    const wchar_t* out;
    const char* kind;
  } kCases[] = {
      {L"in.bmp", L"in.bmp", "file"},
      {L"in.bmp", L"frames\\..\\in.bmp", "file"},
      {L"in.bmp", L"IN.BMP", "file"},
      {L"frames", L"frames", "folder"},
      {L"frames", L"frames\\", "folder"},
      {L"frames", L"frames\\.", "folder"},
  };
  for (const auto& c : kCases) {
    const std::wstring out = scratch.Path(c.out);
    SCOPED_TRACE(PrintablePath(out));
    const HostRun run = RunHost({L"resize", scratch.Path(c.in), out, L"--size", L"3x2", L"--flag",
                                 L"stretch", L"--dll", BinaryFolder() + L"\\corvantis.dll"},
                                scratch);
    EXPECT_EQ(run.exitCode, 2u);
    EXPECT_EQ(run.err, "corvantis-host: IN and OUT are the same " + std::string(c.kind) + " '" +
                           PrintablePath(out) + "': the output would replace the input\r\n");
    EXPECT_EQ(FileBytes(picture), pictureBytes);
    EXPECT_EQ(FileBytes(frames + L"\\frame_000001.png"), frameBytes);
    EXPECT_EQ(FolderNames(frames),
              (std::vector<std::wstring>{L"frame_000001.png", L"frame_000002.png"}));
  }
}

TEST(HostErrors, RefusesAFrameTooLargeToAllocateBeforeAnyGraph) {
  // Such a size used to make the graph fail to run and the host spin for
  // good; the test's wait for the host bounds it.
  ScratchFolder scratch;
  std::string error;
  ASSERT_TRUE(SaveImageFile(scratch.Path(L"in.bmp"), PatternImage(6, 4, 4, 3), &error)) << error;
  // Sizes whose frame a 32-bit process cannot hold are refused by the host;
  // frames beyond what one media sample can hold (2^31 - 1 bytes), by the
  // filter itself, in either bitness.
  static const struct {
    const wchar_t* size;
    bool only32;  // a 64-bit process has room for it
    uint32_t exitCode;
    const char* message;  // the whole line, or its start before the platform's words
  } kCases[] = {
      {L"16000x16000", true, 1,
       "the output frame of 16000x16000 pixels (1024000000 bytes) is too large to allocate in this "
       "process: choose a smaller --size\r\n"},
      {L"20000x20000", true, 1,
       "the output frame of 20000x20000 pixels (1600000000 bytes) is too large to allocate in this "
       "process: choose a smaller --size\r\n"},
      {L"30000x30000", false, 2, "the filter refused the output size 30000x30000 with flag 0 ("},
      {L"65535x65535", false, 2, "the filter refused the output size 65535x65535 with flag 0 ("},
  };
  for (const auto& c : kCases) {
    if (c.only32 && sizeof(void*) != 4) continue;
    const HostRun run = RunHost({L"resize", scratch.Path(L"in.bmp"), scratch.Path(L"out.bmp"),
                                 L"--size", c.size, L"--flag", L"stretch", L"--dll",
                                 BinaryFolder() + L"\\corvantis.dll"},
                                scratch);
    EXPECT_EQ(run.exitCode, c.exitCode);
    const std::string expected = std::string("corvantis-host: ") + c.message;
    if (c.exitCode == 1) {
      EXPECT_EQ(run.err, expected);
    } else {
      EXPECT_EQ(run.err.rfind(expected, 0), 0u) << run.err;
      EXPECT_NE(run.err.find(", 0x80070057)\r\n"), std::string::npos) << run.err;
    }
    EXPECT_FALSE(FileExists(scratch.Path(L"out.bmp")));
  }
}

TEST(HostErrors, PrintsHelpAndVersionOnStandardOutput) {
  ScratchFolder scratch;
  for (const wchar_t* arg : {L"--help", L"-h", L"help"}) {
    const HostRun run = RunHost({arg}, scratch);
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    const std::string text(run.out.begin(), run.out.end());
    EXPECT_EQ(text.rfind("usage: " + ProgramName() + " resize IN OUT", 0), 0u) << text;
    // Every method and flag by number and name, and the defaults.
    for (const NamedValue& method : MethodNames()) {
      EXPECT_NE(text.find(std::to_string(method.value) + "  " + method.name), std::string::npos)
          << method.name;
    }
    for (const NamedValue& flag : FlagNames()) {
      EXPECT_NE(text.find(std::to_string(flag.value) + "  " + flag.name), std::string::npos);
    }
    EXPECT_NE(text.find("default: the filter's, 300x200"), std::string::npos);
    EXPECT_NE(text.find("default: crop"), std::string::npos);
    EXPECT_NE(text.find("default: nearest"), std::string::npos);
  }
  const HostRun version = RunHost({L"--version"}, scratch);
  EXPECT_EQ(version.exitCode, 0u);
  EXPECT_EQ(std::string(version.out.begin(), version.out.end()).rfind("corvantis-host ", 0), 0u);
}

}  // namespace
}  // namespace corvantis::host::testing
