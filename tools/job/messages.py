"""One line in words for the user, named after how the user called us."""

import os
import sys

PROGRAM = os.environ.get("CORVANTIS_PROGRAM") or "corvantis"


def warn(text):
    print(f"{PROGRAM}: warning: {text}", file=sys.stderr, flush=True)


def error(text):
    print(f"{PROGRAM}: {text}", file=sys.stderr, flush=True)


class Stages:
    """With CORVANTIS_PROFILE set: where a job's wall time went, one line."""

    def __init__(self):
        import time
        self._clock = time.monotonic
        self._last = self._clock()
        self._marks = []
        self.enabled = bool(os.environ.get("CORVANTIS_PROFILE"))

    def mark(self, name):
        now = self._clock()
        self._marks.append((name, now - self._last))
        self._last = now

    def note(self, text):
        self._marks.append((text, None))

    def report(self):
        if self.enabled and self._marks:
            text = ", ".join(name if seconds is None else f"{name} {seconds * 1000:.0f}"
                             for name, seconds in self._marks)
            print(f"profile: job ms: {text}", file=sys.stderr)
