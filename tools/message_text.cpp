// The user's text in messages: see message_text.h.
#include "tools/message_text.h"

#include <windows.h>

#include <cstdio>

namespace corvantis::host {
namespace {

// A wchar_t is a UTF-16 unit on Windows, so a character above U+FFFF comes as a high unit followed
// by a low one.
bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Characters that change what a terminal shows instead of showing.
bool ActsOnTerminal(wchar_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

// Two calls: the first has no buffer and gives the byte count, the second writes into the space
// just added at the end of out.
void AppendUtf8(const std::wstring& run, std::string* out) {
  if (run.empty()) return;
  const int length = static_cast<int>(run.size());
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, run.data(), length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return;
  const size_t at = out->size();
  out->resize(at + static_cast<size_t>(bytes));
  WideCharToMultiByte(CP_UTF8, 0, run.data(), length, &(*out)[at], bytes, nullptr, nullptr);
}

}  // namespace

std::string MessageText(const std::wstring& text) {
  std::string out;
  std::wstring run;  // characters shown as they are, not converted yet
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    // A proper pair joins the run whole, and ++i steps over its low half so that it is not taken
    // for a lone one.
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      run += c;
      run += text[++i];
      continue;
    }
    const bool lone = IsHighSurrogate(c) || IsLowSurrogate(c);
    if (!lone && !ActsOnTerminal(c)) {
      run += c;
      continue;
    }
    // The pending run goes out first, or the escape would land ahead of the text before it.
    AppendUtf8(run, &out);
    run.clear();
    char escape[8];
    if (c < 0x80) {
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(c));
    } else {
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
    }
    out += escape;
  }
  AppendUtf8(run, &out);
  return out;
}

}  // namespace corvantis::host
