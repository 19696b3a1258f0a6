#!/usr/bin/env python3
"""Contact sheets: small thumbnail overviews of the game's screens.

Play a script headless and keep its screenshots:

    tools/contact_sheet.py play SCRIPT --name NAME [--size WxH ...] [--shot T:LABEL ...]

  Runs build/bin/tinytown --headless --fast on SCRIPT once per size (default:
  960x640, 1024x768 and 2400x1080), collects every picture the script's
  `screenshot FILE` lines take, in the order they were taken, and writes
  docs/screens/NAME.png: one row per screenshot, one column per size.
  --shot 12.5:map adds `at 12.5 screenshot map.png` to a copy of the script
  (it runs after the script's own lines of the same time, and like them is
  shifted by an earlier wait-for). The run ends one second after the last line.

Build a sheet from pictures you already have:

    tools/contact_sheet.py shots A.png B.png ... --name NAME

  One row per picture (a picture named like `x@1024x768.png` goes into the
  column of that size; the rest into one column).

Common options: --out DIR (default docs/screens), --height PX (thumbnail
height, default 120), --keep DIR (also keep the full-size screenshots there,
as DIR/WxH/FILE), --build DIR (default build), --seed N (default 1); for
`play`, anything after `--` is passed to the host (e.g. `-- --ads none`).
Exit status: 0 done, 1 a run failed or took no picture (the sheet still holds
what was taken), 2 bad arguments.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

try:
    from PIL import Image, ImageDraw, ImageFont
except ImportError:  # the system interpreter has it when a private one does not
    if os.path.exists("/usr/bin/python3") and os.path.realpath(sys.executable) != "/usr/bin/python3" \
            and not os.environ.get("CONTACT_SHEET_REEXEC"):
        os.environ["CONTACT_SHEET_REEXEC"] = "1"
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    sys.exit("contact_sheet: needs Pillow (Debian package python3-pil)")

DEFAULT_SIZES = ["960x640", "1024x768", "2400x1080"]
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
INK = (59, 42, 58)
PAPER = (255, 244, 220)


def parse_size(text):
    m = re.fullmatch(r"(\d+)x(\d+)", text)
    if not m or int(m.group(1)) < 16 or int(m.group(2)) < 16:
        raise argparse.ArgumentTypeError("size must look like 960x640")
    return text


def line_time(line):
    m = re.match(r"\s*at\s+([0-9.]+)\s", line)
    return float(m.group(1)) if m else None


def prepare_script(src, shots):
    """The script's lines with the extra screenshot lines put in time order and a final quit."""
    with open(src, encoding="utf-8") as f:
        lines = f.read().splitlines()
    for t, label in shots:
        entry = "at %g screenshot %s.png" % (t, label)
        at = len(lines)
        for i, line in enumerate(lines):
            lt = line_time(line)
            if lt is not None and lt > t:
                at = i
                break
        lines.insert(at, entry)
    times = [lt for lt in (line_time(l) for l in lines) if lt is not None]
    lines.append("at %g quit" % ((max(times) if times else 0) + 1))
    return "\n".join(lines) + "\n"


def run_size(args, script_text, size):
    """Plays the script at one size; returns (list of (label, path), error or None)."""
    work = tempfile.mkdtemp(prefix="sheet-%s-" % size)
    script = os.path.join(work, "script.txt")
    with open(script, "w", encoding="utf-8") as f:
        f.write(script_text)
    trace = os.path.join(work, "trace.jsonl")
    host = os.path.join(args.build, "bin", "tinytown")
    cmd = [host, "--assets", os.path.join(args.build, "assets"), "--headless", "--fast",
           "--script", script, "--trace", trace, "--size", size, "--seed", str(args.seed),
           "--writable", os.path.join(work, "writable")] + args.host_args
    env = dict(os.environ, TINYTOWN_DRAW_WHEN_NEEDED="1")
    proc = subprocess.run(cmd, cwd=work, env=env, capture_output=True, text=True)
    error = None
    if proc.returncode != 0:
        error = "%s: host exit %d: %s" % (size, proc.returncode, proc.stderr.strip()[-400:])
    pictures = []
    if os.path.exists(trace):
        with open(trace, encoding="utf-8") as f:
            for line in f:
                try:
                    ev = json.loads(line)
                except ValueError:
                    continue
                if ev.get("event") == "screenshot" and ev.get("ok"):
                    path = os.path.join(work, ev["path"])
                    if os.path.exists(path):
                        pictures.append((os.path.splitext(os.path.basename(ev["path"]))[0], path))
    if not pictures and error is None:
        error = "%s: the script took no picture" % size
    return pictures, error, work


def font(px):
    try:
        return ImageFont.truetype(FONT_FILE, px)
    except OSError:
        return ImageFont.load_default()


def picture_size(path):
    with Image.open(path) as im:
        return im.size


