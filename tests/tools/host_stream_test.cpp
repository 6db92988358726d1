// The raw stream mode of corvantis-host.exe: frames in display order, packed,
// on standard input and output, as ffmpeg's rawvideo muxer writes them.
#include <gtest/gtest.h>

#include <windows.h>

#include "tests/tools/core_oracle.h"
#include "tests/tools/host_process.h"
#include "tools/image_file.h"

namespace corvantis::host::testing {
namespace {

// The tests cover the two ways to hand the host a sequence: raw frames on its standard streams,
// and a folder of numbered pictures. Expected output is mostly built frame by frame, by CoreOutput
// or from a picture the host drew, in the order the frames go in, so a lost, repeated or swapped
// frame shows as a difference in bytes. RunHostThrough picks a file, a pipe or a device for each
// end of the stream. Runs that must fail are held to their message and exit code: 2 for arguments
// that are refused, 1 for input that does not hold what they promise.
TEST(HostStream, KeepsFrameCountOrderAndBytes) {
  static const struct {
    const wchar_t* format;
    int32_t bytesPerPixel;
    int32_t method;
    bool topDown;
  } kCases[] = {{L"rgb24", 3, 11, false}, {L"rgb32", 4, 10, true}};
  // The timing line checked at the end of each run has this count in its text as "5 frames", so
  // the two must change together.
  constexpr int32_t kFrames = 5;
  ScratchFolder scratch;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.bytesPerPixel);
    std::vector<uint8_t> stream, expected;
    for (int32_t i = 0; i < kFrames; ++i) {
      // Each frame has its own seed, so no two are meant to look alike. An 11 x 6 frame is 198
      // bytes at 3 bytes per pixel and 264 at 4.
      const Image frame = PatternImage(11, 6, c.bytesPerPixel, 100 + i);
      const std::vector<uint8_t> in = DisplayBytes(frame);
      stream.insert(stream.end(), in.begin(), in.end());
      // The output frames are 7 * 4 * 3 = 84 or 7 * 4 * 4 = 112 bytes. DisplayBytes puts the top
      // row first, so --top-down must not change the order of rows in the stream.
      const std::vector<uint8_t> out = DisplayBytes(CoreOutput(frame, {7, 4, 0, c.method, c.topDown}));
      expected.insert(expected.end(), out.begin(), out.end());
    }
    std::vector<std::wstring> args = {L"resize", L"-", L"-", L"--input-size", L"11x6",
                                      L"--format", c.format, L"--size", L"7x4", L"--flag", L"0",
                                      L"--method", std::to_wstring(c.method),
                                      L"--dll", BinaryFolder() + L"\\corvantis.dll"};
    if (c.topDown) args.push_back(L"--top-down");
    // Files, pipes and a character device take whole-frame reads and writes
    // alike: the same bytes whatever the handles are.
    static const struct {
      Channel in, out;
    } kChannels[] = {{Channel::kFile, Channel::kFile},
                     {Channel::kPipe, Channel::kPipe},
                     {Channel::kPipe, Channel::kFile},
                     {Channel::kFile, Channel::kDevNull}};
    for (const auto& channel : kChannels) {
      SCOPED_TRACE(::testing::Message() << "in " << int(channel.in) << " out " << int(channel.out));
      const HostRun run = RunHostThrough(args, scratch, stream, channel.in, channel.out);
      ASSERT_EQ(run.exitCode, 0u) << run.err;
      // Nothing comes back from the null device. There only the exit code and the figures on
      // standard error can show that the run went through.
      if (channel.out != Channel::kDevNull) {
        EXPECT_EQ(run.out, expected);
      }
      // A run of more than one frame ends with its figures.
      EXPECT_EQ(run.err.rfind("corvantis-host: 5 frames in ", 0), 0u) << run.err;
      // Only the start and the end of the line are fixed; the time and the rate between them
      // differ from run to run.
      EXPECT_NE(run.err.find(" fps\r\n"), std::string::npos) << run.err;
    }
  }
}

