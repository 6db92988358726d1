"""corvantis resize: pictures, folders of frames, video files and raw frames
through the Corvantis filter, in one job that owns its processes."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
if sys.flags.no_site:
    # Started without site (-S, as the launcher starts it): Debian's packages
    # (Pillow, PyAV, NumPy) are in dist-packages.
    sys.path.append("/usr/lib/python3/dist-packages")

import options  # noqa: E402
from host import Host, HostError, is_pipe, pipe_kib, widen_pipe  # noqa: E402
from messages import PROGRAM, error  # noqa: E402
from options import UsageError  # noqa: E402
from outputs import JobError, Outputs, frame_files, frame_name, report_leftover_frames, \
    same_path  # noqa: E402
import pictures  # noqa: E402
from processes import SIGNAL_WORDS, Job, Stopped  # noqa: E402
from stream import FrameStream, Progress  # noqa: E402


def kind_of_input(path):
    if path == "-":
        return "raw"
    if os.path.isdir(path):
        return "folder"
    if not os.path.exists(path):
        raise JobError(f"cannot open '{path}' (no such file or folder)")
    if not os.path.isfile(path):
        raise JobError(f"cannot open '{path}' (not a regular file)")
    return "picture" if pictures.is_picture_name(path) else "video"


def kind_of_output(path, source):
    if path == "-":
        return "raw"
    if path.endswith(("/", os.sep)) or os.path.isdir(path):
        return "folder"
    if pictures.is_picture_name(path):
        return "picture"
    # Frames from a folder or a stream make a folder of frames (a new one
    # where none is yet).
    return "folder" if source in ("folder", "raw") and not os.path.lexists(path) else "video"


ALLOWED = {
    "picture": ("picture", "folder", "raw"),
    "folder": ("folder", "raw"),
    "raw": ("folder", "raw"),
    "video": ("video", "raw"),
}
NOT_ALLOWED = {
    "picture": "a picture goes to a .bmp, .png or .jpg picture, a folder or -",
    "folder": "frames from a folder go to a folder or to - (raw frames)",
    "raw": "frames from a stream go to a folder or to - (standard output)",
    "video": "a video goes to a video file or to - (raw frames)",
}


def check_pair(args, source, target):
    if target not in ALLOWED[source]:
        raise UsageError(f"{NOT_ALLOWED[source]}, not to '{args.output}'")
    if source != "raw" and target != "raw" and os.path.exists(args.output) and \
            same_path(args.input, args.output):
        raise UsageError(f"OUT '{args.output}' is IN: the output would replace the input")
    if target == "folder" and source == "folder" and same_path(args.input, args.output):
        raise UsageError(f"OUT '{args.output}' is IN: the output would replace the input")
    if args.video_codec or args.crf is not None or args.preset or args.audio:
        if source != "video" or target != "video":
            raise UsageError("--video-codec, --crf, --preset and --audio are for a video file "
                             "written from a video file")
    if args.quality is not None and not (
            target == "folder" or
            target == "picture" and pictures.frame_extension(args.output) == ".jpg"):
        raise UsageError("--quality is for JPEG pictures (.jpg, .jpeg)")


def output_folder(path):
    if not os.path.isdir(path):
        try:
            os.mkdir(path)
        except FileNotFoundError:
            raise JobError(f"cannot create the folder '{path}': its parent does not exist")
        except OSError as failure:
            raise JobError(f"cannot create the folder '{path}' ({failure.strerror})")
    return path


class Pictures:
    """A picture, a folder of frames, or raw frames from standard input."""

    def __init__(self, args, job, source, target):
        self.args, self.job, self.source, self.target = args, job, source, target
        self.outputs = Outputs(job, args.overwrite, args.no_overwrite)
        self.names = []
        self.first = None
        if source == "raw":
            self.extension = ".png"
        else:
            if source == "folder":
                self.names = pictures.list_frames(args.input)
                self.path = os.path.join(args.input, self.names[0])
            else:
                self.path = args.input
            self.extension = pictures.frame_extension(self.path)
        if target == "folder" and args.quality is not None and self.extension != ".jpg":
            raise UsageError("--quality is for JPEG pictures: the frames here are written as "
                             f"{self.extension}")

    def _load(self):
        """The first picture (Pillow is imported here), the sizes and the plan."""
        args = self.args
        if self.source == "raw":
            self.in_size = args.input_size
            self.plan = pictures.FramePlan(args.format, False, False)
        else:
            self.first = pictures.load_picture(self.path)
            self.in_size = self.first.size
        self.out_size = (args.size.resolve(*self.in_size) if args.size else self.in_size)
        if self.source != "raw":
            self.plan = pictures.FramePlan.of(self.first.has_alpha, args.method_code,
                                              args.flag_code, self.in_size, self.out_size)

    def frames(self):
        """The input frames as raw bytes, in order."""
        yield pictures.to_frame(self.first, self.plan)
        for name in self.names[1:]:
            picture = pictures.load_picture(os.path.join(self.args.input, name))
            if picture.size != self.first.size or picture.has_alpha != self.first.has_alpha:
                raise JobError(f"frame '{name}' differs in size or alpha from the first "
                               f"({picture.size[0]}x{picture.size[1]} against "
                               f"{self.in_size[0]}x{self.in_size[1]})")
            yield pictures.to_frame(picture, self.plan)

    def run(self, host):
        args = self.args
        written = []
        if self.target == "folder":
            folder = args.output
            count = len(self.names) or (1 if self.source == "picture" else None)
            if count is None:
                existing = [n for n in frame_files(folder) if n.endswith(self.extension)]
            else:
                existing = [frame_name(n, self.extension) for n in range(1, count + 1)
                            if os.path.exists(os.path.join(folder, frame_name(n, self.extension)))]
            self.outputs.allow(sorted(existing), folder)
        elif self.target == "picture":
            self.outputs.allow([args.output] if os.path.exists(args.output) else [], args.output)
        # When the host is ready as it is, Wine starts it while Pillow reads
        # the picture; otherwise the picture is read first, so that a bad one
        # is said before anything is built.
        early = None
        if self.source != "raw" and host.ready_now():
            early = host.start_early()
        self._load()
        if early is None:
            host.prepare()
        if self.target == "folder":
            output_folder(args.output)
        icc = self.first.image.info.get("icc_profile") if self.first else None
        out_bytes = self.out_size[0] * self.out_size[1] * self.plan.bytes_per_pixel

        def save(index, data):
            if self.target == "raw":
                if self.plan.premultiply:
                    data = pictures.from_frame(bytes(data), self.out_size, self.plan).tobytes(
                        "raw", "BGRA")
                sys.stdout.buffer.write(data)
                return
            image = pictures.from_frame(bytes(data), self.out_size, self.plan)
            path = args.output if self.target == "picture" else \
                os.path.join(args.output, frame_name(index + 1, self.extension))
            partial = self.outputs.partial(path)
            pictures.save_picture(image, partial, args.quality, icc)
            self.outputs.commit(partial, path)
            written.append(path)

        argv = host.argv(self.in_size, self.plan.format, self.out_size, args.flag_code,
                         args.method_code, args.top_down)
        total = len(self.names) or (1 if self.source == "picture" else 0)
        progress = Progress(total, args.quiet)
        direct_in = sys.stdin.buffer if self.source == "raw" else None
        direct_out = sys.stdout.buffer if self.target == "raw" and self.source == "raw" else None
        said = []
        for name, stream in (("input", direct_in), ("output", direct_out)):
            if stream is not None and is_pipe(stream.fileno()):
                widen_pipe(stream.fileno())
                said.append(f"{name} {pipe_kib(stream.fileno())} KiB")
        if said and os.environ.get("CORVANTIS_PROFILE"):
            print(f"profile: pipes: {', '.join(said)}", file=sys.stderr)
        if direct_out is not None:
            sys.stdout.flush()
        stream = FrameStream(host, argv, out_bytes, save, progress, stdin=direct_in,
                             stdout=direct_out, early=early)
        if self.source != "raw":
            for data in self.frames():
                if not stream.send(data):
                    break
        done = stream.finish(expect_all=self.source != "raw")
        if self.target == "raw":
            sys.stdout.flush()
        if self.target == "folder":
            report_leftover_frames(args.output, len(written), self.extension)
        progress.end(done if direct_out is None else 0)
        if direct_out is not None and stream.run.summary and not args.quiet:
            # Frames that never passed through here: the host counted them.
            print(stream.run.summary, file=sys.stderr)
        return 0


def run(args, job):
    source = kind_of_input(args.input)
    target = kind_of_output(args.output, source)
    check_pair(args, source, target)
    host = Host(job, PROGRAM, args.arch, args.dll, args.threads)
    if source == "video":
        import video
        return video.Video(args, job).run(host, target)
    return Pictures(args, job, source, target).run(host)


def main(argv):
    # The job's threads mostly wait in ffmpeg's and the system's calls; one that
    # comes back takes the interpreter at once rather than after 5 ms.
    sys.setswitchinterval(0.0005)
    try:
        args = options.parse(argv)
    except UsageError as failure:
        error(str(failure))
        sys.stderr.write(options.usage(PROGRAM))
        return 2
    if args.help:
        sys.stdout.write(options.help_text(PROGRAM))
        return 0
    try:
        with Job() as job:
            try:
                return run(args, job)
            except UsageError as failure:
                error(str(failure))
                sys.stderr.write(options.usage(PROGRAM))
                return 2
            except HostError as failure:
                # The host's own lines already carry our name.
                print(str(failure), file=sys.stderr)
                return failure.status
            except JobError as failure:
                error(str(failure))
                return failure.status
    except Stopped as stop:
        error(f"{SIGNAL_WORDS[stop.signum]}: the job was stopped and its partial output removed")
        return 128 + stop.signum
    except BrokenPipeError:
        # Our own reader went away (`... | head`): nothing more to say.
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
