"""colony-plot run as a user runs it, on colony's real runs and on small files made to order."""

import json
import os
import resource
import shutil
import signal
import tempfile
import types
import unittest

import plot_drawn
from support import HEADER, ToolCase, colony_run, merged, tool, written

PICTURES = ("time", "merging", "shares", "slopes", "frozen")
GOOD_ROW = "1,10,300,1000,301,298,3,271,282,0,4,1.10,faithful,3"


def contents(folder):
    found = {}
    for name in os.listdir(folder):
        with open(os.path.join(folder, name), "rb") as file:
            found[name] = file.read()
    return found


class PlotCase(ToolCase):
    """self.sweep, a small sweep, and self.drawn, the prefix of its pictures drawn with no options (read
    only: a test that changes them copies them first)."""

    @classmethod
    def setUpClass(cls):
        folder = os.environ.get("COLONY_PLOT_DRAWN")
        if not folder:
            shared = tempfile.TemporaryDirectory(prefix="colony-plot-")
            cls.addClassCleanup(shared.cleanup)
            folder = os.path.join(shared.name, "drawn")
            plot_drawn.draw(folder)
        cls.sweep = os.path.join(folder, "sweep.csv")
        cls.drawn = os.path.join(folder, "p")
        with open(os.path.join(folder, "result.json")) as file:
            said = json.load(file)
        cls.drawn_result = types.SimpleNamespace(returncode=said["status"], stderr=said["stderr"])

    def plot(self, *args, **kwargs):
        return tool("colony-plot", *args, **kwargs)

    def svg(self, prefix, name):
        with open(f"{prefix}-{name}.svg") as file:
            return file.read()

    def both_rules(self):
        """The sweep's runs once faithful and once conserving, the conserving heaps 0 from tick 2,000."""
        with open(self.sweep, newline="") as file:
            lines = file.readlines()
        header = lines[0].rstrip("\r\n").split(",")
        tick, heaps, rules = (header.index(name) for name in ("tick", "heaps", "rules"))
        rows = [line.rstrip("\r\n").split(",") for line in lines[1:]]
        conserving = []
        for r in rows:
            r = list(r)
            r[heaps] = "0" if int(r[tick]) >= 2000 else r[heaps]
            r[rules] = "conserving"
            conserving.append(r)
        return written(self.path("both.csv"), [",".join(r) for r in rows + conserving],
                       header=lines[0].rstrip("\r\n"))


