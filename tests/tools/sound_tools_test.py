"""The sound checks of the asset build: audio_check's rules on measured values, its
measurements on small files made here, and the steps of the recipes that the rules rely on."""
import json
import math
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.environ.get("TT_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import audio_check  # noqa: E402
import sounds  # noqa: E402


def measured(**over):
    """A file that breaks no rule, with some values changed."""
    r = {"peak": -6.0, "rms": -22.0, "loud": -20.0, "len": 1.0, "rate": 44100, "hf": -40.0, "clip": 0,
         "tag": (576, 1000), "gap_in": 40.0, "gap_out": 20.0, "extra": 30.0, "first": 0.0, "last": 0.0,
         "jump": 0.0, "tail": -80.0, "bands": [float(-i) for i in range(20)]}
    r.update(over)
    return r


def flat(k):
    """Band levels with a bump at band k: spectra of different things."""
    return [-30.0 + (25.0 if i == k else 0.0) + (10.0 if abs(i - k) == 1 else 0.0) for i in range(20)]


def lifted(bands, db):
    """The same spectrum with two far bands raised: 2 dB correlates 0.995, 6 dB 0.956."""
    b = list(bands)
    b[0] += db
    b[15] += db
    return b


class Rules(unittest.TestCase):
    def run_check(self, kind, res, ui=()):
        lines = []
        flagged = audio_check.check(sorted(res), kind, {}, res, out=lines.append, ui=set(ui))
        return flagged, "\n".join(lines)

    def test_levels_between_voice_music_and_effects(self):
        # Voice lines at -20 dBFS; each case adds one file and says whether it is flagged.
        voices = {f"v{i}.mp3": measured(loud=-20.0) for i in range(3)}
        cases = [
            ("music 7 dB under the voice", "loop", measured(loud=-27.0, first=0.2, last=0.2), False),
            ("music 5 dB under the voice", "loop", measured(loud=-25.0), True),
            ("effect 5 dB under the voice", "effect", measured(loud=-25.0, len=0.5), False),
            ("effect 7 dB under the voice", "effect", measured(loud=-27.0, len=0.5), True),
            ("click 10 dB under the voice", "effect", measured(loud=-30.0, len=0.2), False),
            ("effect of exactly 0.3 s, 7 dB under", "effect", measured(loud=-27.0, len=0.3), True),
        ]
        for what, k, r, bad in cases:
            with self.subTest(what):
                res = dict(voices, **{"x.mp3": r})
                kind = {f: "voice" for f in voices}
                kind["x.mp3"] = k
                flagged, report = self.run_check(kind, res)
                culprits = set(flagged)
                if k == "loop" and bad:
                    self.assertEqual(culprits, set(voices), report)  # the voice is what is too quiet
                else:
                    self.assertEqual(culprits, {"x.mp3"} if bad else set(), report)

    def test_loop_point_step(self):
        for step, bad in ((0.005, False), (0.02, True)):
            with self.subTest(step=step):
                res = {"bg.mp3": measured(first=0.3, last=0.3 + step, jump=step, loud=-30.0)}
                flagged, report = self.run_check({"bg.mp3": "loop"}, res)
                self.assertEqual(bool(flagged), bad, report)
        # A one-shot must still start and end in silence.
        flagged, _ = self.run_check({"fx.mp3": "effect"}, {"fx.mp3": measured(last=0.05)})
        self.assertIn("fx.mp3", flagged)

    def test_effects_that_sound_alike(self):
        same = flat(8)
        res = {
            "sounds/pizza/salt-pouring.mp3": measured(bands=same),
            "sounds/vemoTelak/salt-pouring.mp3": measured(bands=same),   # one sound in two scenes
            "sounds/vemoTelak/fry-sound.mp3": measured(bands=lifted(same, 2)),  # a different thing, alike
            "sounds/vemoTelak/boiled.mp3": measured(bands=lifted(same, -6)),    # different enough
            "sounds/DressUpSelection/0.mp3": measured(bands=flat(3)),
            "sounds/DressUpSelection/1.mp3": measured(bands=flat(3)),     # a numbered set
            "sounds/success_0.mp3": measured(bands=flat(14)),
            "sounds/capture.mp3": measured(bands=flat(14)),               # both chimes: UI
            "sounds/vemoTelak/tap.mp3": measured(bands=flat(5)),
        }
        kind = {f: "effect" for f in res}
        flagged, report = self.run_check(kind, res, ui={"sounds/success_0.mp3", "sounds/capture.mp3"})
        self.assertEqual(set(flagged), {"sounds/pizza/salt-pouring.mp3", "sounds/vemoTelak/salt-pouring.mp3",
                                        "sounds/vemoTelak/fry-sound.mp3"}, report)
        self.assertIn("closest effect spectra", report)

    def test_effect_names(self):
        for path, name in (("sounds/success_2.mp3", "success"), ("sounds/DressUpSelection/3.mp3", "dressupselection/#"),
                           ("dressUp/speaking/0.mp3", "speaking/#"), ("sounds/vemo/cupCake/Microwave Sounds.mp3",
                                                                       "microwave sounds"),
                           ("nEx_4.mp3", "nex")):
            with self.subTest(path):
                self.assertEqual(audio_check.effect_name(path), name)


def sox(*args):
    subprocess.run(["sox", *args], check=True, stderr=subprocess.PIPE)


class Measurements(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def test_loudness_leaves_out_leading_and_trailing_silence(self):
        sox("-n", "-r", "44100", "-c", "1", self.path("t.wav"), "synth", "1", "sine", "1000", "vol", "0.5")
        sox(self.path("t.wav"), self.path("padded.wav"), "pad", "1", "2")
        plain, padded = audio_check.loudness(self.path("t.wav")), audio_check.loudness(self.path("padded.wav"))
        self.assertAlmostEqual(plain, 20 * math.log10(0.5 / math.sqrt(2)), delta=0.2)
        self.assertAlmostEqual(padded, plain, delta=0.3)

    def test_bands_tell_a_tone_from_noise(self):
        sox("-n", "-r", "44100", "-c", "1", self.path("tone.wav"), "synth", "1", "sine", "1000")
        sox("-R", "-n", "-r", "44100", "-c", "1", self.path("noise.wav"), "synth", "1", "pinknoise")
        tone, noise = audio_check.band_levels(self.path("tone.wav")), audio_check.band_levels(self.path("noise.wav"))
        self.assertEqual(len(tone), 20)
        self.assertEqual(tone.index(max(tone)), 10)  # the 1 kHz band
        self.assertLess(audio_check.correlation(tone, noise), 0.5)
        self.assertAlmostEqual(audio_check.correlation(noise, noise), 1.0)

    def test_mp3_length_is_what_a_gapless_decoder_plays(self):
        sox("-n", "-r", "44100", "-c", "1", "-b", "16", self.path("t.wav"), "synth", "0.731", "sine", "440")
        sounds.encode_mp3(self.path("t.wav"), self.path("t.mp3"))
        self.assertAlmostEqual(sounds.mp3_seconds(self.path("t.mp3")), 0.731, delta=0.5 / 44100)
        with open(self.path("junk.mp3"), "wb") as f:
            f.write(b"not an mp3 at all" * 10)
        self.assertIsNone(sounds.mp3_seconds(self.path("junk.mp3")))

    def test_a_music_loop_is_exact_and_runs_into_its_start(self):
        # One bar at 240 bpm: 1 s, with notes ringing over the end.
        out = self.path("loop.mp3")
        sounds.make_effect("song", {"tempo": "240", "loop": "yes", "chords": "C:4", "notes": "C6:2 G6:2"}, out)
        self.assertAlmostEqual(sounds.mp3_seconds(out), 1.0, delta=0.5 / 44100)
        r = audio_check.measure(out)
        head = audio_check.samples(out, "lame")[:441]
        self.assertGreater(max(abs(v) for v in head), 0.003, "the ring-out comes back at the start")
        self.assertEqual(audio_check.judge("loop", r, None, 1.0), [])

    def test_a_rebuilt_file_is_measured_again(self):
        # The measurements are cached beside the build; a file made anew must not keep old results.
        os.makedirs(self.path("src/sounds"))
        with open(self.path("src/sounds/recipes.txt"), "w") as f:
            f.write("x.mp3 keypress\n")
        os.makedirs(self.path("out"))
        sox("-n", "-r", "44100", "-c", "1", "-b", "16", self.path("good.wav"), "synth", "0.5", "sine", "440",
            "vol", "0.3", "fade", "q", "0.01", "-0", "0.05")
        sox("-n", "-r", "44100", "-c", "1", "-b", "16", self.path("bad.wav"), "synth", "0.5", "square", "440", "vol", "0.3")
        args = ["--src", self.path("src"), "--out", self.path("out")]
        quiet = open(os.devnull, "w")
        for wav, status in (("good.wav", 0), ("good.wav", 0), ("bad.wav", 1)):
            with self.subTest(wav=wav):
                sounds.encode_mp3(self.path(wav), self.path("out/x.mp3"))
                stdout, sys.stdout = sys.stdout, quiet
                try:
                    self.assertEqual(audio_check.main(args), status)
                finally:
                    sys.stdout = stdout
        quiet.close()

    def test_manifest_lists_every_built_sound_with_its_kind_and_length(self):
        sox("-n", "-r", "44100", "-c", "1", "-b", "16", self.path("t.wav"), "synth", "0.5", "sine", "440")
        os.makedirs(self.path("out/sounds"))
        sounds.encode_mp3(self.path("t.wav"), self.path("out/sounds/hi.mp3"))
        sounds.encode_mp3(self.path("t.wav"), self.path("out/bg.mp3"))
        kinds = {"sounds/hi.mp3": ("voice", False), "bg.mp3": ("music", True, "song"),
                 "gone.mp3": ("effect", False, "pop"), "picture.png": None}
        sounds.write_manifest(self.path("out"), kinds)
        with open(self.path("out/sound-manifest.json")) as f:
            m = json.load(f)["sounds"]
        self.assertEqual(sorted(m), ["bg.mp3", "sounds/hi.mp3"])
        self.assertEqual(m["bg.mp3"], {"kind": "music", "loop": True, "seconds": 0.5, "recipe": "song"})
        self.assertEqual(m["sounds/hi.mp3"]["kind"], "voice")
        self.assertEqual(audio_check.manifest_kinds(self.path("out")), ({"bg.mp3": "loop", "sounds/hi.mp3": "voice"},
                                                                        set()))


if __name__ == "__main__":
    unittest.main()
