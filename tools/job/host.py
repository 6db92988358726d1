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


# What the host and the DLL are built from (dev/host.sh host_is_current says
# the same): the user's job in tools/job is no part of it.
BUILT_FROM = ("CMakeLists.txt", "CMakePresets.json", "cmake", "core", "framework", "filter",
              "backends", "module", "tools", "include")


def _newer_than(home, stamp):
    for top in BUILT_FROM:
        path = os.path.join(home, top)
        if os.path.isfile(path):
            if os.stat(path).st_mtime_ns > stamp:
                return True
            continue
        for folder, subfolders, files in os.walk(path):
            if folder == os.path.join(home, "tools"):
                subfolders[:] = [name for name in subfolders if name != "job"]
            for name in files:
                if os.stat(os.path.join(folder, name)).st_mtime_ns > stamp:
                    return True
    return False


def _wine_server_runs(prefix):
    """Whether the Wine server of the prefix answers on its socket."""
    import glob
    import socket
    try:
        info = os.stat(prefix)
    except OSError:
        return False
    name = f"server-{info.st_dev:x}-{info.st_ino:x}"
    for path in glob.glob(f"/tmp/wine-*/{name}/socket") + \
            glob.glob(f"/tmp/.wine-{os.getuid()}/{name}/socket"):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
            try:
                probe.connect(path)
                return True
            except OSError:
                continue
    return False


def ready_as_is(home, arch, registered):
    """The host's paths when nothing needs building or registering, with
    "session" saying whether the Wine session runs. None whenever any of it
    is not certain; the launcher's host-ready then sees to it."""
    try:
        root = os.path.abspath(os.environ.get("CORVANTIS_BUILD") or os.path.join(home, "build"))
        preset = "win64" if arch == "x64" else "win32"
        folder = os.path.join(root, preset)
        dll = os.path.join(folder, "bin", "corvantis.dll")
        exe = os.path.join(folder, "bin", "corvantis-host.exe")
        prefix = os.path.join(root, "wine")
        stamp = os.stat(os.path.join(folder, ".host-built")).st_mtime_ns
        if os.stat(dll).st_mtime_ns > stamp or os.stat(exe).st_mtime_ns > stamp:
            return None
        if _newer_than(home, stamp):
            return None
        if registered:
            registration = f"{prefix}.registered-{preset}"
            mark = os.stat(registration).st_mtime_ns
            if os.stat(dll).st_mtime_ns > mark or \
                    os.stat(os.path.join(prefix, "system.reg")).st_mtime_ns > mark:
                return None
            with open(registration) as f:
                if f.readline().rstrip("\n") != win_path(dll):
                    return None
    except OSError:
        return None
    return {"wine_run": os.path.join(home, "cmake", "wine-run.sh"), "prefix": prefix,
            "host": exe, "dll": dll, "session": _wine_server_runs(prefix)}


# Seconds the Wine server stays after the last program (dev/host.sh says the
# same).
WINE_PERSISTENCE = 60


class Host:
    """Where the host and the filter are, once the launcher has built and
    registered them."""

    def __init__(self, job, program, arch, dll, threads=None):
        self.job = job
        self.threads = threads
        self.program = program
        self.arch = arch
        self.dll = dll
        self.paths = None
        self.session = None  # the program starting the Wine session, while it runs
        self.home = os.environ.get("CORVANTIS_HOME") or os.path.dirname(
            os.path.dirname(os.path.dirname(os.path.realpath(__file__))))

    def ready_now(self):
        """True when nothing needs building or registering (a few file tests,
        no launcher). A Wine session that is not running is started now, by
        a program of its own with no handles of ours (the session's services
        would hold them open), while the job reads its input."""
        if self.paths is None:
            self.paths = ready_as_is(self.home, self.arch, registered=not self.dll)
            if self.paths is not None and not self.paths["session"]:
                # As the launcher starts it: a server that stays a minute after
                # the last program, then the session's services.
                env = dict(os.environ, WINEPREFIX=self.paths["prefix"], WINEDEBUG="-all")
                # The server it starts keeps whatever handles it is given:
                # none of ours (a pipe would never end).
                self.job.spawn(["wineserver", f"-p{WINE_PERSISTENCE}"], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).wait()
                self.session = self.job.spawn(
                    [self.paths["wine_run"], self.paths["prefix"], "cmd", "/c", "exit"],
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return self.paths is not None

    def _session_up(self):
        if self.session is not None:
            self.session.wait()
            # The session's services live on in its process group: the
            # prefix's, not this job's.
            self.job.forget(self.session)
            self.session = None

    def prepare(self):
        home = self.home
        if self.ready_now():
            self._session_up()
            return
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

    def start_early(self, stdout=None):
        """Starts the host before its arguments are known (Wine's start of a
        process overlaps the reading of the input); FrameStream hands them
        over on its standard input, ahead of the frames. None while the Wine
        session is still starting: the host then starts after it."""
        if self.session is not None:
            return None
        return self.start([self.paths["wine_run"], self.paths["prefix"], self.paths["host"],
                           "--arguments-on-stdin"], subprocess.PIPE,
                          subprocess.PIPE if stdout is None else stdout)

    @staticmethod
    def argument_block(argv):
        """The host's arguments after its path, as --arguments-on-stdin reads
        them: a 32-bit little-endian byte count, then each argument in UTF-8
        ended by a NUL."""
        import struct
        text = b"".join(arg.encode("utf-8", "surrogateescape") + b"\0" for arg in argv[3:])
        return struct.pack("<I", len(text)) + text

    def start(self, argv, stdin, stdout):
        """Starts the host on a raw stream; its messages are collected."""
        self._session_up()
        env = dict(os.environ, CORVANTIS_PROGRAM=self.program)
        if self.threads is not None:
            # The filter's bands: its one setting from the environment.
            env["CORVANTIS_THREADS"] = str(self.threads)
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
        self._wake = os.pipe()  # written once the host has exited
        self._reader = threading.Thread(target=self._read_errors, daemon=True)
        self._reader.start()

    def _read_errors(self):
        import select
        fd = self.child.stderr.fileno()
        pending = b""
        while True:
            ready, _, _ = select.select([fd, self._wake[0]], [], [])
            if fd not in ready:
                # The host has exited: what it wrote is in the pipe already.
                ready, _, _ = select.select([fd], [], [], 0)
                if not ready:
                    break
            data = os.read(fd, 65536)
            if not data:
                break
            pending += data
            *lines, pending = pending.split(b"\n")
            for raw in lines:
                self._said(raw)
        if pending:
            self._said(pending)

    def _said(self, raw):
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
        # What the host said is in the pipe when it exits; a process of the
        # Wine session that inherited the pipe may hold it open a second
        # longer, so the reader stops at the first quiet moment after the
        # exit instead of at the end of the pipe.
        os.write(self._wake[1], b"x")
        self._reader.join()
        for end in self._wake:
            os.close(end)
        if status != 0:
            text = "\n".join(self.messages) or f"the host stopped with status {status}"
            raise HostError(text, 2 if status == 2 else 1)

    def show_messages(self):
        for line in self.messages:
            print(line, file=sys.stderr)
