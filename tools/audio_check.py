#!/usr/bin/env python3
"""Measures every built MP3 against the sound direction and flags problems.

  audio_check.py --src assets --out BUILD/assets [-v]

Each file is decoded twice:
  sox          the raw decode: it keeps the encoder delay and padding, so the silence it shows at
               the start and end is the gap a player without gapless support would add;
  lame --decode  trims delay and padding from the LAME tag, like the game's decoder: the loop
               boundary and the end of a line are judged on these samples.

Kinds come from the sound lists: voice (manifest), music (tune), loop (tune loop=yes), effect.
Rules: peaks (effects and music <= -3 dBFS, voice <= -1 dBFS), no clipped samples, both ends of
every file near zero (a jump there clicks, at every start and, for a loop, at every repeat), little
energy above 6 kHz in effects, voice loudness within a few dB of the lines' median, voice lines
that end in quiet (not cut off). Exit status 1 when anything is flagged.
"""
import argparse
import array
import concurrent.futures
import os
import re
import shlex
import statistics
import subprocess
import sys
import tempfile
import math

EFFECT_PEAK = -3.0     # dBFS
VOICE_PEAK = -1.0      # dBFS
VOICE_SPREAD = 3.0     # dB either side of the median RMS
HF_CUT = 6000          # Hz
HF_MAX = -24.0         # dB of the file's RMS above HF_CUT
EDGE = 0.003           # |sample| at the end, and a loop's jump back to its start (about -50 dBFS)
START_EDGE = 0.01      # |first sample| of a one-shot: the attack that follows masks it (-40 dBFS)
TAIL_MAX = -45.0       # dBFS: RMS of the last 20 ms of a voice line
SILENT = 10 ** (-60 / 20)


def db(x):
    return 20 * math.log10(x) if x > 0 else -120.0


def strip_comment(line):
    return re.split(r"(?:^|\s)#", line, maxsplit=1)[0].strip()


def listing(src, name):
    main = os.path.join(src, "sounds", name)
    d = main[:-4] + ".d"
    found = [main] if os.path.exists(main) else []
    if os.path.isdir(d):
        found += [os.path.join(d, n) for n in sorted(os.listdir(d)) if n.endswith(".txt")]
    return found


def written_length(rest):
    """Seconds a tune's recipe asks for: the longer of its melody and bass lines."""
    kv = dict(t.split("=", 1) for t in shlex.split(rest) if "=" in t)
    beat = 60.0 / float(kv.get("tempo", 100))
    lines = [kv[v] for v in ("notes", "bass") if v in kv]
    return max(sum(float(t.partition(":")[2] or 1) for t in line.split()) for line in lines) * beat


def kinds(src):
    """output name -> voice / effect / music / loop; loops also get their written length."""
    res, lengths = {}, {}
    for m in listing(src, "manifest.txt"):
        for line in open(m, encoding="utf-8"):
            line = line.strip()
            if line and not line.startswith("#") and "|" in line:
                res[line.split("|", 1)[0].strip()] = "voice"
    for r in listing(src, "recipes.txt"):
        for line in open(r, encoding="utf-8"):
            line = strip_comment(line)
            if not line:
                continue
            if line.startswith('"'):
                name, _, rest = line[1:].partition('"')
            else:
                name, _, rest = line.partition(" ")
            gen = rest.split()[0] if rest.split() else ""
            kind = "effect"
            if gen == "tune":
                kind = "loop" if re.search(r"\bloop=yes\b", rest) else "music"
            res[name] = kind
            if kind == "loop":
                lengths[name] = written_length(rest)
    return res, lengths


def run(cmd):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True)


def sox_stats(path, *effects):
    err = run(["sox", path, "-n", *effects, "stats"]).stderr.decode()
    out = {}
    for line in err.splitlines():
        m = re.match(r"(.+?)\s{2,}(\S+)", line.strip())
        if m:
            out[m.group(1)] = m.group(2)
    return out


def lame_tag(path):
    """(encoder delay, padding) from the LAME tag, or None."""
    with open(path, "rb") as f:
        d = f.read(4096)
    if d[:3] == b"ID3":
        size = (d[6] << 21) | (d[7] << 14) | (d[8] << 7) | d[9]
        with open(path, "rb") as f:
            f.seek(10 + size)
            d = f.read(4096)
    k = max(d.find(b"Xing"), d.find(b"Info"))
    if k < 0:
        return None
    flags = int.from_bytes(d[k + 4:k + 8], "big")
    p = k + 8 + 4 * bool(flags & 1) + 4 * bool(flags & 2) + 100 * bool(flags & 4) + 4 * bool(flags & 8)
    if d[p:p + 4] != b"LAME":
        return None
    x = d[p + 21:p + 24]
    return (x[0] << 4) | (x[1] >> 4), ((x[1] & 15) << 8) | x[2]


def samples(path, decoder):
    with tempfile.TemporaryDirectory() as tmp:
        raw = os.path.join(tmp, "d.raw")
        if decoder == "lame":
            wav = os.path.join(tmp, "d.wav")
            run(["lame", "--quiet", "--decode", path, wav])
            path = wav
        run(["sox", path, "-t", "raw", "-e", "signed", "-b", "16", "-c", "1", raw])
        a = array.array("h")
        with open(raw, "rb") as f:
            a.frombytes(f.read())
    if sys.byteorder == "big":
        a.byteswap()
    return [v / 32768.0 for v in a]


def silent_run(s):
    n = 0
    for v in s:
        if abs(v) > SILENT:
            break
        n += 1
    return n