class PlotTest(PlotCase):
    def test_pictures_png_and_svg(self):
        self.assertStatus(self.drawn_result, 0)
        self.assertOneLine(self.drawn_result, "wrote")
        for name in PICTURES:
            with open(f"{self.drawn}-{name}.png", "rb") as file:
                self.assertEqual(file.read(8), b"\x89PNG\r\n\x1a\n", name)
            self.assertIn("<svg", self.svg(self.drawn, name))

    def test_one_run_beside_its_file(self):
        colony_run(self.path("one.csv"), 1, 3, 2500)
        result = self.plot(self.path("one.csv"))
        self.assertStatus(result, 0)
        self.assertOneLine(result, "wrote")  # a single carriers count warns of nothing
        for name in PICTURES:
            self.assertTrue(os.path.isfile(self.path(f"one-{name}.png")), name)
            self.assertTrue(os.path.isfile(self.path(f"one-{name}.svg")), name)

    def test_a_long_file(self):
        colony_run(self.path("long.csv"), 1, 10, 20000, every=2)
        self.assertStatus(self.plot("-o", self.path("long"), self.path("long.csv")), 0)

    def test_titles_in_words_numbers_grouped(self):
        prefix = self.drawn
        self.assertIn("6 of 6 runs never got there within 2,500 ticks", self.svg(prefix, "merging"))
        self.assertIn("10 to 90 % of the runs", self.svg(prefix, "time"))
        self.assertIn("3 seeds", self.svg(prefix, "time"))

    def test_carrier_steps(self):
        prefix = self.path("steps")
        self.assertStatus(self.plot("--x", "carrier-steps", "-o", prefix, self.sweep), 0)
        self.assertIn("carrier steps", self.svg(prefix, "time"))
        self.assertIn("7,500 carrier steps", self.svg(prefix, "merging"))  # 3 carriers x 2,500 ticks

    def test_rules_each_a_panel_never_counts_apart(self):
        prefix = self.path("both")
        self.assertStatus(self.plot("-o", prefix, self.both_rules()), 0)
        time = self.svg(prefix, "time")
        self.assertIn(">faithful<", time)
        self.assertIn(">conserving<", time)
        self.assertIn(">0<", time)  # zero heaps stand on a line marked 0
        merging = self.svg(prefix, "merging")
        # Each rules counts its own runs: 6 faithful never got to 5 heaps, every conserving run did.
        self.assertIn("faithful: 6 of 6 runs never got there", merging)
        self.assertIn("conserving: every run got there", merging)
        for name in PICTURES:
            self.assertNotIn("conserving", self.svg(self.drawn, name))

    def test_panels_and_bands_as_asked(self):
        prefix = self.path("by")
        result = self.plot("--pan", "carriers", "--band", "interval", "-o", prefix, self.both_rules())
        self.assertStatus(result, 0)
        time = self.svg(prefix, "time")
        self.assertIn(">3 carriers<", time)
        self.assertIn(">1 carrier<", time)
        self.assertIn("the median's 95 % interval", time)

    def test_fields_each_a_line_of_its_own(self):
        runs = [(s, 3, 2500, "faithful", f) for s in (1, 2) for f in ("320x200", "160x120")]
        prefix = self.path("fields")
        self.assertStatus(self.plot("-o", prefix, merged(self.path("fields.csv"), runs)), 0)
        for name in ("time", "shares", "slopes"):
            svg = self.svg(prefix, name)
            self.assertIn("a 160x120 field", svg)
            self.assertIn("a 320x200 field", svg)
            self.assertNotIn("width 160", svg)

    def test_local_slopes(self):
        self.assertIn("d log heaps / d log time", self.svg(self.drawn, "slopes"))

    def test_share_frozen_by_each_tick(self):
        import pandas as pd

        from colony_tools import figures

        # Runs frozen from 1,000 and 3,000, one never; the last ended at 2,000.
        ends = pd.DataFrame({"carriers": [2, 2, 2], "tick": [5000, 5000, 2000],
                             "frozen": pd.array([1000, 3000, None], dtype="Int64")})
        cases = [("ticks", 999, 0, 3), ("ticks", 1000, 1, 3), ("ticks", 2000, 1, 3), ("ticks", 3000, 2, 2),
                 ("ticks", 5000, 2, 2), ("carrier-steps", 2000, 1, 3), ("carrier-steps", 6000, 2, 2)]
        for axis, tick, frozen, runs in cases:
            with self.subTest(axis=axis, tick=tick):
                share = figures.frozen_shares(ends, [tick], axis)[0]
                self.assertEqual(tuple(share), figures.estimate.wilson(frozen, runs))

    def test_frozen_drawn_only_where_the_file_tells(self):
        self.assertIn("share of the runs frozen", self.svg(self.drawn, "frozen"))
        rows = [GOOD_ROW.replace(",1000,", f",{t},") for t in (0, 1000, 2000)]
        result = self.plot("-o", self.path("old"), written(self.path("old.csv"), rows))
        self.assertStatus(result, 0)
        self.assertNotIn("frozen", result.stderr)
        self.assertFalse(os.path.exists(self.path("old-frozen.png")))
        self.assertTrue(os.path.exists(self.path("old-slopes.png")))
        # Asked for by name, it is refused.
        result = self.plot("--pictures", "slopes,frozen", "-o", self.path("asked"), self.path("old.csv"))
        self.assertStatus(result, 2)
        self.assertOneLine(result, "--pictures frozen: ")
        self.assertIn("has no frozen column", result.stderr)
        self.assertEqual([n for n in os.listdir(self.work) if n.startswith("asked-")], [])


