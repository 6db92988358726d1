/*
 * Turns the host's arguments into a HostOptions and makes the usage, help and version texts.
 * ParseOptions settles help and version first, then reads the command, sorts the rest into options
 * and positional arguments, and last checks the combinations that the command allows. It works on
 * a local copy handed over only when everything has passed, so a failed parse leaves the caller's
 * options as they were. The method and flag tables serve both the parser and the help, so an entry
 * added there is accepted and listed at once.
 */
#include "tools/options.h"

#include <windows.h>

#include <cstdio>

#include "tools/message_text.h"

namespace corvantis::host {
namespace {

// The messages for --size and --input-size spell this bound out, so a change here has to be made
// there too.
constexpr int32_t kMaxDimension = 65535;
constexpr const char* kVersion = CORVANTIS_VERSION;

// Compares wide text with a narrow name unit by unit, which suits the plain ASCII names of the
// tables. Both must end together: neither "fil" nor "fills" matches "fill".
bool Matches(const std::wstring& text, const char* name) {
  size_t i = 0;
  for (; name[i]; ++i) {
    if (i >= text.size() || text[i] != static_cast<wchar_t>(name[i])) return false;
  }
  return i == text.size();
}

// A decimal number in [low, high], nothing else around it.
bool ParseNumber(const std::wstring& text, int32_t low, int32_t high, int32_t* value) {
  // Nine digits at most keep the sum inside int32_t: 999999999 fits, while ten digits could
  // overflow before the range check. Leading zeros count towards the nine.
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

// Any 32-bit integer, with an optional minus sign.
bool ParseInteger(const std::wstring& text, int32_t* value) {
  const bool negative = !text.empty() && text[0] == L'-';
  const std::wstring digits = negative ? text.substr(1) : text;
  // A lone minus sign leaves no digits and fails here. Ten digits are enough for 2147483648, and
  // since int64_t holds any ten digits, the range check below sees the true number.
  if (digits.empty() || digits.size() > 10) return false;
  int64_t result = 0;
  for (wchar_t c : digits) {
    if (c < L'0' || c > L'9') return false;
    result = result * 10 + (c - L'0');
  }
  // The sign goes on before the range check, so that -2147483648 passes although 2147483648 does
  // not.
  if (negative) result = -result;
  if (result < INT32_MIN || result > INT32_MAX) return false;
  *value = static_cast<int32_t>(result);
  return true;
}

// Names are tried first, and a text that is no name is read as an integer: "letterbox" and "2"
// both give 2, and 99 passes although no entry has it.
bool ParseNamed(const std::wstring& text, const std::vector<NamedValue>& names, int32_t* value) {
  for (const NamedValue& entry : names) {
    if (Matches(text, entry.name)) {
      *value = entry.value;
      return true;
    }
  }
  return ParseInteger(text, value);
}

// Puts commas between the names and "or" before the last one: "stretch, crop, letterbox or fill".
std::string NameList(const std::vector<NamedValue>& names) {
  std::string list;
  for (size_t i = 0; i < names.size(); ++i) {
    list += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ");
    list += names[i].name;
  }
  return list;
}

// A name missing here is refused as unknown. A name added here also needs its own branch in
// ParseOptions, whose last else takes what is left as the DLL's path.
bool TakesValue(const std::wstring& option) {
  return option == L"--size" || option == L"--flag" || option == L"--method" ||
         option == L"--dll" || option == L"--input-size" || option == L"--format" ||
         option == L"--shared-frames" || option == L"--slots";
}

bool IsHelp(const std::wstring& arg) { return arg == L"--help" || arg == L"-h"; }

}  // namespace

// Built on the first call and kept to the end of the program, so references to the list and its
// entries stay valid. ParseNamed stores an entry's value, not its position.
const std::vector<NamedValue>& MethodNames() {
  static const std::vector<NamedValue> kMethods = {
      {"gdip-default", 0, "GDI+ default interpolation"},
      {"gdip-low-quality", 1, "GDI+ low quality"},
      {"gdip-high-quality", 2, "GDI+ high quality"},
      {"gdip-bilinear", 3, "GDI+ bilinear"},
      {"gdip-bicubic", 4, "GDI+ bicubic"},
      {"gdip-nearest", 5, "GDI+ nearest neighbour"},
      {"gdip-hq-bilinear", 6, "GDI+ high-quality bilinear"},
      {"gdip-hq-bicubic", 7, "GDI+ high-quality bicubic"},
      {"gdi-coloroncolor", 8, "GDI StretchBlt, COLORONCOLOR"},
      {"gdi-halftone", 9, "GDI StretchBlt, HALFTONE"},
      {"nearest", 10, "our nearest neighbour (exact)"},
      {"bilinear", 11, "our bilinear with its defined 8-bit arithmetic"},
      {"linear", 12, "triangle filter, anti-aliased when shrinking"},
      {"area", 13, "box filter: area-weighted mean"},
      {"lanczos", 14, "Lanczos, a = 3"},
  };
  return kMethods;
}

// The order here is also the order in the help and in the message for a bad --flag.
const std::vector<NamedValue>& FlagNames() {
  static const std::vector<NamedValue> kFlags = {
      {"stretch", 0, "the whole picture to the whole frame"},
      {"crop", 1, "the centre of the picture at its own scale"},
      {"letterbox", 2, "the whole picture, aspect kept, with black bars"},
      {"fill", 3, "the frame filled, aspect kept, the rest cut"},
  };
  return kFlags;
}

// Searches by value, so the order of the table does not matter: 10 gives "nearest".
std::string MethodName(int32_t method) {
  for (const NamedValue& entry : MethodNames()) {
    if (entry.value == method) return entry.name;
  }
  return "";
}

// Splits at the first x, so in "1x2x3" the height is "2x3" and fails on its second x. The width
// may already be written when the height fails; ParseOptions then drops its copy, so the half-set
// size goes no further.
bool ParseSize(const std::wstring& text, int32_t* width, int32_t* height) {
  const size_t x = text.find(L'x');
  if (x == std::wstring::npos) return false;
  return ParseNumber(text.substr(0, x), 1, kMaxDimension, width) &&
         ParseNumber(text.substr(x + 1), 1, kMaxDimension, height);
}

// The first mistake found ends the parse with its message. An option given twice keeps its last
// value.
bool ParseOptions(const std::vector<std::wstring>& args, HostOptions* options,
                  std::string* error) {
  HostOptions parsed;
  if (args.empty()) {
    *error = "no command given (resize, demo or help)";
    return false;
  }
  // Help wins over anything else on the line, mistakes included.
  for (const std::wstring& arg : args) {
    // The word "help" counts only in first place, told by the address of the argument, so a file
    // of that name can still be given to resize. The dashed forms count anywhere, even where an
    // option's value would stand.
    if (IsHelp(arg) || (&arg == &args[0] && arg == L"help")) {
      options->command = Command::kHelp;
      return true;
    }
  }
  // Counts only in first place, and whatever follows is not looked at. Further along the line,
  // --version ends as an unknown option.
  if (args[0] == L"--version") {
    options->command = Command::kVersion;
    return true;
  }
  if (args[0] == L"demo") {
    parsed.command = Command::kDemo;
  } else if (args[0] == L"resize") {
    parsed.command = Command::kResize;
  } else {
    *error = "unknown command '" + MessageText(args[0]) + "' (resize, demo or help)";
    return false;
  }
  std::vector<std::wstring> positional;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::wstring& arg = args[i];
    // At least one character must follow the two dashes, so "-" (a raw stream) and "--" are
    // positional, and so is a word with a single dash.
    const bool isOption = arg.size() > 2 && arg[0] == L'-' && arg[1] == L'-';
    if (!isOption) {
      positional.push_back(arg);
      continue;
    }
    // --name=value and --name value alike.
    const size_t equals = arg.find(L'=');
    // Without an equals sign, equals is npos and substr takes the whole argument.
    const std::wstring name = arg.substr(0, equals);
    // The switch has no value: "--top-down=1" is not taken here and is refused below as unknown.
    if (name == L"--top-down" && equals == std::wstring::npos) {
      parsed.topDown = true;
      continue;
    }
    if (!TakesValue(name)) {
      *error = "unknown option " + MessageText(arg);
      return false;
    }
    std::wstring value;
    if (equals != std::wstring::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // The next argument is taken whatever it looks like: in "--size --flag", "--flag" becomes
      // the value and ParseSize refuses it. Moving i on keeps the value from being read again as
      // an argument.
      value = args[++i];
    }
    // Catches "--size=", an empty argument, and an option at the end of the line.
    if (value.empty()) {
      *error = "option " + MessageText(name) + " needs a value";
      return false;
    }
    if (name == L"--size") {
      if (!ParseSize(value, &parsed.width, &parsed.height)) {
        *error = "bad --size '" + MessageText(value) + "' (expected WxH, 1 to 65535 each)";
        return false;
      }
      parsed.hasSize = true;
    } else if (name == L"--input-size") {
      if (!ParseSize(value, &parsed.inputWidth, &parsed.inputHeight)) {
        *error = "bad --input-size '" + MessageText(value) + "' (expected WxH, 1 to 65535 each)";
        return false;
      }
      parsed.hasInputSize = true;
    } else if (name == L"--flag") {
      if (!ParseNamed(value, FlagNames(), &parsed.flag)) {
        *error = "bad --flag '" + MessageText(value) + "' (expected a number or " +
                 NameList(FlagNames()) + ")";
        return false;
      }
      // 0 is a real flag (stretch), so the number alone could not tell a given flag from an absent
      // one. The same goes for hasMethod.
      parsed.hasFlag = true;
    } else if (name == L"--method") {
      if (!ParseNamed(value, MethodNames(), &parsed.method)) {
        *error = "bad --method '" + MessageText(value) + "' (expected a number or a method name: " +
                 ProgramName() + " help lists them)";
        return false;
      }
      parsed.hasMethod = true;
    } else if (name == L"--format") {
      // Both spellings give the same value, so later code cannot tell which one was typed.
      if (value == L"rgb24" || value == L"bgr24") {
        parsed.format = RawFormat::kRgb24;
      } else if (value == L"rgb32" || value == L"bgra") {
        parsed.format = RawFormat::kRgb32;
      } else {
        *error = "bad --format '" + MessageText(value) + "' (expected bgr24, bgra, rgb24 or rgb32)";
        return false;
      }
    } else if (name == L"--shared-frames") {
      parsed.sharedFrames = value;
    } else if (name == L"--slots") {
      // The lower bound of 1 leaves 0 to mean that --slots was not given, which the pairing check
      // below relies on.
      if (!ParseNumber(value, 1, 64, &parsed.slots)) {
        *error = "bad --slots '" + MessageText(value) + "' (expected 1 to 64)";
        return false;
      }
    } else {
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
    // Raw bytes carry neither their size nor their layout, so both options are required here.
    if (rawIn && (!parsed.hasInputSize || parsed.format == RawFormat::kNone)) {
      *error = "a raw stream on standard input needs --input-size WxH and --format bgr24 or bgra";
      return false;
    }
    // One of the two beside a file or folder is refused rather than ignored.
    if (!rawIn && (parsed.hasInputSize || parsed.format != RawFormat::kNone)) {
      *error = "--input-size and --format apply only to a raw stream on standard input (-)";
      return false;
    }
    // The first test holds when just one of the pair was given: with --slots 4 alone, the name is
    // empty (true) and slots == 0 is false, so they differ. The second test applies once there is
    // a name, and both ends must then be "-".
    if ((parsed.sharedFrames.empty() != (parsed.slots == 0)) ||
        (!parsed.sharedFrames.empty() && (!rawIn || parsed.output != L"-" || !parsed.hasSize))) {
      *error = "--shared-frames and --slots go together, with --size, from - to -";
      return false;
    }
  }
  *options = parsed;
  return true;
}

std::string ProgramName() {
  char name[260];
  const DWORD length = GetEnvironmentVariableA("CORVANTIS_PROGRAM", name, sizeof name);
  // A value that does not fit makes the call return the size it needs, which is above 260, so the
  // default name is used. A length of 0 means unset or empty. On success the length leaves out the
  // NUL.
  if (length > 0 && length < sizeof name) return std::string(name, length);
  return "corvantis-host";
}

std::string UsageText() {
  const std::string program = ProgramName();
  // Blanks as long as the program's name, with the eight after them standing for " resize ", line
  // the second row up under IN whatever a wrapper calls the program.
  const std::string pad(program.size(), ' ');
  return "usage: " + program + " resize IN OUT [--size WxH] [--flag NAME|N] [--method NAME|N]\n" +
         "       " + pad + "        [--top-down] [--dll PATH] [--input-size WxH --format bgr24|bgra]\n" +
         "       " + program + " help\n";
}

std::string HelpText() {
  const std::string program = ProgramName();
  std::string text = UsageText();
  text +=
      "\n"
      "Runs pictures or video through a DirectShow graph with the Corvantis filter.\n"
      "  IN   a BMP, PNG or JPEG picture, a folder of numbered frames, or - for raw\n"
      "       frames on standard input (then --input-size and --format are needed)\n"
      "  OUT  a .bmp or .png file, a folder (frame_000001.png ...), or - for raw\n"
      "       frames on standard output (rows top first, packed, as ffmpeg's rawvideo)\n"
      "Options take --name VALUE or --name=VALUE.\n"
      "  --size WxH        the output frame (default: the filter's, 300x200)\n"
      "  --flag NAME|N     how the picture meets the frame (default: crop)\n"
      "  --method NAME|N   the scaling method (default: nearest)\n"
      "  --top-down        ask for a top-down output frame\n"
      "  --dll PATH        load the filter from this DLL instead of the registered one\n"
      "  --input-size WxH  the size of raw input frames\n"
      "  --format F        raw frames: bgr24 (also rgb24) or bgra (also rgb32)\n"
      "  -h, --help        this text;  --version  the version\n"
      "\nFlags (any other number goes to the filter as it is):\n";
  // snprintf cuts a row at 159 characters, and a cut row loses its newline. The columns before the
  // description take 25, which leaves 133 for the description.
  char line[160];
  for (const NamedValue& flag : FlagNames()) {
    std::snprintf(line, sizeof line, "  %2d  %-18s %s\n", flag.value, flag.name, flag.description);
    text += line;
  }
  text += "\nMethods (any other number goes to the filter, which may refuse it):\n";
  for (const NamedValue& method : MethodNames()) {
    std::snprintf(line, sizeof line, "  %2d  %-18s %s\n", method.value, method.name,
                  method.description);
    text += line;
  }
  return text;
}

// The pointer size gives the bitness of this build, 32 or 64. It matters to the user because a
// process can load only a filter DLL of its own bitness.
std::string VersionText() {
  return "corvantis-host " + std::string(kVersion) + " (" +
         std::to_string(sizeof(void*) * 8) + "-bit)\n";
}

}  // namespace corvantis::host