// Raw output asks the filter for top-down frames and writes them as they
// come; a picture is drawn bottom-up. Our own methods give the same rows by
// construction; for the platform's drawing methods (0 to 9) the picture
// turned over must be the raw frame, method by method.
TEST(HostStream, TopDownRawFramesAreThePictureTurnedForEveryMethod) {
  ScratchFolder scratch;
  std::string error;
  // Going from 23 x 17 to 11 x 29 makes the width smaller and the height larger, so every method
  // has to do both. The odd width also gives the BMP file padded rows, 69 bytes stored as 72, that
  // the raw stream does not have.
  const Image source = PatternImage(23, 17, 3, 7);
  const std::wstring picture = scratch.Path(L"source.bmp");
  ASSERT_TRUE(SaveImageFile(picture, source, &error)) << error;
  for (int32_t method = 0; method <= 14; ++method) {
    SCOPED_TRACE(method);
    // Both runs share these options, so they differ only in where the frame comes from and where
    // it goes.
    const std::vector<std::wstring> common = {L"--size", L"11x29", L"--flag", L"0", L"--method",
                                              std::to_wstring(method), L"--dll",
                                              BinaryFolder() + L"\\corvantis.dll"};
    std::vector<std::wstring> drawn = {L"resize", picture, scratch.Path(L"drawn.bmp")};
    drawn.insert(drawn.end(), common.begin(), common.end());
    const HostRun pictureRun = RunHost(drawn, scratch);
    ASSERT_EQ(pictureRun.exitCode, 0u) << pictureRun.err;
    Image written;
    ASSERT_TRUE(LoadImageFile(scratch.Path(L"drawn.bmp"), &written, &error)) << error;
    std::vector<std::wstring> raw = {L"resize", L"-", L"-", L"--input-size", L"23x17",
                                     L"--format", L"bgr24"};
    raw.insert(raw.end(), common.begin(), common.end());
    // DisplayBytes feeds the raw run the same pixels that the picture file holds, top row first
    // and without padding.
    const HostRun rawRun =
        RunHostThrough(raw, scratch, DisplayBytes(source), Channel::kPipe, Channel::kPipe);
    ASSERT_EQ(rawRun.exitCode, 0u) << rawRun.err;
    // The two host runs are compared with each other and not with CoreOutput. DisplayBytes turns
    // the bottom-up picture over, which is the order the raw frame must already have.
    EXPECT_EQ(rawRun.out, DisplayBytes(written));
  }
}

// Builds the block that --arguments-on-stdin reads: a 32-bit byte count, low byte first, then the
// arguments with a NUL after each. `extra` makes the count wrong on purpose. {"resize"} is 7 bytes
// with its NUL; with -1 the count says 6, and the text it covers ends before the NUL.
std::vector<uint8_t> ArgumentBlock(const std::vector<std::string>& args, int32_t extra = 0) {
  std::string text;
  for (const std::string& arg : args) text += arg + '\0';
  // The sum is made in signed 64 bits so that a negative `extra` subtracts; only then is it cut to
  // the 32 bits of the count.
  const uint32_t count = static_cast<uint32_t>(static_cast<int64_t>(text.size()) + extra);
  std::vector<uint8_t> block = {uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16),
                                uint8_t(count >> 24)};
  block.insert(block.end(), text.begin(), text.end());
  return block;
}

// A caller starts the host before it knows the frames: the arguments come
// first on standard input, then the frames, the same bytes as from a
// command line.
TEST(HostStream, TakesItsArgumentsAheadOfTheFramesOnStandardInput) {
  ScratchFolder scratch;
  const Image frame = PatternImage(11, 6, 3, 5);
  const std::vector<uint8_t> expected =
      DisplayBytes(CoreOutput(frame, {7, 4, 0, 12, false}));
  std::string dll;
  for (wchar_t c : BinaryFolder() + L"\\corvantis.dll") dll += static_cast<char>(c);
  std::vector<uint8_t> input =
      ArgumentBlock({"resize", "-", "-", "--input-size", "11x6", "--format", "bgr24", "--size",
                     "7x4", "--flag", "0", "--method", "12", "--dll", dll});
  const std::vector<uint8_t> pixels = DisplayBytes(frame);
  // The frame follows the block with nothing between them. The host must take exactly the counted
  // bytes as arguments: one more or less would shift every pixel.
  input.insert(input.end(), pixels.begin(), pixels.end());
  const HostRun run =
      RunHostThrough({L"--arguments-on-stdin"}, scratch, input, Channel::kPipe, Channel::kPipe);
  ASSERT_EQ(run.exitCode, 0u) << run.err;
  EXPECT_EQ(run.out, expected);

  // The first two inputs are shorter than the four bytes of the count. {1, 0, 1, 0} is 1 + 65536 =
  // 65537, one above the limit. The block with 5 extra promises 16 bytes where 11 follow. In the
  // last, 0xc3 opens a two-byte UTF-8 character that 0x28 cannot continue.
  static const struct {
    std::vector<uint8_t> input;
    const char* message;
  } kHostile[] = {
      {{}, "standard input ended before the arguments"},
      {{1, 0}, "standard input ended before the arguments"},
      {{1, 0, 1, 0}, "65537 bytes of arguments (at most 65536)"},
      {{0xff, 0xff, 0xff, 0xff}, "4294967295 bytes of arguments"},
      {ArgumentBlock({"resize", "-", "-"}, 5), "standard input ended inside the arguments"},
      {ArgumentBlock({"resize"}, -1), "the last argument has no NUL after it"},
      {{3, 0, 0, 0, 0xc3, 0x28, 0}, "an argument is not UTF-8"},
  };
  for (const auto& c : kHostile) {
    SCOPED_TRACE(c.message);
    const HostRun bad =
        RunHostThrough({L"--arguments-on-stdin"}, scratch, c.input, Channel::kPipe, Channel::kPipe);
    // A bad block is refused like a bad command line, with exit code 2 and before anything reaches
    // standard output.
    EXPECT_EQ(bad.exitCode, 2u);
    EXPECT_NE(bad.err.find(c.message), std::string::npos) << bad.err;
    EXPECT_TRUE(bad.out.empty());
  }
}

