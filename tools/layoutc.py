"""Layout compiler: .lay source text -> .csb binary (see docs/layout-format.md)."""
import math
import os
import re
import struct
import sys

MAGIC = b"PBLY"
VERSION_MAJOR = 1
VERSION_MINOR = 0
FPS = 60
NONE = 0xFFFFFFFF
HEADER_SIZE = 72
NODE_SIZE = 80

KINDS = {"node": 0, "bone": 0, "sprite": 1, "skin": 1, "particle": 2, "embed": 3}
PROPS = {"pos": 0, "scale": 1, "rot": 2, "opacity": 3, "visible": 4, "color": 5,
         "texture": 6, "z": 7}
STEP_PROPS = {"visible", "texture", "z"}
EASES = ["linear", "step", "sineIn", "sineOut", "sineInOut", "quadIn", "quadOut",
         "quadInOut", "cubicIn", "cubicOut", "cubicInOut", "backIn", "backOut",
         "backInOut", "bounceOut", "elasticOut"]
EASE_ID = {n: i for i, n in enumerate(EASES)}
NODE_KEYS = {"pos", "anchor", "size", "scale", "rot", "visible", "opacity", "color", "z",
             "tag", "cascade", "image", "rect", "file", "name"}
MAX_EMBED_DEPTH = 16


class LayoutError(Exception):
    pass


def fail(where, msg):
    raise LayoutError(f"{where[0]}:{where[1]}: {msg}")


# ---------------------------------------------------------------- tokens

def tokenize(line, where):
    toks, cur, i, quoted = [], "", 0, False
    has = False
    while i < len(line):
        c = line[i]
        if quoted:
            if c == '"':
                quoted = False
            else:
                cur += c
        elif c == '"':
            quoted, has = True, True
        elif c == "#" and (i == 0 or line[i - 1] in " \t"):
            break
        elif c in " \t":
            if cur or has:
                toks.append(cur)
            cur, has = "", False
        else:
            cur += c
            has = True
        i += 1
    if quoted:
        fail(where, "unterminated quote")
    if cur or has:
        toks.append(cur)
    return toks


def parse_floats(text, n, where, what):
    parts = text.split(",")
    if len(parts) != n:
        fail(where, f"{what} wants {n} number(s), got '{text}'")
    try:
        vals = [float(p) for p in parts]
    except ValueError:
        fail(where, f"{what}: '{text}' is not a number list")
    if not all(math.isfinite(v) for v in vals):
        fail(where, f"{what}: '{text}' is not finite")
    return vals


def parse_bool(text, where):
    t = text.lower()
    if t in ("yes", "true", "1", "on"):
        return True
    if t in ("no", "false", "0", "off"):
        return False
    fail(where, f"'{text}' is not yes/no")


def parse_color(text, where):
    m = re.fullmatch(r"#([0-9a-fA-F]{6})", text)
    if not m:
        fail(where, f"'{text}' is not a #rrggbb colour")
    v = int(m.group(1), 16)
    return [float((v >> 16) & 255), float((v >> 8) & 255), float(v & 255)]


def parse_int(text, where):
    try:
        return int(text)
    except ValueError:
        fail(where, f"'{text}' is not an integer")


def parse_value(prop, text, where):
    """Value of an animated property as three floats (texture stays a string)."""
    if prop == "pos":
        return parse_floats(text, 2, where, "pos") + [0.0]
    if prop == "scale":
        parts = text.split(",")
        v = parse_floats(text, len(parts) if len(parts) in (1, 2) else 2, where, "scale")
        return [v[0], v[-1], 0.0]
    if prop == "rot":
        return parse_floats(text, 1, where, "rot") + [0.0, 0.0]
    if prop == "opacity":
        v = parse_floats(text, 1, where, "opacity")[0]
        if not 0 <= v <= 255:
            fail(where, "opacity must be 0..255")
        return [v, 0.0, 0.0]
    if prop == "visible":
        return [1.0 if parse_bool(text, where) else 0.0, 0.0, 0.0]
    if prop == "color":
        return parse_color(text, where)
    if prop == "z":
        return [float(parse_int(text, where)), 0.0, 0.0]
    if prop == "texture":
        return text
    fail(where, f"unknown property '{prop}'")