def build_sheet(columns, rows, pictures, height, title):
    """columns: column names; rows: labels; pictures[(row, column)] = path."""
    widths = {}
    for c in columns:
        m = re.fullmatch(r"(\d+)x(\d+)", c)
        if m:
            widths[c] = round(height * int(m.group(1)) / int(m.group(2)))
        else:
            widths[c] = max((round(height * w / h) for w, h in
                             (picture_size(p) for (r, cc), p in pictures.items() if cc == c)), default=height)
    gap, label_h, head_h = 10, 20, 34
    sheet_w = gap + sum(widths[c] + gap for c in columns)
    sheet_h = head_h + len(rows) * (label_h + height + gap) + gap
    sheet = Image.new("RGB", (max(sheet_w, 320), sheet_h), PAPER)
    draw = ImageDraw.Draw(sheet)
    draw.text((gap, 8), title, fill=INK, font=font(17))
    big, small = font(14), font(12)
    x = gap
    for c in columns:
        if len(columns) > 1:
            draw.text((x + widths[c] - draw.textlength(c, font=small), 12), c, fill=INK, font=small)
        x += widths[c] + gap
    y = head_h
    for r in rows:
        draw.text((gap, y + 2), r, fill=INK, font=big)
        y += label_h
        x = gap
        for c in columns:
            w = widths[c]
            path = pictures.get((r, c))
            if path:
                with Image.open(path) as im:
                    tw = min(w, round(height * im.width / im.height))
                    thumb = im.convert("RGB").resize((tw, height), Image.LANCZOS)
                sheet.paste(thumb, (x, y))
            else:
                draw.rectangle((x, y, x + w - 1, y + height - 1), outline=INK)
                draw.line((x, y, x + w - 1, y + height - 1), fill=INK)
            x += w + gap
        y += height + gap
    return sheet


def save_sheet(sheet, out_dir, name):
    os.makedirs(out_dir, exist_ok=True)
    path = os.path.join(out_dir, name + ".png")
    # A 256-colour palette keeps flat cartoon art crisp at a fraction of the size.
    sheet.quantize(colors=256, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE).save(
        path, "PNG", optimize=True)
    return path


def cmd_play(args):
    shots = []
    for s in args.shot:
        t, _, label = s.partition(":")
        try:
            shots.append((float(t), label or "shot-" + t))
        except ValueError:
            sys.exit("contact_sheet: bad --shot '%s' (want T:LABEL)" % s)
    if not os.path.exists(os.path.join(args.build, "bin", "tinytown")):
        print("contact_sheet: no host at %s/bin/tinytown (build first)" % args.build, file=sys.stderr)
        return 2
    script_text = prepare_script(args.script, shots)
    sizes = args.size or DEFAULT_SIZES
    with ThreadPoolExecutor(max_workers=len(sizes)) as pool:
        results = list(pool.map(lambda s: run_size(args, script_text, s), sizes))
    rows, pictures, failed = [], {}, False
    for size, (taken, error, work) in zip(sizes, results):
        if error:
            failed = True
            print("contact_sheet: " + error, file=sys.stderr)
        for label, path in taken:
            if label not in rows:
                rows.append(label)
            pictures[(label, size)] = path
            if args.keep:
                dest = os.path.join(args.keep, size)
                os.makedirs(dest, exist_ok=True)
                shutil.copy(path, os.path.join(dest, label + ".png"))
    if rows:
        sheet = build_sheet(sizes, rows, pictures, args.height, args.name)
        print(save_sheet(sheet, args.out, args.name))
    for _, _, work in results:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed or not rows else 0


def cmd_shots(args):
    rows, columns, pictures = [], [], {}
    for p in args.files:
        if not os.path.exists(p):
            sys.exit("contact_sheet: no file %s" % p)
        base = os.path.splitext(os.path.basename(p))[0]
        m = re.fullmatch(r"(.*)@(\d+x\d+)", base)
        label, col = (m.group(1), m.group(2)) if m else (base, "pictures")
        if label not in rows:
            rows.append(label)
        if col not in columns:
            columns.append(col)
        pictures[(label, col)] = p
    # The usual sizes in their usual order, then any others as given.
    columns.sort(key=lambda c: DEFAULT_SIZES.index(c) if c in DEFAULT_SIZES else len(DEFAULT_SIZES))
    sheet = build_sheet(columns, rows, pictures, args.height, args.name)
    print(save_sheet(sheet, args.out, args.name))
    return 0


def main(argv):
    host_args = []
    if "--" in argv:
        i = argv.index("--")
        argv, host_args = argv[:i], argv[i + 1:]
    ap = argparse.ArgumentParser(description="Contact sheets of the game's screens (see the top of this file).")
    sub = ap.add_subparsers(dest="mode", required=True)
    common = argparse.ArgumentParser(add_help=False)
    common.add_argument("--name", required=True, help="sheet name: docs/screens/NAME.png")
    common.add_argument("--out", default=os.path.join(ROOT, "docs", "screens"))
    common.add_argument("--height", type=int, default=120, help="thumbnail height in pixels")
    play = sub.add_parser("play", parents=[common], help="play a script and sheet its screenshots")
    play.add_argument("script")
    play.add_argument("--size", action="append", type=parse_size, help="WxH, repeatable")
    play.add_argument("--shot", action="append", default=[], help="T:LABEL, an extra screenshot")
    play.add_argument("--keep", help="also keep the full-size screenshots under this folder")
    play.add_argument("--build", default=os.path.join(ROOT, "build"))
    play.add_argument("--seed", type=int, default=1)
    shots = sub.add_parser("shots", parents=[common], help="sheet pictures already taken")
    shots.add_argument("files", nargs="+")
    args = ap.parse_args(argv)
    args.host_args = host_args
    if args.height < 40 or args.height > 600:
        ap.error("--height must be between 40 and 600")
    return cmd_play(args) if args.mode == "play" else cmd_shots(args)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