TEST(HostStream, TakesAFolderOfNumberedFramesInNumberOrder) {
  ScratchFolder scratch;
  const std::wstring in = scratch.Path(L"frames");
  const std::wstring out = scratch.Path(L"resized");
  ASSERT_TRUE(CreateDirectoryW(in.c_str(), nullptr));
  // By name "10" sorts before "2"; by number it comes last.
  static const wchar_t* const kNames[] = {L"f2.bmp", L"f10.bmp", L"f1.bmp"};
  // The seeds stand in the order of kNames and equal the numbers in the names, so a picture can be
  // rebuilt from its number alone.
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
  // The seeds in the order the frames must come out: output 3 has to be f10.bmp. Sorting by name
  // would put it second.
  static const uint32_t kOrder[] = {1, 2, 10};
  for (int i = 0; i < 3; ++i) {
    Image written;
    ASSERT_TRUE(LoadImageFile(out + L"\\" + kWritten[i], &written, &error)) << error;
    const Image expected = CoreOutput(PatternImage(9, 5, 4, kOrder[i]), {6, 4, 0, 11, false});
    EXPECT_EQ(DisplayBytes(written), DisplayBytes(expected)) << i;
  }
  // Three inputs give three outputs, numbered from 1 without gaps whatever the numbers of the
  // inputs were.
  EXPECT_FALSE(FileExists(out + L"\\frame_000004.bmp"));
}

TEST(HostStream, TellsTheBytesPerFrameWhenTheLengthIsWrong) {
  // 4 x 4 bgr24 frames are 48 bytes. A file is measured before its first
  // frame goes anywhere; a pipe can only tell where it ended.
  static const struct {
    // The sizes are one frame and 5 bytes, 5 bytes alone, and nothing. Through a pipe, 53 bytes
    // are frame 1 and then 5 bytes of frame 2, which is why the message names frame 2.
    size_t bytes;
    Channel in;
    const char* message;
  } kCases[] = {
      {48 + 5, Channel::kFile,
       "standard input holds 53 bytes, not a whole number of frames (48 bytes per frame of 4x4 "
       "bgr24): check --input-size and --format"},
      {48 + 5, Channel::kPipe,
       "standard input ended inside frame 2 after 5 of its bytes (48 bytes per frame of 4x4 "
       "bgr24): check --input-size and --format"},
      {5, Channel::kPipe,
       "standard input ended inside frame 1 after 5 of its bytes (48 bytes per frame of 4x4 "
       "bgr24): check --input-size and --format"},
      {0, Channel::kFile, "standard input held no frames (48 bytes per frame of 4x4 bgr24)"},
      {0, Channel::kPipe, "standard input held no frames (48 bytes per frame of 4x4 bgr24)"},
  };
  ScratchFolder scratch;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.message);
    // The option says rgb24 while the messages say bgr24: both name the same layout to the host,
    // and it reports the second.
    const HostRun run = RunHostThrough(
        {L"resize", L"-", L"-", L"--input-size", L"4x4", L"--format", L"rgb24", L"--size", L"2x2",
         L"--flag", L"0", L"--dll", BinaryFolder() + L"\\corvantis.dll"},
        scratch, std::vector<uint8_t>(c.bytes, 7), c.in, Channel::kPipe);
    EXPECT_EQ(run.exitCode, 1u);
    // The whole of standard error is compared, so a failed run may not add its timing line or a
    // second message.
    EXPECT_EQ(run.err, std::string("corvantis-host: ") + c.message + "\r\n");
    // The file's first frame is whole, yet nothing was written.
    if (c.in == Channel::kFile) {
      // A pipe gets no such check: its first frame may already have been resized and written by
      // the time the stream turns out to end early.
      EXPECT_TRUE(run.out.empty());
    }
  }
}

