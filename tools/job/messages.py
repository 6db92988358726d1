"""One line in words for the user, named after how the user called us."""

import os
import sys

PROGRAM = os.environ.get("CORVANTIS_PROGRAM") or "corvantis"


def warn(text):
    print(f"{PROGRAM}: warning: {text}", file=sys.stderr, flush=True)


def error(text):
    print(f"{PROGRAM}: {text}", file=sys.stderr, flush=True)
