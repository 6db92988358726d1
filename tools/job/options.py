"""The command line of `corvantis resize`: one table drives parsing, usage and help."""

import re

MAX_DIMENSION = 65535


class UsageError(Exception):
    """A mistake on the command line: reported with the usage, status 2."""


# The scaling methods and resize flags by number, with their names.
METHODS = [
    (0, "gdip-default", "GDI+ default interpolation"),
    (1, "gdip-low-quality", "GDI+ low quality"),
    (2, "gdip-high-quality", "GDI+ high quality"),
    (3, "gdip-bilinear", "GDI+ bilinear"),
    (4, "gdip-bicubic", "GDI+ bicubic"),
    (5, "gdip-nearest", "GDI+ nearest neighbour"),
    (6, "gdip-hq-bilinear", "GDI+ high-quality bilinear"),
    (7, "gdip-hq-bicubic", "GDI+ high-quality bicubic"),
    (8, "gdi-coloroncolor", "GDI StretchBlt, COLORONCOLOR"),
    (9, "gdi-halftone", "GDI StretchBlt, HALFTONE"),
    (10, "nearest", "our nearest neighbour (exact)"),
    (11, "bilinear", "our bilinear with its defined 8-bit arithmetic"),
    (12, "linear", "triangle filter, anti-aliased when shrinking"),
    (13, "area", "box filter: area-weighted mean"),
    (14, "lanczos", "Lanczos, a = 3"),
]
FLAGS = [
    (0, "stretch", "the whole picture to the whole frame"),
    (1, "crop", "the centre of the picture at its own scale"),
    (2, "letterbox", "the whole picture, aspect kept, with black bars"),
    (3, "fill", "the frame filled, aspect kept, the rest cut"),
]

# The methods that carry a 32-bit frame's fourth byte through; the platform's
# other drawing modes clear it.
FOURTH_BYTE_METHODS = {8, 10, 11, 12, 13, 14}
# Of those, the ones that mix neighbouring pixels: with alpha they work on
# premultiplied colour, as Pillow's resampling does. Nearest-pixel methods
# copy pixels whole and need no premultiplying.
MIXING_METHODS = {11, 12, 13, 14}

# What a user gets with no --flag or --method: ffmpeg's scale (the whole
# picture, stretched) with lanczos. The filter's own defaults, for graphs
# that set nothing, are 300x200, crop and nearest.
DEFAULT_FLAG = 0
DEFAULT_METHOD = 14
AUDIO_CHOICES = ("auto", "copy", "encode", "none")


class SizeSpec:
    """A --size as typed: each side a number of pixels, 0 for the input's
    own, -N to keep the aspect ratio rounded to a multiple of N; or a
    percentage of both sides."""

    def __init__(self, width=0, height=0, percent=None, text=""):
        self.width, self.height, self.percent, self.text = width, height, percent, text

    def resolve(self, in_width, in_height):
        """The output size for an input of in_width x in_height."""
        if self.percent is not None:
            w = _round_half_up(in_width * self.percent / 100.0)
            h = _round_half_up(in_height * self.percent / 100.0)
        else:
            w = in_width if self.width == 0 else self.width
            h = in_height if self.height == 0 else self.height
            if w < 0 and h < 0:
                w, h = in_width, in_height
            elif w < 0:
                w = _rescale(h, in_width, in_height * -w) * -w
            elif h < 0:
                h = _rescale(w, in_height, in_width * -h) * -h
        if w < 1 or h < 1 or w > MAX_DIMENSION or h > MAX_DIMENSION:
            raise UsageError(
                f"--size {self.text} makes {w}x{h} of a {in_width}x{in_height} input "
                f"(each side must be 1 to {MAX_DIMENSION})")
        return w, h


def _round_half_up(value):
    return int(value + 0.5)


