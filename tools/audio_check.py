#!/usr/bin/env python3
"""Measures every built MP3 against the sound direction and flags problems.

  audio_check.py --src assets --out BUILD/assets [-v]

Each file is decoded twice:
  sox          the raw decode: it keeps the encoder delay and padding, so the silence it shows at
               the start and end is the gap a player without gapless support would add;
  lame --decode  trims delay and padding from the LAME tag, like the game's decoder: the loop
               boundary and the end of a line are judged on these samples.

Kinds come from the built sound-manifest.json (voice, effect, music; music that repeats is a loop),
or from the sound lists when there is none. Loudness is the RMS level in dBFS of the non-silent part
(leading and trailing silence cut, then `sox F -n stat`); a spectrum is the energies of the
1/3-octave bands from 100 Hz to 8 kHz, in dB.
Rules: peaks (effects and music <= -3 dBFS, voice <= -1 dBFS), no clipped samples, one-shots start
and end near zero, a loop's last sample runs into its first (no step over -40 dBFS), little energy
above 6 kHz in effects, voice loudness within a few dB of the lines' median, voice lines that end in
quiet (not cut off), every voice line at least 6 dB over the music loops, every effect of 0.3 s or
more within 6 dB of the median voice line, and no two effects of different names with band
energies correlating above 0.98 (they would sound the same). That last rule is for real things
(pouring, frying, a key, ...); the game's own musical feedback (pop, chime, sparkle, whoosh and
tune recipes) is a family alike by design and is left out of it. Exit status 1 when anything is
flagged; the build runs this after the asset compiler.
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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from buildjobs import build_parallelism  # noqa: E402
import math
import json

EFFECT_PEAK = -3.0     # dBFS
VOICE_PEAK = -1.0      # dBFS
VOICE_SPREAD = 3.0     # dB either side of the median RMS
HF_CUT = 6000          # Hz
HF_MAX = -24.0         # dB of the file's RMS above HF_CUT
EDGE = 0.003           # |sample| at the end, and a loop's jump back to its start (about -50 dBFS)
START_EDGE = 0.01      # |first sample| of a one-shot: the attack that follows masks it (-40 dBFS)
TAIL_MAX = -45.0       # dBFS: RMS of the last 20 ms of a voice line
SILENT = 10 ** (-60 / 20)
LOOP_STEP = 10 ** (-40 / 20)   # largest step from a loop's last sample to its first
VOICE_OVER_MUSIC = 6.0         # dB
EFFECT_UNDER_VOICE = 6.0       # dB, for effects of EFFECT_MIN_LEN or more
EFFECT_MIN_LEN = 0.3           # s
SAME_SPECTRUM = 0.98           # correlation of band energies
BANDS = [100 * 2 ** (k / 3) for k in range(19)] + [8000.0]  # 1/3-octave centres, 100 Hz .. 8 kHz
MEASURE_VERSION = 1  # bumped when measure() changes: cached measurements are dropped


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
    lines = [kv[v] for v in ("notes", "bass", "chords") if v in kv]
    return max(sum(float(t.partition(":")[2] or 1) for t in line.split()) for line in lines) * beat


# The game's own musical feedback, alike by design; real things are compared with each other.
UI_RECIPES = {"pop", "chime", "sparkle", "whoosh", "tune"}


def manifest_kinds(out):
    """From the built manifest: (name -> voice / effect / music / loop (a repeating music file),
    set of the effects made by a UI recipe)."""
    try:
        with open(os.path.join(out, "sound-manifest.json"), encoding="utf-8") as f:
            m = json.load(f)["sounds"]
        kinds_ = {n: ("loop" if e.get("kind") == "music" and e.get("loop") else e.get("kind", "?"))
                  for n, e in m.items()}
        return kinds_, {n for n, e in m.items() if e.get("recipe") in UI_RECIPES}
    except (OSError, ValueError, KeyError, TypeError, AttributeError):
        return None


def effect_name(path):
    """What a Part calls an effect: the file name without its number, or the folder of a
    numbered set ("dressUp/3.mp3" -> "dressUp/#"); copies in several folders share it."""
    base = os.path.splitext(os.path.basename(path))[0]
    stem = re.sub(r"[\s_\-]*\d+$", "", base)
    return stem.lower() if stem else os.path.basename(os.path.dirname(path)).lower() + "/#"


def kinds(src):
    """(output name -> voice / effect / music / loop, written length of each loop, the effects made
    by a UI recipe)."""
    res, lengths, ui = {}, {}, set()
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
            if gen in UI_RECIPES:
                ui.add(name)
            kind = "effect"
            if gen in ("tune", "song") and re.search(r"\bloop=yes\b", rest):
                kind = "loop"
            res[name] = kind
            if kind == "loop":
                lengths[name] = written_length(rest)
    return res, lengths, ui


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
    return [v / 32768.0 for v in pcm(path, decoder)]


def pcm(path, decoder):
    """The decoded 16-bit samples (sox: the raw decode; lame: delay and padding trimmed)."""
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
    return a


def silent_run(s):
    n = 0
    for v in s:
        if abs(v) > SILENT:
            break
        n += 1
    return n


def loudness(path):
    """RMS level (dBFS) of the part between the first and the last sound above -50 dBFS."""
    trim = ["silence", "1", "0.002", "-50d", "reverse", "silence", "1", "0.002", "-50d", "reverse"]
    err = run(["sox", path, "-n", *trim, "stat"]).stderr.decode()
    m = re.search(r"^RMS\s+amplitude:\s+(\S+)", err, re.M)
    return db(float(m.group(1))) if m else -120.0


def band_levels(path):
    """Energies (dB) of the 1/3-octave bands from 100 Hz to 8 kHz, summed over the whole file."""
    err = run(["sox", path, "-n", "remix", "-", "stat", "-freq"]).stderr.decode()
    edges = [(c * 2 ** (-1 / 6), c * 2 ** (1 / 6)) for c in BANDS]
    energy = [0.0] * len(BANDS)
    for line in err.splitlines():
        parts = line.split()
        if len(parts) != 2:
            continue
        try:
            f, p = float(parts[0]), float(parts[1])
        except ValueError:
            continue
        for i, (lo, hi) in enumerate(edges):
            if lo <= f < hi:
                energy[i] += p
                break
    top = max(energy) or 1e-30
    # Bands more than 60 dB under the strongest count as silent, so noise in them weighs nothing.
    return [10 * math.log10(max(e, top * 1e-6)) for e in energy]


def correlation(a, b):
    ma, mb = sum(a) / len(a), sum(b) / len(b)
    da, dbb = [x - ma for x in a], [y - mb for y in b]
    den = math.sqrt(sum(x * x for x in da) * sum(y * y for y in dbb))
    return sum(x * y for x, y in zip(da, dbb)) / den if den else 1.0


def measure(path):
    st = sox_stats(path)
    hf = sox_stats(path, "sinc", str(HF_CUT))
    raw = pcm(path, "sox")
    g = pcm(path, "lame")
    rate = int(run(["soxi", "-r", path]).stdout.decode().strip())
    k = 1 / 32768.0
    tail = [v * k for v in g[-int(rate * 0.02):]] if g else []
    first, last = (g[0] * k, g[-1] * k) if g else (0.0, 0.0)
    full = 32735  # 0.999 of full scale
    r = {
        "peak": float(st.get("Pk lev dB", "-120")),
        "rms": float(st.get("RMS lev dB", "-120")),
        "len": len(g) / rate,
        "rate": rate,
        "hf": float(hf.get("RMS lev dB", "-120")) - float(st.get("RMS lev dB", "0")),
        "clip": sum(1 for v in g if abs(v) >= full) if g and max(map(abs, g)) >= full else 0,
        "tag": lame_tag(path),
        "gap_in": silent_run(v * k for v in raw) / rate * 1000,
        "gap_out": silent_run(v * k for v in reversed(raw)) / rate * 1000,
        "extra": (len(raw) - len(g)) / rate * 1000,
        "first": first,
        "last": last,
        "jump": abs(last - first),
        "tail": db(math.sqrt(sum(v * v for v in tail) / len(tail))) if tail else -120.0,
        "loud": loudness(path),
        "bands": band_levels(path),
    }
    return r


def judge(kind, r, voice_median, written=None, music_loud=None):
    flags = []
    if kind == "voice" and music_loud is not None and r["loud"] < music_loud + VOICE_OVER_MUSIC:
        flags.append(f"only {r['loud'] - music_loud:+.1f}dB over the music")
    if (kind == "effect" and voice_median is not None and r["len"] >= EFFECT_MIN_LEN
            and r["loud"] < voice_median - EFFECT_UNDER_VOICE):
        flags.append(f"{voice_median - r['loud']:.1f}dB under the voice")
    limit = VOICE_PEAK if kind == "voice" else EFFECT_PEAK
    if r["peak"] > limit:
        flags.append(f"peak {r['peak']:.1f}>{limit:.0f}")
    if r["clip"]:
        flags.append(f"{r['clip']} clipped")
    if kind == "loop":
        if r["jump"] > LOOP_STEP:
            flags.append(f"loop step {db(r['jump']):.0f}dB")
    else:
        if abs(r["first"]) > START_EDGE:
            flags.append(f"starts at {db(abs(r['first'])):.0f}dB")
        if abs(r["last"]) > EDGE:
            flags.append(f"ends at {db(abs(r['last'])):.0f}dB")
    if written is not None and abs(r["len"] - written) * r["rate"] > 1:
        flags.append(f"loop is {r['len']:.4f}s, written {written:.4f}s")
    if kind == "effect" and r["hf"] > HF_MAX:
        flags.append(f"harsh hf {r['hf']:.0f}dB")
    if kind == "voice":
        if voice_median is not None and abs(r["loud"] - voice_median) > VOICE_SPREAD:
            flags.append(f"loudness {r['loud'] - voice_median:+.1f}dB")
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
    ap.add_argument("--jobs", type=int, default=None, help="parallel jobs (default: the build's parallelism)")
    args = ap.parse_args(argv)

    kind, written, ui = kinds(args.src)
    kind, ui = manifest_kinds(args.out) or (kind, ui)
    files = []
    for dp, dns, fns in os.walk(args.out):
        dns.sort()
        for fn in sorted(fns):
            if fn.endswith(".mp3"):
                p = os.path.join(dp, fn)
                files.append(os.path.relpath(p, args.out).replace(os.sep, "/"))
    # Measurements are kept beside the build, so a build that changed no sound rechecks in a moment.
    cache_path = os.path.join(args.out, ".audio-check-cache.json")
    try:
        with open(cache_path, encoding="utf-8") as f:
            cache = json.load(f)
        if cache.get("version") != MEASURE_VERSION:
            cache = {}
    except (OSError, ValueError, AttributeError):
        cache = {}
    known = cache.get("files", {})

    def stamp(f):
        st = os.stat(os.path.join(args.out, f))
        return [st.st_size, st.st_mtime_ns]

    def measured(f):
        e = known.get(f)
        if isinstance(e, dict) and e.get("stamp") == stamp(f):
            r = dict(e["r"])
            r["tag"] = tuple(r["tag"]) if r.get("tag") else None
            return r
        return measure(os.path.join(args.out, f))

    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs if args.jobs is not None else build_parallelism())) as pool:
        res = dict(zip(files, pool.map(measured, files)))
    try:
        with open(cache_path + ".part", "w", encoding="utf-8") as f:
            json.dump({"version": MEASURE_VERSION, "files": {n: {"stamp": stamp(n), "r": r} for n, r in res.items()}}, f)
        os.replace(cache_path + ".part", cache_path)
    except OSError:
        pass
    flagged = check(files, kind, written, res, args.verbose, ui=ui)
    return 1 if flagged else 0


def check(files, kind, written, res, verbose=False, out=print, ui=()):
    """Judges every measured file and the pairs of effects; prints the report; returns
    {file: [flags]} of the files flagged."""
    voice_loud = [r["loud"] for f, r in res.items() if kind.get(f) == "voice"]
    median = statistics.median(voice_loud) if voice_loud else None
    music = [r["loud"] for f, r in res.items() if kind.get(f) == "loop"]
    music_loud = max(music) if music else None
    flagged = {}
    for f in files:
        fl = judge(kind.get(f, "?"), res[f], median, written.get(f), music_loud)
        if fl:
            flagged[f] = fl
    # Real things of different names must not sound alike.
    effects = [f for f in files if kind.get(f) == "effect"]
    things = [f for f in effects if f not in ui]
    pairs = []
    for i, a in enumerate(things):
        for b in things[i + 1:]:
            if effect_name(a) != effect_name(b):
                pairs.append((correlation(res[a]["bands"], res[b]["bands"]), a, b))
    pairs.sort(reverse=True)
    for c, a, b in pairs:
        if c <= SAME_SPECTRUM:
            break
        flagged.setdefault(a, []).append(f"sounds like {b} ({c:.3f})")
        flagged.setdefault(b, []).append(f"sounds like {a} ({c:.3f})")

    head = (f"{'file':52} {'kind':6} {'peak':>6} {'loud':>6} {'len s':>6} {'hf':>5} {'gapIn':>6} {'gapOut':>6} "
            f"{'jump':>7}  flags")
    out(head)
    out("-" * len(head))
    for f in files:
        r, fl = res[f], flagged.get(f, [])
        if fl or verbose:
            out(f"{f[-52:]:52} {kind.get(f, '?'):6} {r['peak']:6.1f} {r['loud']:6.1f} {r['len']:6.3f} {r['hf']:5.0f} "
                f"{r['gap_in']:6.1f} {r['gap_out']:6.1f} {r['jump']:7.4f}  {'; '.join(fl)}")
    out("")
    by_kind = {}
    for f in files:
        by_kind.setdefault(kind.get(f, "?"), []).append(f)
    for k, fs in sorted(by_kind.items()):
        rs = [res[f] for f in fs]
        worst = max(fs, key=lambda f: res[f]["peak"])
        out(f"{k:6}: {len(fs):3} files, {sum(f in flagged for f in fs):3} flagged, worst peak "
            f"{res[worst]['peak']:.1f} dBFS ({worst}), loudness {min(r['loud'] for r in rs):.1f}.."
            f"{max(r['loud'] for r in rs):.1f} dBFS")
    long_fx = [res[f]["loud"] for f in effects if res[f]["len"] >= EFFECT_MIN_LEN]
    out(f"levels: voice median {median if median is None else round(median, 1)} dBFS, music "
        f"{music_loud if music_loud is None else round(music_loud, 1)} dBFS, effects of "
        f"{EFFECT_MIN_LEN} s or more {round(min(long_fx), 1) if long_fx else '-'}.."
        f"{round(max(long_fx), 1) if long_fx else '-'} dBFS")
    if pairs:
        c, a, b = pairs[0]
        out(f"closest effect spectra: {a} and {b}, correlation {c:.3f}")
    for f in files:
        if kind.get(f) == "loop":
            r = res[f]
            d, p = r["tag"] or (None, None)
            w = written.get(f)
            out(f"loop {f}: {r['len']:.4f} s = {round(r['len'] * r['rate'])} samples (written "
                f"{w * r['rate'] if w else float('nan'):.1f}), first {r['first']:+.5f}, "
                f"last {r['last']:+.5f}, jump {r['jump']:.5f}; LAME delay {d} padding {p}; raw decode adds "
                f"{r['extra']:.1f} ms ({r['gap_in']:.1f} ms silent at the start, {r['gap_out']:.1f} at the end)")
    out(f"{len(files)} files, {len(flagged)} flagged")
    return flagged


if __name__ == "__main__":
    sys.exit(main())
