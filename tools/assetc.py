#!/usr/bin/env python3
"""Asset compiler: builds every file the game loads by name from the sources in assets/.

  assets/layouts/**.lay    -> OUT/**.csb          (layout compiler, tools/layoutc.py)
  assets/images/**.svg     -> OUT/**.png          (rsvg-convert)
  assets/particles/**      -> OUT/particles/**    (copied)
  assets/shaders/**        -> OUT/**              (copied)
  assets/copies.txt        extra copies: "SRC-IN-OUT -> DST-IN-OUT"
  assets/sounds/manifest.txt  voice lines: "OUTPUT.mp3 | text"     (espeak-ng, sox, lame)
  assets/sounds/recipes.txt   effects and music: "OUTPUT.mp3 GENERATOR key=value ..." (sox, lame)
  assets/required.txt      names the game asks for; the build fails when one is missing
  Each of the three lists may also have a folder beside it (sounds/manifest.d/, sounds/recipes.d/,
  required.d/) of *.txt files in the same format, one per scene, read after the main list.

Each output remembers the hash of what made it (inputs, recipe, tool version) in
OUT/.assetc-cache.json, so a rebuild only redoes what changed.
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import layoutc  # noqa: E402

TOOL_VERSION = "1"
TOOLS = ["rsvg-convert", "espeak-ng", "sox", "lame"]
RATE = 44100
VOICE = ["-v", "en-us+f3", "-s", "140", "-p", "72"]
# Bumped when the sound processing changes, so sounds rebuild and images stay cached.
SOUND_VERSION = "2"
# Every voice line is brought to one loudness; a line with sharp peaks gets less gain instead.
VOICE_RMS, VOICE_PEAK = -21.0, -2.0


def digest(*parts):
    h = hashlib.sha256(TOOL_VERSION.encode())
    for p in parts:
        h.update(b"\0")
        h.update(p if isinstance(p, bytes) else str(p).encode())
    return h.hexdigest()


def file_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def run(cmd, **kw):
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)
    if r.returncode != 0:
        raise RuntimeError(f"{cmd[0]} failed ({r.returncode}): {r.stderr.decode(errors='replace').strip()}")
    return r


class Job:
    """One output: a key that says what makes it and a function that makes it."""

    def __init__(self, out, key, make, inputs):
        self.out, self.key, self.make, self.inputs = out, key, make, inputs


# ---------------------------------------------------------------- sounds

NOTE_BASE = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}


def note_freq(name):
    """'C5', 'F#4', 'Bb3' -> Hz."""
    letter, rest = name[0].upper(), name[1:]
    semis = NOTE_BASE[letter]
    while rest and rest[0] in "#b":
        semis += 1 if rest[0] == "#" else -1
        rest = rest[1:]
    octave = int(rest)
    return 440.0 * 2 ** ((semis + (octave - 4) * 12) / 12.0)


def sox_tone(path, freq, dur, wave="sine", vol=0.3, attack=0.005, release=None, extra=()):
    release = dur * 0.7 if release is None else release
    run(["sox", "-n", "-r", str(RATE), "-c", "1", "-b", "16", path, "synth", f"{dur:.4f}", wave,
         f"{freq:.3f}", "vol", f"{vol}", "fade", "q", f"{attack}", f"{dur:.4f}", f"{release:.4f}", *extra])


def mix_at(out, parts, total):
    """parts: [(wav, start seconds)] mixed into one file of exactly `total` seconds (rounded to
    whole samples; silence fills the end). Written as float: the mix scales every part down."""
    tmp = os.path.dirname(out)
    n = f"{round(total * RATE)}s"
    padded = []
    for i, (p, start) in enumerate(parts):
        q = os.path.join(tmp, f"pad{i}.wav")
        run(["sox", p, q, "pad", f"{round(start * RATE)}s"])
        padded.append(q)
    mix = ["-m", *padded] if len(padded) > 1 else padded
    run(["sox", *mix, "-e", "floating-point", "-b", "32", out, "pad", "0", n, "trim", "0", n])


def gen_pop(tmp, a):
    f = float(a.get("pitch", 660))
    dur = float(a.get("len", 0.12))
    out = os.path.join(tmp, "out.wav")
    run(["sox", "-n", "-r", str(RATE), "-c", "1", "-b", "16", out, "synth", f"{dur}", "sine",
         f"{f * 1.6:.1f}-{f:.1f}", "vol", "0.45", "fade", "q", "0.003", f"{dur}", f"{dur * 0.8:.3f}",
         "lowpass", "4000"])
    return out


def gen_chime(tmp, a):
    notes = a.get("notes", "C5,E5,G5").split(",")
    step = float(a.get("step", 0.1))
    ring = float(a.get("ring", 0.6))
    wave = a.get("wave", "sine")
    parts = []
    for i, n in enumerate(notes):
        p = os.path.join(tmp, f"n{i}.wav")
        sox_tone(p, note_freq(n), ring, wave=wave, vol=0.28, attack=0.004, release=ring * 0.9)
        parts.append((p, i * step))
    out = os.path.join(tmp, "out.wav")
    mix_at(out, parts, step * (len(notes) - 1) + ring)
    return out


def gen_sparkle(tmp, a):
    rnd = random.Random(a.get("seed", "7"))
    total = float(a.get("len", 1.0))
    count = int(a.get("count", 9))
    scale = ["C6", "E6", "G6", "A6", "C7", "D6", "G5"]
    parts = []
    for i in range(count):
        p = os.path.join(tmp, f"s{i}.wav")
        sox_tone(p, note_freq(rnd.choice(scale)), 0.25, vol=0.16, attack=0.002, release=0.22)
        parts.append((p, (total - 0.25) * i / max(1, count - 1)))
    out = os.path.join(tmp, "out.wav")
    mix_at(out, parts, total)
    return out


def gen_noise(tmp, a, default_len, low, high, shape):
    dur = float(a.get("len", default_len))
    out = os.path.join(tmp, "out.wav")
    run(["sox", "-n", "-r", str(RATE), "-c", "1", "-b", "16", out, "synth", f"{dur}",
         a.get("noise", "pinknoise"), "vol", a.get("vol", "0.3"), "highpass", str(low), "lowpass", str(high), "lowpass", str(high),
         "fade", shape, f"{dur * 0.35:.3f}", f"{dur}", f"{dur * 0.5:.3f}"])
    return out


def gen_whoosh(tmp, a):
    return gen_noise(tmp, a, 0.45, 250, 2500, "h")


def gen_splash(tmp, a):
    a = dict(a)
    a.setdefault("noise", "brownnoise")
    return gen_noise(tmp, a, 0.5, 150, 3000, "q")


def gen_shutter(tmp, a):
    parts = []
    for i, start in enumerate((0.0, 0.09)):
        p = os.path.join(tmp, f"c{i}.wav")
        run(["sox", "-n", "-r", str(RATE), "-c", "1", "-b", "16", p, "synth", "0.05", "whitenoise",
             "vol", "0.25", "lowpass", "3000", "lowpass", "3000", "fade", "q", "0.003", "0.05", "0.04"])
        parts.append((p, start))
    out = os.path.join(tmp, "out.wav")
    mix_at(out, parts, 0.2)
    return out


def gen_tune(tmp, a):
    """A melody "NOTE:beats NOTE:beats ..." ('r' rests) over an optional bass line.
    With loop=yes the file lasts exactly the written beats and every note ends
    before the loop point, so it repeats without a click."""
    bpm = float(a.get("tempo", 100))
    beat = 60.0 / bpm
    wave = a.get("wave", "sine")
    parts = []
    total = 0.0
    for voice, vol, wv in (("notes", 0.22, wave), ("bass", 0.14, "triangle")):
        if voice not in a:
            continue
        t = 0.0
        for i, tok in enumerate(a[voice].split()):
            name, _, beats = tok.partition(":")
            length = float(beats or 1) * beat
            if name.lower() != "r":
                p = os.path.join(tmp, f"{voice}{i}.wav")
                dur = max(0.05, length * 0.95)
                sox_tone(p, note_freq(name), dur, wave=wv, vol=vol, attack=0.01, release=dur * 0.6)
                parts.append((p, t))
            t += length
        total = max(total, t)
    if a.get("loop", "no") != "yes":
        total += 1.0
    out = os.path.join(tmp, "out.wav")
    mix_at(out, parts, total)
    return out


GENERATORS = {"pop": gen_pop, "chime": gen_chime, "sparkle": gen_sparkle, "whoosh": gen_whoosh,
              "splash": gen_splash, "shutter": gen_shutter, "tune": gen_tune}


def encode_mp3(wav, out, voice=False):
    os.makedirs(os.path.dirname(out) or ".", exist_ok=True)
    tmp_out = out + ".part"
    run(["lame", "--quiet", "-V", "5", "-m", "m", wav, tmp_out])
    os.replace(tmp_out, out)


def sox_levels(path):
    """(peak dBFS, RMS dBFS) of a mono file."""
    err = run(["sox", path, "-n", "stats"]).stderr.decode()
    lev = dict(re.findall(r"^(Pk lev dB|RMS lev dB)\s+(\S+)", err, re.M))
    return float(lev["Pk lev dB"]), float(lev["RMS lev dB"])


def make_voice(text, out):
    with tempfile.TemporaryDirectory() as tmp:
        raw = os.path.join(tmp, "raw.wav")
        flt = os.path.join(tmp, "f.wav")
        wav = os.path.join(tmp, "v.wav")
        run(["espeak-ng", *VOICE, "-w", raw, text])
        # Soft and clear: no rumble, no hiss.
        run(["sox", raw, "-r", str(RATE), "-e", "floating-point", "-b", "32", flt, "highpass", "90",
             "lowpass", "7000", "gain", "-n", "-6", "fade", "q", "0.01", "0", "0.05"])
        # Same loudness for every line, peaks kept below clipping.
        peak, rms = sox_levels(flt)
        gain = min(VOICE_RMS - rms, VOICE_PEAK - peak)
        run(["sox", flt, "-e", "signed", "-b", "16", wav, "gain", f"{gain:.2f}", "pad", "0.05", "0.1"])
        encode_mp3(wav, out, voice=True)


def make_effect(gen, args, out):
    with tempfile.TemporaryDirectory() as tmp:
        wav = GENERATORS[gen](tmp, args)
        norm = os.path.join(tmp, "norm.wav")
        peak = args.get("peak", "-6")
        run(["sox", wav, "-e", "signed", "-b", "16", norm, "gain", "-n", peak])
        encode_mp3(norm, out)


def strip_comment(line):
    """'#' starts a comment at the line start or after a space (F#5 is a note)."""
    return re.split(r"(?:^|\s)#", line, maxsplit=1)[0].strip()


def parse_kv_line(toks):
    kv = {}
    for t in toks:
        if "=" not in t:
            raise ValueError(f"expected key=value, got '{t}'")
        k, v = t.split("=", 1)
        kv[k] = v
    return kv


def split_recipe(line):
    """Like str.split but keeps key="a b c" together."""
    toks, cur, q = [], "", False
    for c in line:
        if c == '"':
            q = not q
        elif c in " \t" and not q:
            if cur:
                toks.append(cur)
            cur = ""
        else:
            cur += c
    if cur:
        toks.append(cur)
    return toks


# ---------------------------------------------------------------- build

class Build:
    def __init__(self, src, out, jobs, verbose):
        self.src, self.out, self.jobs, self.verbose = src, out, jobs, verbose
        self.cache_path = os.path.join(out, ".assetc-cache.json")
        try:
            with open(self.cache_path) as f:
                self.cache = json.load(f)
        except (OSError, ValueError):
            self.cache = {}
        self.errors = []
        self.planned = {}

    def add(self, job):
        if job.out in self.planned:
            self.errors.append(f"{job.out}: made twice ({self.planned[job.out].inputs} and {job.inputs})")
            return
        self.planned[job.out] = job

    def files(self, sub, exts=None):
        root = os.path.join(self.src, sub)
        res = []
        for dp, dns, fns in os.walk(root):
            dns.sort()
            for fn in sorted(fns):
                if exts is None or any(fn.endswith(e) for e in exts):
                    p = os.path.join(dp, fn)
                    res.append((p, os.path.relpath(p, root).replace(os.sep, "/")))
        return res

    def plan(self):
        for path, rel in self.files("images", [".svg"]):
            data = file_bytes(path)
            self.add(Job(rel[:-4] + ".png", digest("svg", data),
                         lambda o, p=path: self.render_svg(p, o), [path]))
        for path, rel in self.files("particles"):
            self.add(Job("particles/" + rel, digest("copy", file_bytes(path)),
                         lambda o, p=path: self.copy(p, o), [path]))
        for path, rel in self.files("shaders"):
            self.add(Job(rel, digest("copy", file_bytes(path)), lambda o, p=path: self.copy(p, o), [path]))
        copies = os.path.join(self.src, "copies.txt")
        if os.path.exists(copies):
            for no, line in enumerate(open(copies, encoding="utf-8"), 1):
                line = strip_comment(line)
                if not line:
                    continue
                a, _, b = line.partition("->")
                a, b = a.strip(), b.strip()
                if not a or not b:
                    self.errors.append(f"{copies}:{no}: want 'SRC -> DST'")
                    continue
                self.deferred_copy = getattr(self, "deferred_copy", [])
                self.deferred_copy.append((a, b))
        self.plan_sounds()
        # Copies of other outputs and layouts come last: they need the names above.
        for a, b in getattr(self, "deferred_copy", []):
            src_job = self.planned.get(a)
            if not src_job:
                self.errors.append(f"copies.txt: '{a}' is not an output")
                continue
            self.add(Job(b, digest("alias", src_job.key), lambda o, a=a: self.copy(os.path.join(self.out, a), o),
                         src_job.inputs))
            self.planned[b].after = a
        self.plan_layouts()

    def listing(self, *parts):
        """The main list file plus every *.txt in its .d folder (one per scene), sorted."""
        main = os.path.join(self.src, *parts)
        d = main[:-4] + ".d"
        found = [main] if os.path.exists(main) else []
        if os.path.isdir(d):
            found += [os.path.join(d, n) for n in sorted(os.listdir(d)) if n.endswith(".txt")]
        return found

    def plan_sounds(self):
        for manifest in self.listing("sounds", "manifest.txt"):
            for no, line in enumerate(open(manifest, encoding="utf-8"), 1):
                line = line.strip()
                if not line or line.startswith("#"):
                    continue
                out, sep, text = line.partition("|")
                out, text = out.strip(), text.strip()
                if not sep or not out.endswith(".mp3") or not text:
                    self.errors.append(f"{manifest}:{no}: want 'OUTPUT.mp3 | text'")
                    continue
                self.add(Job(out, digest("voice", SOUND_VERSION, VOICE, VOICE_RMS, VOICE_PEAK, text), lambda o, t=text: make_voice(t, o), [manifest]))
        for recipes in self.listing("sounds", "recipes.txt"):
            for no, line in enumerate(open(recipes, encoding="utf-8"), 1):
                line = strip_comment(line)
                if not line:
                    continue
                toks = split_recipe(line)
                if len(toks) < 2 or toks[1] not in GENERATORS:
                    self.errors.append(f"{recipes}:{no}: want 'OUTPUT.mp3 GENERATOR key=value ...' "
                                       f"with GENERATOR one of {', '.join(sorted(GENERATORS))}")
                    continue
                try:
                    kv = parse_kv_line(toks[2:])
                except ValueError as e:
                    self.errors.append(f"{recipes}:{no}: {e}")
                    continue
                self.add(Job(toks[0], digest("fx", SOUND_VERSION, toks[1], sorted(kv.items())),
                             lambda o, g=toks[1], kv=kv: make_effect(g, kv, o), [recipes]))

    def plan_layouts(self):
        layout_dir = os.path.join(self.src, "layouts")
        sources = [(p, r) for p, r in self.files("layouts", [".lay"])]
        names = set(self.planned) | {r[:-4] + ".csb" for _, r in sources}
        comp = layoutc.Compiler(layout_dir, known_outputs=names)
        for path, rel in sources:
            out = rel[:-4] + ".csb"
            try:
                if comp.parse(path).root is None:
                    continue  # a library of motions for other layouts
                data, deps = comp.compile(path, out)
            except layoutc.LayoutError as e:
                self.errors.append(str(e))
                continue
            self.add(Job(out, digest("csb", data), lambda o, d=data: self.write(o, d), sorted(deps)))

    # -- makers --------------------------------------------------------------
    def render_svg(self, path, out):
        os.makedirs(os.path.dirname(out) or ".", exist_ok=True)
        tmp = out + ".part.png"
        run(["rsvg-convert", "-f", "png", "-o", tmp, path])
        os.replace(tmp, out)

    def copy(self, path, out):
        os.makedirs(os.path.dirname(out) or ".", exist_ok=True)
        shutil.copyfile(path, out + ".part")
        os.replace(out + ".part", out)

    def write(self, out, data):
        os.makedirs(os.path.dirname(out) or ".", exist_ok=True)
        with open(out + ".part", "wb") as f:
            f.write(data)
        os.replace(out + ".part", out)

    def execute(self):
        todo = []
        for name, job in self.planned.items():
            target = os.path.join(self.out, name)
            if self.cache.get(name) == job.key and os.path.exists(target):
                continue
            todo.append(job)
        first = [j for j in todo if not hasattr(j, "after")]
        later = [j for j in todo if hasattr(j, "after")]
        made = 0
        for batch in (first, later):
            with concurrent.futures.ThreadPoolExecutor(max_workers=self.jobs) as pool:
                futs = {pool.submit(j.make, os.path.join(self.out, j.out)): j for j in batch}
                for fut in concurrent.futures.as_completed(futs):
                    j = futs[fut]
                    try:
                        fut.result()
                        self.cache[j.out] = j.key
                        made += 1
                        if self.verbose:
                            print(f"assetc: made {j.out}")
                    except Exception as e:  # noqa: BLE001 - report every failure, keep going
                        self.cache.pop(j.out, None)
                        self.errors.append(f"{j.out}: {e}")
        # Outputs whose source is gone are removed, so the folder holds exactly the build.
        for name in [n for n in self.cache if n not in self.planned]:
            try:
                os.remove(os.path.join(self.out, name))
            except OSError:
                pass
            del self.cache[name]
        os.makedirs(self.out, exist_ok=True)
        with open(self.cache_path + ".part", "w") as f:
            json.dump(self.cache, f, indent=0, sort_keys=True)
        os.replace(self.cache_path + ".part", self.cache_path)
        return made

    def check_required(self):
        missing = []
        for req in self.listing("required.txt"):
            for line in open(req, encoding="utf-8"):
                name = strip_comment(line)
                if name and not os.path.isfile(os.path.join(self.out, name)):
                    missing.append(name)
        return missing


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


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--src", required=True, help="asset sources (the repository's assets/)")
    ap.add_argument("--out", required=True, help="output folder (build/assets)")
    ap.add_argument("--jobs", type=int, default=None, help="parallel jobs (default: the build's parallelism)")
    ap.add_argument("--stamp", help="file to touch after a successful build")
    ap.add_argument("-v", "--verbose", action="store_true")
    args = ap.parse_args(argv)

    missing_tools = [t for t in TOOLS if shutil.which(t) is None]
    jobs = args.jobs if args.jobs is not None else build_parallelism()
    b = Build(os.path.abspath(args.src), os.path.abspath(args.out), max(1, jobs), args.verbose)
    b.plan()
    if missing_tools:
        needed = {j.out for j in b.planned.values()
                  if (j.out.endswith(".png") and "rsvg-convert" in missing_tools)
                  or (j.out.endswith(".mp3") and {"sox", "lame", "espeak-ng"} & set(missing_tools))}
        if needed:
            b.errors.append(f"missing programs: {', '.join(missing_tools)} (Debian: librsvg2-bin espeak-ng sox lame)")
            for n in needed:
                del b.planned[n]
    made = b.execute()
    missing = b.check_required()
    for e in b.errors:
        print(f"assetc: error: {e}", file=sys.stderr)
    for m in missing:
        print(f"assetc: error: required asset missing: {m}", file=sys.stderr)
    print(f"assetc: {len(b.planned)} outputs, {made} rebuilt, {len(b.errors) + len(missing)} errors")
    if b.errors or missing:
        return 1
    if args.stamp:
        with open(args.stamp, "w") as f:
            f.write("ok\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
