"""A video file through the host: PyAV decodes the frames as ffmpeg shows them
(rotation applied) with their time stamps, the host resizes them, PyAV
encodes them with the same time stamps, and ffmpeg adds the audio and the
subtitles of the input, copied where the container takes them."""

import json
import os
import queue
import re
import subprocess
import sys
import threading
from collections import deque
from fractions import Fraction

from messages import Stages, warn
from outputs import JobError, Outputs
from options import UsageError
from host import win_path
from stream import FrameStream, Progress, SharedFrames


def ffmpeg_path(path):
    """A file name as ffmpeg's tools take it: never a protocol (pipe:, http:)
    nor an option."""
    return "file:" + os.path.abspath(path)


def last_lines(err, count=3):
    """ffmpeg's own last words, without the addresses of its contexts."""
    text = err.decode("utf-8", "replace") if isinstance(err, bytes) else str(err)
    # PyAV's form: "[Errno N] What: 'path'; last error log: [context] Why".
    if "; last error log: " in text:
        what, why = text.split("; last error log: ", 1)
        what = re.sub(r"^\[Errno -?[0-9]+\] ", "", what).split(": '")[0]
        why = re.sub(r"^\[[^\]]*\] ", "", why).strip()
        text = f"{why} ({what})"
    lines = [re.sub(r"^\[[^\]]* @ 0x[0-9a-f]+\] ", "", line).strip()
             for line in text.splitlines() if line.strip()]
    return "; ".join(dict.fromkeys(lines[-count:]))


def rotation_of(stream):
    """The quarter turns (0 to 3, counter-clockwise) that show the frames as
    ffmpeg's players and ffmpeg itself show them."""
    for side in stream.get("side_data_list", []):
        if "rotation" in side:
            try:
                degrees = float(side["rotation"])
            except (TypeError, ValueError):
                return 0
            return int(round(degrees / 90.0)) % 4
    return 0


class _Refused(Exception):
    """The container does not take a stream as it is."""


def abandon(container):
    """Lets go of an output container whose header was never written, without
    the error its clean-up would print."""
    import gc
    hook = sys.unraisablehook
    sys.unraisablehook = lambda unraisable: None
    try:
        del container
        gc.collect()
    finally:
        sys.unraisablehook = hook


class Probe:
    """What ffprobe says of a video file."""

    def __init__(self, job, path, started=None):
        child = started or Probe.start(job, path)
        out, err = child.communicate()
        status = child.returncode
        if status != 0:
            reason = last_lines(err).replace(ffmpeg_path(path) + ": ", "") or \
                f"ffprobe stopped with status {status}"
            raise JobError(f"cannot read '{path}' as a video: {reason}")
        try:
            info = json.loads(out.decode("utf-8", "replace"))
        except ValueError:
            raise JobError(f"cannot read '{path}' as a video: ffprobe's answer is not JSON")
        streams = info.get("streams", [])
        video = [s for s in streams if s.get("codec_type") == "video" and
                 not s.get("disposition", {}).get("attached_pic")]
        if not video or not video[0].get("width") or not video[0].get("height"):
            raise JobError(f"'{path}' holds no video stream that ffmpeg can read")
        self.video = video[0]
        self.index = int(self.video["index"])
        self.turns = rotation_of(self.video)
        width, height = int(self.video["width"]), int(self.video["height"])
        self.size = (height, width) if self.turns % 2 else (width, height)
        self.audio = [s for s in streams if s.get("codec_type") == "audio"]
        self.subtitles = [s for s in streams if s.get("codec_type") == "subtitle"]
        self.frames = self._frame_count(info)

    @staticmethod
    def start(job, path):
        """ffprobe started, to be read by Probe(..., started=) while other
        work goes on."""
        return job.spawn(["ffprobe", "-v", "error", "-of", "json", "-show_streams",
                          "-show_format", ffmpeg_path(path)], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE)

    def _frame_count(self, info):
        try:
            count = int(self.video.get("nb_frames", 0))
            if count > 0:
                return count
            rate = Fraction(self.video.get("avg_frame_rate", "0/1"))
            duration = float(self.video.get("duration") or info.get("format", {}).get("duration"))
            return int(duration * rate + Fraction(1, 2)) if rate > 0 else 0
        except (TypeError, ValueError, ZeroDivisionError):
            return 0


