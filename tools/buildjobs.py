"""The parallelism of the build that runs a tool (for its --jobs default)."""
import os
import re


def build_parallelism(environ=os.environ):
    """Jobs of the build that runs us: make's -jN (in MAKEFLAGS), else
    CMAKE_BUILD_PARALLEL_LEVEL, else one per processor."""
    makeflags = environ.get("MAKEFLAGS")
    if makeflags is not None:
        m = re.search(r"(?:^|\s)-j(\d*)(?=\s|$)", " " + makeflags)
        if not m:
            return 1  # a serial make
        if m.group(1):
            return max(1, int(m.group(1)))
        return os.cpu_count() or 1  # -j without a number: no limit
    level = environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "")
    if level.isdigit() and int(level) > 0:
        return int(level)
    return os.cpu_count() or 1
