// The user's paths and arguments in messages: UTF-8, with every character
// that would act on a terminal escaped.
#include "tools/message_text.h"

#include <gtest/gtest.h>

#include "tools/image_file.h"

namespace corvantis::host {
namespace {

TEST(MessageText, GivesUtf8AndEscapesWhatWouldActOnATerminal) {
  static const struct {
    const wchar_t* text;
    const char* shown;
  } kCases[] = {
      {L"plain/path.png", "plain/path.png"},
      {L"caf\u00e9.png", "caf\xc3\xa9.png"},
      {L"\u6f22\u5b57\\x.bmp", "\xe6\xbc\xa2\xe5\xad\x97\\x.bmp"},
      {L"\xD83D\xDE00", "\xf0\x9f\x98\x80"},                 // a pair of surrogates
      {L"a\xD800" L"b", "a\\uD800b"},                        // a high one alone
      {L"a\xDC00", "a\\uDC00"},                              // a low one alone, last
      {L"\xDE00\xD83D", "\\uDE00\\uD83D"},                   // the pair the wrong way round
      {L"x\x1b[31mred", "x\\x1b[31mred"},
      {L"line\nnext\r\t", "line\\x0anext\\x0d\\x09"},
      {L"del\x7f", "del\\x7f"},
      {L"csi\x9b" L"2J", "csi\\u009B2J"},
      {L"gpj.\u202eexe", "gpj.\\u202Eexe"},
      {L"\u2066iso\u2069", "\\u2066iso\\u2069"},
      {L"", ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(MessageText(c.text), c.shown);
  }
}

TEST(MessageText, ShowsAPathOnWinesUnixRootAsTheUnixPath) {
  EXPECT_EQ(PrintablePath(L"Z:\\home\\caf\u00e9\\\x1b.png"), "/home/caf\xc3\xa9/\\x1b.png");
  EXPECT_EQ(PrintablePath(L"C:\\caf\u00e9"), "C:\\caf\xc3\xa9");
}

}  // namespace
}  // namespace corvantis::host
