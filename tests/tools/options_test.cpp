/*
 * Feeds argument lists to ParseOptions and checks the HostOptions it fills in, or the exact error
 * line when it refuses. The lists hold no program name: the command comes first. The table tests
 * give each row a new HostOptions and error string, so nothing carries over from the row before.
 * Together they fix which spellings are accepted, which numbers pass through unchanged, and that a
 * refused line leaves the caller's options alone.
 */
#include "tools/options.h"

#include <gtest/gtest.h>

namespace corvantis::host {
namespace {

// OUT comes last, after the options, so this also shows that IN and OUT are found by their order
// among the arguments that are neither options nor option values. --top-down takes no value; the
// argument after it is read as the next option.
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

// The has members tell an omitted setting from one given as 0, which is itself a valid flag
// (stretch) and a valid method (gdip-default).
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
  // Names cover 0 .. 3; any other integer goes to the filter as it is.
  static const struct {
    const wchar_t* text;
    int32_t flag;
  } kCases[] = {{L"0", 0}, {L"1", 1}, {L"2", 2}, {L"3", 3},
                {L"stretch", 0}, {L"crop", 1}, {L"letterbox", 2}, {L"fill", 3},
                {L"4", 4}, {L"5", 5}, {L"-1", -1}, {L"2147483647", 2147483647}};
  // 2147483647 is the largest int32_t and must arrive whole; 2147483648, one more, is among the
  // refused cases below. The -1 row shows that a value with a leading minus sign is not taken for
  // an option.
  for (const auto& c : kCases) {
    HostOptions options;
    std::string error;
    ASSERT_TRUE(ParseOptions({L"resize", L"a.bmp", L"b.bmp", L"--flag", c.text}, &options, &error))
        << error;
    EXPECT_EQ(options.flag, c.flag);
  }
}

TEST(ParseOptions, NamesEveryMethodAndPassesOtherNumbers) {
  static const struct {
    const wchar_t* text;
    int32_t method;
  } kCases[] = {
      {L"gdip-default", 0},      {L"gdip-low-quality", 1}, {L"gdip-high-quality", 2},
      {L"gdip-bilinear", 3},     {L"gdip-bicubic", 4},     {L"gdip-nearest", 5},
      {L"gdip-hq-bilinear", 6},  {L"gdip-hq-bicubic", 7},  {L"gdi-coloroncolor", 8},
      {L"gdi-halftone", 9},      {L"nearest", 10},         {L"bilinear", 11},
      {L"linear", 12},           {L"area", 13},            {L"lanczos", 14},
      {L"11", 11},               {L"99", 99},              {L"-3", -3},
  };
  // The parser does not limit numbers to the named 0 to 14, so 99 and -3 pass and set hasMethod
  // just the same.
  for (const auto& c : kCases) {
    HostOptions options;
    std::string error;
    ASSERT_TRUE(ParseOptions({L"resize", L"a.bmp", L"b.bmp", L"--method", c.text}, &options, &error))
        << error;
    EXPECT_TRUE(options.hasMethod);
    EXPECT_EQ(options.method, c.method);
  }
  // Every name in the help's table parses to its own number.
  for (const NamedValue& entry : MethodNames()) {
    // Goes from number to name, the reverse of the parsing above; if two names shared a number,
    // one of them would fail here.
    EXPECT_EQ(MethodName(entry.value), entry.name);
  }
}

// A lone - has to count as IN or OUT and not as an option. As IN it means a raw stream, so
// --input-size and --format must be given too or the line would be refused.
TEST(ParseOptions, TakesValuesAfterAnEqualsSignOrAsTheNextArgument) {
  HostOptions spaced, joined;
  std::string error;
  ASSERT_TRUE(ParseOptions({L"resize", L"-", L"-", L"--size", L"64x48", L"--flag", L"fill",
                            L"--method", L"bilinear", L"--input-size", L"32x24", L"--format",
                            L"bgra"},
                           &spaced, &error))
      << error;
  ASSERT_TRUE(ParseOptions({L"resize", L"-", L"-", L"--size=64x48", L"--flag=fill",
                            L"--method=bilinear", L"--input-size=32x24", L"--format=bgra"},
                           &joined, &error))
      << error;
  for (const HostOptions* options : {&spaced, &joined}) {
    EXPECT_EQ(options->width, 64);
    EXPECT_EQ(options->height, 48);
    EXPECT_EQ(options->flag, 3);
    EXPECT_EQ(options->method, 11);
    EXPECT_EQ(options->inputWidth, 32);
    EXPECT_EQ(options->format, RawFormat::kRgb32);
  }
}

TEST(ParseOptions, KnowsTheFfmpegNamesOfTheRawFormats) {
  static const struct {
    const wchar_t* text;
    RawFormat format;
  } kCases[] = {{L"bgr24", RawFormat::kRgb24}, {L"rgb24", RawFormat::kRgb24},
                {L"bgra", RawFormat::kRgb32},  {L"rgb32", RawFormat::kRgb32}};
  // Two names lead to each format. The rgb names are aliases and do not ask for another byte
  // order: rgb24 gives the same kRgb24 as bgr24.
  for (const auto& c : kCases) {
    HostOptions options;
    std::string error;
    ASSERT_TRUE(ParseOptions({L"resize", L"-", L"-", L"--input-size", L"8x8", L"--format", c.text},
                             &options, &error))
        << error;
    EXPECT_EQ(options.format, c.format);
  }
}

TEST(ParseOptions, AnswersHelpAndVersion) {
  static const struct {
    std::vector<std::wstring> args;
    Command command;
  } kCases[] = {
      {{L"help"}, Command::kHelp},
      {{L"--help"}, Command::kHelp},
      {{L"-h"}, Command::kHelp},
      {{L"resize", L"--help"}, Command::kHelp},
      // Help wins over the mistakes before it on the same line.
      {{L"resize", L"--size", L"0x0", L"-h"}, Command::kHelp},
      {{L"--version"}, Command::kVersion},
  };
  // A size of 0x0 is below the minimum of 1 and would be refused by itself, so that row proves
  // that a later -h overrides an earlier mistake. Help and version also need no IN or OUT.
  for (const auto& c : kCases) {
    HostOptions options;
    std::string error;
    EXPECT_TRUE(ParseOptions(c.args, &options, &error)) << error;
    EXPECT_EQ(options.command, c.command);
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
  // Several rows sit just past a limit: 65536 is one over the largest side, 2147483648 is one over
  // the largest int32_t, and 1e1 starts as a number but does not stay one to its end. Crop fails
  // because case matters in the words, --size= because an empty value counts as none, and
  // --top-down=1 because a switch takes no value.
  static const struct {
    std::vector<std::wstring> args;
    const char* error;
  } kCases[] = {
      {{}, "no command given (resize, demo or help)"},
      {{L"shrink", L"a", L"b"}, "unknown command 'shrink' (resize, demo or help)"},
      {{L"resize", L"a.bmp"}, "resize takes two arguments: IN and OUT"},
      {{L"resize", L"a.bmp", L"b.bmp", L"c.bmp"}, "resize takes two arguments: IN and OUT"},
      {{L"resize", L"a.bmp", L"b.bmp", L"--colour"}, "unknown option --colour"},
      {{L"resize", L"a.bmp", L"b.bmp", L"--size"}, "option --size needs a value"},
      {{L"resize", L"a.bmp", L"b.bmp", L"--size="}, "option --size needs a value"},
      {{L"resize", L"a.bmp", L"b.bmp", L"--method"}, "option --method needs a value"},
      {{L"resize", L"a.bmp", L"b.bmp", L"--top-down=1"}, "unknown option --top-down=1"},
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
      {{L"resize", L"a.bmp", L"b.bmp", L"--flag", L"Crop"},
       "bad --flag 'Crop' (expected a number or stretch, crop, letterbox or fill)"},
      {{L"resize", L"a.bmp", L"b.bmp", L"--flag", L"2147483648"},
       "bad --flag '2147483648' (expected a number or stretch, crop, letterbox or fill)"},
      {{L"resize", L"a.bmp", L"b.bmp", L"--method", L"cubic"},
       "bad --method 'cubic' (expected a number or a method name: corvantis-host help lists them)"},
      {{L"resize", L"a.bmp", L"b.bmp", L"--method", L"1e1"},
       "bad --method '1e1' (expected a number or a method name: corvantis-host help lists them)"},
      {{L"resize", L"a.bmp", L"b.bmp", L"--method", L"99999999999"},
       "bad --method '99999999999' (expected a number or a method name: corvantis-host help lists "
       "them)"},
      {{L"resize", L"-", L"b.bmp", L"--format", L"rgb24"},
       "a raw stream on standard input needs --input-size WxH and --format bgr24 or bgra"},
      {{L"resize", L"-", L"b.bmp", L"--input-size", L"8x8"},
       "a raw stream on standard input needs --input-size WxH and --format bgr24 or bgra"},
      {{L"resize", L"-", L"-", L"--input-size", L"8x8", L"--format", L"yuv"},
       "bad --format 'yuv' (expected bgr24, bgra, rgb24 or rgb32)"},
      {{L"resize", L"a.bmp", L"b.bmp", L"--input-size", L"8x8"},
       "--input-size and --format apply only to a raw stream on standard input (-)"},
      {{L"demo"}, "demo takes one argument: the contact sheet to write"},
  };
  for (const auto& c : kCases) {
    HostOptions options;
    // 77 appears in no argument list, so finding it afterwards shows that the refusal left the
    // caller's width as it was.
    options.width = 77;
    std::string error;
    EXPECT_FALSE(ParseOptions(c.args, &options, &error)) << c.error;
    // The usage names the program as it was called.
    std::string expected = c.error;
    const size_t slot = expected.find("corvantis-host help");
    // 14 is the length of corvantis-host, so the name alone is swapped and the word help after it
    // stays. Messages without the phrase are compared as they stand.
    if (slot != std::string::npos) expected.replace(slot, 14, ProgramName());
    EXPECT_EQ(error, expected);
    EXPECT_EQ(options.width, 77) << "a refused command line changed the options";
  }
}

}  // namespace
}  // namespace corvantis::host
