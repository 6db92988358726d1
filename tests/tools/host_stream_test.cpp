// The raw stream mode of corvantis-host.exe: frames in display order, packed,
// on standard input and output, as ffmpeg's rawvideo muxer writes them.
#include <gtest/gtest.h>

#include <windows.h>

#include "tests/tools/core_oracle.h"
#include "tests/tools/host_process.h"
#include "tools/image_file.h"

namespace corvantis::host::testing {
namespace {

TEST(HostStream, KeepsFrameCountOrderAndBytes) {
  static const struct {
    const wchar_t* format;
    int32_t bytesPerPixel;
    int32_t method;
    bool topDown;
  } kCases[] = {{L"rgb24", 3, 11, false}, {L"rgb32", 4, 10, true}};
  constexpr int32_t kFrames = 5;
  ScratchFolder scratch;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.bytesPerPixel);
    std::vector<uint8_t> stream, expected;
    for (int32_t i = 0; i < kFrames; ++i) {
      const Image frame = PatternImage(11, 6, c.bytesPerPixel, 100 + i);
      const std::vector<uint8_t> in = DisplayBytes(frame);
      stream.insert(stream.end(), in.begin(), in.end());
      const std::vector<uint8_t> out = DisplayBytes(CoreOutput(frame, {7, 4, 0, c.method, c.topDown}));
      expected.insert(expected.end(), out.begin(), out.end());
    }
    std::string error;
    ASSERT_TRUE(WriteWholeFile(scratch.Path(L"stream.raw"), stream, &error)) << error;
    std::vector<std::wstring> args = {L"resize", L"-", L"-", L"--input-size", L"11x6",
                                      L"--format", c.format, L"--size", L"7x4", L"--flag", L"0",
                                      L"--method", std::to_wstring(c.method),
                                      L"--dll", BinaryFolder() + L"\\corvantis.dll"};
    if (c.topDown) args.push_back(L"--top-down");
    const HostRun run = RunHost(args, scratch, scratch.Path(L"stream.raw"));
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_EQ(run.out, expected);
  }
}

TEST(HostStream, TakesAFolderOfNumberedFramesInNumberOrder) {
  ScratchFolder scratch;
  const std::wstring in = scratch.Path(L"frames");
  const std::wstring out = scratch.Path(L"resized");
  ASSERT_TRUE(CreateDirectoryW(in.c_str(), nullptr));
  // By name "10" sorts before "2"; by number it comes last.
  static const wchar_t* const kNames[] = {L"f2.bmp", L"f10.bmp", L"f1.bmp"};
  static const uint32_t kSeeds[] = {2, 10, 1};
  std::string error;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(SaveImageFile(in + L"\\" + kNames[i], PatternImage(9, 5, 4, kSeeds[i]), &error));
  }
  const HostRun run = RunHost({L"resize", in, out, L"--size", L"6x4", L"--flag", L"stretch",
                               L"--method", L"11", L"--dll", BinaryFolder() + L"\\corvantis.dll"},
                              scratch);
  ASSERT_EQ(run.exitCode, 0u) << run.err;
  static const wchar_t* const kWritten[] = {L"frame_000001.bmp", L"frame_000002.bmp",
                                            L"frame_000003.bmp"};
  static const uint32_t kOrder[] = {1, 2, 10};
  for (int i = 0; i < 3; ++i) {
    Image written;
    ASSERT_TRUE(LoadImageFile(out + L"\\" + kWritten[i], &written, &error)) << error;
    const Image expected = CoreOutput(PatternImage(9, 5, 4, kOrder[i]), {6, 4, 0, 11, false});
    EXPECT_EQ(DisplayBytes(written), DisplayBytes(expected)) << i;
  }
  EXPECT_FALSE(FileExists(out + L"\\frame_000004.bmp"));
}

TEST(HostStream, RefusesAStreamThatEndsInsideAFrame) {
  ScratchFolder scratch;
  std::string error;
  ASSERT_TRUE(WriteWholeFile(scratch.Path(L"stream.raw"), std::vector<uint8_t>(4 * 4 * 3 + 5, 7),
                             &error));
  const HostRun run = RunHost({L"resize", L"-", L"-", L"--input-size", L"4x4", L"--format", L"rgb24",
                               L"--size", L"2x2", L"--dll", BinaryFolder() + L"\\corvantis.dll"},
                              scratch, scratch.Path(L"stream.raw"));
  EXPECT_EQ(run.exitCode, 1u);
  EXPECT_EQ(run.err, "corvantis-host: standard input ended inside frame 2\r\n");
}

}  // namespace
}  // namespace corvantis::host::testing
