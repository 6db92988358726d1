"""Where a run writes: ffmpeg's overwrite rule, OUT never IN, and partial files
with unique names beside OUT that become OUT only when complete."""

import os
import re
import sys

from messages import warn

FRAME_NAME = re.compile(r"frame_(\d{6})\.(png|bmp|jpg)$")

class JobError(Exception):
    """A failure said in one line: status 1, or 2 for a usage error."""

    def __init__(self, message, status=1):
        super().__init__(message)
        self.status = status


def same_path(a, b):
    """Whether two paths name one file or folder (b need not exist)."""
    try:
        return os.path.samefile(a, b)
    except OSError:
        return os.path.realpath(a) == os.path.realpath(b)


def frame_name(number, extension):
    return f"frame_{number:06d}{extension}"


def frame_files(folder):
    """The files of a folder named as this program names frames."""
    try:
        return [name for name in os.listdir(folder) if FRAME_NAME.fullmatch(name)]
    except OSError:
        return []


class Outputs:
    """The overwrite rule of one run, and its partial files."""

    def __init__(self, job, overwrite, no_overwrite):
        self.job = job
        self.overwrite = overwrite
        self.no_overwrite = no_overwrite
        self.replace = overwrite

    def allow(self, existing, what):
        """Called with the outputs that exist already, before any work: returns
        when they may be replaced, raises JobError when not."""
        if not existing:
            return
        if self.overwrite:
            return
        shown = f"'{existing[0]}'" if len(existing) == 1 else \
            f"{len(existing)} files ({existing[0]} ...) in '{what}'"
        if self.no_overwrite:
            raise JobError(f"{shown} already exists; not overwritten (-n)")
        if sys.stdin.isatty() and sys.stderr.isatty():
            sys.stderr.write(f"{shown} already exists. Overwrite? [y/N] ")
            sys.stderr.flush()
            answer = sys.stdin.readline().strip().lower()
            if answer in ("y", "yes"):
                self.replace = True
                return
            raise JobError("not overwritten")
        raise JobError(f"{shown} already exists: give -y (--overwrite) to replace it")

    def partial(self, path):
        """A new, empty file with a unique name beside path, removed unless the
        run ends well."""
        folder, base = os.path.split(os.path.abspath(path))
        _, extension = os.path.splitext(base)
        for _ in range(100):
            partial = os.path.join(folder, f".{base}.{os.urandom(4).hex()}.partial{extension}")
            try:
                fd = os.open(partial, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o666)
                break
            except FileExistsError:
                continue
            except FileNotFoundError:
                raise JobError(f"cannot write '{path}': the folder '{folder}' does not exist")
            except OSError as error:
                raise JobError(f"cannot write '{path}': {error.strerror}")
        else:
            raise JobError(f"cannot write '{path}': no free name for a partial file beside it")
        self.job.add_partial(partial)
        os.close(fd)
        return partial

    def commit(self, partial, path):
        """The partial becomes path: replacing it only where allowed, and never
        a file that appeared while this run wrote."""
        try:
            if self.replace:
                os.replace(partial, path)
            else:
                try:
                    os.link(partial, path)
                    os.unlink(partial)
                except FileExistsError:
                    raise JobError(f"'{path}' appeared while this run was writing it: it was "
                                   f"kept; give -y to replace it")
                except OSError:
                    if os.path.lexists(path):
                        raise JobError(f"'{path}' appeared while this run was writing it")
                    os.replace(partial, path)
        except JobError:
            raise
        except OSError as error:
            raise JobError(f"cannot write '{path}': {error.strerror}")
        self.job.keep(partial)


def report_leftover_frames(folder, written, extension):
    """Frames of an earlier run stay where they are; the user is told."""
    ours = {frame_name(n, extension) for n in range(1, written + 1)}
    others = [name for name in frame_files(folder) if name not in ours]
    if others:
        warn(f"'{folder}' also holds {len(others)} frame files that this run did not write "
             f"(such as {sorted(others)[0]}); they were left as they are")