def muxer_defaults(job, name):
    """The codecs ffmpeg gives a container when none is asked for."""
    status, out, _ = job.run(["ffmpeg", "-hide_banner", "-h", f"muxer={name}"])
    text = out.decode("utf-8", "replace")
    found = {}
    for kind in ("video", "audio", "subtitle"):
        match = re.search(rf"Default {kind} codec: ([\w-]+)\.", text)
        if match:
            found[kind] = match.group(1)
    return found


def encoder_for(codec):
    """The encoder ffmpeg picks for a codec name: not an experimental one
    where a library's is there."""
    import av
    try:
        encoder = av.codec.Codec(codec, "w")
    except Exception:
        encoder = None
    if encoder is None or encoder.experimental:
        try:
            return av.codec.Codec("lib" + codec, "w")
        except Exception:
            pass
    return encoder


def pixel_format(encoder, size):
    """yuv420p where both sides are even (what players want), else the
    closest the encoder takes."""
    offered = [f.name for f in (encoder.video_formats or [])]
    even = size[0] % 2 == 0 and size[1] % 2 == 0
    for name in (["yuv420p"] if even else []) + ["yuv444p", "bgr24", "rgb24", "bgr0", "rgb0",
                                                 "bgra", "rgba", "yuv420p", "bgr8", "rgb8"]:
        if not offered or name in offered:
            return name
    # A palette needs a palette made first: not a format to convert into.
    usable = [name for name in offered if name != "pal8"]
    if not usable:
        raise JobError(f"the encoder {encoder.name} takes no pixel format this program makes")
    return usable[0]


class Video:
    def __init__(self, args, job):
        self.args = args
        self.job = job
        self.outputs = Outputs(job, args.overwrite, args.no_overwrite)

    def run(self, host, target):
        args = self.args
        stages = Stages()
        # A host that is ready as it is starts now, while the clip is probed
        # and the encoder set up; its arguments follow on its input.
        early = None
        if host.ready_now():
            sys.stdout.flush()
            early = host.start_early(sys.stdout.buffer if target == "raw" else None)
        # ffprobe reads the clip while PyAV is loaded.
        probing = Probe.start(self.job, args.input)
        import av  # noqa: F401
        probe = Probe(self.job, args.input, probing)
        out_size = args.size.resolve(*probe.size) if args.size else probe.size
        stages.mark("probe")
        if target == "video":
            self.outputs.allow([args.output] if os.path.exists(args.output) else [], args.output)
            output = Output(self.job, self.outputs, args, probe, out_size)
            stages.mark("encoder")
        if early is None:
            host.prepare()
        stages.mark("host ready")
        argv = host.argv(probe.size, "bgr24", out_size, args.flag_code, args.method_code,
                         args.top_down)
        progress = Progress(probe.frames, args.quiet)
        if target == "raw":
            sys.stdout.flush()
            stream = FrameStream(host, argv, 0, None, progress, stdout=sys.stdout.buffer,
                                 early=early)
            done = Decoder(args.input, probe).feed(stream)
            stream.finish(expect_all=False)
            progress.end(0)
            return 0
        out_bytes = out_size[0] * out_size[1] * 3
        shared = SharedFrames(self.job, probe.size[0] * probe.size[1] * 3, out_bytes)
        stream = FrameStream(host, argv + shared.host_options(win_path), out_bytes, output.frame,
                             progress, shared=shared, early=early)
        decoder = Decoder(args.input, probe, output.copies, output.copy)
        output.times = decoder.times
        stages.mark("decoder")
        done = decoder.feed(stream)
        stages.mark("frames in")
        stream.finish()
        stages.mark("host done")
        output.close()
        stages.mark("encoder done")
        output.add_other_streams()
        stages.mark("other streams")
        stages.note(f"encoding thread busy {output.busy * 1000:.0f}, waiting "
                    f"{output.waiting * 1000:.0f}")
        decoder.report()
        progress.end(done)
        stages.report()
        return 0