class PlotRefusalTest(PlotCase):
    def test_bad_command_lines(self):
        one = self.sweep
        cases = [
            ("STATS", []),
            ("--frobnicate", ["--frobnicate", one]),
            ("--heaps takes a whole number from 0 up, not 'x'", ["--heaps", "x", one]),
            ("--x takes ticks or carrier-steps, not 'work'", ["--x", "work", one]),
            ("--panels", ["--panels", "seeds", one]),
            ("--band", ["--band=wide", one]),
            ("--pictures takes some of time, merging, shares, slopes, frozen", ["--pictures", "time,maps", one]),
            ("--pictures takes some of", ["--pictures", "time,", one]),
            ("'--h' may be any of --heaps, --help", ["--h", one]),
            ("cannot read 'no-such-file-here.csv'", ["no-such-file-here.csv"]),
            ("one STATS file only", [one, one]),
            ("no folder", ["-o", self.path("nowhere", "p"), one]),
        ]
        for words, args in cases:
            with self.subTest(args=args):
                result = self.plot(*args)
                self.assertStatus(result, 2)
                self.assertOneLine(result, words)
                self.assertTrue(result.stderr.endswith(" (see --help)\n"), result.stderr)

    def test_options_shortened(self):
        result = self.plot("--hea", "3", "--ou", self.path("short"), "--x=carrier-steps", "--pic", "merging",
                           self.sweep)
        self.assertStatus(result, 0)
        self.assertOneLine(result, f"wrote {self.path('short')}-merging, each .png and .svg")
        self.assertIn("until 3 heaps or fewer", self.svg(self.path("short"), "merging"))
        self.assertEqual(sorted(os.listdir(self.work)), ["short-merging.png", "short-merging.svg"])

    def test_not_a_stats_file(self):
        for lines, words in (
            (["not,a,stats,file", "1,2,3,4"], "line 1: not a colony stats file"),
            ([HEADER.replace(",rules,held", ""), GOOD_ROW.rsplit(",", 2)[0]], "line 1: not a colony stats file"),
            ([HEADER], "holds no rows"),
        ):
            with self.subTest(words=words):
                with open(self.path("other.csv"), "w") as file:
                    file.write("\r\n".join(lines) + "\r\n")
                result = self.plot(self.path("other.csv"))
                self.assertStatus(result, 1)
                self.assertOneLine(result, words)

    def test_malformed_rows_named_nothing_drawn(self):
        cases = [
            ("4", "field 2", "1,1';system(\"touch PWNED\");x=',300,2000,301,298,3,271,282,0,4,1.10,faithful,1"),
            ("4", "fields", "1,10,300,2000,301,298,3,271,282,0,4"),
            ("4", "field 13, rules", "1,10,300,2000,301,298,3,271,282,0,4,1.10,7,1"),
            ("4", "field 4", "1,10,300,`touch PWNED`,301,298,3,271,282,0,4,1.10,faithful,1"),
            ("4", "mean_heap", "1,10,300,2000,301,298,3,271,282,0,4,1e9,faithful,1"),
            ("4", "field 11", "1,10,300,2000,301,298,3,271,282,0,-4,1.10,faithful,1"),
            ("4", "fields", "1,10,300,2000,301,298,3,271,282,0,4,1.10,faithful,1,7"),
            ("3", "field 14, held", "1,10,300,1000,301,298,3,271,282,0,4,1.10,conserving,x"),
        ]
        for line, words, text in cases:
            with self.subTest(text=text):
                rows = ["1,10,300,0,301,301,0,295,297,0,2,1.02,faithful,0", GOOD_ROW, text]
                if line == "3":
                    rows = rows[:1] + [text]
                written(self.path("bad.csv"), rows)
                result = self.plot("-o", self.path("bad"), self.path("bad.csv"))
                self.assertStatus(result, 1)
                self.assertOneLine(result, f"line {line}: ")
                self.assertIn(words, result.stderr)
                self.assertEqual([n for n in os.listdir(self.work) if n.startswith("bad-")], [])
        self.assertEqual([n for n in os.listdir(self.work) if "PWNED" in n], [])

    def test_hostile_names_are_only_names(self):
        for name in ("x`touch PWNED`.csv", "-dash.csv", "a\"; system(\"touch PWNED\"); x=\".csv"):
            with self.subTest(name=name):
                shutil.copy(self.sweep, self.path(name))
                result = self.plot("--pictures", "merging", "--", name, cwd=self.work)
                self.assertStatus(result, 0)
                self.assertTrue(os.path.isfile(self.path(name[:-4] + "-merging.png")))
        folder = self.path('a"; system("touch PWNED"); x="')
        os.mkdir(folder)
        self.assertStatus(self.plot("--pictures", "merging", "-o", os.path.join(folder, "p"), self.sweep), 0)
        self.assertTrue(os.path.isfile(os.path.join(folder, "p-merging.svg")))
        self.assertFalse(os.path.exists(self.path("PWNED")))

    def test_messages_escape_what_they_echo(self):
        name = self.path("bell\x07\x1b[31m.csv")
        written(name, ["not a row"])
        for args, status in (([name], 1), (["--x", "\x1b[2J", self.sweep], 2), ([name + "x"], 2)):
            with self.subTest(args=args):
                result = self.plot(*args)
                self.assertStatus(result, status)
                self.assertNotRegex(result.stderr, "[\x00-\x09\x0b-\x1f\x7f]")
                self.assertIn("\\x1b", result.stderr)

    def test_cdpath_steers_nothing(self):
        # With CDPATH exported, a relative folder is the one here, not one CDPATH finds.
        os.makedirs(self.path("here", "plots"))
        os.makedirs(self.path("elsewhere", "plots"))
        env = dict(os.environ, CDPATH=self.path("elsewhere"))
        result = self.plot("--pictures", "merging", "-o", "plots/p", self.sweep, cwd=self.path("here"), env=env)
        self.assertStatus(result, 0)
        self.assertTrue(os.path.isfile(self.path("here", "plots", "p-merging.png")))
        self.assertEqual(os.listdir(self.path("elsewhere", "plots")), [])

    def test_missing_module_named_with_its_package(self):
        # A pandas that cannot be imported, found first.
        os.makedirs(self.path("fake", "pandas"))
        with open(self.path("fake", "pandas", "__init__.py"), "w") as file:
            file.write("raise ImportError('no pandas here')\n")
        env = dict(os.environ, PYTHONPATH=self.path("fake"))
        result = self.plot(self.sweep, env=env)
        self.assertStatus(result, 69)
        self.assertEqual(result.stderr, "colony-plot: needs the Python module pandas: apt-get install python3-pandas\n")

    def test_a_failed_plot_keeps_the_pictures_there(self):
        os.mkdir(self.path("keep"))
        for name in PICTURES:
            for ext in ("png", "svg"):
                shutil.copy(f"{self.drawn}-{name}.{ext}", self.path("keep", f"p-{name}.{ext}"))
        before = contents(self.path("keep"))

        def small_files():
            # A full disk: no picture can be written whole.
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))

        result = self.plot("-o", self.path("keep", "p"), self.both_rules(), preexec_fn=small_files)
        self.assertStatus(result, 73)
        self.assertOneLine(result, "the old ones are kept")
        self.assertEqual(before, contents(self.path("keep")))  # the same pictures, and nothing left of the work


if __name__ == "__main__":
    unittest.main()
