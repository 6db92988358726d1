// corvantis-host.exe run as a child process on files: its output for the
// core's own methods must equal the core's output byte for byte.
#include <gtest/gtest.h>

#include <windows.h>

#include "tests/tools/core_oracle.h"
#include "tests/tools/host_process.h"
#include "tools/bmp_file.h"
#include "tools/image_file.h"

namespace corvantis::host::testing {
namespace {

// These tests run the host's resize command from end to end: pattern images are saved in a scratch
// folder, the host runs as a child process with the DLL named by --dll, and its result is read
// back. Where pixels are checked against the core, CoreOutput computes them in the test process
// from the same size, flag, method and orientation. Both sides then pass through DisplayBytes, so
// the row order and row padding of a file play no part in the comparison. Tests that are about the
// file layout itself read the raw bytes instead. A test reuses its output names from run to run,
// so results must be read, and stale files deleted, before the next run.
std::wstring DllPath() { return BinaryFolder() + L"\\corvantis.dll"; }

// One run of the host. The method and flag numbers go unchanged both to the command line and to
// CoreOutput, so a row cannot ask the two sides for different things.
struct ResizeCase {
  int32_t bytesPerPixel;
  int32_t method;
  int32_t flag;
  bool topDown;
  int32_t outWidth, outHeight;
  const wchar_t* extension;  // of IN and OUT
};

// Each case runs the same picture through the host and through CoreOutput. The padding matters
// because a BMP row is a multiple of four bytes: 13 pixels of 3 bytes are 39 bytes stored as 40,
// and an output row of 9 pixels is 27 bytes stored as 28.
TEST(HostResize, MatchesTheCoreByteForByte) {
  // 13 x 7 input: its 24-bit rows need padding. Outputs of odd width give
  // packed output rows that a BMP file pads again.
  static const ResizeCase kCases[] = {
      {3, 10, 0, false, 9, 5, L".bmp"},  {3, 10, 0, true, 9, 5, L".bmp"},
      {4, 10, 2, false, 9, 5, L".bmp"},  {4, 10, 3, true, 9, 5, L".bmp"},
      {3, 11, 0, false, 9, 5, L".bmp"},  {3, 11, 2, true, 9, 5, L".bmp"},
      {4, 11, 3, false, 20, 11, L".bmp"}, {4, 11, 0, true, 20, 11, L".bmp"},
      {3, 11, 1, false, 9, 5, L".bmp"},  {4, 10, 0, true, 13, 7, L".bmp"},
      {3, 11, 3, true, 20, 11, L".png"}, {4, 11, 2, false, 9, 5, L".png"},
  };
  ScratchFolder scratch;
  for (const ResizeCase& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "bpp " << c.bytesPerPixel << " method " << c.method
                                    << " flag " << c.flag << " top-down " << c.topDown << " "
                                    << c.outWidth << "x" << c.outHeight);
    // The seed changes with the method and flag, for example 10 + 0 = 10 and 11 + 3 = 14, so the
    // input picture is not the same one in every case.
    const Image input = PatternImage(13, 7, c.bytesPerPixel, static_cast<uint32_t>(c.method + c.flag));
    const std::wstring inPath = scratch.Path(std::wstring(L"in") + c.extension);
    const std::wstring outPath = scratch.Path(std::wstring(L"out") + c.extension);
    // Cases with the same extension share one output name. Without this a run that wrote nothing
    // could be judged by the picture of an earlier case.
    DeleteFileW(outPath.c_str());
    std::string error;
    ASSERT_TRUE(SaveImageFile(inPath, input, &error)) << error;
    std::vector<std::wstring> args = {L"resize", inPath, outPath,
                                      L"--size", std::to_wstring(c.outWidth) + L"x" + std::to_wstring(c.outHeight),
                                      L"--flag", std::to_wstring(c.flag),
                                      L"--method", std::to_wstring(c.method),
                                      L"--dll", DllPath()};
    // Orientation is an option without a value: leaving it out is how a case asks for a bottom-up
    // frame.
    if (c.topDown) args.push_back(L"--top-down");
    const HostRun run = RunHost(args, scratch);
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    // A run over a single picture prints nothing on standard error, not even the timing line that
    // ends a run of several frames.
    EXPECT_EQ(run.err, "");

    Image written;
    ASSERT_TRUE(LoadImageFile(outPath, &written, &error)) << error;
    ASSERT_EQ(written.width, c.outWidth);
    ASSERT_EQ(written.height, c.outHeight);
    ASSERT_EQ(written.bytesPerPixel, c.bytesPerPixel);
    // The braces take width, height, flag, method, orientation. Flag comes before method here, the
    // reverse of their order in ResizeCase; both are plain integers, so a swap would compile.
    const Image expected =
        CoreOutput(input, {c.outWidth, c.outHeight, c.flag, c.method, c.topDown});
    EXPECT_EQ(DisplayBytes(written), DisplayBytes(expected));
    // The output name with .tmp added must be gone after a good run: only the finished picture may
    // stay in the folder.
    EXPECT_FALSE(FileExists(outPath + L".tmp"));
    if (std::wstring(c.extension) == L".bmp") {
      // The file keeps the frame's orientation: a negative height shows that
      // the sink got a top-down frame.
      std::vector<uint8_t> file;
      ASSERT_TRUE(ReadWholeFile(outPath, &file, &error)) << error;
      // The height field takes bytes 22 to 25 of a BMP file, so at least 26 bytes must be there
      // before they are indexed.
      ASSERT_GE(file.size(), 26u);
      // The height is stored low byte first and is signed. A top-down output of 5 rows holds FB FF
      // FF FF, which reads back as -5. The highest byte is made unsigned before the shift, because
      // 0xFF moved up by 24 bits does not fit a signed int.
      const int32_t height = static_cast<int32_t>(file[22] | (file[23] << 8) | (file[24] << 16) |
                                                  (static_cast<uint32_t>(file[25]) << 24));
      EXPECT_EQ(height, c.topDown ? -c.outHeight : c.outHeight);
    }
  }
}

TEST(HostResize, WritesATopDownFrameTopRowFirst) {
  // Under crop at equal width both frames show the centre rows 1 .. 4 of the
  // 6 display rows; the top-down file holds them top first.
  ScratchFolder scratch;
  // At 8 pixels of 3 bytes a row is 24 bytes, already a multiple of four. The file's rows
  // therefore carry no padding and can be compared with the image's own rows directly.
  const Image input = PatternImage(8, 6, 3, 5);
  std::string error;
  ASSERT_TRUE(SaveImageFile(scratch.Path(L"in.bmp"), input, &error)) << error;
  // Indexed by the loop's topDown value: files[0] is the bottom-up file and files[1] the top-down
  // one.
  std::vector<uint8_t> files[2];
  for (int topDown = 0; topDown < 2; ++topDown) {
    // No --flag or --method is given, so this run relies on the defaults, crop and nearest
    // neighbour. Crop is what drops display rows 0 and 5 instead of squeezing six rows into four.
    std::vector<std::wstring> args = {L"resize", scratch.Path(L"in.bmp"), scratch.Path(L"out.bmp"),
                                      L"--size", L"8x4", L"--dll", DllPath()};
    if (topDown) args.push_back(L"--top-down");
    const HostRun run = RunHost(args, scratch);
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    // Both runs write out.bmp, so the bytes are taken here, before the second run replaces the
    // first run's file.
    ASSERT_TRUE(ReadWholeFile(scratch.Path(L"out.bmp"), &files[topDown], &error)) << error;
  }
  const size_t rowBytes = 24;
  std::vector<uint8_t> bottomUp, topDown;
  for (int32_t row = 4; row >= 1; --row) {  // display rows 4, 3, 2, 1
    const uint8_t* source = input.DisplayRow(row);
    bottomUp.insert(bottomUp.end(), source, source + rowBytes);
  }
  for (int32_t row = 1; row <= 4; ++row) {
    const uint8_t* source = input.DisplayRow(row);
    topDown.insert(topDown.end(), source, source + rowBytes);
  }
  // A 14-byte file header and a 40-byte info header come before the pixels, so each file is 54 + 4
  // * 24 = 150 bytes. The exact size also keeps the iterators below in range.
  ASSERT_EQ(files[0].size(), 54u + 4 * rowBytes);
  ASSERT_EQ(files[1].size(), 54u + 4 * rowBytes);
  EXPECT_EQ(std::vector<uint8_t>(files[0].begin() + 54, files[0].end()), bottomUp);
  EXPECT_EQ(std::vector<uint8_t>(files[1].begin() + 54, files[1].end()), topDown);
  // The height fields are compared as raw bytes: 4 is 04 00 00 00, and -4 is FC FF FF FF in two's
  // complement, low byte first.
  EXPECT_EQ(std::vector<uint8_t>(files[0].begin() + 22, files[0].begin() + 26),
            (std::vector<uint8_t>{4, 0, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(files[1].begin() + 22, files[1].begin() + 26),
            (std::vector<uint8_t>{0xFC, 0xFF, 0xFF, 0xFF}));
}

TEST(HostResize, UsesTheFilterDefaultsForOmittedOptions) {
  // 300 x 200, crop, nearest neighbour.
  ScratchFolder scratch;
  // The input differs from 300 x 200 in both directions, so a run that merely copied its input
  // would fail.
  const Image input = PatternImage(320, 240, 3, 9);
  std::string error;
  ASSERT_TRUE(SaveImageFile(scratch.Path(L"in.bmp"), input, &error)) << error;
  const HostRun run = RunHost({L"resize", scratch.Path(L"in.bmp"), scratch.Path(L"out.bmp"),
                               L"--dll", DllPath()},
                              scratch);
  ASSERT_EQ(run.exitCode, 0u) << run.err;
  Image written;
  ASSERT_TRUE(LoadImageFile(scratch.Path(L"out.bmp"), &written, &error)) << error;
  // The defaults spelled out for the core: size 300 x 200, flag 1 for crop, method 10 for nearest
  // neighbour, bottom-up.
  EXPECT_EQ(DisplayBytes(written), DisplayBytes(CoreOutput(input, {300, 200, 1, 10, false})));
}

TEST(HostResize, WritesTheSizeAskedForInEveryMode) {
  // The filter ignores a size equal to its current one turned on its side:
  // 200x300 from its default 300x200. Pictures, folders and raw frames must
  // still come out at the size asked for.
  enum class Mode { kPicture, kFolder, kRaw };
  static const struct {
    Mode mode;
    int32_t width, height;
    // A null pointer leaves --flag off the command line. flagValue must then hold the number of
    // the filter's default, since CoreOutput is always given one.
    const wchar_t* flag;  // null: the filter's default (crop)
    int32_t flagValue, method;
  } kCases[] = {
      {Mode::kPicture, 200, 300, nullptr, 1, 10},
      {Mode::kPicture, 200, 300, L"stretch", 0, 11},
      {Mode::kPicture, 200, 200, L"stretch", 0, 11},
      {Mode::kFolder, 200, 300, L"stretch", 0, 11},
      {Mode::kFolder, 256, 256, L"letterbox", 2, 10},
      {Mode::kRaw, 200, 300, L"stretch", 0, 10},
      {Mode::kRaw, 200, 200, L"fill", 3, 11},
  };
  ScratchFolder scratch;
  // The two frames differ in their seeds, so a frame written twice or in the wrong order does not
  // match what is expected.
  const Image frames[2] = {PatternImage(13, 7, 3, 31), PatternImage(13, 7, 3, 32)};
  std::string error;
  const std::wstring folder = scratch.Path(L"frames");
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  ASSERT_TRUE(SaveImageFile(folder + L"\\f1.bmp", frames[0], &error)) << error;
  ASSERT_TRUE(SaveImageFile(folder + L"\\f2.bmp", frames[1], &error)) << error;
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "mode " << int(c.mode) << " " << c.width << "x"
                                      << c.height << " flag " << c.flagValue);
    const int count = c.mode == Mode::kPicture ? 1 : 2;
    std::vector<std::vector<uint8_t>> expected;
    for (int i = 0; i < count; ++i) {
      expected.push_back(DisplayBytes(
          CoreOutput(frames[i], {c.width, c.height, c.flagValue, c.method, false})));
    }
    std::vector<std::wstring> args = {L"resize"};
    // The host has to make the folder "out" itself in the first folder case; the test creates only
    // the input folder.
    const std::wstring out = scratch.Path(c.mode == Mode::kPicture ? L"out.bmp" : L"out");
    if (c.mode == Mode::kPicture) args.insert(args.end(), {folder + L"\\f1.bmp", out});
    if (c.mode == Mode::kFolder) args.insert(args.end(), {folder, out});
    if (c.mode == Mode::kRaw) {
      args.insert(args.end(), {L"-", L"-", L"--input-size", L"13x7", L"--format", L"bgr24"});
    }
    args.insert(args.end(), {L"--size", std::to_wstring(c.width) + L"x" + std::to_wstring(c.height),
                             L"--method", std::to_wstring(c.method), L"--dll", DllPath()});
    if (c.flag) args.insert(args.end(), {L"--flag", c.flag});
    if (c.mode == Mode::kRaw) {
      std::vector<uint8_t> stream;
      // Raw frames follow each other with no header or padding: each is 13 * 7 * 3 = 273 bytes, so
      // the stream is 546 bytes long.
      for (const Image& frame : frames) {
        const std::vector<uint8_t> bytes = DisplayBytes(frame);
        stream.insert(stream.end(), bytes.begin(), bytes.end());
      }
      const HostRun run = RunHostThrough(args, scratch, stream, Channel::kPipe, Channel::kPipe);
      ASSERT_EQ(run.exitCode, 0u) << run.err;
      std::vector<uint8_t> all = expected[0];
      all.insert(all.end(), expected[1].begin(), expected[1].end());
      // The length is checked on its own so that a failure shows the two sizes. For 200 x 300 it
      // is two frames of 180000 bytes.
      EXPECT_EQ(run.out.size(), all.size());
      EXPECT_TRUE(run.out == all);
      continue;
    }
    const HostRun run = RunHost(args, scratch);
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    for (int i = 0; i < count; ++i) {
      // Output frames are numbered from 1 with six digits, so index 0 is frame_000001.bmp. The
      // fixed five zeros hold only while the number has one digit.
      const std::wstring written =
          c.mode == Mode::kPicture ? out : out + L"\\frame_00000" + std::to_wstring(i + 1) + L".bmp";
      Image image;
      ASSERT_TRUE(LoadImageFile(written, &image, &error)) << error;
      EXPECT_EQ(image.width, c.width);
      EXPECT_EQ(image.height, c.height);
      EXPECT_TRUE(DisplayBytes(image) == expected[i]) << i;
      // The next case may use the same name, and must not find this picture in place of its own.
      DeleteFileW(written.c_str());
    }
  }
}

TEST(HostResize, PassesEveryFlagNumberToTheFilter) {
  // The filter treats a flag outside 0 .. 3 as stretch; the host no longer
  // stands in between.
  ScratchFolder scratch;
  const Image input = PatternImage(13, 7, 3, 21);
  std::string error;
  ASSERT_TRUE(SaveImageFile(scratch.Path(L"in.bmp"), input, &error)) << error;
  // One expected picture serves all the flags, as each of them must act like flag 0. Method 11
  // here is what the command line below calls bilinear.
  const std::vector<uint8_t> stretched = DisplayBytes(CoreOutput(input, {9, 5, 0, 11, false}));
  for (const wchar_t* flag : {L"4", L"5", L"1000"}) {
    SCOPED_TRACE(::testing::Message() << "flag " << flag);
    DeleteFileW(scratch.Path(L"out.bmp").c_str());
    const HostRun run = RunHost({L"resize", scratch.Path(L"in.bmp"), scratch.Path(L"out.bmp"),
                                 L"--size", L"9x5", L"--flag", flag, L"--method", L"bilinear",
                                 L"--dll", DllPath()},
                                scratch);
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    Image written;
    ASSERT_TRUE(LoadImageFile(scratch.Path(L"out.bmp"), &written, &error)) << error;
    EXPECT_EQ(DisplayBytes(written), stretched);
  }
}

TEST(HostResize, NeverWritesAnInvisiblePicture) {
  // A PNG with alpha: the platform's drawing methods but COLORONCOLOR clear
  // the fourth byte, which they treat as padding. Their pictures are written
  // opaque; ours carry alpha through; BMP bytes pass unchanged either way.
  ScratchFolder scratch;
  Image input = PatternImage(12, 8, 4, 4);
  input.hasAlpha = true;
  // The fourth byte of each pixel is at index 3, 7, 11 and so on. With one value everywhere, any
  // weighted average of neighbours is 128 again, so the check below holds for bilinear as well as
  // for nearest.
  for (size_t i = 3; i < input.pixels.size(); i += 4) input.pixels[i] = 128;
  std::string error;
  ASSERT_TRUE(SaveImageFile(scratch.Path(L"in.png"), input, &error)) << error;
  // Methods are given both by number and by name, so the handling of alpha must follow the method
  // chosen and not the way it was written.
  static const struct {
    const wchar_t* method;
    bool keepsAlpha;
  } kCases[] = {{L"0", false}, {L"gdip-nearest", false}, {L"7", false}, {L"gdi-halftone", false},
                {L"gdi-coloroncolor", true}, {L"nearest", true}, {L"bilinear", true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "method " << c.method);
    DeleteFileW(scratch.Path(L"out.png").c_str());
    const HostRun run = RunHost({L"resize", scratch.Path(L"in.png"), scratch.Path(L"out.png"),
                                 L"--size", L"6x4", L"--flag", L"stretch", L"--method", c.method,
                                 L"--dll", DllPath()},
                                scratch);
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    Image written;
    ASSERT_TRUE(LoadImageFile(scratch.Path(L"out.png"), &written, &error)) << error;
    if (c.keepsAlpha) {
      ASSERT_EQ(written.bytesPerPixel, 4);
      for (int32_t y = 0; y < written.height; ++y) {
        for (int32_t x = 0; x < written.width; ++x) {
          EXPECT_EQ(written.DisplayRow(y)[x * 4 + 3], 128) << x << "," << y;
        }
      }
    } else {
      EXPECT_EQ(written.bytesPerPixel, 3);  // RGB: opaque by definition
    }
  }
  // A 32-bit BMP in and out keeps its fourth bytes, whatever they are.
  Image bmp = PatternImage(12, 8, 4, 6);
  ASSERT_TRUE(SaveImageFile(scratch.Path(L"in.bmp"), bmp, &error)) << error;
  const HostRun run = RunHost({L"resize", scratch.Path(L"in.bmp"), scratch.Path(L"out.bmp"),
                               L"--size", L"12x8", L"--flag", L"stretch", L"--method", L"nearest",
                               L"--dll", DllPath()},
                              scratch);
  ASSERT_EQ(run.exitCode, 0u) << run.err;
  Image written;
  ASSERT_TRUE(LoadImageFile(scratch.Path(L"out.bmp"), &written, &error)) << error;
  EXPECT_EQ(DisplayBytes(written), DisplayBytes(bmp));
}

}  // namespace
}  // namespace corvantis::host::testing

