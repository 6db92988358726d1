"""Frames through the host: written on this thread, read back on another, each
output frame of exactly the size the run asked for, with progress."""

import mmap
import os
import queue
import struct
import subprocess
import sys
import threading
import time

from host import HostError
from messages import PROGRAM
from outputs import JobError


class Progress:
    """On a terminal: frames, percentage and time left when the length is
    known, a few times a second. At the end of a run of more than one
    frame: one summary line."""

    def __init__(self, total, quiet):
        self.total = total
        self.quiet = quiet
        self.shown = not quiet and sys.stderr.isatty()
        self.begin = time.monotonic()
        self.last = 0.0
        self.drawn = False

    def frame(self, done):
        if not self.shown:
            return
        now = time.monotonic()
        if now - self.last < 0.25:
            return
        self.last = now
        seconds = now - self.begin
        fps = done / seconds if seconds > 0 else 0.0
        text = f"{done} frames, {fps:.1f} fps"
        if self.total and done <= self.total:
            left = (self.total - done) / fps if fps > 0 else 0
            text = f"{100 * done // self.total:3d}% {done}/{self.total} frames, {fps:.1f} fps, " \
                   f"{int(left) // 60}:{int(left) % 60:02d} left"
        sys.stderr.write(f"\r{text}   ")
        sys.stderr.flush()
        self.drawn = True

    def end(self, done):
        if self.drawn:
            sys.stderr.write("\r" + " " * 64 + "\r")
        if not self.quiet and done > 1:
            seconds = time.monotonic() - self.begin
            fps = done / seconds if seconds > 0 else 0.0
            print(f"{PROGRAM}: {done} frames in {seconds:.2f} s, {fps:.1f} fps", file=sys.stderr)
        sys.stderr.flush()


def read_exactly(stream, size, buffer=None):
    """size bytes, or fewer at the end of the stream."""
    data = buffer if buffer is not None else bytearray(size)
    view = memoryview(data)
    got = 0
    while got < size:
        count = stream.readinto(view[got:size])
        if not count:
            break
        got += count
    return data, got


def write_all(stream, data):
    view = memoryview(data).cast("B")
    while view:
        count = stream.write(view)
        view = view[count:]


class SharedFrames:
    """Frames in a file that both sides map (the host through Wine's file
    mapping): only slot numbers cross the pipes, four bytes a frame, so a
    1080p frame is written once and read once instead of going through the
    kernel twice each way."""

    SLOTS = 4

    def __init__(self, job, in_bytes, out_bytes):
        import tempfile
        folder = "/dev/shm" if os.access("/dev/shm", os.W_OK) else tempfile.gettempdir()
        fd, self.path = tempfile.mkstemp(prefix="corvantis-frames-", dir=folder)
        job.add_partial(self.path)
        self.in_bytes, self.out_bytes = in_bytes, out_bytes
        size = self.SLOTS * (in_bytes + out_bytes)
        try:
            # Every page taken now: a sparse file in a full /dev/shm would
            # end the job with SIGBUS at the first frame that does not fit.
            os.posix_fallocate(fd, 0, size)
            self.map = mmap.mmap(fd, size)
        except OSError as error:
            raise JobError(f"no room for {size >> 20} MiB of frames in '{folder}' "
                           f"({error.strerror})")
        finally:
            os.close(fd)
        self.view = memoryview(self.map)
        self.free = queue.Queue()
        for slot in range(self.SLOTS):
            self.free.put(slot)

    def input(self, slot):
        return self.view[slot * self.in_bytes:(slot + 1) * self.in_bytes]

    def output(self, slot):
        base = self.SLOTS * self.in_bytes + slot * self.out_bytes
        return self.view[base:base + self.out_bytes]

    def host_options(self, win_path):
        return ["--shared-frames", win_path(self.path), "--slots", str(self.SLOTS)]