def _rescale(a, b, c):
    """a * b / c rounded to the nearest integer, halves away from zero (as
    ffmpeg's scale rounds a side kept in proportion)."""
    return (a * b + c // 2) // c


_SIDE = r"([0-9]{1,5}|-[0-9]{1,2}|)"


def parse_size(text):
    """WxH (or WXH); a side left empty or -1 keeps the aspect ratio, -2 keeps
    it rounded to even (-N: to a multiple of N), 0 is the input's; or N%."""
    percent = re.fullmatch(r"([0-9]{1,4}(?:\.[0-9]{1,3})?)%", text)
    if percent:
        value = float(percent.group(1))
        if value <= 0:
            raise UsageError(f"bad --size '{text}' (a percentage above 0)")
        return SizeSpec(percent=value, text=text)
    match = re.fullmatch(_SIDE + "[xX]" + _SIDE, text)
    if not match:
        raise UsageError(f"bad --size '{text}' (expected WxH, Wx, xH, Wx-2 or N%)")
    sides = []
    for side in match.groups():
        value = -1 if side == "" else int(side)
        if value > MAX_DIMENSION or value == -0 and side.startswith("-"):
            raise UsageError(f"bad --size '{text}' (each side 1 to {MAX_DIMENSION})")
        sides.append(value)
    if sides[0] == -1 and sides[1] == -1 and match.group(1) == "" and match.group(2) == "":
        raise UsageError(f"bad --size '{text}' (expected WxH, Wx, xH, Wx-2 or N%)")
    return SizeSpec(width=sides[0], height=sides[1], text=text)


def parse_exact_size(text):
    match = re.fullmatch(r"([0-9]{1,5})[xX]([0-9]{1,5})", text)
    if not match or not all(1 <= int(v) <= MAX_DIMENSION for v in match.groups()):
        raise UsageError(f"bad size '{text}' (expected WxH, 1 to {MAX_DIMENSION} each)")
    return int(match.group(1)), int(match.group(2))


def _named(table, what):
    names = {name: number for number, name, _ in table}

    def parse(text):
        key = text.strip().lower()
        if key in names:
            return names[key]
        if re.fullmatch(r"[0-9]{1,2}", key) and int(key) in names.values():
            return int(key)
        choices = ", ".join(name for _, name, _ in table)
        raise UsageError(f"bad --{what} '{text}' (expected 0 to {len(table) - 1} or one of: "
                         f"{choices})")
    return parse


def _number(name, low, high):
    def parse(text):
        if not re.fullmatch(r"[0-9]{1,3}", text) or not low <= int(text) <= high:
            raise UsageError(f"bad --{name} '{text}' (expected a whole number from {low} to "
                             f"{high})")
        return int(text)
    return parse


def _word(name):
    def parse(text):
        if not re.fullmatch(r"[A-Za-z0-9][A-Za-z0-9_.+-]{0,63}", text):
            raise UsageError(f"bad --{name} '{text}' (expected a name such as "
                             f"{'libx264' if name == 'video-codec' else 'medium'})")
        return text
    return parse


def _choice(name, choices):
    def parse(text):
        if text.lower() not in choices:
            raise UsageError(f"bad --{name} '{text}' (expected {', '.join(choices)})")
        return text.lower()
    return parse


def _raw_format(text):
    formats = {"bgr24": "bgr24", "rgb24": "bgr24", "bgra": "bgra", "rgb32": "bgra"}
    if text.lower() not in formats:
        raise UsageError(f"bad --format '{text}' (expected bgr24, bgra, rgb24 or rgb32)")
    return formats[text.lower()]


class Option:
    """One row of the table: the names (long first), where the value goes,
    the help text, the value's name (empty: a switch) and its parser."""

    def __init__(self, names, dest, help, metavar="", parse=None, group="resize"):
        self.names, self.dest, self.help = names, dest, help
        self.metavar, self.parse, self.group = metavar, parse, group


OPTIONS = [
    Option(("--size",), "size", "the output frame: WxH; Wx, xH or Wx-1 keep the aspect ratio, "
           "-2 keeps it rounded to even; N% scales both sides (default: the input's size)",
           "SIZE", parse_size),
    Option(("--flag",), "flag", "how the picture meets the frame (default: stretch)",
           "NAME|N", _named(FLAGS, "flag")),
    Option(("--method",), "method", "the scaling method (default: lanczos)", "NAME|N",
           _named(METHODS, "method")),
    Option(("--overwrite", "-y"), "overwrite", "replace OUT if it exists"),
    Option(("--no-overwrite", "-n"), "no_overwrite", "never replace OUT: stop if it exists"),
    Option(("--quiet", "-q"), "quiet", "no progress and no summary line; warnings and errors "
           "still"),
    Option(("--top-down",), "top_down", "ask the filter for a top-down output frame"),
    Option(("--arch",), "arch", "run the 32-bit (x86, the default) or the 64-bit (x64) DLL and "
           "host", "x86|x64", _choice("arch", ("x86", "x64"))),
    Option(("--threads",), "threads", "threads for methods 10 to 14: 0 chooses by the frame's "
           "size (the default), 1 is the streaming thread alone, up to 64",
           "N", _number("threads", 0, 64)),
    Option(("--dll",), "dll", "load the filter from this DLL instead of the registered one",
           "PATH", str),
    Option(("--quality",), "quality", "JPEG output quality, 1 to 100 (default: 92)", "N",
           _number("quality", 1, 100), group="pictures"),
    Option(("--input-size",), "input_size", "the size of raw frames on standard input", "WxH",
           parse_exact_size, group="raw"),
    Option(("--format",), "format", "raw frames: bgr24 (also rgb24) or bgra (also rgb32)",
           "F", _raw_format, group="raw"),
    Option(("--video-codec",), "video_codec", "the encoder (default: the container's, as "
           "ffmpeg picks it: libx264 for .mp4 and .mkv)", "NAME", _word("video-codec"),
           group="video"),
    Option(("--crf",), "crf", "constant rate factor of the encoder, 0 to 63 (default: the "
           "encoder's; 23 for libx264)", "N", _number("crf", 0, 63), group="video"),
    Option(("--preset",), "preset", "the encoder's preset, e.g. veryfast, medium, slow "
           "(default: the encoder's)", "NAME", _word("preset"), group="video"),
    Option(("--audio",), "audio", "auto: copy the audio where the container takes it, "
           "otherwise encode it with the container's codec (the default); copy; encode; none",
           "MODE", _choice("audio", AUDIO_CHOICES), group="video"),
    Option(("--help", "-h"), "help", "this text"),
]
GROUPS = [("resize", ""), ("pictures", "Pictures"), ("video", "Video files"),
          ("raw", "Raw frames on standard input (IN is -)")]


class Arguments:
    """What the command line says: every option's value, None where it was
    left out."""

    def __init__(self):
        self.input = self.output = ""
        for option in OPTIONS:
            setattr(self, option.dest, False if not option.metavar else None)
        self.arch = "x86"
        self.given = set()

    @property
    def flag_code(self):
        return DEFAULT_FLAG if self.flag is None else self.flag

    @property
    def method_code(self):
        return DEFAULT_METHOD if self.method is None else self.method


def _lookup(name):
    for option in OPTIONS:
        if name in option.names:
            return option
    return None


def parse(argv):
    """The arguments after `resize`. Raises UsageError for any mistake."""
    args = Arguments()
    positional = []
    i = 0
    while i < len(argv):
        arg = argv[i]
        i += 1
        if arg == "--":
            positional.extend(argv[i:])
            break
        if arg == "-" or not arg.startswith("-"):
            positional.append(arg)
            continue
        name, equals, value = arg.partition("=")
        option = _lookup(name if arg.startswith("--") else arg)
        if option is None:
            raise UsageError(f"unknown option {arg}")
        if not option.metavar:
            if equals:
                raise UsageError(f"option {name} takes no value")
            setattr(args, option.dest, True)
        else:
            if not equals:
                if i >= len(argv):
                    raise UsageError(f"option {name} needs a value")
                value = argv[i]
                i += 1
            if value == "":
                raise UsageError(f"option {name} needs a value")
            setattr(args, option.dest, option.parse(value))
        args.given.add(option.dest)
    if args.help:
        return args
    if len(positional) != 2:
        raise UsageError("resize takes two arguments: IN and OUT")
    args.input, args.output = positional
    if args.overwrite and args.no_overwrite:
        raise UsageError("--overwrite (-y) and --no-overwrite (-n) contradict each other")
    raw_in = args.input == "-"
    if raw_in and (args.input_size is None or args.format is None):
        raise UsageError("a raw stream on standard input needs --input-size WxH and "
                         "--format bgr24 or bgra")
    if not raw_in and (args.input_size is not None or args.format is not None):
        raise UsageError("--input-size and --format are for a raw stream on standard input "
                         "(-); a file brings its own")
    return args


def usage(program):
    pad = " " * len(program)
    return (f"usage: {program} resize IN OUT [--size SIZE] [--flag NAME|N] [--method NAME|N]\n"
            f"       {pad}        [-y|-n] [--quiet] [more options: {program} resize --help]\n")


def help_text(program):
    lines = [usage(program).rstrip("\n"), "",
             "Resizes a picture, a folder of frames, a video or raw frames through the",
             "Corvantis DirectShow filter, run under Wine.",
             "  IN   a BMP, PNG or JPEG picture, a folder of numbered frames, a video file",
             "       (any that ffmpeg reads), or - for raw frames on standard input",
             "  OUT  a .bmp, .png or .jpg picture, a folder (frame_000001.png ...), a video",
             "       file (any container ffmpeg writes), or - for raw frames on standard",
             "       output (rows top first, packed, as ffmpeg's rawvideo)",
             "Options take --name VALUE or --name=VALUE; names are case-insensitive.",
             "An existing OUT is replaced only with -y; without -y or -n a terminal asks,",
             "anything else refuses."]
    for group, title in GROUPS:
        lines.append("")
        if title:
            lines.append(title + ":")
        for option in OPTIONS:
            if option.group != group:
                continue
            names = ", ".join(reversed(option.names)) if len(option.names) > 1 else option.names[0]
            left = f"  {names} {option.metavar}".rstrip()
            lines.extend(_wrap(left, option.help))
    lines += ["", "Flags:"]
    lines += [f"  {n:2d}  {name:<18} {text}" for n, name, text in FLAGS]
    lines += ["", "Methods (12 to 14 are exact resampling filters, best for photographs):"]
    lines += [f"  {n:2d}  {name:<18} {text}" for n, name, text in METHODS]
    lines += ["",
              "Defaults: this command scales the whole picture (stretch) with lanczos, as",
              "ffmpeg's scale filter does. The filter itself, in a graph that sets nothing,",
              "makes 300x200 with crop and nearest.",
              "A video keeps every frame's time stamp, so its audio stays in sync; pictures",
              "with alpha are resampled with premultiplied colour, as Pillow does.",
              "Exit status: 0 done, 1 failed, 2 usage error, 128+N stopped by signal N."]
    return "\n".join(lines) + "\n"


def _wrap(left, text, column=26, width=79):
    words = text.split()
    lines, line = [], ""
    for word in words:
        if line and column + len(line) + 1 + len(word) > width:
            lines.append(line)
            line = word
        else:
            line = f"{line} {word}" if line else word
    lines.append(line)
    out = []
    if len(left) + 1 < column:
        out.append(left.ljust(column) + lines[0])
    else:
        out.append(left)
        out.append(" " * column + lines[0])
    out += [" " * column + rest for rest in lines[1:]]
    return out