# ---------------------------------------------------------------- tree

class Node:
    def __init__(self, kind, name, where):
        self.kind, self.name, self.where = kind, name, where
        self.props = {}
        self.children = []

    def copy(self):
        n = Node(self.kind, self.name, self.where)
        n.props = dict(self.props)
        n.children = [c.copy() for c in self.children]
        return n

    def child(self, name):
        for c in self.children:
            if c.name == name:
                return c
        return None

    def value(self, prop):
        """The node's own value of an animated property, as keys store it."""
        p = self.props
        if prop == "pos":
            return list(p.get("pos", [0.0, 0.0])) + [0.0]
        if prop == "scale":
            s = p.get("scale", [1.0, 1.0])
            return [s[0], s[1], 0.0]
        if prop == "rot":
            return [p.get("rot", 0.0), 0.0, 0.0]
        if prop == "opacity":
            return [float(p.get("opacity", 255)), 0.0, 0.0]
        if prop == "visible":
            return [1.0 if p.get("visible", True) else 0.0, 0.0, 0.0]
        if prop == "color":
            return list(p.get("color", [255.0, 255.0, 255.0]))
        if prop == "z":
            return [float(p.get("z", 0)), 0.0, 0.0]
        if prop == "texture":
            return p.get("image", "")
        return [0.0, 0.0, 0.0]


def apply_node_props(node, kv, where):
    for k, v in kv.items():
        if k not in NODE_KEYS:
            fail(where, f"unknown node property '{k}'")
        if k == "pos" or k == "anchor" or k == "size":
            node.props[k] = parse_floats(v, 2, where, k)
        elif k == "scale":
            parts = v.split(",")
            vals = parse_floats(v, 1 if len(parts) == 1 else 2, where, k)
            node.props[k] = [vals[0], vals[-1]]
        elif k == "rot":
            node.props[k] = parse_floats(v, 1, where, k)[0]
        elif k == "visible" or k == "cascade":
            node.props[k] = parse_bool(v, where)
        elif k == "opacity":
            o = parse_int(v, where)
            if not 0 <= o <= 255:
                fail(where, "opacity must be 0..255")
            node.props[k] = o
        elif k == "color":
            node.props[k] = parse_color(v, where)
        elif k == "z" or k == "tag":
            node.props[k] = parse_int(v, where)
        elif k == "rect":
            node.props[k] = parse_floats(v, 4, where, k)
        elif k == "name":
            if "/" in v or not v:
                fail(where, f"bad node name '{v}'")
            node.name = v
        else:
            node.props[k] = v


def split_kv(toks, where):
    kv, rest = {}, []
    for t in toks:
        if "=" in t and not t.startswith("="):
            k, v = t.split("=", 1)
            kv[k] = v
        else:
            rest.append(t)
    return kv, rest


# ---------------------------------------------------------------- source files

class Source:
    """One parsed .lay file: its tree, motions and animations."""

    def __init__(self, path):
        self.path = path
        self.root = None
        self.motions = {}    # name -> (length, [(where, toks)], origin path)
        self.animations = []  # (name, start, end, [(where, toks)], where)
        self.vars = {}        # let NAME VALUE: $NAME in body lines
        self.deps = {path}


