"""The Win32 host under Wine: made ready by the launcher, then run on a raw
stream of frames that this program writes and reads."""

import fcntl
import os
import re
import subprocess
import sys
import threading

F_SETPIPE_SZ = 1031
F_GETPIPE_SZ = 1032
_SUMMARY = re.compile(r"^\S+: \d+ frames in [\d.]+ s")


class HostError(Exception):
    """The host could not be made ready or failed: status 1 unless given."""

    def __init__(self, message, status=1):
        super().__init__(message)
        self.status = status


def win_path(path):
    """A path as the host under Wine opens it: Wine maps / to drive Z:."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def widen_pipe(fd):
    """A reader under Wine wakes for every pipe-full of a frame: give the pipe
    the most the system allows, up to 4 MiB (no error when it refuses)."""
    try:
        with open("/proc/sys/fs/pipe-max-size") as limit:
            size = min(int(limit.read()), 4 << 20)
    except (OSError, ValueError):
        size = 1 << 20
    while size >= 1 << 16:
        try:
            fcntl.fcntl(fd, F_SETPIPE_SZ, size)
            return
        except OSError:
            size //= 2


def pipe_kib(fd):
    try:
        return fcntl.fcntl(fd, F_GETPIPE_SZ) // 1024
    except OSError:
        return 0


def is_pipe(fd):
    try:
        import stat
        return stat.S_ISFIFO(os.fstat(fd).st_mode)
    except OSError:
        return False


class Host:
    """Where the host and the filter are, once the launcher has built and
    registered them."""

    def __init__(self, job, program, arch, dll):
        self.job = job
        self.program = program
        self.arch = arch
        self.dll = dll
        self.paths = None

    def prepare(self):
        home = os.environ.get("CORVANTIS_HOME") or os.path.dirname(
            os.path.dirname(os.path.dirname(os.path.realpath(__file__))))
        argv = [os.path.join(home, "corvantis"), "host-ready", "--arch", self.arch]
        if self.dll:
            argv.append("--no-register")
        # The launcher's messages (building, registering) go to the user.
        child = self.job.spawn(argv, stdout=subprocess.PIPE, stderr=None)
        out, _ = child.communicate()
        if child.returncode != 0:
            raise HostError("the filter and the host could not be made ready (see above)")
        paths = dict(line.split("=", 1) for line in out.decode().splitlines() if "=" in line)
        missing = {"wine_run", "prefix", "host", "dll"} - set(paths)
        if missing:
            raise HostError("the launcher did not say where the host is")
        self.paths = paths

    def argv(self, in_size, fmt, out_size, flag, method, top_down):
        argv = [self.paths["wine_run"], self.paths["prefix"], self.paths["host"], "resize", "-",
                "-", "--input-size", f"{in_size[0]}x{in_size[1]}", "--format", fmt, "--size",
                f"{out_size[0]}x{out_size[1]}", "--flag", str(flag), "--method", str(method)]
        if top_down:
            argv.append("--top-down")
        if self.dll:
            argv += ["--dll", win_path(self.dll)]
        return argv

    def start(self, argv, stdin, stdout):
        """Starts the host on a raw stream; its messages are collected."""
        env = dict(os.environ, CORVANTIS_PROGRAM=self.program)
        child = self.job.spawn(argv, stdin=stdin, stdout=stdout, stderr=subprocess.PIPE,
                               env=env, bufsize=0)
        for fd in (child.stdin, child.stdout):
            if fd is not None:
                widen_pipe(fd.fileno())
        return HostRun(child)


class HostRun:
    """One running host: its standard error read on a thread of its own."""

    def __init__(self, child):
        self.child = child
        self.messages = []
        self.summary = None
        self._reader = threading.Thread(target=self._read_errors, daemon=True)
        self._reader.start()

    def _read_errors(self):
        for raw in iter(self.child.stderr.readline, b""):
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            if line.startswith("profile:"):
                print(line, file=sys.stderr, flush=True)
            elif _SUMMARY.match(line):
                self.summary = line
            elif line:
                self.messages.append(line)

    def wait(self):
        """Waits for the host; raises HostError with its own words when it
        failed."""
        status = self.child.wait()
        self._reader.join()
        if status != 0:
            text = "\n".join(self.messages) or f"the host stopped with status {status}"
            raise HostError(text, 2 if status == 2 else 1)

    def show_messages(self):
        for line in self.messages:
            print(line, file=sys.stderr)
