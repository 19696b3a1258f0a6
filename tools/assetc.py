#!/usr/bin/env python3
"""Asset compiler: builds every file the game loads by name from the sources in assets/.

  assets/layouts/**.lay    -> OUT/**.csb          (layout compiler, tools/layoutc.py)
  assets/images/**.svg     -> OUT/**.png          (rsvg-convert)
  assets/particles/**      -> OUT/particles/**    (copied)
  assets/shaders/**        -> OUT/**              (copied)
  assets/copies.txt        extra copies: "SRC-IN-OUT -> DST-IN-OUT"
  assets/sounds/manifest.txt  voice lines: "OUTPUT.mp3 | text"     (festival, sox, lame; tools/sounds.py)
  assets/sounds/recipes.txt   effects and music: "OUTPUT.mp3 GENERATOR key=value ..." (sox, lame)
  OUT/sound-manifest.json     every sound's kind (voice, effect, music), loop flag and length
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
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import layoutc  # noqa: E402
from buildjobs import build_parallelism  # noqa: E402
import imageprep  # noqa: E402
import sounds  # noqa: E402
from sounds import GENERATORS, SOUND_VERSION, make_effect, make_voice  # noqa: E402

TOOL_VERSION = "1"
TOOLS = ["rsvg-convert", "sox", "lame"]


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
            self.add(Job(rel[:-4] + ".png", digest("svg", data, imageprep.key()),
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
        self.sound_kinds = {}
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
                key = digest("voice", SOUND_VERSION, sounds.voice_key(), text)
                self.add(Job(out, key, lambda o, t=text: make_voice(t, o), [manifest]))
                if self.cache.get(out) != key or not os.path.exists(os.path.join(self.out, out)):
                    sounds.expect_voice(text)
                self.sound_kinds[out] = ("voice", False)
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
                self.sound_kinds[toks[0]] = sounds.recipe_kind(toks[1], kv)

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
        imageprep.prepare(tmp)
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


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--src", required=True, help="asset sources (the repository's assets/)")
    ap.add_argument("--out", required=True, help="output folder (build/assets)")
    ap.add_argument("--jobs", type=int, default=None, help="parallel jobs (default: the build's parallelism)")
    ap.add_argument("--stamp", help="file to touch after a successful build")
    ap.add_argument("--pngprep", help="the picture preparation tool (premultiplied alpha)")
    ap.add_argument("-v", "--verbose", action="store_true")
    args = ap.parse_args(argv)

    imageprep.configure(args.pngprep)
    missing_tools = [t for t in TOOLS if shutil.which(t) is None]
    jobs = args.jobs if args.jobs is not None else build_parallelism()
    b = Build(os.path.abspath(args.src), os.path.abspath(args.out), max(1, jobs), args.verbose)
    b.plan()
    if missing_tools:
        needed = {j.out for j in b.planned.values()
                  if (j.out.endswith(".png") and "rsvg-convert" in missing_tools)
                  or (j.out.endswith(".mp3") and {"sox", "lame"} & set(missing_tools))}
        if needed:
            b.errors.append(f"missing programs: {', '.join(missing_tools)} (Debian: librsvg2-bin sox lame)")
            for n in needed:
                del b.planned[n]
    voices = [n for n, k in b.sound_kinds.items() if k[0] == "voice" and n in b.planned]
    if voices and sounds.voice_engine() != "festival":
        if shutil.which("espeak-ng"):
            print(f"assetc: warning: the festival voice is missing (Debian: festival festvox-us-slt-hts); "
                  f"{len(voices)} voice lines are spoken by espeak-ng", file=sys.stderr)
        else:
            b.errors.append("no voice: neither festival with festvox-us-slt-hts nor espeak-ng is installed")
            for n in voices:
                del b.planned[n]
    made = b.execute()
    try:
        sounds.write_manifest(b.out, {n: b.sound_kinds.get(n) or b.sound_kinds.get(getattr(j, "after", ""))
                                      for n, j in b.planned.items() if n.endswith(".mp3")})
    except (OSError, ValueError) as e:
        b.errors.append(f"sound manifest: {e}")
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
