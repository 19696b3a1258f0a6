#!/usr/bin/env python3
"""Draws a compiled layout (.csb) at a timeline frame into a PNG, for looking at art and poses
without the engine: decodes the file, applies the keys at that frame, writes an SVG of placed
images and renders it with rsvg-convert.

  layout_preview.py ASSETS_DIR FILE.csb OUT.png [--frame N] [--size W,H] [--at X,Y] [--scale S]
"""
import argparse
import math
import os
import struct
import subprocess
import sys
import tempfile


def read_csb(path):
    d = open(path, "rb").read()
    h = struct.unpack_from("<4sHHIII" + "I" * 13, d, 0)
    if h[0] != b"PBLY":
        raise SystemExit(f"{path}: not a layout")
    (_, _, _, _, fps, duration, scount, sidx, sdat, _, ncount, noff, acount, aoff,
     tcount, toff, kcount, koff, _) = h
    strings = []
    for i in range(scount):
        o, n = struct.unpack_from("<II", d, sidx + 8 * i)
        strings.append(d[sdat + o:sdat + o + n].decode())

    def s(i):
        return None if i == 0xFFFFFFFF else strings[i]
    nodes = []
    for i in range(ncount):
        f = struct.unpack_from("<BBHiIi2f2f2f2ff4BiI4f", d, noff + 80 * i)
        nodes.append(dict(kind=f[0], visible=bool(f[1] & 1), hasrect=bool(f[1] & 2), parent=f[3],
                          name=s(f[4]), pos=[f[6], f[7]], anchor=[f[8], f[9]], size=[f[10], f[11]],
                          scale=[f[12], f[13]], rot=f[14], color=[f[15], f[16], f[17]], opacity=f[18],
                          z=f[19], res=s(f[20]), rect=list(f[21:25]), children=[]))
    for i, n in enumerate(nodes):
        if n["parent"] >= 0:
            nodes[n["parent"]]["children"].append(i)
    anims = [struct.unpack_from("<III", d, aoff + 12 * i) for i in range(acount)]
    anims = [(s(a), b, c) for a, b, c in anims]
    tracks = []
    for i in range(tcount):
        p, prop, k0, kn = struct.unpack_from("<IB3xII", d, toff + 16 * i)
        keys = [struct.unpack_from("<IB3x3f", d, koff + 20 * k) + (struct.unpack_from("<I", d, koff + 20 * k + 8)[0],)
                for k in range(k0, k0 + kn)]
        tracks.append((s(p), prop, keys))
    return nodes, anims, tracks, strings


def ease(kind, t):
    if kind == 1:
        return 0.0
    if kind in (2, 3, 4):
        return [lambda t: 1 - math.cos(t * math.pi / 2), lambda t: math.sin(t * math.pi / 2),
                lambda t: -0.5 * (math.cos(math.pi * t) - 1)][kind - 2](t)
    if kind in (5, 6, 7):
        return [t * t, 1 - (1 - t) ** 2, 2 * t * t if t < .5 else 1 - (-2 * t + 2) ** 2 / 2][kind - 5]
    if kind in (8, 9, 10):
        return [t ** 3, 1 - (1 - t) ** 3, 4 * t ** 3 if t < .5 else 1 - (-2 * t + 2) ** 3 / 2][kind - 8]
    if kind == 12:
        c = 1.70158
        return 1 + (c + 1) * (t - 1) ** 3 + c * (t - 1) ** 2
    if kind == 11:
        c = 1.70158
        return (c + 1) * t ** 3 - c * t * t
    return t


