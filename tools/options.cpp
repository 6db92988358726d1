#include "tools/options.h"

namespace corvantis::host {
namespace {

constexpr int32_t kMaxDimension = 65535;

std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
  return out;
}

// A decimal number in [low, high], nothing else around it.
bool ParseNumber(const std::wstring& text, int32_t low, int32_t high, int32_t* value) {
  if (text.empty() || text.size() > 9) return false;
  int32_t result = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    result = result * 10 + (c - L'0');
  }
  if (result < low || result > high) return false;
  *value = result;
  return true;
}

bool ParseFlag(const std::wstring& text, int32_t* flag) {
  static const struct {
    const wchar_t* name;
    int32_t value;
  } kNames[] = {{L"stretch", 0}, {L"crop", 1}, {L"letterbox", 2}, {L"fill", 3}};
  for (const auto& entry : kNames) {
    if (text == entry.name) {
      *flag = entry.value;
      return true;
    }
  }
  return ParseNumber(text, 0, 3, flag);
}

}  // namespace

bool ParseSize(const std::wstring& text, int32_t* width, int32_t* height) {
  const size_t x = text.find(L'x');
  if (x == std::wstring::npos) return false;
  return ParseNumber(text.substr(0, x), 1, kMaxDimension, width) &&
         ParseNumber(text.substr(x + 1), 1, kMaxDimension, height);
}

bool ParseOptions(const std::vector<std::wstring>& args, HostOptions* options,
                  std::string* error) {
  HostOptions parsed;
  if (args.empty()) {
    *error = "no command given (resize or demo)";
    return false;
  }
  if (args[0] == L"demo") {
    parsed.command = Command::kDemo;
  } else if (args[0] == L"resize") {
    parsed.command = Command::kResize;
  } else {
    *error = "unknown command '" + Narrow(args[0]) + "' (resize or demo)";
    return false;
  }
  std::vector<std::wstring> positional;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::wstring& arg = args[i];
    const bool isOption = arg.size() > 2 && arg[0] == L'-' && arg[1] == L'-';
    if (!isOption) {
      positional.push_back(arg);
      continue;
    }
    if (arg == L"--top-down") {
      parsed.topDown = true;
      continue;
    }
    const bool takesValue = arg == L"--size" || arg == L"--flag" || arg == L"--method" ||
                            arg == L"--dll" || arg == L"--input-size" || arg == L"--format";
    if (!takesValue) {
      *error = "unknown option " + Narrow(arg);
      return false;
    }
    if (i + 1 >= args.size()) {
      *error = "option " + Narrow(arg) + " needs a value";
      return false;
    }
    const std::wstring& value = args[++i];
    if (arg == L"--size") {
      if (!ParseSize(value, &parsed.width, &parsed.height)) {
        *error = "bad --size '" + Narrow(value) + "' (expected WxH, 1 to 65535 each)";
        return false;
      }
      parsed.hasSize = true;
    } else if (arg == L"--input-size") {
      if (!ParseSize(value, &parsed.inputWidth, &parsed.inputHeight)) {
        *error = "bad --input-size '" + Narrow(value) + "' (expected WxH, 1 to 65535 each)";
        return false;
      }
      parsed.hasInputSize = true;
    } else if (arg == L"--flag") {
      if (!ParseFlag(value, &parsed.flag)) {
        *error = "bad --flag '" + Narrow(value) +
                 "' (expected 0 to 3, stretch, crop, letterbox or fill)";
        return false;
      }
      parsed.hasFlag = true;
    } else if (arg == L"--method") {
      if (!ParseNumber(value, 0, 11, &parsed.method)) {
        *error = "bad --method '" + Narrow(value) + "' (expected 0 to 11)";
        return false;
      }
      parsed.hasMethod = true;
    } else if (arg == L"--format") {
      if (value == L"rgb24") {
        parsed.format = RawFormat::kRgb24;
      } else if (value == L"rgb32") {
        parsed.format = RawFormat::kRgb32;
      } else {
        *error = "bad --format '" + Narrow(value) + "' (expected rgb24 or rgb32)";
        return false;
      }
    } else {
      if (value.empty()) {
        *error = "option --dll needs a path";
        return false;
      }
      parsed.dll = value;
    }
  }
  if (parsed.command == Command::kDemo) {
    if (positional.size() != 1) {
      *error = "demo takes one argument: the contact sheet to write";
      return false;
    }
    parsed.output = positional[0];
  } else {
    if (positional.size() != 2) {
      *error = "resize takes two arguments: IN and OUT";
      return false;
    }
    parsed.input = positional[0];
    parsed.output = positional[1];
    const bool rawIn = parsed.input == L"-";
    if (rawIn && (!parsed.hasInputSize || parsed.format == RawFormat::kNone)) {
      *error = "a raw stream on standard input needs --input-size WxH and --format rgb24|rgb32";
      return false;
    }
    if (!rawIn && (parsed.hasInputSize || parsed.format != RawFormat::kNone)) {
      *error = "--input-size and --format apply only to a raw stream on standard input (-)";
      return false;
    }
  }
  *options = parsed;
  return true;
}

const char* UsageText() {
  return "usage: corvantis-host resize IN OUT [--size WxH] [--flag N|stretch|crop|letterbox|fill]\n"
         "                                  [--method N] [--top-down] [--dll PATH]\n"
         "                                  [--input-size WxH --format rgb24|rgb32]\n"
         "       corvantis-host demo SHEET.png [--dll PATH]\n";
}

}  // namespace corvantis::host
