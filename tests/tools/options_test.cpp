#include "tools/options.h"

#include <gtest/gtest.h>

namespace corvantis::host {
namespace {

TEST(ParseOptions, TakesEveryResizeOption) {
  HostOptions options;
  std::string error;
  ASSERT_TRUE(ParseOptions({L"resize", L"in.png", L"--size", L"320x240", L"--flag", L"letterbox",
                            L"--method", L"11", L"--top-down", L"--dll", L"C:\\x\\corvantis.dll",
                            L"out.bmp"},
                           &options, &error))
      << error;
  EXPECT_EQ(options.command, Command::kResize);
  EXPECT_EQ(options.input, L"in.png");
  EXPECT_EQ(options.output, L"out.bmp");
  EXPECT_TRUE(options.hasSize);
  EXPECT_EQ(options.width, 320);
  EXPECT_EQ(options.height, 240);
  EXPECT_TRUE(options.hasFlag);
  EXPECT_EQ(options.flag, 2);
  EXPECT_TRUE(options.hasMethod);
  EXPECT_EQ(options.method, 11);
  EXPECT_TRUE(options.topDown);
  EXPECT_EQ(options.dll, L"C:\\x\\corvantis.dll");
  EXPECT_FALSE(options.hasInputSize);
}

TEST(ParseOptions, LeavesOmittedSettingsToTheFilter) {
  HostOptions options;
  std::string error;
  ASSERT_TRUE(ParseOptions({L"resize", L"a.bmp", L"b.bmp"}, &options, &error)) << error;
  EXPECT_FALSE(options.hasSize);
  EXPECT_FALSE(options.hasFlag);
  EXPECT_FALSE(options.hasMethod);
  EXPECT_FALSE(options.topDown);
  EXPECT_TRUE(options.dll.empty());
}

TEST(ParseOptions, NamesEveryFlagByNumberAndWord) {
  static const struct {
    const wchar_t* text;
    int32_t flag;
  } kCases[] = {{L"0", 0}, {L"1", 1}, {L"2", 2}, {L"3", 3},
                {L"stretch", 0}, {L"crop", 1}, {L"letterbox", 2}, {L"fill", 3}};
  for (const auto& c : kCases) {
    HostOptions options;
    std::string error;
    ASSERT_TRUE(ParseOptions({L"resize", L"a.bmp", L"b.bmp", L"--flag", c.text}, &options, &error))
        << error;
    EXPECT_EQ(options.flag, c.flag);
  }
}

TEST(ParseOptions, TakesARawStreamWithItsSizeAndFormat) {
  HostOptions options;
  std::string error;
  ASSERT_TRUE(ParseOptions({L"resize", L"-", L"-", L"--input-size", L"1280x720", L"--format",
                            L"rgb32"},
                           &options, &error))
      << error;
  EXPECT_EQ(options.inputWidth, 1280);
  EXPECT_EQ(options.inputHeight, 720);
  EXPECT_EQ(options.format, RawFormat::kRgb32);
}

TEST(ParseOptions, RefusesMistakesWithALineNamingThem) {
  static const struct {
    std::vector<std::wstring> args;
    const char* error;
  } kCases[] = {
      {{}, "no command given (resize or demo)"},
      {{L"shrink", L"a", L"b"}, "unknown command 'shrink' (resize or demo)"},
      {{L"resize", L"a.bmp"}, "resize takes two arguments: IN and OUT"},
      {{L"resize", L"a.bmp", L"b.bmp", L"c.bmp"}, "resize takes two arguments: IN and OUT"},
      {{L"resize", L"a.bmp", L"b.bmp", L"--colour"}, "unknown option --colour"},
      {{L"resize", L"a.bmp", L"b.bmp", L"--size"}, "option --size needs a value"},
      {{L"resize", L"a.bmp", L"b.bmp", L"--size", L"0x10"},
       "bad --size '0x10' (expected WxH, 1 to 65535 each)"},
      {{L"resize", L"a.bmp", L"b.bmp", L"--size", L"65536x10"},
       "bad --size '65536x10' (expected WxH, 1 to 65535 each)"},
      {{L"resize", L"a.bmp", L"b.bmp", L"--size", L"10x"},
       "bad --size '10x' (expected WxH, 1 to 65535 each)"},
      {{L"resize", L"a.bmp", L"b.bmp", L"--size", L"-4x10"},
       "bad --size '-4x10' (expected WxH, 1 to 65535 each)"},
      {{L"resize", L"a.bmp", L"b.bmp", L"--size", L"4x10x2"},
       "bad --size '4x10x2' (expected WxH, 1 to 65535 each)"},
      {{L"resize", L"a.bmp", L"b.bmp", L"--flag", L"4"},
       "bad --flag '4' (expected 0 to 3, stretch, crop, letterbox or fill)"},
      {{L"resize", L"a.bmp", L"b.bmp", L"--flag", L"Crop"},
       "bad --flag 'Crop' (expected 0 to 3, stretch, crop, letterbox or fill)"},
      {{L"resize", L"a.bmp", L"b.bmp", L"--method", L"12"}, "bad --method '12' (expected 0 to 11)"},
      {{L"resize", L"a.bmp", L"b.bmp", L"--method", L"1e1"}, "bad --method '1e1' (expected 0 to 11)"},
      {{L"resize", L"a.bmp", L"b.bmp", L"--method", L"99999999999"},
       "bad --method '99999999999' (expected 0 to 11)"},
      {{L"resize", L"-", L"b.bmp", L"--format", L"rgb24"},
       "a raw stream on standard input needs --input-size WxH and --format rgb24|rgb32"},
      {{L"resize", L"-", L"b.bmp", L"--input-size", L"8x8"},
       "a raw stream on standard input needs --input-size WxH and --format rgb24|rgb32"},
      {{L"resize", L"-", L"-", L"--input-size", L"8x8", L"--format", L"yuv"},
       "bad --format 'yuv' (expected rgb24 or rgb32)"},
      {{L"resize", L"a.bmp", L"b.bmp", L"--input-size", L"8x8"},
       "--input-size and --format apply only to a raw stream on standard input (-)"},
      {{L"demo"}, "demo takes one argument: the contact sheet to write"},
  };
  for (const auto& c : kCases) {
    HostOptions options;
    options.width = 77;
    std::string error;
    EXPECT_FALSE(ParseOptions(c.args, &options, &error)) << c.error;
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(options.width, 77) << "a refused command line changed the options";
  }
}

}  // namespace
}  // namespace corvantis::host