TEST(HostStream, RefusesAnInputSizeTooLargeBeforeMeasuringTheStream) {
  // 32768 x 32768 bgra frames are exactly 2^32 bytes: a frame size kept in
  // 32 bits would be 0, and a file's length divided by it.
  ScratchFolder scratch;
  for (const Channel in : {Channel::kFile, Channel::kPipe}) {
    // The 1000 bytes are far less than one frame. If the stream were measured or read first, the
    // complaint would be about its length and the exit code 1.
    const HostRun run = RunHostThrough(
        {L"resize", L"-", L"-", L"--input-size", L"32768x32768", L"--format", L"bgra", L"--size",
         L"2x2", L"--flag", L"0", L"--dll", BinaryFolder() + L"\\corvantis.dll"},
        scratch, std::vector<uint8_t>(1000, 7), in, Channel::kPipe);
    EXPECT_EQ(run.exitCode, 2u);
    EXPECT_EQ(run.err, "corvantis-host: --input-size 32768x32768 is too large to allocate\r\n");
    EXPECT_TRUE(run.out.empty());
  }
}

TEST(HostStream, LeavesEveryFrameFileItDidNotWriteAndSaysHowMany) {
  ScratchFolder scratch;
  const std::wstring in = scratch.Path(L"frames");
  const std::wstring out = scratch.Path(L"resized");
  ASSERT_TRUE(CreateDirectoryW(in.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(out.c_str(), nullptr));
  std::string error;
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(SaveImageFile(in + L"\\f" + std::to_wstring(i) + L".png",
                              PatternImage(8, 6, 3, i), &error));
  }
  // The user's own frames 1 to 9, one in another format, a JPEG frame and a
  // file that only looks alike.
  std::vector<std::wstring> theirs;
  // With the three names added below, indices 0 to 8 are frames 1 to 9, 9 is the BMP, 10 the JPEG
  // and 11 the notes. The loops further down rely on this order.
  for (int i = 1; i <= 9; ++i) theirs.push_back(L"frame_00000" + std::to_wstring(i) + L".png");
  theirs.insert(theirs.end(), {L"frame_000002.bmp", L"frame_000010.jpg", L"frame_notes.png"});
  for (size_t i = 0; i < theirs.size(); ++i) {
    // Three bytes are no picture, and the last one is the file's index. A file that was replaced,
    // or changed places with another, can be told from one left alone.
    ASSERT_TRUE(WriteWholeFile(out + L"\\" + theirs[i], {1, 2, static_cast<uint8_t>(i)}, &error));
  }
  const HostRun run = RunHost({L"resize", in, out, L"--size", L"4x3", L"--flag", L"stretch",
                               L"--dll", BinaryFolder() + L"\\corvantis.dll"},
                              scratch);
  ASSERT_EQ(run.exitCode, 0u) << run.err;
  // Frames 4 to 9, the BMP and the JPEG frame.
  EXPECT_NE(run.err.find("corvantis-host: warning: '" + PrintablePath(out) +
                         "' also holds 8 frame files that this run did not write; they were left "
                         "as they are\r\n"),
            std::string::npos)
      << run.err;
  // Frames 1 to 3 are the run's own output names. That they now load as pictures shows that the
  // three-byte files there were replaced.
  for (int i = 1; i <= 3; ++i) {
    Image written;
    EXPECT_TRUE(LoadImageFile(out + L"\\" + theirs[i - 1], &written, &error)) << error;
  }
  // Everything from frame 4 on must hold its old bytes, including frame_notes.png, which the
  // warning does not count: 6 PNG frames, 1 BMP and 1 JPEG make the 8.
  for (size_t i = 3; i < theirs.size(); ++i) {
    EXPECT_EQ(FileBytes(out + L"\\" + theirs[i]),
              (std::vector<uint8_t>{1, 2, static_cast<uint8_t>(i)}))
        << i;
  }
  // The number of names is still twelve, so the run neither removed a file nor left a new one,
  // such as a temporary file.
  EXPECT_EQ(FolderNames(out).size(), theirs.size());
}

