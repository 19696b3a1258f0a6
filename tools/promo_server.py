#!/usr/bin/env python3
"""Sample promotion server for demos: serves the two promotion lists and three
pictures on loopback, so the promotion popup and the full exit panel can be
seen on the desktop.

  python3 tools/promo_server.py [--port 8765] [--use-case 2 --load 5 --show 1]
                                [--switches off,off] [--hostile FLAG,...]
  ./dev.sh run --promo-host http://127.0.0.1:8765/

Only the fixed paths below are served (nothing is read from the request path);
the pictures are drawn here with the standard library, in the game's palette.
The first line on standard output names the address (with --port 0 the port
is picked by the system), so a test can start the server and read it.

--hostile serves what a broken or hostile server might (flags, comma-separated):
  timing        "load" and "show" of 2147483647
  show20        "show" of 20
  usecase0      "useCase" of 0
  huge          a 2048 x 2048 promotion picture
  redirect      every picture redirects to another port on this host
  endless       the exit list never ends (bytes until the client hangs up)
"""
import argparse
import http.server
import struct
import sys
import threading
import zlib

START_PATH = "/kelpoworks_extra/universal/start_universal_landscape.txt"
EXIT_PATH = "/kelpoworks_extra/universal/back_exit.xml"


def encode_png(width, height, raw):
    """PNG bytes from filtered rows (a 0 byte, then RGBA pixels, for each row)."""
    def chunk(tag, data):
        c = struct.pack(">I", len(data)) + tag + data
        return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def png_pixels(width, height, pixel):
    """PNG bytes of a width x height picture; pixel(x, y) gives an RGBA tuple."""
    rows = []
    for y in range(height):
        row = bytearray([0])
        for x in range(width):
            row += bytes(pixel(x, y))
        rows.append(bytes(row))
    return encode_png(width, height, b"".join(rows))


OUTLINE = (59, 42, 58, 255)


def card(width, height, colour, accent, border=8):
    """A rounded card with a big dot: readable from across the room."""
    cx, cy, r = width / 2, height / 2, min(width, height) * 0.3
    edge, fill, dot = bytes(OUTLINE), bytes(colour + (255,)), bytes(accent + (255,))
    rows = []
    for y in range(height):
        if not border <= y < height - border:
            rows.append(b"\0" + edge * width)
            continue
        dy = y - cy
        half = (r * r - dy * dy) ** 0.5 if dy * dy < r * r else -1
        # Dot pixels: x with (x - cx)^2 < r^2 - dy^2.
        lo = int(cx - half) + 1 if half >= 0 else 0
        hi = int(cx + half - 1e-9) + 1 if half >= 0 else 0
        lo, hi = max(lo, border), min(hi, width - border)
        inner = width - 2 * border
        if hi > lo:
            middle = fill * (lo - border) + dot * (hi - lo) + fill * (width - border - hi)
        else:
            middle = fill * inner
        rows.append(b"\0" + edge * border + middle + edge * border)
    return encode_png(width, height, b"".join(rows))


def sheet(cell, colours):
    """A 2 x 2 sheet of cards, one colour each, in the order the game reads them."""
    def pixel(x, y):
        cx, cy = x % cell, y % cell
        colour = colours[(y // cell) * 2 + (x // cell)]
        if not (6 <= cx < cell - 6 and 6 <= cy < cell - 6):
            return OUTLINE
        if (cx - cell / 2) ** 2 + (cy - cell / 2) ** 2 < (cell * 0.28) ** 2:
            return (255, 255, 255, 255)
        return colour + (255,)
    return png_pixels(cell * 2, cell * 2, pixel)


SKY, SUN, PINK, MINT, CORAL, LILAC = (143, 211, 255), (255, 216, 77), (255, 158, 207), (111, 224, 196), \
    (255, 123, 123), (181, 156, 255)


def make_routes(base, args, other_base):
    hostile = set(filter(None, args.hostile.split(",")))
    use_case, load, show = args.use_case, args.load, args.show
    if "timing" in hostile:
        load = show = 2147483647
    if "show20" in hostile:
        show = 20
    if "usecase0" in hostile:
        use_case = 0
    first, second = (args.switches.split(",") + ["off", "off"])[:2]
    pictures = (other_base if "redirect" in hostile else base) + "pictures/"
    ids = "net.example.tinyfarm,net.example.tinybakery,net.example.tinyzoo,net.example.tinybus"
    start = "|".join([
        f"popup={first}", f"second={second}", f"useCase={use_case}", f"load={load}", f"show={show}",
        f"ids={ids}", f"thumb={base}pictures/thumb.png", "link=net.example.tinyfarm",
        f"image={base}pictures/promo.png",
    ])
    exit_list = f"<ids>{ids}</ids><img>{base}pictures/exit.png</img>"
    promo = card(2048, 2048, PINK, (255, 255, 255), 40) if "huge" in hostile else card(600, 400, PINK, (255, 255, 255))
    routes = {
        START_PATH: ("text/plain", start.encode()),
        EXIT_PATH: ("text/xml", None if "endless" in hostile else exit_list.encode()),
        "/pictures/thumb.png": ("image/png", sheet(150, [SKY, SUN, MINT, LILAC])),
        "/pictures/promo.png": ("image/png", promo),
        "/pictures/exit.png": ("image/png", sheet(200, [MINT, CORAL, SUN, SKY])),
    }
    if "redirect" in hostile:
        for name in ("thumb", "promo", "exit"):
            routes[f"/pictures/{name}.png"] = ("redirect", f"{pictures}{name}.png")
    return routes


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--port", type=int, default=8765, help="0 picks a free port")
    ap.add_argument("--use-case", type=int, default=2)
    ap.add_argument("--load", type=int, default=5)
    ap.add_argument("--show", type=int, default=1)
    ap.add_argument("--switches", default="off,off",
                    help="start-list fields 0 and 1 (off,off: the big picture slides in on the title)")
    ap.add_argument("--hostile", default="", help="comma-separated flags, see above")
    args = ap.parse_args(argv)

    routes = {}

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            path = self.path.split("?", 1)[0]
            if path not in routes:
                self.send_error(404)
                return
            ctype, body = routes[path]
            if ctype == "redirect":
                self.send_response(302)
                self.send_header("Location", body)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            self.send_response(200)
            self.send_header("Content-Type", ctype)
            if body is None:  # endless
                self.send_header("Connection", "close")
                self.end_headers()
                chunk = b"x" * 65536
                try:
                    for _ in range(300 * 16):
                        self.wfile.write(chunk)
                except (BrokenPipeError, ConnectionResetError):
                    pass
                self.close_connection = True
                return
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, fmt, *a):
            sys.stderr.write("promo_server: " + (fmt % a) + "\n")

    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    # A second, empty listener: the other port that redirects point at.
    other = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    other.daemon_threads = True
    threading.Thread(target=other.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{server.server_address[1]}/"
    other_base = f"http://127.0.0.1:{other.server_address[1]}/"
    routes.update(make_routes(base, args, other_base))
    print(f"promo_server: serving on {base}  (run the game with --promo-host {base})", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
