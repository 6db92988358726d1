"""The processes of one run: started from argument vectors, each in a process
group of the job's, ended together when the run stops or is stopped."""

import ctypes
import os
import signal
import subprocess
import sys
import threading

from messages import warn

SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
SIGNAL_WORDS = {signal.SIGINT: "interrupted (SIGINT)", signal.SIGTERM: "terminated (SIGTERM)",
                signal.SIGHUP: "hung up (SIGHUP)"}
_PR_SET_PDEATHSIG = 1


class Stopped(BaseException):
    """Raised in the main thread when a signal ends the run."""

    def __init__(self, signum):
        super().__init__(signum)
        self.signum = signum


def _die_with_parent():
    # A child of a job whose runner is killed outright gets SIGTERM too.
    try:
        libc = ctypes.CDLL(None, use_errno=True)
        libc.prctl(_PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)
    except (OSError, AttributeError):
        pass


class Job:
    """Owns the children and the partial files of one run."""

    def __init__(self):
        self._children = []
        self._partials = set()
        self._lock = threading.RLock()
        self.stopped_by = None

    def __enter__(self):
        for signum in SIGNALS:
            signal.signal(signum, self._on_signal)
        return self

    def __exit__(self, kind, value, trace):
        self.end()
        for signum in SIGNALS:
            signal.signal(signum, signal.SIG_DFL)
        return False

    def _on_signal(self, signum, frame):
        if self.stopped_by is None:
            self.stopped_by = signum
            # Children first, so that nothing writes on after we are gone.
            self.kill()
            raise Stopped(signum)

    def spawn(self, argv, **options):
        """Starts argv (a list, never a shell string) in a process group of its
        own, which the job signals as a whole."""
        options.setdefault("stdin", subprocess.DEVNULL)
        child = subprocess.Popen(argv, process_group=0, preexec_fn=_die_with_parent, **options)
        with self._lock:
            self._children.append(child)
        return child

    def run(self, argv, **options):
        """Runs argv to its end: (status, standard output, standard error)."""
        child = self.spawn(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **options)
        out, err = child.communicate()
        return child.returncode, out, err

    def forget(self, child):
        """A child that has ended and whose process group is not the job's to
        end (what it started lives on by design)."""
        with self._lock:
            if child in self._children:
                self._children.remove(child)

    def add_partial(self, path):
        with self._lock:
            self._partials.add(path)

    def keep(self, path):
        """A partial that became a user's file: no longer ours to remove."""
        with self._lock:
            self._partials.discard(path)

    def kill(self):
        with self._lock:
            children = list(self._children)
        for child in children:
            if child.poll() is None:
                try:
                    os.killpg(child.pid, signal.SIGTERM)
                except (ProcessLookupError, PermissionError):
                    pass

    def end(self):
        """Stops what still runs (SIGTERM, then SIGKILL after a grace time),
        waits for every child and removes the partial files."""
        self.kill()
        with self._lock:
            children = list(self._children)
        for child in children:
            try:
                child.wait(timeout=3)
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(child.pid, signal.SIGKILL)
                except (ProcessLookupError, PermissionError):
                    pass
                child.wait()
            if self.stopped_by is not None:
                # A group may hold more than its leader (a shell's children).
                try:
                    os.killpg(child.pid, signal.SIGKILL)
                except (ProcessLookupError, PermissionError):
                    pass
        with self._lock:
            partials = list(self._partials)
            self._partials.clear()
        for path in partials:
            try:
                os.unlink(path)
            except FileNotFoundError:
                pass
            except OSError as error:
                warn(f"could not remove the partial file '{path}': {error.strerror}")