TEST(HostStream, SaysThatAnInputFolderHoldsNoFrames) {
  ScratchFolder scratch;
  const std::wstring in = scratch.Path(L"empty");
  ASSERT_TRUE(CreateDirectoryW(in.c_str(), nullptr));
  std::string error;
  // The folder is not empty, but a text file does not count as a frame.
  ASSERT_TRUE(WriteWholeFile(in + L"\\readme.txt", {'h', 'i'}, &error));
  const HostRun run = RunHost({L"resize", in, scratch.Path(L"out"), L"--size", L"4x3", L"--flag",
                               L"stretch", L"--dll", BinaryFolder() + L"\\corvantis.dll"},
                              scratch);
  EXPECT_EQ(run.exitCode, 1u);
  EXPECT_EQ(run.err, "corvantis-host: the folder '" + PrintablePath(in) +
                         "' holds no BMP, PNG or JPEG frames\r\n");
  // The output folder must not be made for a run that finds nothing to do.
  EXPECT_FALSE(FileExists(scratch.Path(L"out")));
}

TEST(HostStream, MakesNoOutputFolderWhenTheRunCannotStart) {
  ScratchFolder scratch;
  const std::wstring in = scratch.Path(L"frames");
  ASSERT_TRUE(CreateDirectoryW(in.c_str(), nullptr));
  std::string error;
  ASSERT_TRUE(SaveImageFile(in + L"\\f1.png", PatternImage(8, 6, 3, 1), &error)) << error;
  static const struct {
    std::vector<std::wstring> options;
    unsigned long exitCode;
  } kCases[] = {
      {{L"--method", L"99"}, 2},         // refused by the filter
      {{L"--size", L"30000x30000"}, 2},  // refused by the filter
  };
  for (const auto& c : kCases) {
    // The distance from the start of the array is the index of the case, which is enough to tell
    // the rows apart in a failure.
    SCOPED_TRACE(::testing::Message() << &c - kCases);
    std::vector<std::wstring> args = {L"resize", in, scratch.Path(L"out"), L"--dll",
                                      BinaryFolder() + L"\\corvantis.dll"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const HostRun run = RunHost(args, scratch);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    // The input folder is good in both cases, so the refusal comes from the options alone, and it
    // must come before the output folder is made.
    EXPECT_FALSE(FileExists(scratch.Path(L"out")));
  }
}

TEST(HostStream, WritesFramesOpaqueUnlessTheMethodKeepsTheirAlpha) {
  ScratchFolder scratch;
  const std::wstring in = scratch.Path(L"frames");
  ASSERT_TRUE(CreateDirectoryW(in.c_str(), nullptr));
  std::string error;
  for (int i = 1; i <= 2; ++i) {
    ASSERT_TRUE(SaveImageFile(in + L"\\f" + std::to_wstring(i) + L".png",
                              PatternImage(8, 6, 4, i), &error));
  }
  // The expected size of a pixel tells whether alpha was written: 4 bytes when the method carries
  // it through, 3 when the picture is stored as plain opaque RGB.
  static const struct {
    const wchar_t* method;
    int32_t bytesPerPixel;
  } kCases[] = {{L"nearest", 4}, {L"gdip-nearest", 3}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "method " << c.method);
    // Each method gets a folder of its own, so the second run cannot pass on, or be mixed with,
    // the files of the first.
    const std::wstring out = scratch.Path(std::wstring(L"out-") + c.method);
    const HostRun run = RunHost({L"resize", in, out, L"--size", L"4x3", L"--flag", L"stretch",
                                 L"--method", c.method, L"--dll",
                                 BinaryFolder() + L"\\corvantis.dll"},
                                scratch);
    ASSERT_EQ(run.exitCode, 0u) << run.err;
    // Both frames are checked, as the choice between opaque and alpha has to hold for the whole
    // sequence and not just for its first picture.
    for (const wchar_t* name : {L"\\frame_000001.png", L"\\frame_000002.png"}) {
      Image written;
      ASSERT_TRUE(LoadImageFile(out + name, &written, &error)) << error;
      EXPECT_EQ(written.bytesPerPixel, c.bytesPerPixel);
    }
  }
}

}  // namespace
}  // namespace corvantis::host::testing