class FrameStream:
    """One host run on raw frames: `send` each input frame; `on_frame(index,
    data)` is called on the reader thread with each output frame."""

    def __init__(self, host, argv, out_frame_bytes, on_frame, progress, stdin=None, stdout=None,
                 shared=None, early=None):
        self.shared = shared
        self.out_frame_bytes = out_frame_bytes
        self.on_frame = on_frame
        self.progress = progress
        self.sent = 0
        self.received = 0
        self.failure = None
        if early is not None:
            # A host started ahead: its arguments go first on its input.
            self.run = early
            try:
                write_all(early.child.stdin, host.argument_block(argv))
            except (BrokenPipeError, OSError):
                pass  # finish() says why the host went
        else:
            self.run = host.start(argv, stdin=subprocess.PIPE if stdin is None else stdin,
                                  stdout=subprocess.PIPE if stdout is None else stdout)
        self.job = host.job
        self.reader = None
        if stdout is None:
            self.reader = threading.Thread(target=self._read, daemon=True)
            self.reader.start()

    def _read(self):
        if self.shared is not None:
            return self._read_shared()
        try:
            while True:
                data, got = read_exactly(self.run.child.stdout, self.out_frame_bytes)
                if got == 0:
                    return
                if got != self.out_frame_bytes:
                    raise JobError(f"the host ended inside output frame {self.received + 1} "
                                   f"({got} of {self.out_frame_bytes} bytes)")
                self.on_frame(self.received, data)
                self.received += 1
                self.progress.frame(self.received)
        except BaseException as error:  # handed to the main thread
            self.failure = error
            self.job.kill()

    def _read_shared(self):
        shared = self.shared
        try:
            while True:
                token, got = read_exactly(self.run.child.stdout, 4)
                if got == 0:
                    return
                slot = struct.unpack("<I", bytes(token[:got]).ljust(4, b"\xff"))[0]
                if got != 4 or slot >= shared.SLOTS:
                    raise JobError(f"the host answered frame {self.received + 1} with no slot")
                # The frame is read where it lies; the slot is free again once
                # on_frame has taken its copy.
                self.on_frame(self.received, shared.output(slot))
                shared.free.put(slot)
                self.received += 1
                self.progress.frame(self.received)
        except BaseException as error:  # handed to the main thread
            self.failure = error
            self.job.kill()

    def send(self, data):
        """False when the host no longer takes frames (it failed, or the reader
        did): finish() says why."""
        try:
            if self.shared is None:
                if hasattr(data, "shape") and not data.flags.c_contiguous:
                    data = data.copy()
                write_all(self.run.child.stdin, data)
            else:
                slot = self._free_slot()
                if slot is None:
                    return False
                if hasattr(data, "shape"):
                    # An array, strided or turned: copied once, into the slot.
                    import numpy
                    target = numpy.frombuffer(self.shared.input(slot), numpy.uint8)
                    numpy.copyto(target.reshape(data.shape), data)
                else:
                    self.shared.input(slot)[:] = memoryview(data).cast("B")
                write_all(self.run.child.stdin, struct.pack("<I", slot))
        except (BrokenPipeError, ValueError, OSError):
            return False
        self.sent += 1
        return True

    def _free_slot(self):
        while self.failure is None and self.run.child.poll() is None:
            try:
                return self.shared.free.get(timeout=0.2)
            except queue.Empty:
                continue
        return None

    def finish(self, expect_all=True):
        """Ends the input, waits for the host and the reader; raises what went
        wrong first."""
        if self.run.child.stdin is not None:
            try:
                self.run.child.stdin.close()
            except OSError:
                pass
        if self.reader is not None:
            self.reader.join()
        try:
            self.run.wait()
        except HostError:
            if self.failure is None or isinstance(self.failure, (BrokenPipeError,)):
                raise
        if self.failure is not None:
            raise self.failure
        if expect_all and self.reader is not None and self.received != self.sent:
            raise JobError(f"{self.sent} frames went into the host but {self.received} came out")
        return self.received