class Decoder:
    """The video stream's frames, as shown, with their time stamps."""

    def __init__(self, path, probe, copied=(), on_copy=None):
        import av
        self.av = av
        self.copied = set(copied)
        self.on_copy = on_copy
        self.path = path
        self.probe = probe
        self.times = deque()
        self.packets = 0
        self.frames = 0
        self.failed_packets = 0
        self.reordered = 0
        try:
            self.container = av.open(ffmpeg_path(path))
        except av.AVError as error:
            raise JobError(f"cannot read '{path}' as a video: {last_lines(str(error))}")
        self.stream = self.container.streams.video[0]
        for stream in self.container.streams:
            if stream.index == probe.index:
                self.stream = stream
        self.stream.thread_type = "AUTO"
        self.time_base = self.stream.time_base or Fraction(1, 90000)
        rate = self.stream.average_rate or self.stream.guessed_rate or Fraction(25)
        self.step = max(1, int(round(1 / (rate * self.time_base)))) if rate else 1
        self.last = None
        # A stream of one constant rate shows frames lost on the way by the
        # gaps in their times.
        nominal = probe.video.get("r_frame_rate")
        self.constant = nominal and nominal == probe.video.get("avg_frame_rate") and \
            nominal != "0/0"
        self.missing = 0
        # ffmpeg's messages about the damage itself: one warning says it.
        av.logging.set_level(av.logging.FATAL)

    def _stamp(self, frame):
        """The frame's time, or None for a frame that comes after a later one
        (a damaged stream's): it is left out, as ffmpeg leaves it out."""
        pts = frame.pts
        if pts is None:
            pts = self.last + self.step if self.last is not None else 0
        if self.last is not None and pts <= self.last:
            self.reordered += 1
            return None
        if self.last is not None and self.constant and pts - self.last > 1.5 * self.step:
            self.missing += int(round((pts - self.last) / self.step)) - 1
        self.last = pts
        return pts

    def _frames(self):
        av = self.av
        streams = [self.stream] + [s for s in self.container.streams
                                   if s.index in self.copied and s.index != self.stream.index]
        for packet in self.container.demux(*streams):
            if packet.stream.index != self.stream.index:
                self.on_copy(packet)
                continue
            if packet.size:
                self.packets += 1
            try:
                decoded = packet.decode()
            except av.AVError:
                self.failed_packets += 1
                continue
            yield from decoded

    def _pixels(self, frame, numpy):
        """The frame in BGR24 as an array over its converted plane (rows may
        be padded: the stream copies them once, into the host's slot)."""
        converted = frame.reformat(format="bgr24")
        plane = converted.planes[0]
        width, height = converted.width, converted.height
        rows = numpy.frombuffer(plane, numpy.uint8).reshape(height, plane.line_size)
        pixels = rows[:, :width * 3].reshape(height, width, 3)
        if self.probe.turns:
            pixels = numpy.rot90(pixels, self.probe.turns)
        return pixels

    def feed(self, stream):
        import numpy
        try:
            for frame in self._frames():
                self.frames += 1
                pts = self._stamp(frame)
                if pts is None:
                    continue
                pixels = self._pixels(frame, numpy)
                self.times.append(pts)
                if not stream.send(pixels):
                    break
        except self.av.AVError as error:
            raise JobError(f"cannot decode '{self.path}': {error}")
        finally:
            self.container.close()
        return self.frames - self.reordered

    def report(self):
        lost = max(self.packets - self.frames, self.failed_packets)
        if lost > 0:
            warn(f"{lost} frames of '{self.path}' could not be decoded and were left out; "
                 f"every other frame keeps its time")
        if self.missing > 0:
            warn(f"{self.missing} frames are missing from '{self.path}' (gaps in its times); "
                 f"every frame keeps its time, so the audio stays in sync")
        if self.reordered:
            warn(f"{self.reordered} frames of '{self.path}' came with a time before the frame "
                 f"ahead of them and were left out")