def measure(path):
    st = sox_stats(path)
    hf = sox_stats(path, "sinc", str(HF_CUT))
    raw = samples(path, "sox")
    g = samples(path, "lame")
    rate = int(run(["soxi", "-r", path]).stdout.decode().strip())
    tail = g[-int(rate * 0.02):] if g else []
    r = {
        "peak": float(st.get("Pk lev dB", "-120")),
        "rms": float(st.get("RMS lev dB", "-120")),
        "len": len(g) / rate,
        "rate": rate,
        "hf": float(hf.get("RMS lev dB", "-120")) - float(st.get("RMS lev dB", "0")),
        "clip": sum(1 for v in g if abs(v) >= 0.999),
        "tag": lame_tag(path),
        "gap_in": silent_run(raw) / rate * 1000,
        "gap_out": silent_run(reversed(raw)) / rate * 1000,
        "extra": (len(raw) - len(g)) / rate * 1000,
        "first": g[0] if g else 0.0,
        "last": g[-1] if g else 0.0,
        "jump": abs(g[-1] - g[0]) if g else 0.0,
        "tail": db(math.sqrt(sum(v * v for v in tail) / len(tail))) if tail else -120.0,
    }
    return r


def judge(kind, r, voice_median, written=None):
    flags = []
    limit = VOICE_PEAK if kind == "voice" else EFFECT_PEAK
    if r["peak"] > limit:
        flags.append(f"peak {r['peak']:.1f}>{limit:.0f}")
    if r["clip"]:
        flags.append(f"{r['clip']} clipped")
    if abs(r["first"]) > (EDGE if kind == "loop" else START_EDGE):
        flags.append(f"starts at {db(abs(r['first'])):.0f}dB")
    if abs(r["last"]) > EDGE:
        flags.append(f"ends at {db(abs(r['last'])):.0f}dB")
    if kind == "loop" and r["jump"] > EDGE:
        flags.append(f"loop jump {r['jump']:.4f}")
    if written is not None and abs(r["len"] - written) * r["rate"] > 1:
        flags.append(f"loop is {r['len']:.4f}s, written {written:.4f}s")
    if kind == "effect" and r["hf"] > HF_MAX:
        flags.append(f"harsh hf {r['hf']:.0f}dB")
    if kind == "voice":
        if voice_median is not None and abs(r["rms"] - voice_median) > VOICE_SPREAD:
            flags.append(f"loudness {r['rms'] - voice_median:+.1f}dB")
        if r["tail"] > TAIL_MAX:
            flags.append(f"cut off (tail {r['tail']:.0f}dB)")
    if r["tag"] is None:
        flags.append("no LAME tag (no gapless)")
    return flags


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--src", required=True, help="asset sources (assets/)")
    ap.add_argument("--out", required=True, help="built assets folder")
    ap.add_argument("-v", "--verbose", action="store_true", help="print every file, not just flagged ones")
    ap.add_argument("--jobs", type=int, default=2)
    args = ap.parse_args(argv)

    kind, written = kinds(args.src)
    files = []
    for dp, dns, fns in os.walk(args.out):
        dns.sort()
        for fn in sorted(fns):
            if fn.endswith(".mp3"):
                p = os.path.join(dp, fn)
                files.append(os.path.relpath(p, args.out).replace(os.sep, "/"))
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        res = dict(zip(files, pool.map(lambda f: measure(os.path.join(args.out, f)), files)))

    voice_rms = [r["rms"] for f, r in res.items() if kind.get(f) == "voice"]
    median = statistics.median(voice_rms) if voice_rms else None
    head = f"{'file':52} {'kind':6} {'peak':>6} {'rms':>6} {'len s':>6} {'hf':>5} {'gapIn':>6} {'gapOut':>6} {'jump':>7}  flags"
    print(head)
    print("-" * len(head))
    flagged = {}
    for f in files:
        k = kind.get(f, "?")
        r = res[f]
        fl = judge(k, r, median, written.get(f))
        if fl:
            flagged[f] = fl
        if fl or args.verbose:
            print(f"{f[-52:]:52} {k:6} {r['peak']:6.1f} {r['rms']:6.1f} {r['len']:6.3f} {r['hf']:5.0f} "
                  f"{r['gap_in']:6.1f} {r['gap_out']:6.1f} {r['jump']:7.4f}  {'; '.join(fl)}")
    print()
    by_kind = {}
    for f in files:
        by_kind.setdefault(kind.get(f, "?"), []).append(f)
    for k, fs in sorted(by_kind.items()):
        rs = [res[f] for f in fs]
        worst = max(fs, key=lambda f: res[f]["peak"])
        print(f"{k:6}: {len(fs):3} files, {sum(f in flagged for f in fs):3} flagged, worst peak "
              f"{res[worst]['peak']:.1f} dBFS ({worst}), rms {min(r['rms'] for r in rs):.1f}..{max(r['rms'] for r in rs):.1f} dBFS")
    for f in files:
        if kind.get(f) == "loop":
            r = res[f]
            d, p = r["tag"] or (None, None)
            print(f"loop {f}: {r['len']:.4f} s = {round(r['len'] * r['rate'])} samples (written "
                  f"{written[f] * r['rate']:.1f}), first {r['first']:+.5f}, "
                  f"last {r['last']:+.5f}, jump {r['jump']:.5f}; LAME delay {d} padding {p}; raw decode adds "
                  f"{r['extra']:.1f} ms ({r['gap_in']:.1f} ms silent at the start, {r['gap_out']:.1f} at the end)")
    print(f"{len(files)} files, {len(flagged)} flagged")
    return 1 if flagged else 0


if __name__ == "__main__":
    sys.exit(main())
