"""Picture preparation step of the asset compiler: every rendered PNG goes
through the pngprep tool (tools/pngprep.cpp, built with the game), which
premultiplies its alpha and marks the file so the loader skips that work, cuts
a large picture's transparent border away (recording its whole size, which
sprites keep), and marks pictures without transparency as opaque.

Without the tool (assetc.py run by hand, no --pngprep) pictures stay as
rendered; the loader premultiplies unmarked files itself, so both draw alike.
"""
import os
import subprocess

# Bumped when what the tool does changes, so pictures are made again.
VERSION = "3"

_tool = None


def configure(tool):
    """tool: path of the pngprep program, or None for no preparation."""
    global _tool
    _tool = tool if tool and os.path.isfile(tool) else None
    if tool and not _tool:
        raise RuntimeError(f"pngprep tool '{tool}' not found")


def key():
    """What the preparation adds to a picture's cache key."""
    return f"pngprep-{VERSION}" if _tool else "plain"


def prepare(path):
    """Prepares the PNG at path in place (nothing without the tool)."""
    if not _tool:
        return
    tmp = path + ".prep.png"
    r = subprocess.run([_tool, path, tmp], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if r.returncode != 0:
        raise RuntimeError(f"pngprep failed ({r.returncode}): {r.stderr.decode(errors='replace').strip()}")
    os.replace(tmp, path)
