#!/usr/bin/env python3
"""Sample promotion server for demos: serves the two promotion lists and three
pictures on loopback, so the promotion popup and the full exit panel can be
seen on the desktop.

  python3 tools/promo_server.py [--port 8765] [--use-case 2 --load 5 --show 1]
  ./dev.sh run --promo-host http://127.0.0.1:8765/

Only the fixed paths below are served (nothing is read from the request path);
the pictures are drawn here with the standard library, in the game's palette.
"""
import argparse
import http.server
import struct
import sys
import zlib

START_PATH = "/kelpoworks_extra/universal/start_universal_landscape.txt"
EXIT_PATH = "/kelpoworks_extra/universal/back_exit.xml"


def png(width, height, colour, accent):
    """A rounded card with a big dot: readable from across the room."""
    rows = []
    cx, cy, r = width / 2, height / 2, min(width, height) * 0.3
    for y in range(height):
        row = bytearray([0])
        for x in range(width):
            inside_card = 8 <= x < width - 8 and 8 <= y < height - 8
            d2 = (x - cx) ** 2 + (y - cy) ** 2
            if not inside_card:
                px = (59, 42, 58, 255)
            elif d2 < r * r:
                px = accent + (255,)
            else:
                px = colour + (255,)
            row += bytes(px)
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(tag, data):
        c = struct.pack(">I", len(data)) + tag + data
        return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def make_routes(base, args):
    ids = "net.example.tinyfarm,net.example.tinybakery,net.example.tinyzoo,net.example.tinybus"
    start = "|".join([
        "popup=on", "second=on", f"useCase={args.use_case}", f"load={args.load}", f"show={args.show}",
        f"ids={ids}", f"thumb={base}pictures/thumb.png", "link=net.example.tinyfarm",
        f"image={base}pictures/promo.png",
    ])
    exit_list = f"<ids>{ids}</ids><img>{base}pictures/exit.png</img>"
    return {
        START_PATH: ("text/plain", start.encode()),
        EXIT_PATH: ("text/xml", exit_list.encode()),
        "/pictures/thumb.png": ("image/png", png(200, 200, (143, 211, 255), (255, 216, 77))),
        "/pictures/promo.png": ("image/png", png(600, 400, (255, 158, 207), (255, 255, 255))),
        "/pictures/exit.png": ("image/png", png(520, 200, (111, 224, 196), (255, 123, 123))),
    }


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--port", type=int, default=8765, help="0 picks a free port")
    ap.add_argument("--use-case", type=int, default=2)
    ap.add_argument("--load", type=int, default=5)
    ap.add_argument("--show", type=int, default=1)
    args = ap.parse_args(argv)

    routes = {}

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            path = self.path.split("?", 1)[0]
            if path not in routes:
                self.send_error(404)
                return
            ctype, body = routes[path]
            self.send_response(200)
            self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, fmt, *a):
            sys.stderr.write("promo_server: " + (fmt % a) + "\n")

    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    base = f"http://127.0.0.1:{server.server_address[1]}/"
    routes.update(make_routes(base, args))
    print(f"promo_server: serving on {base}  (run the game with --promo-host {base})", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
