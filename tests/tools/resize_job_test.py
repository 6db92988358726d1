"""./corvantis resize as a user runs it: pictures, folders, videos and raw pipes
through native ffmpeg, Pillow and this build's host and DLL under Wine.
Writes a JUnit-style report.
    resize_job_test.py SCRIPT BUILD_ROOT DLL ARCH REPORT"""

import io
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from xml.sax.saxutils import quoteattr

import numpy
from PIL import Image, ImageDraw

SCRIPT, BUILD_ROOT, DLL, ARCH, REPORT = sys.argv[1:6] if len(sys.argv) >= 6 else [None] * 5
WORK = None


def corvantis(*args, stdin=None, input=None, env=None, dll=True, timeout=300):
    """Runs `corvantis resize ARGS --arch ARCH [--dll DLL]` in the work folder:
    (status, stdout bytes, stderr text)."""
    argv = [SCRIPT, "resize", "--arch", ARCH] + (["--dll", DLL] if dll else []) + list(args)
    run_env = dict(os.environ, CORVANTIS_BUILD=BUILD_ROOT, **(env or {}))
    done = subprocess.run(argv, cwd=WORK, stdin=stdin if input is None else None, input=input,
                          capture_output=True, env=run_env, timeout=timeout)
    return done.returncode, done.stdout, done.stderr.decode("utf-8", "replace")


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-y", *args], cwd=WORK, check=True)


def probe(path, entries, stream="v:0"):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", stream, "-count_packets",
                          "-show_entries", entries, "-of", "json", "file:" + path], cwd=WORK,
                         capture_output=True, check=True).stdout
    return json.loads(out)


def streams(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=codec_type,codec_name",
                          "-of", "json", "file:" + path], cwd=WORK, capture_output=True,
                         check=True).stdout
    return [(s["codec_type"], s["codec_name"]) for s in json.loads(out)["streams"]]


def frame_times(path):
    data = probe(path, "frame=pts_time")
    return [round(float(f["pts_time"]), 3) for f in data["frames"]]


def decode(path, size):
    """The video's frames as ffmpeg shows them, BGR24."""
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", "file:" + path, "-f", "rawvideo",
                          "-pix_fmt", "bgr24", "-"], cwd=WORK, capture_output=True,
                         check=True).stdout
    return numpy.frombuffer(raw, numpy.uint8).reshape(-1, size[1], size[0], 3)


def w(name):
    return os.path.join(WORK, name)


