"""Sound recipes of the asset compiler: the voice lines, the effects and the music.

Everything is made offline from Debian packages and is the same on every run: the noise comes
from seeded generators here, the filtering and the room from sox, the speech from festival
(espeak-ng only when the festival voice is missing), the encoding from lame.

  make_voice(text, out)        one spoken line
  make_effect(gen, args, out)  one effect or music file from a recipe line
  mp3_seconds(path)            playing length of a built file (LAME tag), for the sound manifest

Levels: voice lines at VOICE_RMS, effects at EFFECT_RMS (within 6 dB of the voice), background
music at MUSIC_RMS (more than 6 dB under the voice); loudness is the RMS of the non-silent part.
"""
import array
import atexit
import functools
import json
import math
import operator
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import threading

RATE = 44100
# Bumped when the sound processing changes, so sounds rebuild and images stay cached.
SOUND_VERSION = "4"

VOICE_RMS, VOICE_PEAK = -20.0, -2.0
EFFECT_RMS, EFFECT_PEAK = -23.0, -3.5
MUSIC_RMS, MUSIC_PEAK = -29.0, -8.0
SHORT_PEAK = -6.0      # clicks and pops under 0.3 s: by peak, as loud as they need

# The natural voice: an HTS female US voice, a little slower than it speaks by itself, lifted
# 1.5 semitones (younger), warmed (more body, softer top) and put in a small room.
FESTIVAL_VOICE = "voice_cmu_us_slt_arctic_hts"
FESTIVAL_RATE = 0.9  # HTS duration factor: > 1 faster, < 1 slower
VOICE_FX = ["highpass", "80", "pitch", "150", "bass", "+2", "220", "treble", "-2", "7000",
            "reverb", "18", "60", "25", "100", "0", "-6"]
ESPEAK_VOICE = ["-v", "en-us+f3", "-s", "140", "-p", "72"]


def run(cmd, **kw):
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)
    if r.returncode != 0:
        raise RuntimeError(f"{cmd[0]} failed ({r.returncode}): {r.stderr.decode(errors='replace').strip()}")
    return r


@functools.lru_cache(maxsize=None)
def festival_ready():
    """True when festival and the voice are installed."""
    if shutil.which("festival") is None:
        return False
    for root in ("/usr/share/festival/voices", "/usr/lib/festival/voices"):
        for dp, dns, _ in os.walk(root):
            if "cmu_us_slt_arctic_hts" in dns:
                return True
    return False


def voice_engine():
    return "festival" if festival_ready() else "espeak-ng"


# ---------------------------------------------------------------- samples

def zeros(n):
    return array.array("f", bytes(4 * max(0, int(n))))


def n_of(seconds):
    return int(round(seconds * RATE))


def sox_fx(x, *effects):
    """Runs sox effects over a mono float signal (the length may change: reverb, pitch)."""
    with tempfile.TemporaryDirectory() as tmp:
        a, b = os.path.join(tmp, "a.raw"), os.path.join(tmp, "b.raw")
        with open(a, "wb") as f:
            x.tofile(f)
        fmt = ["-t", "raw", "-r", str(RATE), "-e", "floating-point", "-b", "32", "-c", "1"]
        run(["sox", "-D", *fmt, a, *fmt, b, *effects])
        return read_raw(b)


def read_raw(path):
    y = array.array("f")
    with open(path, "rb") as f:
        y.frombytes(f.read())
    if sys.byteorder == "big":
        y.byteswap()
    return y


def white(seconds, seed):
    rnd = random.Random(seed)
    u = rnd.uniform
    return array.array("f", (u(-1.0, 1.0) for _ in range(n_of(seconds))))


def band_noise(seconds, seed, low, high, order=2):
    """White noise band-limited to low..high Hz (steeper with a higher order)."""
    fx = []
    for _ in range(order):
        fx += ["highpass", str(low), "lowpass", str(high)]
    return sox_fx(white(seconds, seed), *fx)


def tone(seconds, f0, f1=None, partials=((1, 1.0),), vib=(0.0, 0.0), phase=0.0):
    """A tone gliding exponentially from f0 to f1 Hz; partials = [(multiple, amplitude)];
    vib = (rate Hz, depth as a fraction of the frequency)."""
    n = n_of(seconds)
    f1 = f0 if f1 is None else f1
    out = zeros(n)
    ratio = f1 / f0
    vr, vd = vib
    ph = phase
    two_pi = 2 * math.pi
    sin = math.sin
    for i in range(n):
        t = i / n if n else 0.0
        f = f0 * ratio ** t
        if vd:
            f *= 1.0 + vd * sin(two_pi * vr * i / RATE)
        ph += f / RATE
        s = 0.0
        for m, amp in partials:
            s += amp * sin(two_pi * m * ph)
        out[i] = s
    return out


def env(x, attack, release, hold=None, curve=2.0):
    """Attack ramp, then an exponential-ish decay to zero at the end (or a hold then release)."""
    n = len(x)
    na = max(1, n_of(attack))
    nr = max(1, n_of(release))
    start_rel = n - nr if hold is None else min(n - nr, na + n_of(hold))
    for i in range(n):
        g = 1.0
        if i < na:
            g = i / na
        if i >= start_rel:
            r = (i - start_rel) / max(1, n - start_rel)
            g *= (1.0 - r) ** curve
        x[i] *= g
    return x


def decay(x, tau, attack=0.002):
    """Fast attack, exponential decay with time constant tau seconds."""
    na = max(1, n_of(attack))
    k = math.exp(-1.0 / (tau * RATE))
    g = 1.0
    for i in range(len(x)):
        a = i / na if i < na else 1.0
        x[i] *= a * g
        if i >= na:
            g *= k
    return x


def am(x, fn):
    """Multiplies by fn(t seconds)."""
    for i in range(len(x)):
        x[i] *= fn(i / RATE)
    return x


def scale(x, g):
    x[:] = array.array("f", map(float(g).__mul__, x))
    return x