class Output:
    """The video file: encoded here, then the input's other streams added."""

    def __init__(self, job, outputs, args, probe, size):
        import av
        self.av = av
        self.job = job
        self.outputs = outputs
        self.args = args
        self.probe = probe
        self.size = size
        self.times = None
        self.video_partial = outputs.partial(args.output)
        try:
            container = av.open(self.video_partial, "w")
        except (ValueError, av.AVError):
            raise UsageError(f"cannot write '{args.output}': ffmpeg knows no container for "
                             f"'{os.path.splitext(args.output)[1] or args.output}'")
        self.format = container.format.name.split(",")[0]
        self.defaults = muxer_defaults(job, self.format)
        codec = args.video_codec or self.defaults.get("video")
        encoder = encoder_for(codec) if codec else None
        if encoder is None or encoder.type != "video":
            raise UsageError(f"no video encoder '{codec}' in this ffmpeg" if args.video_codec
                             else f"'{args.output}': the container takes no video")
        self.encoder_codec = encoder
        self.options = {}
        if args.crf is not None:
            self.options["crf"] = str(args.crf)
            if encoder.name.startswith("libvpx"):
                self.options["b"] = "0"
        if args.preset:
            self.options["preset"] = args.preset
        rate = probe.video.get("avg_frame_rate", "0/1")
        try:
            rate = Fraction(rate) if Fraction(rate) > 0 else Fraction(25)
        except (ValueError, ZeroDivisionError):
            rate = Fraction(25)
        self.rate = rate
        self.in_time_base = self._time_base()
        # A stream of one constant rate is written on its own grid, one tick a
        # frame, its times rounded from the input's (a container that keeps
        # milliseconds shows 1/12 s as 83 ms); any other keeps the input's
        # time base and every time as it is.
        constant = probe.video.get("r_frame_rate") == probe.video.get("avg_frame_rate")
        self.time_base = 1 / rate if constant and rate.denominator <= 1001 else self.in_time_base
        self.last_pts = None
        self.encoded = 0
        self.encoder = None
        self.failure = None
        self.queue = queue.Queue(maxsize=8)
        self.busy = self.waiting = 0.0  # the encoding thread's seconds
        self.mux_lock = threading.Lock()
        # The input's audio and subtitles go into this file as they are where
        # the container takes them; what it refuses is added afterwards by
        # ffmpeg (the audio encoded) or left out with a warning.
        audio_mode = args.audio or "auto"
        wanted = (probe.audio if audio_mode in ("auto", "copy") else []) + probe.subtitles
        self.copies = {}
        if wanted:
            # A refusal here is an answer, not an error to show.
            level = av.logging.get_level()
            av.logging.set_level(av.logging.PANIC)
            try:
                self._open(container, wanted)
                return
            except _Refused:
                abandon(container)
                container = av.open(self.video_partial, "w")
            finally:
                av.logging.set_level(level)
        self._open(container, [])

    def _open(self, container, copies):
        """Sets up the video stream and the copied streams, and writes the
        file's header: what fails here fails before any frame."""
        av = self.av
        try:
            stream = container.add_stream(self.encoder_codec.name, rate=self.rate,
                                          options=dict(self.options))
            stream.width, stream.height = self.size
            stream.pix_fmt = pixel_format(self.encoder_codec, self.size)
            stream.codec_context.time_base = self.time_base
            stream.time_base = self.time_base
            stream.thread_type = "FRAME"
            stream.codec_context.open(strict=False)
        except (ValueError, av.AVError) as error:
            abandon(container)
            raise JobError(f"cannot set up the encoder {self.encoder_codec.name}: "
                           f"{last_lines(str(error))}")
        out = {}
        try:
            for info in copies:
                out[int(info["index"])] = container.add_stream(template=self._input_stream(info))
            container.start_encoding()
        except (ValueError, av.AVError) as error:
            if copies:
                raise _Refused() from error
            abandon(container)
            raise JobError(f"cannot write '{self.args.output}': {last_lines(str(error))}")
        finally:
            if hasattr(self, "_input"):
                self._input.close()
                del self._input
        self.container, self.stream, self.copies = container, stream, out

    def _input_stream(self, info):
        if not hasattr(self, "_input"):
            self._input = self.av.open(ffmpeg_path(self.args.input))
        return self._input.streams[int(info["index"])]

    def copy(self, packet):
        """A packet of a copied stream, from the decoder's demuxing."""
        out = self.copies.get(packet.stream.index)
        if out is None or packet.dts is None or not packet.size:
            return
        packet.stream = out
        with self.mux_lock:
            self.container.mux(packet)

    def _time_base(self):
        text = self.probe.video.get("time_base", "1/90000")
        try:
            base = Fraction(text)
            return base if base > 0 else Fraction(1, 90000)
        except (ValueError, ZeroDivisionError):
            return Fraction(1, 90000)

    def frame(self, index, data):
        """An output frame from the host: turned into the encoder's pixel
        format here, on the reading thread, and handed to the encoding
        thread, so that converting, encoding and the host's next frame
        overlap."""
        import numpy
        if self.encoder is None:
            self.encoder = threading.Thread(target=self._encode_all, daemon=True)
            self.encoder.start()
        pixels = numpy.frombuffer(data, numpy.uint8).reshape(self.size[1], self.size[0], 3)
        frame = self.av.VideoFrame.from_ndarray(pixels, format="bgr24")
        frame = frame.reformat(format=self.stream.codec_context.pix_fmt)
        while self.failure is None:
            try:
                self.queue.put(frame, timeout=0.5)
                return
            except queue.Full:
                continue
        raise self.failure

    def _encode_all(self):
        import time
        try:
            while True:
                waited = time.monotonic()
                frame = self.queue.get()
                began = time.monotonic()
                self.waiting += began - waited
                if frame is None:
                    return
                self._encode(frame)
                self.busy += time.monotonic() - began
        except BaseException as error:
            self.failure = error

    def _encode(self, frame):
        """One frame encoded with its input's time."""
        av = self.av
        pts = self.times.popleft()
        if self.time_base != self.in_time_base:
            pts = int(round(pts * self.in_time_base / self.time_base))
            if self.last_pts is not None and pts <= self.last_pts:
                pts = self.last_pts + 1
        self.last_pts = pts
        frame.pts = pts
        frame.time_base = self.time_base
        try:
            packets = self.stream.encode(frame)
            with self.mux_lock:
                for packet in packets:
                    self.container.mux(packet)
        except av.AVError as error:
            raise JobError(f"cannot encode '{self.args.output}': {last_lines(str(error))}")
        self.encoded += 1

    def close(self):
        av = self.av
        if self.encoder is not None:
            while self.encoder.is_alive():
                try:
                    self.queue.put(None, timeout=0.5)
                    break
                except queue.Full:
                    continue
            self.encoder.join()
        if self.failure is not None:
            raise self.failure
        try:
            with self.mux_lock:
                for packet in self.stream.encode():
                    self.container.mux(packet)
                self.container.close()
        except av.AVError as error:
            raise JobError(f"cannot write '{self.args.output}': {last_lines(str(error))}")
        if self.encoded == 0:
            raise JobError(f"'{self.args.input}' gave no frames to write")

    def add_other_streams(self):
        """Adds the input's audio and subtitles with ffmpeg, copied where the
        container takes them, the audio otherwise encoded with the
        container's codec; then the file becomes OUT."""
        args, probe = self.args, self.probe
        audio_mode = args.audio or "auto"
        copied = set(self.copies)
        audio = [s for s in probe.audio if int(s["index"]) not in copied] \
            if audio_mode != "none" else []
        subtitles = [s for s in probe.subtitles if int(s["index"]) not in copied]
        if not audio and not subtitles:
            self.outputs.commit(self.video_partial, args.output)
            return
        plan = ["-map", "0:v:0"]
        if audio:
            if audio_mode in ("auto", "copy") and self._takes("a", "copy"):
                plan += ["-map", "1:a", "-c:a", "copy"]
            elif audio_mode == "copy":
                raise JobError(f"'{args.output}': the container does not take the audio "
                               f"({probe.audio[0].get('codec_name')}) as it is; try --audio "
                               f"encode", 2)
            elif self.defaults.get("audio") and encoder_for(self.defaults["audio"]):
                plan += ["-map", "1:a", "-c:a", encoder_for(self.defaults["audio"]).name]
            else:
                warn(f"the audio of '{args.input}' was left out: "
                     f"{os.path.splitext(args.output)[1]} files take no audio")
        if subtitles:
            if self._takes("s", "copy"):
                plan += ["-map", "1:s", "-c:s", "copy"]
            else:
                warn(f"the subtitles of '{args.input}' were left out: the container does not "
                     f"take them as they are")
        if plan == ["-map", "0:v:0"]:
            self.outputs.commit(self.video_partial, args.output)
            return
        final = self.outputs.partial(args.output)
        status, _, err = self.job.run(
            ["ffmpeg", "-v", "error", "-nostdin", "-y", "-copyts", "-i",
             ffmpeg_path(self.video_partial), "-i", ffmpeg_path(args.input)] + plan +
            ["-c:v", "copy", "-f", self.format, ffmpeg_path(final)])
        if status != 0:
            raise JobError(f"ffmpeg could not write '{args.output}':\n{last_lines(err, 6)}")
        self.outputs.commit(final, args.output)
        os.unlink(self.video_partial)
        self.job.keep(self.video_partial)

    def _takes(self, kind, codec):
        """Whether the container takes the input's streams of a kind as they
        are: a trial write of their first packets."""
        trial = self.outputs.partial(self.args.output)
        try:
            status, _, _ = self.job.run(
                ["ffmpeg", "-v", "error", "-nostdin", "-y", "-i", ffmpeg_path(self.args.input),
                 "-map", f"0:{kind}", f"-c:{kind}", codec, "-frames:" + kind, "1", "-f",
                 self.format, ffmpeg_path(trial)])
            return status == 0
        finally:
            os.unlink(trial)
            self.job.keep(trial)