class Compiler:
    def __init__(self, layout_dir, known_outputs=None):
        self.layout_dir = layout_dir
        self.known_outputs = known_outputs   # set of output names, or None: unchecked
        self._parsed = {}
        self._embed_index = None

    # -- parsing ----------------------------------------------------------
    def parse(self, path, stack=()):
        path = os.path.normpath(path)
        if path in stack:
            raise LayoutError(f"{path}: include loop through {' -> '.join(stack)}")
        if path in self._parsed:
            return self._parsed[path]
        src = Source(path)
        try:
            with open(path, encoding="utf-8") as f:
                lines = f.read().split("\n")
        except OSError as e:
            raise LayoutError(f"{path}: {e.strerror}")
        tree_stack = []          # (indent, node)
        body = None              # list receiving animation/motion lines
        body_indent = None
        for no, raw in enumerate(lines, 1):
            where = (path, no)
            toks = tokenize(raw, where)
            if not toks:
                continue
            indent = len(raw) - len(raw.lstrip(" "))
            if "\t" in raw[:indent + 1]:
                fail(where, "use spaces for indentation")
            head = toks[0]
            if body is not None and indent > body_indent:
                body.append((where, toks))
                continue
            body = None
            if head == "animation":
                if indent != 0 or len(toks) != 4:
                    fail(where, "animation NAME START END at the top level")
                start, end = parse_int(toks[2], where), parse_int(toks[3], where)
                if start < 0 or end < start:
                    fail(where, "animation frames must satisfy 0 <= START <= END")
                lines_ = []
                src.animations.append((toks[1], start, end, lines_, where))
                body, body_indent = lines_, indent
                continue
            if head == "motion":
                if indent != 0 or len(toks) != 3:
                    fail(where, "motion NAME LENGTH at the top level")
                length = parse_int(toks[2], where)
                if length < 0:
                    fail(where, "motion length must be >= 0")
                lines_ = []
                src.motions[toks[1]] = (length, lines_, path)
                body, body_indent = lines_, indent
                continue
            if head == "let":
                if indent != 0 or len(toks) != 3:
                    fail(where, "let NAME VALUE at the top level")
                src.vars[toks[1]] = toks[2]
                continue
            while tree_stack and tree_stack[-1][0] >= indent:
                tree_stack.pop()
            parent = tree_stack[-1][1] if tree_stack else None
            if parent is None and indent != 0:
                fail(where, "unexpected indentation")
            if head == "include":
                if len(toks) < 2:
                    fail(where, "include PATH")
                kv, rest = split_kv(toks[1:], where)
                inc_path = os.path.join(os.path.dirname(path), rest[0]) if rest else None
                if not inc_path:
                    fail(where, "include PATH")
                inc = self.parse(inc_path, stack + (path,))
                src.deps |= inc.deps
                for mname, m in inc.motions.items():
                    if mname in src.motions and src.motions[mname][2] != m[2]:
                        fail(where, f"motion '{mname}' comes from two includes")
                    src.motions.setdefault(mname, m)
                for k, v in inc.vars.items():
                    src.vars.setdefault(k, v)
                if inc.root is None:
                    if kv or parent is not None:
                        fail(where, f"{inc_path} has no root node to place here")
                    continue  # a library of motions only
                node = inc.root.copy()
                apply_node_props(node, kv, where)
            elif head in KINDS:
                if len(toks) < 2 or "=" in toks[1]:
                    fail(where, f"{head} NAME [key=value ...]")
                name = toks[1]
                if "/" in name:
                    fail(where, f"node name '{name}' may not contain '/'")
                kv, rest = split_kv(toks[2:], where)
                if rest:
                    fail(where, f"unexpected '{rest[0]}' (want key=value)")
                node = Node(head, name, where)
                apply_node_props(node, kv, where)
                kind = KINDS[head]
                if kind == 1 and "image" not in node.props:
                    fail(where, f"sprite '{name}' needs image=")
                if kind in (2, 3) and "file" not in node.props:
                    fail(where, f"{head} '{name}' needs file=")
            else:
                fail(where, f"unknown statement '{head}'")
            if parent is None:
                if src.root is not None:
                    fail(where, "a layout has exactly one root node")
                src.root = node
            else:
                parent.children.append(node)
            tree_stack.append((indent, node))
        if src.root is None and not src.motions:
            raise LayoutError(f"{path}: no root node")
        self._parsed[path] = src
        return src

    # -- embedded files: tree lookups across them --------------------------
    def embed_source(self, file_name):
        if self._embed_index is None:
            self._embed_index = {}
            for dp, _, files in os.walk(self.layout_dir):
                for fn in files:
                    if fn.endswith(".lay"):
                        rel = os.path.relpath(os.path.join(dp, fn), self.layout_dir)
                        self._embed_index[rel[:-4] + ".csb"] = os.path.join(dp, fn)
        p = self._embed_index.get(file_name)
        return self.parse(p) if p else None

    def find(self, root, path, where, depth=0):
        if path in (".", ""):
            return root
        node = root
        parts = path.split("/")
        for i, part in enumerate(parts):
            nxt = node.child(part)
            if nxt is None:
                if node.kind == "embed" and depth < MAX_EMBED_DEPTH:
                    inner = self.embed_source(node.props["file"])
                    if inner and inner.root:
                        return self.find(inner.root, "/".join(parts[i:]), where, depth + 1)
                fail(where, f"no node '{path}' (stuck at '{part}')")
            node = nxt
        return node

    # -- animation bodies ----------------------------------------------------
    def expand(self, src, lines, length, tracks, prefix, shift, motions_seen, base_where):
        """Turns body lines into keys: tracks[(path, prop)][frame] = (value, ease)."""

        def full(p):
            if p in (".", ""):
                return prefix if prefix else "."
            return f"{prefix}/{p}" if prefix else p

        def current(path, prop, at, where):
            keys = tracks.get((path, prop))
            if keys:
                before = [f for f in keys if f <= at]
                if before:
                    return keys[max(before)][0]
            return self.find(src.root, path, where).value(prop)

        def put(path, prop, frame, value, ease, where):
            if prop not in PROPS:
                fail(where, f"unknown property '{prop}'")
            if frame < 0 or frame > length:
                fail(where, f"frame {frame - shift} falls outside the body (0..{length - shift})")
            self.find(src.root, path, where)
            if prop in STEP_PROPS:
                ease = "step"
            tracks.setdefault((path, prop), {})[frame] = (value, ease)

        def opts(toks, where, names):
            """Keyword options: 'over 30', 'at 10' ... -> dict."""
            out, i = {}, 0
            while i < len(toks):
                k = toks[i]
                if k not in names or i + 1 >= len(toks):
                    fail(where, f"unexpected '{k}'")
                out[k] = toks[i + 1]
                i += 2
            return out

        def hold_until(path, prop, at, where):
            """A one-off change at `at` keeps the earlier value before it in the body."""
            keys = tracks.get((path, prop), {})
            if at > shift and not any(shift <= f < at for f in keys):
                put(path, prop, shift, current(path, prop, shift, where), "step", where)

        offsets = {"left": (-1, 0), "right": (1, 0), "top": (0, 1), "bottom": (0, -1)}

        for where, toks in lines:
            toks = [subst(src, t, where) for t in toks]
            head = toks[0]
            if head == "key":
                toks = toks[1:]
                head = toks[0] if toks else ""
            if head in ("slide", "slideout"):
                if len(toks) < 4:
                    fail(where, f"{head} PATH from|to SIDE over N")
                path = full(toks[1])
                side = toks[3]
                if side not in offsets:
                    fail(where, f"side must be left/right/top/bottom, not '{side}'")
                o = opts(toks[4:], where, {"by", "over", "at", "ease"})
                if "over" not in o:
                    fail(where, f"{head} needs 'over N'")
                d = float(o.get("by", 1000))
                at = shift + parse_int(o.get("at", "0"), where)
                n = parse_int(o["over"], where)
                ease = o.get("ease", "backOut" if head == "slide" else "cubicIn")
                check_ease(ease, where)
                cur = current(path, "pos", at, where)
                off = [cur[0] + offsets[side][0] * d, cur[1] + offsets[side][1] * d, 0.0]
                if head == "slide":
                    put(path, "pos", at, off, ease, where)
                    put(path, "pos", at + n, list(cur), "linear", where)
                else:
                    put(path, "pos", at, list(cur), ease, where)
                    put(path, "pos", at + n, off, "linear", where)
            elif head == "tween":
                if len(toks) < 5 or toks[3] != "to":
                    fail(where, "tween PATH PROP to VALUE over N")
                path, prop = full(toks[1]), toks[2]
                value = parse_value(prop, toks[4], where)
                o = opts(toks[5:], where, {"over", "at", "ease"})
                if "over" not in o:
                    fail(where, "tween needs 'over N'")
                at = shift + parse_int(o.get("at", "0"), where)
                ease = o.get("ease", "sineInOut")
                check_ease(ease, where)
                put(path, prop, at, current(path, prop, at, where), ease, where)
                put(path, prop, at + parse_int(o["over"], where), value, "linear", where)
            elif head in ("pulse", "wobble", "bob"):
                if len(toks) < 2:
                    fail(where, f"{head} PATH ...")
                path = full(toks[1])
                o = opts(toks[2:], where, {"from", "to", "every", "at", "until", "angle", "by"})
                at = shift + parse_int(o.get("at", "0"), where)
                until = shift + parse_int(o["until"], where) if "until" in o else length
                default_every = {"pulse": 36, "wobble": 120, "bob": 60}[head]
                every = parse_int(o.get("every", str(default_every)), where)
                if every < 2:
                    fail(where, "every must be at least 2 frames")
                f = at
                if head == "pulse":
                    a, b = float(o.get("from", 1.0)), float(o.get("to", 1.1))
                    seq = [(0, [a, a, 0.0]), (every // 2, [b, b, 0.0])]
                    prop = "scale"
                elif head == "wobble":
                    ang = float(o.get("angle", 5))
                    q = every // 4
                    seq = [(0, [0.0, 0, 0]), (q, [ang, 0, 0]), (2 * q, [0.0, 0, 0]),
                           (3 * q, [-ang, 0, 0])]
                    prop = "rot"
                else:
                    cur = current(path, "pos", at, where)
                    dy = float(o.get("by", 10))
                    seq = [(0, list(cur)), (every // 2, [cur[0], cur[1] + dy, 0.0])]
                    prop = "pos"
                while f + every <= until:
                    for off, v in seq:
                        put(path, prop, f + off, v, "sineInOut", where)
                    f += every
                put(path, prop, f, seq[0][1], "sineInOut", where)
            elif head == "fade":
                if len(toks) < 3 or toks[2] not in ("in", "out"):
                    fail(where, "fade PATH in|out over N")
                path = full(toks[1])
                o = opts(toks[3:], where, {"over", "at", "ease"})
                at = shift + parse_int(o.get("at", "0"), where)
                n = parse_int(o.get("over", "10"), where)
                ease = o.get("ease", "linear")
                check_ease(ease, where)
                if toks[2] == "in":
                    put(path, "opacity", at, [0.0, 0, 0], ease, where)
                    put(path, "opacity", at + n, [255.0, 0, 0], "linear", where)
                else:
                    put(path, "opacity", at, current(path, "opacity", at, where), ease, where)
                    put(path, "opacity", at + n, [0.0, 0, 0], "linear", where)
            elif head in ("show", "hide"):
                if len(toks) < 2:
                    fail(where, f"{head} PATH [at F]")
                o = opts(toks[2:], where, {"at"})
                at = shift + parse_int(o.get("at", "0"), where)
                hold_until(full(toks[1]), "visible", at, where)
                put(full(toks[1]), "visible", at, [1.0 if head == "show" else 0.0, 0, 0], "step", where)
            elif head == "set":
                if len(toks) < 4:
                    fail(where, "set PATH PROP VALUE [at F]")
                o = opts(toks[4:], where, {"at"})
                at = shift + parse_int(o.get("at", "0"), where)
                hold_until(full(toks[1]), toks[2], at, where)
                put(full(toks[1]), toks[2], at, parse_value(toks[2], toks[3], where), "step", where)
            elif head == "texture":
                if len(toks) < 3:
                    fail(where, "texture PATH IMAGE [at F]")
                o = opts(toks[3:], where, {"at"})
                at = shift + parse_int(o.get("at", "0"), where)
                self.check_output(toks[2], where)
                hold_until(full(toks[1]), "texture", at, where)
                put(full(toks[1]), "texture", at, toks[2], "step", where)
            elif head == "use":
                if len(toks) < 2:
                    fail(where, "use MOTION [at F] [on PATH] [times K]")
                name = toks[1]
                if name not in src.motions:
                    fail(where, f"no motion '{name}'")
                if name in motions_seen:
                    fail(where, f"motion '{name}' uses itself")
                o = opts(toks[2:], where, {"at", "on", "times"})
                at = parse_int(o.get("at", "0"), where)
                times = parse_int(o.get("times", "1"), where)
                mlen, mlines, _ = src.motions[name]
                sub = o.get("on")
                sub_prefix = full(sub) if sub else prefix
                if sub_prefix == ".":
                    sub_prefix = ""
                for k in range(times):
                    start = shift + at + k * mlen
                    if start + mlen > length:
                        fail(where, f"motion '{name}' ({mlen} frames) runs past the body end")
                    self.expand(src, mlines, length, tracks, sub_prefix, start,
                                motions_seen | {name}, where)
            else:
                # PATH PROP F=VALUE[:EASE] ... [ease=E]
                if len(toks) < 3:
                    fail(where, f"unknown line '{' '.join(toks)}'")
                path, prop = full(toks[0]), toks[1]
                if prop not in PROPS:
                    fail(where, f"unknown property or shorthand '{prop}'")
                line_ease = "linear"
                keys = []
                for t in toks[2:]:
                    if t.startswith("ease="):
                        line_ease = t[5:]
                        check_ease(line_ease, where)
                        continue
                    if "=" not in t:
                        fail(where, f"key '{t}' is not FRAME=VALUE")
                    fr, val = t.split("=", 1)
                    ease = None
                    if prop != "texture" and ":" in val:
                        val, ease = val.rsplit(":", 1)
                        check_ease(ease, where)
                    elif prop == "texture" and ":" in val:
                        val, ease = val.rsplit(":", 1)
                    keys.append((parse_int(fr, where), val, ease))
                for fr, val, ease in keys:
                    v = parse_value(prop, val, where)
                    if prop == "texture":
                        self.check_output(v, where)
                    put(path, prop, shift + fr, v, ease or line_ease, where)

    def check_output(self, name, where):
        if self.known_outputs is not None and name not in self.known_outputs:
            fail(where, f"'{name}' is not an asset this build makes")

    # -- whole file ----------------------------------------------------------
    def compile(self, path, out_name):
        src = self.parse(path)
        if src.root is None:
            raise LayoutError(f"{path}: no root node")
        for n in walk(src.root):
            if n.kind in ("sprite", "skin"):
                self.check_output(n.props["image"], n.where)
            elif n.kind == "particle":
                self.check_output(n.props["file"], n.where)
            elif n.kind == "embed":
                f = n.props["file"]
                if f == out_name:
                    fail(n.where, "a layout cannot embed itself")
                self.check_output(f, n.where)
        anims = sorted(src.animations, key=lambda a: a[1])
        names = set()
        for i, (name, start, end, _, where) in enumerate(anims):
            if name in names:
                fail(where, f"animation '{name}' defined twice")
            names.add(name)
            if i and start <= anims[i - 1][2]:
                fail(where, f"animation '{name}' overlaps '{anims[i - 1][0]}'")
        tracks = {}
        for name, start, end, lines, where in anims:
            local = {}
            self.expand(src, lines, end - start, local, "", 0, frozenset(), where)
            for key, frames in local.items():
                dst = tracks.setdefault(key, {})
                for fr, v in frames.items():
                    dst[start + fr] = v
        return encode(src.root, anims, tracks), src.deps


def subst(src, tok, where):
    """$NAME at the start of a token (or of a path part) -> its let value."""
    if "$" not in tok:
        return tok

    def one(m):
        name = m.group(1)
        if name not in src.vars:
            fail(where, f"no 'let {name}'")
        return src.vars[name]
    return re.sub(r"\$([A-Za-z_][A-Za-z0-9_]*)", one, tok)


def check_ease(name, where):
    if name not in EASE_ID:
        fail(where, f"unknown ease '{name}'")


def walk(node):
    yield node
    for c in node.children:
        yield from walk(c)


# ---------------------------------------------------------------- binary

def encode(root, anims, tracks):
    strings, index = [], {}

    def s(text):
        if text is None:
            return NONE
        if text not in index:
            index[text] = len(strings)
            strings.append(text)
        return index[text]

    nodes = []

    def visit(n, parent):
        me = len(nodes)
        nodes.append((n, parent))
        for c in n.children:
            visit(c, me)

    visit(root, -1)
    node_bytes = bytearray()
    for n, parent in nodes:
        kind = KINDS[n.kind]
        p = n.props
        flags = (1 if p.get("visible", True) else 0) | (2 if "rect" in p else 0) | \
                (12 if p.get("cascade", False) else 0)
        default_anchor = [0.5, 0.5] if kind in (1, 2) else [0.0, 0.0]
        res = p.get("image") if kind == 1 else p.get("file") if kind in (2, 3) else None
        col = p.get("color", [255.0, 255.0, 255.0])
        node_bytes += struct.pack(
            "<BBHiIi2f2f2f2ff4BiI4f", kind, flags, 0, parent, s(n.name), p.get("tag", -1),
            *p.get("pos", [0.0, 0.0]), *p.get("anchor", default_anchor),
            *p.get("size", [0.0, 0.0]), *p.get("scale", [1.0, 1.0]), p.get("rot", 0.0),
            int(col[0]), int(col[1]), int(col[2]), p.get("opacity", 255), p.get("z", 0),
            s(res), *p.get("rect", [0.0, 0.0, 0.0, 0.0]))
    anim_bytes = bytearray()
    duration = 0
    for name, start, end, _, _ in anims:
        anim_bytes += struct.pack("<III", s(name), start, end)
        duration = max(duration, end + 1)
    track_bytes, key_bytes = bytearray(), bytearray()
    nkeys = 0
    for (path, prop) in sorted(tracks, key=lambda k: (k[0], PROPS[k[1]])):
        frames = tracks[(path, prop)]
        p = "" if path in (".", "") else path
        track_bytes += struct.pack("<IB3xII", s(p), PROPS[prop], nkeys, len(frames))
        for fr in sorted(frames):
            v, ease = frames[fr]
            duration = max(duration, fr + 1)
            if prop == "texture":
                key_bytes += struct.pack("<IB3xIff", fr, EASE_ID["step"], s(v), 0.0, 0.0)
            else:
                key_bytes += struct.pack("<IB3x3f", fr, EASE_ID[ease], *v)
            nkeys += 1
    str_index, str_data = bytearray(), bytearray()
    for t in strings:
        b = t.encode("utf-8")
        str_index += struct.pack("<II", len(str_data), len(b))
        str_data += b + b"\0"
    while len(str_data) % 4:
        str_data += b"\0"
    off = HEADER_SIZE
    o_sidx = off; off += len(str_index)
    o_sdat = off; off += len(str_data)
    o_node = off; off += len(node_bytes)
    o_anim = off; off += len(anim_bytes)
    o_trk = off; off += len(track_bytes)
    o_key = off; off += len(key_bytes)
    header = struct.pack("<4sHHIII" + "I" * 13, MAGIC, VERSION_MAJOR, VERSION_MINOR, off, FPS,
                         duration, len(strings), o_sidx, o_sdat, len(str_data), len(nodes),
                         o_node, len(anims), o_anim, len(tracks), o_trk, nkeys, o_key, 0)
    assert len(header) == HEADER_SIZE
    return bytes(header + str_index + str_data + node_bytes + anim_bytes + track_bytes + key_bytes)


def main(argv):
    """layoutc.py IN.lay OUT.csb: one file, without checking image names (tests, quick looks)."""
    if len(argv) != 3:
        print("usage: layoutc.py IN.lay OUT.csb", file=sys.stderr)
        return 2
    comp = Compiler(os.path.dirname(os.path.abspath(argv[1])))
    try:
        data, _ = comp.compile(argv[1], os.path.basename(argv[2]))
    except LayoutError as e:
        print(f"layoutc: error: {e}", file=sys.stderr)
        return 1
    with open(argv[2], "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