def mix_into(out, x, at=0.0, gain=1.0):
    o = n_of(at)
    n = min(len(x), len(out) - o)
    if n <= 0:
        return out
    src = x[:n] if gain == 1.0 else array.array("f", map(float(gain).__mul__, x[:n]))
    out[o:o + n] = array.array("f", map(operator.add, out[o:o + n], src))
    return out


def fold_loop(x, length):
    """Renders a loop: what rings past `length` samples is added to the start, so the end runs
    straight into the beginning."""
    y = zeros(length)
    for i in range(min(len(x), length)):
        y[i] = x[i]
    for i in range(length, len(x)):
        y[i % length] += x[i]
    return y


def edge_fade(x, seconds=0.008):
    n = min(len(x) // 2, n_of(seconds))
    for i in range(n):
        g = i / n
        x[i] *= g
        x[-1 - i] *= g
    if len(x):
        x[0] = x[-1] = 0.0
    return x


def levels(x, silent=10 ** (-50 / 20)):
    """(peak dBFS, RMS dBFS of the part between the first and last non-silent sample)."""
    peak = max((abs(v) for v in x), default=0.0)
    first = next((i for i, v in enumerate(x) if abs(v) > silent), None)
    if first is None:
        return -120.0, -120.0
    last = len(x) - 1 - next(i for i, v in enumerate(reversed(x)) if abs(v) > silent)
    s = 0.0
    for i in range(first, last + 1):
        s += x[i] * x[i]
    rms = math.sqrt(s / (last - first + 1))
    return 20 * math.log10(peak), 20 * math.log10(rms) if rms > 0 else -120.0


def normalise(x, rms_target, peak_limit):
    peak, rms = levels(x)
    if peak <= -120:
        return x
    gain = min(rms_target - rms, peak_limit - peak)
    return scale(x, 10 ** (gain / 20))


# ---------------------------------------------------------------- notes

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


CHORDS = {"": (0, 4, 7), "m": (0, 3, 7), "7": (0, 4, 7, 10), "maj7": (0, 4, 7, 11), "sus": (0, 5, 7),
          "6": (0, 4, 7, 9), "m7": (0, 3, 7, 10)}


def chord_freqs(name, octave=4):
    """'C', 'Am', 'G7', 'Fmaj7', 'Bb' -> the chord's frequencies from the root in `octave`."""
    m = re.match(r"([A-G][#b]?)(.*)$", name)
    root = note_freq(m.group(1) + str(octave))
    return [root * 2 ** (s / 12.0) for s in CHORDS[m.group(2)]]


# ---------------------------------------------------------------- instruments

def bell(seconds, f, bright=0.5):
    """A soft struck bell or glockenspiel note."""
    x = tone(seconds, f, partials=((1, 1.0), (2.0, 0.25 * bright), (3.01, 0.12 * bright), (4.2, 0.05 * bright)))
    return decay(x, seconds * 0.3, attack=0.003)


def pluck(seconds, f):
    """Marimba-like: a warm fundamental and a quickly fading fourth partial."""
    a = decay(tone(seconds, f), seconds * 0.35, attack=0.004)
    b = decay(tone(seconds, f * 4.0), 0.03, attack=0.002)
    return mix_into(a, b, gain=0.15)


def sox_wave(seconds, freq, wave="sine", phase=0):
    """A steady sox oscillator (sine, triangle, square, ...): quicker than tone() for long notes."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "w.raw")
        run(["sox", "-D", "-n", "-r", str(RATE), "-c", "1", "-t", "raw", "-e", "floating-point", "-b", "32", out,
             "synth", f"{seconds:.4f}", wave, f"{freq:.3f}", "0", "0", str(phase)])
        x = read_raw(out)
    return x[:n_of(seconds)] if len(x) >= n_of(seconds) else x + zeros(n_of(seconds) - len(x))


def pad(seconds, freqs):
    """A soft sustained chord: detuned triangles, slow swell."""
    x = zeros(n_of(seconds))
    for k, f in enumerate(freqs):
        for j, det in enumerate((0.997, 1.003)):
            mix_into(x, sox_wave(seconds, f * det, "triangle", (10 * k + 37 * j) % 100), gain=0.25)
    return env(x, attack=min(0.3, seconds / 3), release=min(0.4, seconds / 2), curve=1.0)


def bass_note(seconds, f):
    x = tone(seconds, f, partials=((1, 1.0), (2, 0.3), (3, 0.08)))
    return env(x, attack=0.01, release=seconds * 0.5, curve=1.5)


def kick(seed=1):
    x = tone(0.25, 110, 45)
    decay(x, 0.07, attack=0.001)
    return x


def hat(seed):
    return decay(band_noise(0.06, seed, 6000, 9000, order=1), 0.012, attack=0.0005)


def clap(seed):
    return decay(band_noise(0.15, seed, 900, 4000), 0.03)


def shaker(seed):
    return env(band_noise(0.09, seed, 4000, 8000, order=1), attack=0.03, release=0.05)


_clicks = {}


def click(seed, low=1500, high=6000, seconds=0.012):
    """A short tick of band noise. Shared: callers mix it in and never change it."""
    key = (seed, low, high, round(seconds, 4))
    if key not in _clicks:
        _clicks[key] = decay(band_noise(seconds, seed, low, high, order=1), seconds / 4, attack=0.0003)
    return _clicks[key]


# ---------------------------------------------------------------- effect recipes
# Each returns (samples, loudness class): "rms" for sounds a child must hear, "short" for clicks.

def num(a, key, default):
    return float(a.get(key, default))


def gen_pop(a):
    """Pop: a fast falling sine blip."""
    f = num(a, "pitch", 660)
    d = num(a, "len", 0.12)
    x = sox_fx(tone(d, f * 1.6, f, partials=((1, 1.0), (2, 0.15))), "lowpass", "4000")
    return env(x, 0.003, d * 0.8), "short"


def gen_chime(a):
    """Chime: bell notes one after another."""
    notes = a.get("notes", "C5,E5,G5").split(",")
    step, ring = num(a, "step", 0.1), num(a, "ring", 0.6)
    bright = 0.9 if a.get("wave") == "triangle" else 0.5
    out = zeros(n_of(step * (len(notes) - 1) + ring))
    for i, n in enumerate(notes):
        mix_into(out, bell(ring, note_freq(n), bright), i * step, 0.5)
    return out, "rms"


def gen_sparkle(a):
    """Sparkle: a shower of tiny high bells with a faint shimmer of noise."""
    rnd = random.Random(a.get("seed", "7"))
    total, count = num(a, "len", 1.0), int(a.get("count", 9))
    scale_ = ["C6", "E6", "G6", "A6", "C7", "D6", "G5"]
    out = zeros(n_of(total))
    for i in range(count):
        at = (total - 0.3) * i / max(1, count - 1)
        mix_into(out, bell(0.3, note_freq(rnd.choice(scale_)), 0.3), at, 0.35)
    shimmer = env(band_noise(total, rnd.random(), 5000, 7500), total * 0.2, total * 0.5)
    mix_into(out, shimmer, 0, 0.03)
    return out, "rms"


def gen_whoosh(a):
    """Whoosh (something moving past): noise whose band sweeps up and back down."""
    d = num(a, "len", 0.45)
    seed = a.get("seed", "w")
    lo = band_noise(d, seed, 300, 1200)
    hi = band_noise(d, seed + "h", 1200, 3000)
    am(lo, lambda t: math.sin(math.pi * t / d) ** 2)
    am(hi, lambda t: math.sin(math.pi * min(1.0, 1.4 * t / d)) ** 4)
    mix_into(lo, hi, 0, 0.6)
    return env(lo, d * 0.3, d * 0.5), "rms" if d >= 0.3 else "short"


def gen_splash(a):
    """Splash (into water): a low thump, a noisy burst and a few droplets after it."""
    d = num(a, "len", 0.5)
    rnd = random.Random(a.get("seed", "s"))
    out = zeros(n_of(d))
    mix_into(out, decay(tone(0.15, 180, 70), 0.04), 0, 0.6)
    mix_into(out, decay(band_noise(d, rnd.random(), 400, 3500), d * 0.22, 0.004), 0, 0.8)
    for _ in range(6):
        at = rnd.uniform(0.08, d * 0.8)
        f = rnd.uniform(900, 1800)
        mix_into(out, decay(tone(0.05, f, f * 1.5), 0.012), at, 0.25)
    return out, "rms"


def gen_shutter(a):
    """Camera shutter: two sharp mechanical clacks with a tiny spring ring."""
    out = zeros(n_of(0.22))
    for i, at in enumerate((0.0, 0.085)):
        mix_into(out, click(f"sh{i}", 400, 2500, 0.03), at, 0.9)
        mix_into(out, decay(tone(0.05, 1200 - 300 * i), 0.01), at, 0.3)
    return out, "short"


def gen_keypress(a):
    """A phone key: a soft plastic tick and a two-tone beep (the dialling tones)."""
    lo, hi = num(a, "low", 770), num(a, "high", 1336)
    d = num(a, "len", 0.16)
    out = zeros(n_of(d + 0.02))
    mix_into(out, click("kp", 1500, 5000, 0.01), 0, 0.6)
    mix_into(out, env(tone(d, lo, partials=((1, 1.0),)), 0.004, 0.02, hold=d - 0.03), 0.01, 0.35)
    mix_into(out, env(tone(d, hi, partials=((1, 1.0),)), 0.004, 0.02, hold=d - 0.03), 0.01, 0.3)
    return out, "short"


def gen_button(a):
    """A push button: press click, a short gap, release click (lower)."""
    out = zeros(n_of(0.12))
    mix_into(out, click("b1", 1200, 4500, 0.015), 0, 1.0)
    mix_into(out, decay(tone(0.03, num(a, "pitch", 900)), 0.006), 0, 0.25)
    mix_into(out, click("b2", 700, 3000, 0.015), 0.07, 0.6)
    return out, "short"


def gen_beep(a):
    """An appliance beep: a pure square-ish tone, count times."""
    f, d = num(a, "pitch", 2000), num(a, "len", 0.12)
    count, gap = int(a.get("count", 1)), num(a, "gap", 0.08)
    out = zeros(n_of(count * (d + gap)))
    for i in range(count):
        b = tone(d, f, partials=((1, 1.0), (3, 0.2), (5, 0.06)))
        mix_into(out, env(b, 0.004, 0.015, hold=d - 0.02), i * (d + gap), 0.5)
    return out, "rms" if len(out) >= n_of(0.3) else "short"


def gen_door(a):
    """A door closing: a low body thump and the latch click just after."""
    out = zeros(n_of(0.3))
    mix_into(out, decay(tone(0.25, 120, 60, partials=((1, 1.0), (2.3, 0.3))), 0.05, 0.002), 0, 0.9)
    mix_into(out, decay(band_noise(0.08, "door", 150, 900), 0.02), 0, 0.6)
    mix_into(out, click("latch", 1500, 5000, 0.012), 0.06, 0.5)
    return out, "short"


def gen_motor(a):
    """Mixer / machine motor: a buzzing tone with harmonics, a slow wobble, a little rattle."""
    d, f = num(a, "len", 3.0), num(a, "pitch", 140)
    parts = tuple((k, 1.0 / k) for k in range(1, 9))
    x = tone(d, f * 0.8, f, partials=parts, vib=(5.5, 0.015))
    x = sox_fx(x, "lowpass", "3500")
    mix_into(x, band_noise(d, "motor", 1500, 4000), 0, 0.08)
    am(x, lambda t: 0.85 + 0.15 * math.sin(2 * math.pi * 2.3 * t))
    return env(x, 0.15, 0.15, hold=d - 0.3, curve=1.0), "rms"


def gen_microwave(a):
    """Microwave running: the mains hum and the fluttering fan, a beep-beep-beep at the end."""
    d = num(a, "len", 3.6)
    hum = tone(d, 100, partials=((1, 1.0), (2, 0.5), (3, 0.3), (4, 0.15)))
    fan = band_noise(d, "fan", 200, 1200)
    am(fan, lambda t: 0.8 + 0.2 * math.sin(2 * math.pi * 11 * t))
    x = zeros(n_of(d))
    mix_into(x, hum, 0, 0.35)
    mix_into(x, fan, 0, 0.5)
    env(x, 0.1, 0.1, hold=d - 1.05, curve=1.0)
    for i in range(3):
        b = env(tone(0.13, 1950, partials=((1, 1.0), (3, 0.15))), 0.003, 0.02, hold=0.1)
        mix_into(x, b, d - 0.75 + 0.22 * i, 0.45)
    return x, "rms"


def gen_fridge(a):
    """Freezer: a deep compressor hum with a slow throb and a cold hiss of air."""
    d = num(a, "len", 4.0)
    hum = tone(d, 50, partials=((1, 0.5), (2, 1.0), (3, 0.4), (4, 0.25), (6, 0.1)))
    am(hum, lambda t: 0.8 + 0.2 * math.sin(2 * math.pi * 0.7 * t))
    air = band_noise(d, "air", 2500, 6000)
    x = zeros(n_of(d))
    mix_into(x, hum, 0, 0.6)
    mix_into(x, air, 0, 0.12)
    return env(x, 0.25, 0.3, hold=d - 0.6, curve=1.0), "rms"


def gen_sizzle(a):
    """Frying: a crackle of random short clicks over a soft noise bed."""
    d = num(a, "len", 4.0)
    rnd = random.Random("sizzle")
    x = sox_fx(band_noise(d, "bed", 2000, 7000), "gain", "-14")
    n = int(d * 140)
    for i in range(n):
        at = rnd.uniform(0, d - 0.01)
        c = click(f"c{i % 24}", rnd.choice((1500, 2500, 3500)), 7000, rnd.choice((0.002, 0.004, 0.006)))
        mix_into(x, c, at, rnd.uniform(0.2, 1.0))
    return env(x, 0.15, 0.15, hold=d - 0.3, curve=1.0), "rms"


def gen_grains(a):
    """Sugar or salt pouring: a dense patter of fine grains on a soft low whisper of the pile."""
    d = num(a, "len", 4.0)
    rnd = random.Random("grains")
    x = sox_fx(band_noise(d, "pile", 500, 1500), "gain", "-12")
    for i in range(int(d * 350)):
        at = rnd.uniform(0, d - 0.005)
        mix_into(x, click(f"g{i % 64}", 3000, 6000, 0.002), at, rnd.uniform(0.1, 0.5))
    am(x, lambda t: 0.8 + 0.2 * math.sin(2 * math.pi * 1.3 * t))
    return env(x, 0.1, 0.2, hold=d - 0.3, curve=1.0), "rms"


def gen_boil(a):
    """Boiling: bubbles as short rising sine chirps over a low rumble."""
    d = num(a, "len", 4.0)
    rnd = random.Random("boil")
    x = sox_fx(band_noise(d, "rumble", 60, 400), "gain", "-10")
    for i in range(int(d * 22)):
        at = rnd.uniform(0, d - 0.08)
        f = rnd.uniform(250, 700)
        b = decay(tone(rnd.uniform(0.03, 0.07), f, f * rnd.uniform(1.6, 2.4)), 0.02, 0.003)
        mix_into(x, b, at, rnd.uniform(0.3, 0.8))
    return env(x, 0.2, 0.2, hold=d - 0.4, curve=1.0), "rms"


def gen_pour(a):
    """Pouring into a cup: a splashy stream whose ring rises as the cup fills, a few glugs."""
    d = num(a, "len", 3.5)
    thick = a.get("thick", "no") == "yes"
    rnd = random.Random("pour" + str(thick))
    stream = white(d, "stream")
    # A resonance gliding up while the cup fills: band-pass the stream in slices.
    out = zeros(len(stream))
    slices = 8
    sl = len(stream) // slices
    for k in range(slices):
        fc = (350 if thick else 600) * 2 ** (k / slices)
        part = sox_fx(stream[k * sl:(k + 2) * sl], "bandpass", f"{fc:.0f}", "3q", "bandpass", f"{fc:.0f}", "3q")
        env(part, 0.03, 0.03)
        mix_into(out, part, k * sl / RATE)
    am(out, lambda t: 0.7 + 0.3 * math.sin(2 * math.pi * (3 if thick else 7) * t))
    for _ in range(int(d * (3 if thick else 6))):
        at = rnd.uniform(0, d - 0.1)
        f = rnd.uniform(300, 600) if thick else rnd.uniform(700, 1400)
        mix_into(out, decay(tone(0.06, f, f * 1.5), 0.02), at, 0.3)
    return env(out, 0.1, 0.25, hold=d - 0.35, curve=1.0), "rms"


def gen_water(a):
    """Tap water: band-passed noise with a slow flutter (shower: wider and with drops)."""
    d = num(a, "len", 4.0)
    shower = a.get("spray", "no") == "yes"
    lo, hi = (600, 5500) if shower else (400, 2000)
    x = band_noise(d, "water" + str(shower), lo, hi)
    am(x, lambda t: 0.75 + 0.15 * math.sin(2 * math.pi * 4.1 * t) + 0.1 * math.sin(2 * math.pi * 9.7 * t))
    rnd = random.Random("drops" + str(shower))
    for _ in range(int(d * (40 if shower else 10))):
        at = rnd.uniform(0, d - 0.05)
        f = rnd.uniform(1500, 3000) if shower else rnd.uniform(600, 1200)
        mix_into(x, decay(tone(0.03, f, f * 1.3), 0.008), at, 0.15)
    return env(x, 0.1, 0.2, hold=d - 0.3, curve=1.0), "rms"


def gen_spray(a):
    """Perfume spray: short hisses with a fast attack, count times (psst, psst)."""
    count = int(a.get("count", 2))
    d, gap = num(a, "len", 0.35), num(a, "gap", 0.3)
    out = zeros(n_of(count * (d + gap)))
    for i in range(count):
        h = band_noise(d, f"spray{i}", 3200, 5500, order=3)
        mix_into(out, env(h, 0.005, d * 0.6, curve=1.5), i * (d + gap))
    return out, "rms"


def strokes(d, seed, low, high, rate, grain=0.0):
    """Back-and-forth rubbing: band noise swelling `rate` times a second (tiny ticks when grain)."""
    x = band_noise(d, seed, low, high)
    am(x, lambda t: 0.15 + 0.85 * abs(math.sin(math.pi * rate * t)) ** 1.5)
    if grain:
        rnd = random.Random(seed)
        for i in range(int(d * grain)):
            at = rnd.uniform(0, d - 0.01)
            phase = abs(math.sin(math.pi * rate * at))
            mix_into(x, click(f"{seed}{i % 32}", high * 0.5, high, 0.004), at, 0.6 * phase)
    return edge_fade(x, 0.02)


def gen_comb(a):
    """Comb through hair: strokes of dense tiny ticks (the teeth), 2-4 kHz, no noise under them."""
    d = num(a, "len", 1.2)
    x = zeros(n_of(d))
    rnd = random.Random("comb")
    rate = 1.7
    for i in range(int(d * 700)):
        at = rnd.uniform(0, d - 0.01)
        stroke = abs(math.sin(math.pi * rate * at)) ** 1.5
        mix_into(x, click(f"comb{i % 32}", 2000, 4000, 0.004), at, 0.2 + 0.8 * stroke)
    return edge_fade(x, 0.02), "rms"


def gen_brush(a):
    """Paint brush: soft slow strokes of mid noise."""
    return strokes(num(a, "len", 1.2), "brush", 250, 1400, 1.5), "rms"


def gen_toothbrush(a):
    """Toothbrush: fast short scrubs of bristly high-mid noise."""
    return strokes(num(a, "len", 1.2), "teeth", 1500, 3500, 5.0, grain=300), "rms"


def gen_scrub(a):
    """Sponge: wet squishy scrubs, low-mid noise with a squelch."""
    d = num(a, "len", 0.5)
    x = strokes(d, "sponge", 300, 1600, 4.0)
    mix_into(x, decay(tone(0.12, 500, 300), 0.04), 0.02, 0.3)
    return x, "rms"


def gen_towel(a):
    """Towel: two soft fabric rubs, low noise with a cloth-like flutter."""
    d = num(a, "len", 0.5)
    x = band_noise(d, "towel", 150, 1800)
    am(x, lambda t: abs(math.sin(2 * math.pi * t / d)) * (0.8 + 0.2 * math.sin(2 * math.pi * 31 * t)))
    return edge_fade(x, 0.02), "rms"


def gen_snip(a):
    """Scissors: two metallic snips, a scraping burst and a ringing blade."""
    out = zeros(n_of(0.45))
    for i, at in enumerate((0.0, 0.22)):
        mix_into(out, env(band_noise(0.07, f"snip{i}", 900, 2800), 0.02, 0.03, curve=1.0), at, 0.7)
        ring = tone(0.12, 3100 + 250 * i, partials=((1, 1.0), (1.53, 0.5)))
        mix_into(out, decay(ring, 0.025), at + 0.06, 0.35)
        mix_into(out, click(f"snap{i}", 2500, 7000, 0.006), at + 0.06, 0.8)
    return out, "rms"


def gen_chop(a):
    """Knife on a board: a sharp cut and the wooden thock under it, count chops."""
    count, gap = int(a.get("count", 3)), num(a, "gap", 0.33)
    out = zeros(n_of(count * gap))
    for i in range(count):
        at = i * gap
        mix_into(out, click(f"chop{i}", 1500, 6000, 0.015), at, 0.8)
        wood = tone(0.12, 420 + 30 * i, partials=((1, 1.0), (2.7, 0.4), (5.1, 0.15)))
        mix_into(out, decay(wood, 0.03, 0.001), at, 0.6)
    return out, "rms"


def gen_scanner(a):
    """Checkout scanner: one clean high beep."""
    b = tone(0.16, 2900, partials=((1, 1.0), (2, 0.1)))
    return env(b, 0.003, 0.02, hold=0.13), "short"


def gen_till(a):
    """Cash drawer: a coin clink, the drawer rolling out, the bell."""
    out = zeros(n_of(1.0))
    coin = tone(0.25, 3200, partials=((1, 1.0), (1.47, 0.6), (2.09, 0.3)))
    mix_into(out, decay(coin, 0.05), 0, 0.35)
    roll = band_noise(0.35, "drawer", 150, 1500)
    am(roll, lambda t: 0.6 + 0.4 * math.sin(2 * math.pi * 25 * t))
    mix_into(out, env(roll, 0.03, 0.1), 0.12, 0.6)
    mix_into(out, decay(band_noise(0.05, "stop", 100, 800), 0.015), 0.46, 0.8)
    mix_into(out, bell(0.55, 2093, 0.8), 0.45, 0.4)
    return out, "rms"


def gen_clink(a):
    """Plates: two ceramic clinks (bright inharmonic partials, very short)."""
    out = zeros(n_of(0.35))
    for i, at in enumerate((0.0, 0.11)):
        f = 2300 + 350 * i
        c = tone(0.2, f, partials=((1, 1.0), (1.71, 0.6), (2.53, 0.35), (3.3, 0.2)))
        mix_into(out, decay(c, 0.035), at, 0.5)
    return out, "rms"


def gen_plop(a):
    """Plop: a soft blob landing, a low falling blip with a wet tick."""
    f = num(a, "pitch", 300)
    out = zeros(n_of(0.22))
    mix_into(out, decay(tone(0.2, f * 1.5, f * 0.7), 0.05), 0, 0.9)
    mix_into(out, click("plop", 800, 3000, 0.01), 0, 0.3)
    return out, "short"


def gen_crunch(a):
    """Eating: a few crunchy bites, each a burst of crackle."""
    out = zeros(n_of(0.5))
    rnd = random.Random("crunch")
    for b, at in enumerate((0.0, 0.2)):
        for i in range(25):
            t = at + rnd.uniform(0, 0.08)
            mix_into(out, click(f"cr{i % 12}", 400, 2500, rnd.choice((0.003, 0.006, 0.01))), t, rnd.uniform(0.3, 0.9))
    return out, "rms"


def gen_squeeze(a):
    """Toothpaste: a soft squelch, noise with its band sliding down."""
    d = num(a, "len", 0.6)
    x = white(d, "paste")
    out = zeros(len(x))
    for k in range(6):
        fc = 1500 * 2 ** (-k / 4)
        sl = len(x) // 6
        part = sox_fx(x[k * sl:(k + 2) * sl], "bandpass", f"{fc:.0f}", "4q", "bandpass", f"{fc:.0f}", "4q")
        mix_into(out, env(part, 0.02, 0.02), k * sl / RATE)
    return env(out, 0.03, d * 0.4), "rms"


def gen_gargle(a):
    """Gargling: a low gurgle, noise shaken fast, with bubbles."""
    d = num(a, "len", 2.4)
    x = band_noise(d, "gargle", 200, 1200)
    am(x, lambda t: 0.5 + 0.5 * math.sin(2 * math.pi * 22 * t) ** 2)
    rnd = random.Random("gargle")
    for _ in range(int(d * 18)):
        at = rnd.uniform(0, d - 0.05)
        f = rnd.uniform(200, 450)
        mix_into(x, decay(tone(0.05, f, f * 1.8), 0.015), at, 0.4)
    return env(x, 0.1, 0.3, hold=d - 0.45, curve=1.0), "rms"


def gen_gulp(a):
    """Drinking: two gulps, low down-glides with a throat click."""
    out = zeros(n_of(0.8))
    for i, at in enumerate((0.0, 0.42)):
        g = tone(0.22, 320, 160, partials=((1, 1.0), (2, 0.3)))
        mix_into(out, env(g, 0.02, 0.12), at, 0.8)
        mix_into(out, click(f"gulp{i}", 500, 2500, 0.01), at + 0.02, 0.5)
    return out, "rms"


def gen_page(a):
    """A book page turning: a papery swish with crackle and a soft flap at the end."""
    d = 0.45
    x = band_noise(d, "page", 1500, 5000)
    am(x, lambda t: math.sin(math.pi * t / d) ** 3)
    rnd = random.Random("paper")
    for i in range(40):
        at = rnd.uniform(0.05, d - 0.05)
        mix_into(x, click(f"pp{i % 16}", 2000, 6000, 0.003), at, 0.4 * math.sin(math.pi * at / d))
    mix_into(x, decay(band_noise(0.06, "flap", 200, 1200), 0.015), d - 0.07, 0.5)
    return x, "rms"


def gen_switch(a):
    """Light switch: one firm plastic click."""
    out = zeros(n_of(0.08))
    mix_into(out, click("sw", 1000, 6000, 0.012), 0, 1.0)
    mix_into(out, decay(tone(0.04, 1800), 0.006), 0, 0.2)
    return out, "short"


def render_song(a):
    """Music: chords on a soft pad, a plucked bass, light drums and a bell melody.
    chords="C:4 Am:4 ..." (beats), notes="E6:1 r:1 ..." (melody, 'r' rests), bass="C3:1 ..."
    (optional: the chord roots otherwise), drums=soft|party|none. With loop=yes the file lasts
    exactly the written beats and what rings over the end comes back at the start."""
    bpm = num(a, "tempo", 100)
    beat = 60.0 / bpm
    chords = [(c.partition(":")[0], float(c.partition(":")[2] or 4)) for c in a.get("chords", "C:4").split()]
    total = sum(b for _, b in chords) * beat
    for key in ("notes", "bass"):
        if key in a:
            total = max(total, sum(float(t.partition(":")[2] or 1) for t in a[key].split()) * beat)
    loop = a.get("loop", "no") == "yes"
    out = zeros(n_of(total + 2.0))
    made = {}

    def once(fn, *args):
        """The same note twice is rendered once (callers only mix it in)."""
        key = (fn.__name__,) + tuple(round(v, 4) if isinstance(v, float) else v for v in args)
        if key not in made:
            made[key] = fn(*args)
        return made[key]

    t = 0.0
    for name, beats in chords:
        length = beats * beat
        mix_into(out, once(pad, length + 0.3, tuple(chord_freqs(name, 4))), t, 0.22)
        if "bass" not in a:
            root = chord_freqs(name, 2)[0]
            for k in range(int(beats)):
                f = root if k % 2 == 0 else root * 1.5
                mix_into(out, once(bass_note, beat * 0.9, f), t + k * beat, 0.5)
        t += length
    if "bass" in a:
        t = 0.0
        for tok in a["bass"].split():
            name, _, beats = tok.partition(":")
            length = float(beats or 1) * beat
            if name.lower() != "r":
                mix_into(out, once(bass_note, length * 0.9, note_freq(name)), t, 0.5)
            t += length
    t = 0.0
    voice = pluck if a.get("lead") == "pluck" else bell
    for tok in a.get("notes", "").split():
        name, _, beats = tok.partition(":")
        length = float(beats or 1) * beat
        if name.lower() != "r":
            mix_into(out, once(voice, max(0.35, length * 1.2), note_freq(name)), t, 0.26)
        t += length
    drums = a.get("drums", "soft")
    if drums != "none":
        steps = int(round(total / (beat / 2)))
        for s in range(steps):
            at = s * beat / 2
            if s % 4 == 0:
                mix_into(out, once(kick), at, 0.6 if drums == "party" else 0.4)
            if drums == "party" and s % 4 == 2:
                mix_into(out, once(clap, f"clap{s % 8}"), at, 0.35)
            mix_into(out, once(hat, f"h{s % 16}") if drums == "party" else once(shaker, f"s{s % 16}"), at,
                     0.18 if s % 2 else 0.1)
    # Leave the voice's presence band (about 1-3 kHz) to the voice on top.
    out = sox_fx(out, "equalizer", "1800", "0.8q", "-8", "lowpass", "7000")
    if loop:
        return fold_loop(out, n_of(total)), "music"
    return edge_fade(out[:n_of(total + 1.0)], 0.3), "music"


def gen_tune(a):
    """A short melody (jingles, fanfares): "NOTE:beats ..." over an optional bass line."""
    bpm = num(a, "tempo", 100)
    beat = 60.0 / bpm
    parts, total = [], 0.0
    for key, vol, inst in (("notes", 0.4, bell), ("bass", 0.35, bass_note)):
        t = 0.0
        for tok in a.get(key, "").split():
            name, _, beats = tok.partition(":")
            length = float(beats or 1) * beat
            if name.lower() != "r":
                parts.append((inst(max(0.3, length * 1.1), note_freq(name)), t, vol))
            t += length
        total = max(total, t)
    out = zeros(n_of(total + 1.0))
    for x, at, vol in parts:
        mix_into(out, x, at, vol)
    return edge_fade(out, 0.01), "rms"


GENERATORS = {
    "pop": gen_pop, "chime": gen_chime, "sparkle": gen_sparkle, "whoosh": gen_whoosh,
    "splash": gen_splash, "shutter": gen_shutter, "tune": gen_tune, "song": render_song,
    "keypress": gen_keypress, "button": gen_button, "beep": gen_beep, "door": gen_door,
    "motor": gen_motor, "microwave": gen_microwave, "fridge": gen_fridge, "sizzle": gen_sizzle,
    "boil": gen_boil, "grains": gen_grains, "pour": gen_pour, "water": gen_water, "spray": gen_spray, "comb": gen_comb,
    "brush": gen_brush, "toothbrush": gen_toothbrush, "scrub": gen_scrub, "towel": gen_towel,
    "snip": gen_snip, "chop": gen_chop, "scanner": gen_scanner, "till": gen_till, "clink": gen_clink,
    "plop": gen_plop, "crunch": gen_crunch, "squeeze": gen_squeeze, "gargle": gen_gargle,
    "gulp": gen_gulp, "page": gen_page, "switch": gen_switch,
}
# Generators whose files are background music (the rest are effects).
MUSIC_GENERATORS = {"song"}
# The game's own musical feedback (pops, chimes, sparkles, whooshes, tunes): a family on purpose,
# alike by design. Every other generator is a real thing that must not sound like another.
UI_GENERATORS = {"pop", "chime", "sparkle", "whoosh", "tune"}


def recipe_kind(gen, args):
    """(kind, loops, generator) of a recipe line: kind is "music" or "effect"."""
    return ("music" if gen in MUSIC_GENERATORS else "effect"), args.get("loop", "no") == "yes", gen


# ---------------------------------------------------------------- files

def write_wav(x, path):
    with tempfile.TemporaryDirectory() as tmp:
        raw = os.path.join(tmp, "x.raw")
        with open(raw, "wb") as f:
            x.tofile(f)
        run(["sox", "-D", "-t", "raw", "-r", str(RATE), "-e", "floating-point", "-b", "32", "-c", "1", raw,
             "-e", "signed", "-b", "16", path])


def encode_mp3(wav, out):
    os.makedirs(os.path.dirname(out) or ".", exist_ok=True)
    tmp_out = out + ".part"
    run(["lame", "--quiet", "-V", "5", "-m", "m", wav, tmp_out])
    os.replace(tmp_out, out)


def soft_limit(x, ceiling_db):
    """Rounds off the peaks above `ceiling_db` (crackles, clicks) so the body can be louder."""
    c = 10 ** (ceiling_db / 20)
    knee = c * 0.5
    for i, v in enumerate(x):
        a = abs(v)
        if a > knee:
            y = knee + (c - knee) * math.tanh((a - knee) / (c - knee))
            x[i] = y if v > 0 else -y
    return x


def make_effect(gen, args, out):
    x, cls = GENERATORS[gen](args)
    if cls == "music":
        normalise(x, MUSIC_RMS, MUSIC_PEAK)
    else:
        # No harsh top: nothing a child hears in a kitchen needs the band over 5.5 kHz.
        x = sox_fx(x, "sinc", "-5500")
        target = float(args.get("rms", EFFECT_RMS))
        ceiling = SHORT_PEAK if cls == "short" else EFFECT_PEAK
        peak, rms = levels(x)
        scale(x, 10 ** ((target - rms) / 20))
        if peak + target - rms > ceiling:
            soft_limit(x, ceiling)
        normalise(x, target, ceiling)
        edge_fade(x, 0.004)
        n = min(len(x), n_of(0.02))
        for i in range(n):  # ring-outs end in silence
            x[len(x) - n + i] *= (1 - i / n) ** 2
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "x.wav")
        write_wav(x, wav)
        encode_mp3(wav, out)


# Loading the voice takes most of a line's time, so the lines a build needs are spoken by one
# festival run (a line comes out the same whatever else is in the run).
_voice_lock = threading.Lock()
_expected = set()
_spoken = {}  # text -> wav in _voice_dir
_voice_dir = []


def expect_voice(text):
    """Tells the batch that this build will speak `text`."""
    with _voice_lock:
        _expected.add(text)


def scheme_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def festival_batch(texts):
    if not _voice_dir:
        _voice_dir.append(tempfile.mkdtemp(prefix="assetc-voice-"))
        atexit.register(shutil.rmtree, _voice_dir[0], True)
    base = os.path.join(_voice_dir[0], str(len(_spoken)))
    lines = [f"({FESTIVAL_VOICE})",
             f"(set! hts_engine_params (append hts_engine_params (list '(\"-r\" {FESTIVAL_RATE}))))"]
    paths = {}
    for i, t in enumerate(texts):
        paths[t] = f"{base}-{i}.wav"
        lines.append(f"(utt.save.wave (utt.synth (Utterance Text {scheme_string(t)})) {scheme_string(paths[t])} 'riff)")
    script = base + ".scm"
    with open(script, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    run(["festival", "-b", script])
    for t, p in paths.items():
        if not os.path.isfile(p):
            raise RuntimeError(f"festival made no sound for {t!r}")
    return paths


def speak(text, raw):
    """Synthesises `text` into the wav `raw`; returns the engine used."""
    if festival_ready():
        with _voice_lock:
            if text not in _spoken:
                _spoken.update(festival_batch(sorted((_expected | {text}) - set(_spoken))))
            shutil.copyfile(_spoken[text], raw)
        return "festival"
    run(["espeak-ng", *ESPEAK_VOICE, "-w", raw, text])
    return "espeak-ng"


def sox_levels(path):
    """(peak dBFS, RMS dBFS of the part between the first and last sound over -50 dBFS)."""
    trim = ["silence", "1", "0.002", "-50d", "reverse", "silence", "1", "0.002", "-50d", "reverse"]
    err = run(["sox", path, "-n", *trim, "stats"]).stderr.decode()
    lev = dict(re.findall(r"^(Pk lev dB|RMS lev dB)\s+(\S+)", err, re.M))
    return float(lev["Pk lev dB"]), float(lev["RMS lev dB"])


def make_voice(text, out):
    with tempfile.TemporaryDirectory() as tmp:
        raw = os.path.join(tmp, "raw.wav")
        flt = os.path.join(tmp, "f.wav")
        wav = os.path.join(tmp, "v.wav")
        engine = speak(text, raw)
        fx = VOICE_FX if engine == "festival" else ["highpass", "90", "lowpass", "7000"]
        # The room's tail fades out at the end.
        run(["sox", "-D", raw, "-r", str(RATE), "-c", "1", "-e", "floating-point", "-b", "32", flt, *fx,
             "fade", "q", "0.01", "-0", "0.12"])
        # Every line at one loudness; a line with sharp peaks gets less gain instead.
        peak, rms = sox_levels(flt)
        gain = min(VOICE_RMS - rms, VOICE_PEAK - peak)
        run(["sox", "-D", flt, "-e", "signed", "-b", "16", wav, "gain", f"{gain:.2f}", "pad", "0.05", "0.1"])
        encode_mp3(wav, out)
    return engine


def mp3_seconds(path):
    """Playing length from the Xing/Info frame count less the LAME delay and padding (what a
    gapless decoder plays); None when the file has no such tag."""
    with open(path, "rb") as f:
        d = f.read(8192)
    off = 0
    if d[:3] == b"ID3":
        off = 10 + ((d[6] << 21) | (d[7] << 14) | (d[8] << 7) | d[9])
        with open(path, "rb") as f:
            f.seek(off)
            d = f.read(8192)
    if len(d) < 4 or d[0] != 0xFF or (d[1] & 0xE0) != 0xE0:
        return None
    version = (d[1] >> 3) & 3  # 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    rates = {3: (44100, 48000, 32000), 2: (22050, 24000, 16000), 0: (11025, 12000, 8000)}
    rate = rates.get(version, (0, 0, 0))[(d[2] >> 2) & 3]
    per_frame = 1152 if version == 3 else 576
    k = max(d.find(b"Xing"), d.find(b"Info"))
    if k < 0 or not rate:
        return None
    flags = int.from_bytes(d[k + 4:k + 8], "big")
    if not flags & 1:
        return None
    frames = int.from_bytes(d[k + 8:k + 12], "big")
    p = k + 8 + 4 * bool(flags & 1) + 4 * bool(flags & 2) + 100 * bool(flags & 4) + 4 * bool(flags & 8)
    delay = padding = 0
    if d[p:p + 4] == b"LAME":
        x = d[p + 21:p + 24]
        delay, padding = (x[0] << 4) | (x[1] >> 4), ((x[1] & 15) << 8) | x[2]
    samples = frames * per_frame - delay - padding
    return max(0, samples) / rate


def voice_key():
    """What a voice line depends on besides its text (a new engine or tuning remakes it)."""
    if voice_engine() == "festival":
        return ["festival", FESTIVAL_VOICE, FESTIVAL_RATE, VOICE_FX, VOICE_RMS, VOICE_PEAK]
    return ["espeak-ng", ESPEAK_VOICE, VOICE_RMS, VOICE_PEAK]


MANIFEST = "sound-manifest.json"


def write_manifest(out_dir, kinds):
    """kinds: output name -> (kind, loops[, generator]) or None (not a sound of the lists). Writes
    OUT/sound-manifest.json: {"sounds": {name: {"kind", "loop", "seconds", "recipe"}}} for the
    files built."""
    entries = {}
    for name in sorted(kinds):
        k = kinds[name]
        path = os.path.join(out_dir, name)
        if k is None or not os.path.isfile(path):
            continue
        secs = mp3_seconds(path)
        if secs is None:
            raise ValueError(f"{name}: no length in the file's header")
        entries[name] = {"kind": k[0], "loop": bool(k[1]), "seconds": round(secs, 4)}
        if len(k) > 2:
            entries[name]["recipe"] = k[2]
    target = os.path.join(out_dir, MANIFEST)
    os.makedirs(out_dir, exist_ok=True)
    with open(target + ".part", "w", encoding="utf-8") as f:
        json.dump({"sounds": entries}, f, indent=0, sort_keys=True)
        f.write("\n")
    os.replace(target + ".part", target)