def pose(nodes, anims, tracks, strings, frame):
    anim = next((a for a in anims if a[1] <= frame <= a[2]), None)
    lo, hi = (anim[1], anim[2]) if anim else (0, 1 << 30)
    for path, prop, keys in tracks:
        keys = [k for k in keys if lo <= k[0] <= hi]
        if not keys:
            continue
        idx = 0
        if path:
            for part in path.split("/"):
                idx = next((c for c in nodes[idx]["children"] if nodes[c]["name"] == part), None)
                if idx is None:
                    break
        if idx is None:
            continue
        prev = [k for k in keys if k[0] <= frame]
        nxt = [k for k in keys if k[0] > frame]
        a = prev[-1] if prev else keys[0]
        v = list(a[2:5])
        if prev and nxt and prop not in (4, 6, 7):
            b = nxt[0]
            t = ease(a[1], (frame - a[0]) / (b[0] - a[0]))
            v = [x + (y - x) * t for x, y in zip(a[2:5], b[2:5])]
        n = nodes[idx]
        if prop == 0:
            n["pos"] = v[:2]
        elif prop == 1:
            n["scale"] = v[:2]
        elif prop == 2:
            n["rot"] = v[0]
        elif prop == 3:
            n["opacity"] = v[0]
        elif prop == 4:
            n["visible"] = v[0] > 0.5
        elif prop == 5:
            n["color"] = v
        elif prop == 6:
            n["res"] = strings[a[5]]
        elif prop == 7:
            n["z"] = int(v[0])


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    return struct.unpack(">II", head[16:24])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("assets")
    ap.add_argument("csb")
    ap.add_argument("out")
    ap.add_argument("--frame", type=int, default=0)
    ap.add_argument("--size", default="960,640")
    ap.add_argument("--at", default="480,20")
    ap.add_argument("--scale", type=float, default=0.5)
    a = ap.parse_args()
    W, H = [int(v) for v in a.size.split(",")]
    nodes, anims, tracks, strings = read_csb(os.path.join(a.assets, a.csb))
    pose(nodes, anims, tracks, strings, a.frame)
    filters = {}
    out = []

    def emit(i):
        n = nodes[i]
        if not n["visible"]:
            return
        size = list(n["size"])
        img = None
        if n["kind"] == 1 and n["res"]:
            img = os.path.join(a.assets, n["res"])
            size = n["rect"][2:] if n["hasrect"] else list(png_size(img))
        th = -math.radians(n["rot"])
        c, s = math.cos(th), math.sin(th)
        sx, sy = n["scale"]
        ax, ay = n["anchor"][0] * size[0], n["anchor"][1] * size[1]
        m = (c * sx, s * sx, -s * sy, c * sy)
        tx = n["pos"][0] - (m[0] * ax + m[2] * ay)
        ty = n["pos"][1] - (m[1] * ax + m[3] * ay)
        out.append(f'<g transform="matrix({m[0]:.5f} {m[1]:.5f} {m[2]:.5f} {m[3]:.5f} {tx:.3f} {ty:.3f})" '
                   f'opacity="{n["opacity"] / 255:.3f}">')
        kids = sorted(n["children"], key=lambda k: (nodes[k]["z"], k))
        for k in kids:
            if nodes[k]["z"] < 0:
                emit(k)
        if img:
            col = "".join(f"{int(v):02x}" for v in n["color"])
            filt = ""
            if col != "ffffff":
                filters[col] = n["color"]
                filt = f' filter="url(#t{col})"'
            out.append(f'<image width="{size[0]}" height="{size[1]}" transform="matrix(1 0 0 -1 0 {size[1]})" '
                       f'xlink:href="{img}"{filt}/>')
        for k in kids:
            if nodes[k]["z"] >= 0:
                emit(k)
        out.append("</g>")

    x, y = [float(v) for v in a.at.split(",")]
    body = [f'<g transform="matrix(1 0 0 -1 0 {H})"><g transform="translate({x} {y}) scale({a.scale})">']
    emit(0)
    defs = "".join(f'<filter id="t{k}" color-interpolation-filters="sRGB"><feColorMatrix type="matrix" values="{v[0] / 255} 0 0 0 0 0 {v[1] / 255} 0 0 0 '
                   f'0 0 {v[2] / 255} 0 0 0 0 0 1 0"/></filter>' for k, v in filters.items())
    svg = (f'<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="{W}" '
           f'height="{H}"><defs>{defs}</defs><rect width="{W}" height="{H}" fill="#f4f0ff"/>'
           + "".join(body) + "".join(out) + "</g></g></svg>")
    with tempfile.NamedTemporaryFile("w", suffix=".svg", delete=False) as f:
        f.write(svg)
    try:
        subprocess.run(["rsvg-convert", "-o", a.out, f.name], check=True)
    finally:
        os.unlink(f.name)


if __name__ == "__main__":
    sys.exit(main())