namespace corvantis::host::testing {
namespace {

TEST(HostResize, TouchesNoFileBesideOutAndLeavesNothingWhenAWriteFails) {
  ScratchFolder scratch;
  std::string error;
  const std::wstring pictures = scratch.Path(L"pictures");
  ASSERT_TRUE(CreateDirectoryW(pictures.c_str(), nullptr));
  ASSERT_TRUE(SaveImageFile(pictures + L"\\in.bmp", PatternImage(9, 5, 3, 2), &error)) << error;
  // This file takes the very name that adding .tmp to the output gives. The run must still
  // succeed, and leave these four bytes alone.
  const std::vector<uint8_t> theirs = {'m', 'i', 'n', 'e'};
  ASSERT_TRUE(WriteWholeFile(pictures + L"\\out.png.tmp", theirs, &error)) << error;
  const HostRun run = RunHost({L"resize", pictures + L"\\in.bmp", pictures + L"\\out.png",
                               L"--size", L"4x3", L"--flag", L"stretch", L"--dll", DllPath()},
                              scratch);
  ASSERT_EQ(run.exitCode, 0u) << run.err;
  EXPECT_EQ(FileBytes(pictures + L"\\out.png.tmp"), theirs);
  // The list is sorted and complete, so a leftover temporary file under any other name would fail
  // here too.
  EXPECT_EQ(FolderNames(pictures),
            (std::vector<std::wstring>{L"in.bmp", L"out.png", L"out.png.tmp"}));

  // The second frame's name is a folder: the run stops there, with the first
  // frame written and no partial file of the second left.
  const std::wstring frames = scratch.Path(L"frames"), out = scratch.Path(L"out");
  ASSERT_TRUE(CreateDirectoryW(frames.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(out.c_str(), nullptr));
  // A file cannot replace a folder of the same name, which makes the write of exactly the second
  // frame fail while the first goes through.
  ASSERT_TRUE(CreateDirectoryW((out + L"\\frame_000002.png").c_str(), nullptr));
  for (const wchar_t* name : {L"\\a1.png", L"\\a2.png", L"\\a3.png"}) {
    ASSERT_TRUE(SaveImageFile(frames + name, PatternImage(9, 5, 3, 3), &error)) << error;
  }
  const HostRun failed = RunHost({L"resize", frames, out, L"--size", L"4x3", L"--flag",
                                  L"stretch", L"--dll", DllPath()},
                                 scratch);
  EXPECT_EQ(failed.exitCode, 1u);
  EXPECT_EQ(failed.err, "corvantis-host: cannot write '" +
                            PrintablePath(out + L"\\frame_000002.png") + "' (access denied)\r\n");
  // Frame 3 is missing from the list because the run ends at the first failed write; frame 1
  // stays, as finished frames are not taken back.
  EXPECT_EQ(FolderNames(out), (std::vector<std::wstring>{L"frame_000001.png", L"frame_000002.png"}));
  EXPECT_TRUE(FolderNames(out + L"\\frame_000002.png").empty());
}

}  // namespace
}  // namespace corvantis::host::testing