def quadrants(size, colours=((255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255))):
    """A picture of four flat quadrants: a wrong shape or a striped frame
    shows at once."""
    image = Image.new("RGB", size)
    draw = ImageDraw.Draw(image)
    width, height = size
    boxes = [(0, 0, width // 2 - 1, height // 2 - 1), (width // 2, 0, width - 1, height // 2 - 1),
             (0, height // 2, width // 2 - 1, height - 1), (width // 2, height // 2, width - 1,
                                                           height - 1)]
    for box, colour in zip(boxes, colours):
        draw.rectangle(box, fill=colour)
    return image


def quadrant_colours(pixels):
    """The colours at the centres of the four quadrants of an HxWx3 array."""
    height, width = pixels.shape[:2]
    return [tuple(int(v) for v in pixels[y, x]) for y, x in
            ((height // 4, width // 4), (height // 4, 3 * width // 4),
             (3 * height // 4, width // 4), (3 * height // 4, 3 * width // 4))]


def close(a, b, tolerance=40):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def setUpModule():
    global WORK
    WORK = tempfile.mkdtemp(prefix="resize-job-")
    quadrants((320, 240)).save(w("quad.png"))
    # 12 frames of 64x48 at 30000/1001 with AAC audio; one without audio.
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=64x48:rate=30000/1001", "-f", "lavfi", "-i",
           "sine=frequency=440:sample_rate=48000", "-frames:v", "12", "-t", "0.4", "-c:v",
           "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", "clip.mp4")
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=50x30:rate=12", "-frames:v", "7", "-c:v", "ffv1",
           "mute.mkv")


def tearDownModule():
    shutil.rmtree(WORK, ignore_errors=True)


class TheSizeAskedForIsTheSizeWritten(unittest.TestCase):
    # From the filter's own 300x200, 200x300 is the same size turned on its
    # side: the filter would keep 300x200 and the frames would be misread.
    CASES = [("200x300", (200, 300)), ("300x200", (300, 200)), ("256x256", (256, 256)),
             ("200X300", (200, 300)), ("50%", (160, 120)), ("100x", (100, 75)),
             ("x30", (40, 30)), ("101x-2", (101, 76)), ("-2x51", (68, 51)), ("0x60", (320, 60))]

    def test_pictures(self):
        for size, expected in self.CASES:
            with self.subTest(size=size):
                status, _, err = corvantis("quad.png", "sized.png", "--size", size,
                                           "--method", "nearest", "-y")
                self.assertEqual(status, 0, err)
                with Image.open(w("sized.png")) as out:
                    self.assertEqual(out.size, expected)
                    colours = quadrant_colours(numpy.asarray(out.convert("RGB")))
                self.assertEqual(colours, [(255, 0, 0), (0, 255, 0), (0, 0, 255),
                                           (255, 255, 255)])

    def test_video_and_raw(self):
        quadrants((64, 48)).save(w("q64.png"))
        ffmpeg("-loop", "1", "-i", "q64.png", "-frames:v", "5", "-r", "25", "-c:v", "libx264",
               "-pix_fmt", "yuv444p", "-qp", "0", "q64.mp4")
        status, _, err = corvantis("q64.mp4", "q.mkv", "--size", "200x300", "-y")
        self.assertEqual(status, 0, err)
        shown = probe(w("q.mkv"), "stream=width,height")["streams"][0]
        self.assertEqual((shown["width"], shown["height"]), (200, 300))
        for frame in decode(w("q.mkv"), (200, 300)):
            colours = quadrant_colours(frame)
            self.assertTrue(all(close(c, e) for c, e in zip(colours, [
                (0, 0, 255), (0, 255, 0), (255, 0, 0), (255, 255, 255)])), colours)
        raw = numpy.asarray(quadrants((64, 48)))[:, :, ::-1].tobytes()
        status, out, err = corvantis("-", "-", "--input-size", "64x48", "--format", "bgr24",
                                     "--size", "200x300", "--method", "nearest", input=raw * 2)
        self.assertEqual(status, 0, err)
        frames = numpy.frombuffer(out, numpy.uint8).reshape(2, 300, 200, 3)
        self.assertEqual(quadrant_colours(frames[1]), [(0, 0, 255), (0, 255, 0), (255, 0, 0),
                                                       (255, 255, 255)])


class SizeGrammar(unittest.TestCase):
    """--size as ffmpeg's scale and ImageMagick read it, resolved against the
    input's size (no run needed)."""

    CASES = [
        ("640x360", (1920, 1080), (640, 360)), ("640X360", (1920, 1080), (640, 360)),
        ("640x", (1920, 1080), (640, 360)), ("x360", (1920, 1080), (640, 360)),
        ("640x-1", (1920, 1080), (640, 360)), ("-1x360", (1920, 1080), (640, 360)),
        ("101x-1", (640, 480), (101, 76)), ("101x-2", (640, 480), (101, 76)),
        ("100x-2", (1000, 333), (100, 34)), ("-4x100", (333, 1000), (32, 100)),
        ("-1x-1", (33, 17), (33, 17)), ("0x50", (33, 17), (33, 50)),
        ("50%", (33, 17), (17, 9)), ("12.5%", (1920, 1080), (240, 135)),
        ("200%", (10, 10), (20, 20)), ("1x1", (65535, 65535), (1, 1)),
    ]
    ERRORS = ["", "x", "640", "640x360x2", "-0x10", "65536x10", "10x65536", "+640x360",
              "640 x 360", "0%", "-%", "1e3x10", "١٢x10", "640x-", "--1x10"]

    def test_sizes(self):
        sys.path.insert(0, os.path.join(os.path.dirname(SCRIPT), "tools", "job"))
        import options
        for text, source, expected in self.CASES:
            with self.subTest(size=text):
                self.assertEqual(options.parse_size(text).resolve(*source), expected)
        for text in self.ERRORS:
            with self.subTest(size=text):
                with self.assertRaises(options.UsageError):
                    options.parse_size(text)
        with self.assertRaises(options.UsageError):
            options.parse_size("1%").resolve(10, 10)  # rounds to nothing
        with self.assertRaises(options.UsageError):
            options.parse_size("x65535").resolve(2, 1)  # too wide


class DefaultsScaleTheWholePicture(unittest.TestCase):
    def test_only_size_stretches_with_lanczos(self):
        status, _, err = corvantis("quad.png", "whole.png", "--size", "64x64", "-y")
        self.assertEqual(status, 0, err)
        with Image.open(w("whole.png")) as out:
            pixels = numpy.asarray(out.convert("RGB"))
        # Every quadrant is there (a crop of the centre at scale 1 would show
        # only the four corners' colours at the middle).
        self.assertTrue(all(close(c, e, 8) for c, e in zip(quadrant_colours(pixels), [
            (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)])))
        # Lanczos rings at the edges between quadrants; nearest would not.
        status, _, err = corvantis("quad.png", "near.png", "--size", "64x64", "--method",
                                   "NEAREST", "--flag", "Stretch", "-y")
        self.assertEqual(status, 0, err)
        with Image.open(w("near.png")) as out:
            self.assertNotEqual(out.tobytes(), Image.open(w("whole.png")).tobytes())

    def test_no_size_keeps_the_input_size(self):
        status, _, err = corvantis("quad.png", "same.bmp", "-y")
        self.assertEqual(status, 0, err)
        with Image.open(w("same.bmp")) as out, Image.open(w("quad.png")) as source:
            self.assertEqual(out.tobytes(), source.convert("RGB").tobytes())


class NothingTypedIsEvaluated(unittest.TestCase):
    CASES = [
        (["clip.mp4", "o.mkv", "--size", "x[$(touch PWNED)]"], "bad --size"),
        (["clip.mp4", "o.mkv", "--size", "a[$(touch PWNED)]x2"], "bad --size"),
        (["quad.png", "o.png", "--size", "$(touch PWNED)x10"], "bad --size"),
        (["clip.mp4", "o.mkv", "--size", "abc"], "bad --size 'abc'"),
        (["clip.mp4", "o.mkv", "--size", "0x0x0"], "bad --size"),
        (["clip.mp4", "o.mkv", "--size", "70000x10"], "bad --size"),
        (["clip.mp4", "o.mkv", "--method", "cubic"], "bad --method 'cubic'"),
        (["clip.mp4", "o.mkv", "--method", "99"], "bad --method '99'"),
        (["clip.mp4", "o.mkv", "--flag", "4"], "bad --flag '4'"),
        (["clip.mp4", "o.mkv", "--crf", "-1"], "bad --crf"),
        (["clip.mp4", "o.mkv", "--preset", "fast;touch PWNED"], "bad --preset"),
        (["clip.mp4", "o.mkv", "--video-codec", "$(touch PWNED)"], "bad --video-codec"),
        (["clip.mp4", "o.mkv", "--audio", "maybe"], "bad --audio"),
        (["quad.png", "o.png", "--quality", "101"], "bad --quality"),
        (["quad.png", "o.png", "--quality", "80"], "--quality is for JPEG"),
        (["clip.mp4", "o.mkv", "--size"], "option --size needs a value"),
        (["clip.mp4", "o.mkv", "--bogus"], "unknown option --bogus"),
        (["clip.mp4"], "resize takes two arguments"),
        (["clip.mp4", "o.mkv", "-y", "-n"], "contradict"),
        (["clip.mp4", "o.mkv", "--input-size", "64x48"], "a file brings its own"),
        (["-", "-", "--size", "8x8"], "needs --input-size WxH and --format bgr24 or bgra"),
        (["clip.mp4", "folder/"], "a video goes to a video file or to -"),
        (["clip.mp4", "still.png"], "a video goes to a video file or to -"),
        (["quad.png", "o.mkv"], "a picture goes to"),
        (["clip.mp4", "o.weird-container"], "ffmpeg knows no container"),
        (["quad.png", "o.png", "--crf", "20"], "are for a video file"),
        (["quad.png", "o.png", "--threads", "65"], "bad --threads"),
        (["quad.png", "o.png", "--threads", "-1"], "bad --threads"),
    ]

    def test_usage_errors(self):
        for args, message in self.CASES:
            with self.subTest(args=args):
                status, _, err = corvantis(*args, input=b"")
                self.assertEqual(status, 2, err)
                self.assertIn(message, err)
                self.assertIn("usage: ", err)
                self.assertNotIn("Traceback", err)
                self.assertFalse(os.path.exists(w("PWNED")))
                self.assertFalse(os.path.exists(w("o.mkv")) or os.path.exists(w("o.png")))
                self.assertEqual([n for n in os.listdir(WORK) if "partial" in n], [])

    def test_help_is_the_option_table(self):
        status, out, _ = corvantis("--help", dll=False)
        self.assertEqual(status, 0)
        text = out.decode()
        for option in ("--size", "--flag", "--method", "--overwrite", "--no-overwrite", "-y",
                       "-n", "--quiet", "--quality", "--crf", "--preset", "--video-codec",
                       "--audio", "--input-size", "--format", "--top-down", "--dll", "--arch",
                       "--threads"):
            self.assertIn(option, text)
        self.assertIn("lanczos", text)
        self.assertIn("300x200 with crop and nearest", text)


class FilesItNeverWrote(unittest.TestCase):
    def setUp(self):
        self.frames_in = w("frames_in")
        self.frames_out = w("frames_out")
        for folder in (self.frames_in, self.frames_out):
            shutil.rmtree(folder, ignore_errors=True)
            os.mkdir(folder)
        for n in range(1, 4):
            quadrants((40, 30)).save(os.path.join(self.frames_in, f"shot{n}.png"))
        # The user's own files, named as frames are.
        self.users = {}
        for n in range(1, 10):
            name = f"frame_{n:06d}.png"
            Image.new("RGB", (8, 8), (n, n, n)).save(os.path.join(self.frames_out, name))
            with open(os.path.join(self.frames_out, name), "rb") as f:
                self.users[name] = f.read()

    def contents(self, folder):
        out = {}
        for name in sorted(os.listdir(folder)):
            with open(os.path.join(folder, name), "rb") as f:
                out[name] = f.read()
        return out

    def test_a_folder_of_the_users_frames(self):
        status, _, err = corvantis("frames_in", "frames_out", "--size", "20x10")
        self.assertEqual(status, 1)
        self.assertIn("already exists", err)
        self.assertIn("-y", err)
        self.assertEqual(self.contents(self.frames_out), self.users)
        status, _, err = corvantis("frames_in", "frames_out", "--size", "20x10", "-n")
        self.assertEqual(status, 1)
        self.assertEqual(self.contents(self.frames_out), self.users)
        status, _, err = corvantis("frames_in", "frames_out", "--size", "20x10", "-y")
        self.assertEqual(status, 0, err)
        after = self.contents(self.frames_out)
        self.assertEqual(sorted(after), sorted(self.users))
        for n in range(1, 4):
            with Image.open(os.path.join(self.frames_out, f"frame_{n:06d}.png")) as out:
                self.assertEqual(out.size, (20, 10))
        for n in range(4, 10):
            name = f"frame_{n:06d}.png"
            self.assertEqual(after[name], self.users[name])
        self.assertIn("6 frame files that this run did not write", err)

    def test_out_equal_to_in(self):
        shutil.copy(w("clip.mp4"), w("same.mp4"))
        quadrants((40, 30)).save(w("same.png"))
        before = {name: open(w(name), "rb").read() for name in ("same.mp4", "same.png")}
        for args in (["same.png", "same.png"], ["same.png", "./same.png"],
                     ["same.mp4", "same.mp4"], ["frames_in", "frames_in"],
                     ["frames_in", "frames_in/"]):
            with self.subTest(args=args):
                status, _, err = corvantis(*args, "-y")
                self.assertEqual(status, 2, err)
                self.assertIn("is IN", err)
        for name, data in before.items():
            self.assertEqual(open(w(name), "rb").read(), data)
        self.assertEqual(len(os.listdir(self.frames_in)), 3)

    def test_existing_picture_and_video(self):
        for out, source in (("kept.png", "quad.png"), ("kept.mkv", "clip.mp4")):
            with self.subTest(out=out):
                with open(w(out), "wb") as f:
                    f.write(b"the user's own file")
                for flags, status_expected in (([], 1), (["-n"], 1), (["--no-overwrite"], 1)):
                    status, _, err = corvantis(source, out, "--size", "32x24", *flags)
                    self.assertEqual(status, status_expected, err)
                    self.assertIn("already exists", err)
                    self.assertEqual(open(w(out), "rb").read(), b"the user's own file")
                status, _, err = corvantis(source, out, "--size", "32x24", "--overwrite")
                self.assertEqual(status, 0, err)
                self.assertNotEqual(open(w(out), "rb").read(), b"the user's own file")

    def test_users_tmp_files_and_partials(self):
        with open(w("keep.png.tmp"), "wb") as f:
            f.write(b"mine")
        status, _, err = corvantis("quad.png", "keep.png", "--size", "16x16", "-y")
        self.assertEqual(status, 0, err)
        self.assertEqual(open(w("keep.png.tmp"), "rb").read(), b"mine")
        self.assertEqual([n for n in os.listdir(WORK) if "partial" in n], [])


class VideosThatCannotBeRead(unittest.TestCase):
    def test_truncated_empty_and_random(self):
        with open(w("clip.mp4"), "rb") as f:
            data = f.read()
        cases = {"truncated.mp4": data[:len(data) // 3], "empty.mp4": b"",
                 "random.mkv": os.urandom(4096), "text.mp4": b"not a video\n" * 10}
        for name, content in cases.items():
            with self.subTest(name=name):
                with open(w(name), "wb") as f:
                    f.write(content)
                status, _, err = corvantis(name, "unread.mkv", "-y")
                self.assertEqual(status, 1, err)
                self.assertIn(f"cannot read '{name}' as a video", err)
                self.assertGreater(len(err.strip().splitlines()[-1]), len(name) + 30)
                self.assertFalse(os.path.exists(w("unread.mkv")))

    def test_a_file_named_like_a_protocol(self):
        shutil.copy(w("clip.mp4"), w("pipe:x.mp4"))
        status, _, err = corvantis("pipe:x.mp4", "from-pipe-name.mkv", "--size", "32x24",
                                   stdin=subprocess.DEVNULL)
        self.assertEqual(status, 0, err)
        self.assertEqual(len(frame_times(w("from-pipe-name.mkv"))), 12)


class TimestampsAreKept(unittest.TestCase):
    def test_variable_frame_rate_with_audio(self):
        # 30 frames at 30 fps, then 20 at 10 fps; audio for the whole 3 s.
        ffmpeg("-f", "lavfi", "-i", "testsrc2=size=64x48:rate=30", "-f", "lavfi", "-i",
               "sine=frequency=440:sample_rate=48000", "-t", "3", "-vf",
               "setpts='if(lt(N,30),N/30,1+(N-30)/10)/TB'", "-fps_mode", "vfr", "-c:v", "libx264",
               "-pix_fmt", "yuv420p", "-c:a", "aac", "vfr.mp4")
        for out in ("vfr-out.mp4", "vfr-out.mkv"):
            with self.subTest(out=out):
                status, _, err = corvantis("vfr.mp4", out, "--size", "32x24", "-y")
                self.assertEqual(status, 0, err)
                # The same times, but for the shift of the whole file that a
                # container may make for the audio's priming samples.
                ours, theirs = frame_times(w(out)), frame_times(w("vfr.mp4"))
                self.assertEqual([round(t - ours[0], 3) for t in ours],
                                 [round(t - theirs[0], 3) for t in theirs])
                ends = []
                for stream in ("v:0", "a:0"):
                    packets = probe(w(out), "packet=pts_time,duration_time", stream)["packets"]
                    ends.append(max(float(p["pts_time"]) + float(p.get("duration_time", 0))
                                    for p in packets))
                self.assertLess(abs(ends[0] - ends[1]), 0.15, ends)

    def test_damaged_clip_warns_and_keeps_the_times(self):
        ffmpeg("-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25", "-t", "4", "-c:v", "libx264",
               "-g", "10", "-pix_fmt", "yuv420p", "-f", "mpegts", "good.ts")
        data = bytearray(open(w("good.ts"), "rb").read())
        start = len(data) // 2 // 188 * 188
        noise = numpy.random.default_rng(1).integers(0, 256, 188 * 40, dtype=numpy.uint8)
        for k, offset in enumerate(range(start, start + 188 * 40, 188)):
            data[offset + 4:offset + 188] = bytes(noise[k * 188 + 4:(k + 1) * 188])
        open(w("bad.ts"), "wb").write(data)
        status, _, err = corvantis("bad.ts", "bad.mkv", "--size", "32x24", "-y")
        self.assertEqual(status, 0, err)
        self.assertIn("warning:", err)
        self.assertIn("keeps its time", err)
        times_in, times_out = frame_times(w("bad.ts")), frame_times(w("bad.mkv"))
        # A frame the damage sends after later ones is left out, as ffmpeg does.
        shown = [t for i, t in enumerate(times_in) if all(t > u for u in times_in[:i])]
        self.assertEqual(times_out, shown)
        self.assertLess(len(times_out), 100)


class RotatedClips(unittest.TestCase):
    def test_frames_as_ffmpeg_shows_them(self):
        quadrants((64, 48)).save(w("r64.png"))
        ffmpeg("-loop", "1", "-i", "r64.png", "-frames:v", "3", "-c:v", "libx264", "-pix_fmt",
               "yuv444p", "-qp", "0", "upright.mp4")
        for degrees in ("90", "180", "270"):
            with self.subTest(rotate=degrees):
                ffmpeg("-i", "upright.mp4", "-c", "copy", "-metadata:s:v:0", f"rotate={degrees}",
                       "turned.mp4")
                shown = (48, 64) if degrees != "180" else (64, 48)
                expected = decode(w("turned.mp4"), shown)  # ffmpeg turns them
                status, out, err = corvantis("turned.mp4", "-", "--size",
                                             f"{shown[0]}x{shown[1]}", "--method", "nearest")
                self.assertEqual(status, 0, err)
                ours = numpy.frombuffer(out, numpy.uint8).reshape(expected.shape)
                self.assertLessEqual(int(numpy.abs(ours.astype(int) - expected).max()), 2)
                status, _, err = corvantis("turned.mp4", "turned.mkv", "--size", "x32", "-y")
                self.assertEqual(status, 0, err)
                size = probe(w("turned.mkv"), "stream=width,height")["streams"][0]
                self.assertEqual((size["width"], size["height"]),
                                 (24, 32) if degrees != "180" else (43, 32))


class TheJobEndsWhole(unittest.TestCase):
    """A signal ends every process of the job and removes the partial file."""

    def job_processes(self, marker):
        found = []
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    cmdline = f.read().replace(b"\0", b" ").decode("utf-8", "replace")
            except OSError:
                continue
            if marker in cmdline:
                found.append(cmdline)
        return found

    def test_signals(self):
        ffmpeg("-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25", "-frames:v", "2000",
               "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "long.mp4")
        for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=signum.name):
                out = f"stopped-{signum.name}.mkv"
                argv = [SCRIPT, "resize", "long.mp4", out, "--size", "1282x722", "--arch", ARCH,
                        "--dll", DLL, "-y"]
                child = subprocess.Popen(argv, cwd=WORK, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                         env=dict(os.environ, CORVANTIS_BUILD=BUILD_ROOT),
                                         start_new_session=True)
                # Until the host streams: a partial file beside OUT.
                deadline = time.monotonic() + 60
                while time.monotonic() < deadline and not any(
                        "partial" in n and out in n for n in os.listdir(WORK)):
                    time.sleep(0.1)
                time.sleep(1.5)
                child.send_signal(signum)
                _, err = child.communicate(timeout=30)
                self.assertEqual(child.returncode, 128 + signum, err)
                lines = err.decode().strip().splitlines()
                self.assertEqual(len([l for l in lines if "stopped" in l]), 1, lines)
                time.sleep(0.5)
                self.assertEqual(self.job_processes("long.mp4"), [])
                self.assertEqual(self.job_processes("--size 1282x722"), [])
                self.assertFalse(os.path.exists(w(out)))
                self.assertEqual([n for n in os.listdir(WORK) if "partial" in n], [])

    def test_raw_pipe(self):
        argv = [SCRIPT, "resize", "-", "-", "--input-size", "640x360", "--format", "bgr24",
                "--size", "322x182", "--arch", ARCH, "--dll", DLL]
        feeder = subprocess.Popen(["ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                   "testsrc2=size=640x360:rate=25", "-f", "rawvideo", "-pix_fmt",
                                   "bgr24", "-"], stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
        child = subprocess.Popen(argv, cwd=WORK, stdin=feeder.stdout, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE,
                                 env=dict(os.environ, CORVANTIS_BUILD=BUILD_ROOT),
                                 start_new_session=True)
        feeder.stdout.close()
        time.sleep(4)
        child.send_signal(signal.SIGTERM)
        _, err = child.communicate(timeout=30)
        feeder.kill()
        feeder.wait()
        self.assertEqual(child.returncode, 143, err)
        time.sleep(0.5)
        self.assertEqual(self.job_processes("--size 322x182"), [])


class AlphaIsPremultiplied(unittest.TestCase):
    def test_opaque_disc_on_transparent_green(self):
        image = Image.new("RGBA", (96, 96), (0, 255, 0, 0))
        ImageDraw.Draw(image).ellipse((16, 16, 80, 80), fill=(255, 0, 0, 255))
        image.save(w("disc.png"))
        # Pillow's box is not an exact area mean: area is held to the rim only.
        for method, pillow in (("lanczos", Image.LANCZOS), ("linear", Image.BILINEAR),
                               ("area", None)):
            with self.subTest(method=method):
                status, _, err = corvantis("disc.png", "disc-small.png", "--size", "37x37",
                                           "--method", method, "-y")
                self.assertEqual(status, 0, err)
                with Image.open(w("disc-small.png")) as ours:
                    self.assertEqual(ours.mode, "RGBA")
                    white = Image.new("RGBA", ours.size, (255, 255, 255, 255))
                    a = numpy.asarray(Image.alpha_composite(white, ours).convert("RGB"), int)
                if pillow is not None:
                    reference = image.resize((37, 37), pillow)
                    white = Image.new("RGBA", reference.size, (255, 255, 255, 255))
                    b = numpy.asarray(Image.alpha_composite(white, reference).convert("RGB"), int)
                    self.assertLessEqual(int(numpy.abs(a - b).max()), 12)
                # No olive rim: where the disc fades out, green never rises
                # above red over white.
                self.assertFalse(((a[:, :, 1] > a[:, :, 0] + 12)).any())


class AudioAndSubtitles(unittest.TestCase):
    CASES = [("a.mp4", ("audio", "aac")), ("a.mkv", ("audio", "aac")),
             ("a.webm", ("audio", "opus")), ("a.ogv", ("audio", "vorbis"))]

    def test_copied_where_taken_else_encoded(self):
        for out, expected in self.CASES:
            with self.subTest(out=out):
                status, _, err = corvantis("clip.mp4", out, "--size", "32x24", "-y")
                self.assertEqual(status, 0, err)
                self.assertIn(expected, streams(w(out)))
        status, _, err = corvantis("clip.mp4", "a.gif", "--size", "32x24", "-y")
        self.assertEqual(status, 0, err)
        self.assertIn("audio of 'clip.mp4' was left out", err)
        self.assertEqual([k for k, _ in streams(w("a.gif"))], ["video"])
        status, _, err = corvantis("clip.mp4", "none.mkv", "--size", "32x24", "--audio", "none",
                                   "-y")
        self.assertEqual(status, 0, err)
        self.assertEqual([k for k, _ in streams(w("none.mkv"))], ["video"])
        status, _, err = corvantis("clip.mp4", "forced.webm", "--size", "32x24", "--audio",
                                   "copy", "-y")
        self.assertNotEqual(status, 0)
        self.assertIn("does not take the audio", err)

    def test_subtitles(self):
        with open(w("subs.srt"), "w") as f:
            f.write("1\n00:00:00,000 --> 00:00:00,300\nhello\n")
        ffmpeg("-i", "clip.mp4", "-i", "subs.srt", "-map", "0", "-map", "1", "-c", "copy",
               "-c:s", "srt", "subbed.mkv")
        status, _, err = corvantis("subbed.mkv", "subbed-out.mkv", "--size", "32x24", "-y")
        self.assertEqual(status, 0, err)
        self.assertIn(("subtitle", "subrip"), streams(w("subbed-out.mkv")))
        status, _, err = corvantis("subbed.mkv", "subbed-out.mp4", "--size", "32x24", "-y")
        self.assertEqual(status, 0, err)
        self.assertIn("subtitles of 'subbed.mkv' were left out", err)

    def test_ffmpegs_own_message(self):
        status, _, err = corvantis("clip.mp4", "bad-preset.mp4", "--size", "32x24",
                                   "--preset", "nosuchpreset", "-y")
        self.assertEqual(status, 1, err)
        self.assertIn("nosuchpreset", err)
        self.assertFalse(os.path.exists(w("bad-preset.mp4")))


class PicturesAsImageMagickUsersExpect(unittest.TestCase):
    def test_jpeg_out_with_quality(self):
        sizes = []
        for quality in ("30", "95"):
            status, _, err = corvantis("quad.png", f"q{quality}.jpg", "--size", "160x120",
                                       "--quality", quality, "-y")
            self.assertEqual(status, 0, err)
            with Image.open(w(f"q{quality}.jpg")) as out:
                self.assertEqual((out.format, out.size), ("JPEG", (160, 120)))
            sizes.append(os.path.getsize(w(f"q{quality}.jpg")))
        self.assertLess(sizes[0], sizes[1])

    def test_exif_orientation(self):
        exif = Image.Exif()
        exif[0x0112] = 6  # turned: the camera was held on its side
        quadrants((80, 60)).save(w("camera.jpg"), exif=exif, quality=95)
        status, _, err = corvantis("camera.jpg", "camera-out.png", "--size", "30x", "-y")
        self.assertEqual(status, 0, err)
        with Image.open(w("camera-out.png")) as out:
            self.assertEqual(out.size, (30, 40))
            colours = quadrant_colours(numpy.asarray(out.convert("RGB")))
        # Orientation 6: the picture's left column is shown at the top.
        self.assertTrue(all(close(c, e) for c, e in zip(colours, [
            (0, 0, 255), (255, 0, 0), (255, 255, 255), (0, 255, 0)])), colours)

    def test_folder_of_jpeg_frames(self):
        folder = w("jpegs")
        os.makedirs(folder, exist_ok=True)
        for n in (1, 2, 10):
            quadrants((40, 30)).save(os.path.join(folder, f"img{n}.jpg"), quality=90)
        status, _, err = corvantis("jpegs", "jpegs-out", "--size", "20x", "--quality", "80",
                                   "-y")
        self.assertEqual(status, 0, err)
        self.assertEqual(sorted(os.listdir(w("jpegs-out"))),
                         ["frame_000001.jpg", "frame_000002.jpg", "frame_000003.jpg"])
        self.assertIn("3 frames in", err)
        status, _, err = corvantis("jpegs", "jpegs-quiet", "--size", "20x", "-q", "-y")
        self.assertEqual((status, err), (0, ""))

    def test_bmp_kinds(self):
        source = quadrants((20, 10))
        source.convert("P").save(w("palette8.bmp"))
        source.convert("1").save(w("mono.bmp"))
        rgb = numpy.asarray(source)
        width, height = 20, 10
        # 32-bit BI_BITFIELDS with a BITMAPV4 header (red, green, blue, alpha masks).
        pixels = b"".join(
            struct.pack("<BBBB", *rgb[height - 1 - y, x][::-1], 255)
            for y in range(height) for x in range(width))
        v4 = struct.pack("<IiiHHIIiiII", 108, width, height, 1, 32, 3, len(pixels), 2835, 2835,
                         0, 0) + struct.pack("<IIII", 0x00FF0000, 0x0000FF00, 0x000000FF,
                                             0xFF000000) + b"\0" * 52
        with open(w("bitfields32.bmp"), "wb") as f:
            f.write(b"BM" + struct.pack("<IHHI", 14 + len(v4) + len(pixels), 0, 0, 14 + len(v4))
                    + v4 + pixels)
        # 16-bit 5-6-5 BI_BITFIELDS.
        rows = b""
        for y in range(height):
            for x in range(width):
                r, g, b = (int(v) for v in rgb[height - 1 - y, x])
                rows += struct.pack("<H", (r >> 3) << 11 | (g >> 2) << 5 | b >> 3)
        info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 16, 3, len(rows), 2835, 2835, 0,
                           0) + struct.pack("<III", 0xF800, 0x07E0, 0x001F)
        with open(w("bitfields16.bmp"), "wb") as f:
            f.write(b"BM" + struct.pack("<IHHI", 14 + len(info) + len(rows), 0, 0,
                                        14 + len(info)) + info + rows)
        for name in ("palette8.bmp", "mono.bmp", "bitfields32.bmp", "bitfields16.bmp"):
            with self.subTest(name=name):
                status, _, err = corvantis(name, "bmp-out.png", "--method", "nearest", "-y")
                self.assertEqual(status, 0, err)
                with Image.open(w("bmp-out.png")) as out:
                    self.assertEqual(out.size, (20, 10))
                    if name != "mono.bmp":
                        self.assertTrue(all(close(c, e, 8) for c, e in zip(
                            quadrant_colours(numpy.asarray(out.convert("RGB"))),
                            [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)])))
        with open(w("liar.bmp"), "wb") as f:
            f.write(b"BM" + struct.pack("<IHHI", 1 << 30, 0, 0, 54) +
                    struct.pack("<IiiHHIIiiII", 40, 1 << 20, 1 << 20, 1, 24, 0, 0, 0, 0, 0, 0))
        status, _, err = corvantis("liar.bmp", "liar.png", "-y")
        self.assertEqual(status, 1, err)
        self.assertIn("cannot read 'liar.bmp'", err)
        self.assertNotIn("Traceback", err)

    def test_non_ascii_paths_in_messages(self):
        status, _, err = corvantis("café-写真.png", "out.png")
        self.assertEqual(status, 1)
        self.assertIn("cannot open 'café-写真.png' (no such file or folder)", err)


class ParallelRuns(unittest.TestCase):
    def test_two_videos_to_one_output(self):
        results = []

        def run(size):
            results.append((size, corvantis("clip.mp4", "shared.mkv", "--size", size, "-y",
                                            "-q")))
        threads = [threading.Thread(target=run, args=(s,)) for s in ("32x24", "48x36")]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        for size, (status, _, err) in results:
            self.assertEqual(status, 0, err)
        shape = probe(w("shared.mkv"), "stream=width,height")["streams"][0]
        self.assertIn(f"{shape['width']}x{shape['height']}", ("32x24", "48x36"))
        self.assertEqual(len(frame_times(w("shared.mkv"))), 12)
        self.assertEqual([n for n in os.listdir(WORK) if "partial" in n], [])


class VideoAndRawRoundTrips(unittest.TestCase):
    def test_video_keeps_frames_rate_size_and_audio(self):
        status, _, err = corvantis("clip.mp4", "out.mkv", "--size", "32x24", "--flag",
                                   "letterbox", "--method", "bilinear", "-y")
        self.assertEqual(status, 0, err)
        video = probe(w("out.mkv"), "stream=width,height,r_frame_rate,nb_read_packets")
        self.assertEqual(video["streams"][0], {"width": 32, "height": 24,
                                               "r_frame_rate": "30000/1001",
                                               "nb_read_packets": "12"})
        entries = "stream=codec_name,sample_rate,nb_read_packets"
        self.assertEqual(probe(w("out.mkv"), entries, "a:0"), probe(w("clip.mp4"), entries, "a:0"))
        self.assertRegex(err, r"12 frames in [\d.]+ s, [\d.]+ fps")
        self.assertEqual([n for n in os.listdir(WORK) if "partial" in n], [])

    def test_video_without_audio_to_another_container(self):
        status, _, err = corvantis("mute.mkv", "with space.mp4", "--size=20x12",
                                   "--flag=stretch", "--method=nearest", "-y")
        self.assertEqual(status, 0, err)
        video = probe(w("with space.mp4"), "stream=width,height,r_frame_rate,nb_read_packets")
        self.assertEqual(video["streams"][0], {"width": 20, "height": 12, "r_frame_rate": "12/1",
                                               "nb_read_packets": "7"})
        self.assertEqual([k for k, _ in streams(w("with space.mp4"))], ["video"])

    def test_raw_stream_to_a_pipe_a_file_and_dev_null(self):
        raw = subprocess.run(["ffmpeg", "-v", "error", "-i", "clip.mp4", "-f", "rawvideo",
                              "-pix_fmt", "bgr24", "-"], cwd=WORK, capture_output=True,
                             check=True).stdout
        with open(w("frames.raw"), "wb") as f:
            f.write(raw)
        args = ["-", "-", "--input-size", "64x48", "--format", "bgr24", "--size", "40x30",
                "--flag", "fill", "--method", "bilinear"]
        status, piped, err = corvantis(*args, input=raw, env={"CORVANTIS_PROFILE": "1"})
        self.assertEqual(status, 0, err)
        self.assertEqual(len(piped), 40 * 30 * 3 * 12)
        self.assertIn("profile: pipes: input", err)
        self.assertNotIn("input 64 KiB", err)
        with open(w("frames.raw"), "rb") as source, open(w("file.raw"), "wb") as sink:
            argv = [SCRIPT, "resize", "--arch", ARCH, "--dll", DLL, *args]
            subprocess.run(argv, cwd=WORK, stdin=source, stdout=sink, check=True,
                           capture_output=False, stderr=subprocess.DEVNULL,
                           env=dict(os.environ, CORVANTIS_BUILD=BUILD_ROOT))
        self.assertEqual(open(w("file.raw"), "rb").read(), piped)
        with open(w("frames.raw"), "rb") as source:
            done = subprocess.run([SCRIPT, "resize", "--arch", ARCH, "--dll", DLL, *args],
                                  cwd=WORK, stdin=source, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE,
                                  env=dict(os.environ, CORVANTIS_BUILD=BUILD_ROOT))
        self.assertEqual(done.returncode, 0)
        self.assertIn(b"12 frames in ", done.stderr)

    def test_the_same_bytes_at_any_thread_count(self):
        # 640x480 to 1280x960: large enough for the filter to cut bands.
        raw = numpy.random.default_rng(3).integers(0, 256, 640 * 480 * 3 * 2,
                                                   dtype=numpy.uint8).tobytes()
        outs = []
        for threads in ("1", "3", "8", "0"):
            status, out, err = corvantis("-", "-", "--input-size", "640x480", "--format",
                                         "bgr24", "--size", "1280x960", "--method", "lanczos",
                                         "--threads", threads, input=raw)
            self.assertEqual(status, 0, err)
            self.assertEqual(len(out), 1280 * 960 * 3 * 2)
            outs.append(out)
        self.assertTrue(all(out == outs[0] for out in outs))

    def test_a_cold_wine_session(self):
        # No Wine server for the prefix: the job starts the session by a
        # program of its own, and nothing it starts keeps the job's pipes.
        subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=os.path.join(
            BUILD_ROOT, "wine")), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1)
        for dll in (True, False):
            status, _, err = corvantis("quad.png", "cold.png", "--size", "30x20", "-y", dll=dll,
                                       timeout=60)
            self.assertEqual(status, 0, err)

    def test_messages_name_the_users_own_paths(self):
        for path in ("missing.png", w("missing.png")):
            status, _, err = corvantis(path, "out.png")
            self.assertEqual(status, 1)
            self.assertIn(f"cannot open '{path}' (no such file or folder)", err)
            self.assertNotIn("Z:", err)

    def test_the_registered_filter(self):
        status, _, err = corvantis("quad.png", "registered.png", "--size", "30x20", "-y",
                                   dll=False)
        self.assertEqual(status, 0, err)
        with Image.open(w("registered.png")) as out:
            self.assertEqual(out.size, (30, 20))


class VideoOptions(unittest.TestCase):
    def test_codec_crf_and_preset(self):
        sizes = {}
        for crf in ("10", "45"):
            status, _, err = corvantis("clip.mp4", f"crf{crf}.mkv", "--size", "64x48", "--crf",
                                       crf, "--preset", "veryfast", "-y")
            self.assertEqual(status, 0, err)
            sizes[crf] = os.path.getsize(w(f"crf{crf}.mkv"))
        self.assertLess(sizes["45"], sizes["10"])
        status, _, err = corvantis("clip.mp4", "mpeg4.avi", "--size", "32x24", "--video-codec",
                                   "mpeg4", "-y")
        self.assertEqual(status, 0, err)
        self.assertEqual(streams(w("mpeg4.avi"))[0], ("video", "mpeg4"))
        status, _, err = corvantis("clip.mp4", "nocodec.mkv", "--video-codec", "nosuchcodec",
                                   "-y")
        self.assertEqual(status, 2, err)
        self.assertIn("no video encoder 'nosuchcodec'", err)
        status, _, err = corvantis("clip.mp4", "odd.mp4", "--size", "31x17", "-y")
        self.assertEqual(status, 0, err)
        self.assertNotEqual(probe(w("odd.mp4"), "stream=pix_fmt")["streams"][0]["pix_fmt"],
                            "yuv420p")
        status, _, err = corvantis("clip.mp4", "even.mp4", "--size", "32x18", "-y")
        self.assertEqual(probe(w("even.mp4"), "stream=pix_fmt")["streams"][0]["pix_fmt"],
                         "yuv420p")

    def test_progress_on_a_terminal(self):
        import pty
        ffmpeg("-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-frames:v", "150",
               "-c:v", "libx264", "-preset", "ultrafast", "progress.mp4")
        leader, follower = pty.openpty()
        argv = [SCRIPT, "resize", "--arch", ARCH, "--dll", DLL, "progress.mp4", "progress.mkv",
                "--size", "640x480", "-y"]
        child = subprocess.Popen(argv, cwd=WORK, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=follower,
                                 env=dict(os.environ, CORVANTIS_BUILD=BUILD_ROOT))
        os.close(follower)
        shown = b""
        while True:
            try:
                chunk = os.read(leader, 4096)
            except OSError:
                break
            if not chunk:
                break
            shown += chunk
        child.wait()
        os.close(leader)
        text = shown.decode("utf-8", "replace")
        self.assertEqual(child.returncode, 0, text)
        self.assertRegex(text, r"\d+% \d+/150 frames, [\d.]+ fps, \d+:\d\d left")
        self.assertIn("150 frames in", text)


class JUnitResult(unittest.TextTestResult):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.cases = {}

    def _name(self, test):
        return test.id().split(".", 1)[-1]

    def startTest(self, test):
        super().startTest(test)
        self.cases.setdefault(self._name(test), None)

    def addFailure(self, test, err):
        super().addFailure(test, err)
        self.cases[self._name(test)] = self._exc_info_to_string(err, test)

    def addError(self, test, err):
        super().addError(test, err)
        self.cases[self._name(test)] = self._exc_info_to_string(err, test)

    def addSubTest(self, test, subtest, err):
        super().addSubTest(test, subtest, err)
        if err is not None:
            name = self._name(test)
            self.cases[name] = (self.cases.get(name) or "") + str(subtest) + "\n" + \
                self._exc_info_to_string(err, test)

    def addSkip(self, test, reason):
        super().addSkip(test, reason)
        self.cases[self._name(test)] = "skipped"


def main():
    suite = unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__])
    runner = unittest.TextTestRunner(resultclass=JUnitResult, verbosity=2, stream=sys.stdout)
    result = runner.run(suite)
    with open(REPORT, "w") as report:
        report.write('<?xml version="1.0" encoding="UTF-8"?>\n<testsuites>\n')
        report.write(f'<testsuite name="ResizeJob" tests="{len(result.cases)}">\n')
        for name, failure in result.cases.items():
            if failure is None:
                report.write(f'<testcase name={quoteattr(name)} classname="ResizeJob"/>\n')
            elif failure == "skipped":
                report.write(f'<testcase name={quoteattr(name)} classname="ResizeJob">'
                             f'<skipped/></testcase>\n')
            else:
                report.write(f'<testcase name={quoteattr(name)} classname="ResizeJob">'
                             f'<failure message={quoteattr(failure[-2000:])}/></testcase>\n')
        report.write("</testsuite>\n</testsuites>\n")
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
