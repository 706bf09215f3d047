"""colony-summary run as a user runs it: the numbers, their statistics and intervals, its refusals."""

import csv
import io
import os
import resource
import signal
import stat
import subprocess
import unittest

from support import COLONY, ToolCase, merged, tool, written


def row(seed, carriers, tick, heaps, ground, held, rules="faithful"):
    return f"{seed},{carriers},300,{tick},{ground + held},{ground},{held},{heaps},{heaps},0,7,1.00,{rules},{held}"


def sweep_rows():
    """Five seeds of 10 carriers: heaps at 2,000 are 1 to 5 (5 heaps or fewer reached by all, 1 by one);
    one seed of 20 carriers whose ground empties."""
    rows = []
    for seed in range(1, 6):
        rows += [row(seed, 10, 0, 50, 290, 0), row(seed, 10, 1000, 10 + seed, 280, 10),
                 row(seed, 10, 2000, seed, 270 - seed, 20)]
    rows += [row(1, 20, 0, 50, 290, 0), row(1, 20, 1000, 3, 0, 280), row(1, 20, 2000, 0, 0, 280)]
    return rows


class SummaryTest(ToolCase):
    def summary(self, *args, **kwargs):
        return tool("colony-summary", *args, **kwargs)

    def numbers(self, *args):
        result = self.summary("--csv", *args, written(self.path("sweep.csv"), sweep_rows()))
        self.assertStatus(result, 0)
        return list(csv.DictReader(io.StringIO(result.stdout)))

    def find(self, rows, carriers, quantity, at, statistic):
        found = [r for r in rows if r["carriers"] == carriers and r["quantity"] == quantity and r["at"] == at
                 and r["statistic"] == statistic]
        self.assertEqual(len(found), 1, (carriers, quantity, at, statistic))
        return found[0]

    def test_medians_shares_and_their_intervals(self):
        rows = self.numbers("--at", "1000,end,reached_5", "--columns", "heaps,ground,lost")
        cases = [
            # carriers, quantity, at, statistic: runs, value, low, high, interval
            ("10", "heaps", "1000", "median", "5", "13", None, None, "bootstrap 95 % over the seeds"),
            ("10", "heaps", "end", "median", "5", "3", None, None, "bootstrap 95 % over the seeds"),
            ("10", "lost", "end", "median", "5", "3", None, None, "bootstrap 95 % over the seeds"),
            ("20", "ground", "reached_5", "median", "1", "0", "0", "0", "bootstrap 95 % over the seeds"),
            ("10", "reached_5", "", "median tick", "5", "2000", "2000", "2000", "bootstrap 95 % over the seeds"),
            ("10", "reached_1", "", "median tick", "5", "", None, "", "bootstrap 95 % over the seeds"),
            ("10", "reached_1", "", "share of runs", "5", "0.2", "0.0362", "0.624", "Wilson 95 %"),
            ("20", "ground_empty", "", "share of runs", "1", "1", "0.206549", "1", "Wilson 95 %"),
        ]
        for carriers, quantity, at, statistic, runs, value, low, high, interval in cases:
            with self.subTest(carriers=carriers, quantity=quantity, at=at, statistic=statistic):
                found = self.find(rows, carriers, quantity, at, statistic)
                self.assertEqual((found["runs"], found["value"], found["interval"]), (runs, value, interval))
                if low is not None:
                    self.assertEqual(found["low"][: len(low)], low)
                if high is not None:
                    self.assertEqual(found["high"][: len(high)], high)
                if statistic != "share of runs" and found["value"]:
                    self.assertLessEqual(float(found["low"]), float(found["value"]))
                    self.assertLessEqual(float(found["value"]), float(found["high"]))
        self.assertEqual({r["ticks"] for r in rows}, {"2000"})
        self.assertEqual({r["rules"] for r in rows}, {"faithful"})

    def test_same_file_same_numbers(self):
        self.assertEqual(self.numbers(), self.numbers())

    def test_table_says_what_each_number_is(self):
        result = self.summary("--at", "1000", written(self.path("sweep.csv"), sweep_rows()))
        self.assertStatus(result, 0)
        for words in ("Median at tick 1,000", "95 % bootstrap interval over the seeds",
                      "95 % Wilson interval", "never", "13 ["):
            self.assertIn(words, result.stdout)

    def test_milestones_written_on_request(self):
        sweep = written(self.path("sweep.csv"), sweep_rows())
        self.assertStatus(self.summary("-m", self.path("m.csv"), sweep), 0)
        with open(self.path("m.csv")) as file:
            self.assertEqual(len(file.readlines()), 1 + 6)

    def test_a_real_sweep(self):
        sweep = merged(self.path("sweep.csv"), [(s, 3, 2000, r) for s in (1, 2) for r in ("faithful", "conserving")])
        result = self.summary("--csv", sweep)
        self.assertStatus(result, 0)
        rows = list(csv.DictReader(io.StringIO(result.stdout)))
        self.assertEqual({r["rules"] for r in rows}, {"faithful", "conserving"})
        lost = [r for r in rows if r["rules"] == "conserving" and r["quantity"] == "lost"]
        self.assertEqual([r["value"] for r in lost], ["0"])

    def test_freezing_from_real_runs(self):
        # With one carrier, seeds 29 and 24 freeze within 50,000 ticks and seed 1 does not.
        runs = [(s, 1, 50000, r) for s in (1, 24, 29) for r in ("faithful", "conserving")]
        sweep = merged(self.path("sweep.csv"), runs)
        with open(sweep, newline="") as file:
            lasts = [r for r in csv.DictReader(file) if r["tick"] == "50000"]
        frozen = sorted(int(r["frozen"]) for r in lasts if r["frozen"] and r["rules"] == "faithful")
        self.assertEqual(len(frozen), 2)
        result = self.summary("--csv", "--at", "frozen", "--columns", "heaps", "-m", self.path("m.csv"), sweep)
        self.assertStatus(result, 0)
        rows = list(csv.DictReader(io.StringIO(result.stdout)))
        for rules in ("faithful", "conserving"):
            with self.subTest(rules=rules):
                mine = [r for r in rows if r["rules"] == rules]
                share = [r for r in mine if r["quantity"] == "frozen" and r["statistic"] == "share of runs"]
                self.assertEqual([(r["runs"], r["value"], r["low"][:5]) for r in share], [("3", "0.666667", "0.207")])
                median = [r for r in mine if r["quantity"] == "frozen" and r["statistic"] == "median tick"]
                self.assertEqual([r["value"] for r in median], [str(frozen[1])])
                heaps = [r for r in mine if r["quantity"] == "heaps" and r["at"] == "frozen"]
                self.assertEqual([r["runs"] for r in heaps], ["2"])
        with open(self.path("m.csv"), newline="") as file:
            table = list(csv.DictReader(file))
        self.assertEqual(sorted(int(r["frozen"]) for r in table if r["frozen"] and r["rules"] == "faithful"), frozen)

    def test_runs_ended_once_frozen_are_one_group_by_the_ticks_asked(self):
        # Seed 11 with one carrier among 3001 loads freezes within a thousand ticks; seed 1 does not.
        for seed in (11, 1):
            subprocess.run([COLONY, "--display", "none", "--delay", "0", "--seed", str(seed), "--carriers", "1",
                            "--loads", "3000", "--ticks", "20000", "--end-when-frozen", "--stats",
                            self.path(f"{seed}.csv")], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True)
        with open(self.path("both.csv"), "wb") as out:
            for seed in (11, 1):
                with open(self.path(f"{seed}.csv"), "rb") as file:
                    out.write(file.read())
        result = self.summary("--csv", "--at", "end", "--columns", "heaps", self.path("both.csv"))
        self.assertStatus(result, 0)
        rows = list(csv.DictReader(io.StringIO(result.stdout)))
        self.assertEqual({(r["ticks"], r["runs"]) for r in rows if r["quantity"] == "frozen"}, {("20000", "2")})
        share = [r for r in rows if r["quantity"] == "frozen" and r["statistic"] == "share of runs"]
        self.assertEqual(share[0]["value"], "0.5")

    def test_every_milestone_is_taken_and_in_the_help(self):
        from colony_tools import milestones

        helped = " ".join(self.summary("--help").stdout.split())
        rows = self.numbers("--at", ",".join(m for m in milestones.TICKS if m != "frozen"), "--columns", "heaps")
        for name in milestones.TICKS:
            with self.subTest(name=name):
                self.assertIn(name, helped)
                if name != "frozen":
                    self.assertIn(name, {r["at"] for r in rows})

    def test_numbers_written_whole(self):
        from colony_tools import tables

        cases = [(13.0, "13", "13"), (1234567.0, "1,234,567", "1234567"), (838795.5, "838,795.5", "838795.5"),
                 (1234567.5, "1,234,567.5", "1234567.5"), (0.0362, "0.0362", "0.0362"),
                 (2 / 3, "0.667", "0.666667"), (float("inf"), "never", ""),
                 # A median between two counts as it is, not rounded to three figures.
                 (116.5, "116.5", "116.5"), (1.015625, "1.02", "1.01562"), (999.25, "999.25", "999.25")]
        for value, table, csv_form in cases:
            with self.subTest(value=value):
                self.assertEqual((tables.number_text(value), tables.number_text(value, True)), (table, csv_form))

    def test_fields_apart(self):
        runs = [(s, 3, 2000, "faithful", f) for s in (1, 2, 3) for f in ("320x200", "160x120")]
        result = self.summary("--csv", merged(self.path("sweep.csv"), runs))
        self.assertStatus(result, 0)
        rows = list(csv.DictReader(io.StringIO(result.stdout)))
        self.assertEqual({(r["width"], r["height"]) for r in rows}, {("320", "200"), ("160", "120")})
        self.assertEqual({r["runs"] for r in rows}, {"3"})

    def test_refusals(self):
        sweep = written(self.path("sweep.csv"), sweep_rows())
        bad = written(self.path("bad.csv"), sweep_rows()[:2] + ["1,10,300"])
        cases = [
            (2, "no STATS file given", []),
            (2, "--at takes ticks, end or milestones, not 'soon'", ["--at", "soon", sweep]),
            (2, "no number column 'rules'", ["--columns", "heaps,rules", sweep]),
            (2, "--at frozen", ["--at", "frozen", sweep]),
            (2, "--resamples takes a whole number from 1", ["--resamples", "0", sweep]),
            (2, "unknown option '--frobnicate'", ["--frobnicate", sweep]),
            (1, f"{bad}, line 4: not a stats row (3 fields, not 14)", [bad]),
            (1, "cannot read", [self.path("none.csv")]),
        ]
        for status, words, args in cases:
            with self.subTest(args=args):
                result = self.summary(*args)
                self.assertStatus(result, status)
                self.assertOneLine(result, words)
                self.assertEqual(result.stdout, "")
                # A bad command line points to the help.
                self.assertEqual(result.stderr.endswith(" (see --help)\n"), status == 2, result.stderr)

    def test_milestones_written_as_colony_writes_its_files(self):
        # Never the file read; through a link; mode kept; a pipe or standard output in place; a file
        # that cannot be written whole is left as it was, with nothing beside it.
        sweep = written(self.path("sweep.csv"), sweep_rows())
        with open(sweep, "rb") as file:
            rows = file.read()
        self.summary("-m", self.path("expected.csv"), sweep)
        with open(self.path("expected.csv"), "rb") as file:
            table = file.read()
        self.assertTrue(table.startswith(b"rules,carriers,loads,seed,ticks,"))
        os.remove(self.path("expected.csv"))
        os.symlink(sweep, self.path("to-sweep.csv"))
        for given in (sweep, self.path("to-sweep.csv")):
            with self.subTest(given=given):
                result = self.summary("-m", given, sweep)
                self.assertStatus(result, 2)
                self.assertOneLine(result, "is also the file read")
                with open(sweep, "rb") as file:
                    self.assertEqual(file.read(), rows)
        os.mkdir(self.path("out"))
        os.symlink("m.csv", self.path("out", "link.csv"))
        result = self.summary("-m", self.path("out", "link.csv"), sweep)
        self.assertStatus(result, 0)
        self.assertTrue(os.path.islink(self.path("out", "link.csv")))
        with open(self.path("out", "m.csv"), "rb") as file:
            self.assertEqual(file.read(), table)
        os.chmod(self.path("out", "m.csv"), 0o600)
        self.assertStatus(self.summary("-m", self.path("out", "m.csv"), sweep), 0)
        self.assertEqual(os.stat(self.path("out", "m.csv")).st_mode & 0o7777, 0o600)
        self.assertEqual(sorted(os.listdir(self.path("out"))), ["link.csv", "m.csv"])
        result = self.summary("-m", "/dev/stdout", "--csv", sweep)
        self.assertStatus(result, 0)
        self.assertTrue(result.stdout.startswith(table.decode().replace("\r\n", "\n")), "the milestones first")
        self.assertTrue(os.path.islink("/dev/stdout"))
        os.mkfifo(self.path("out", "pipe"))
        reader = subprocess.Popen(["cat", self.path("out", "pipe")], stdout=subprocess.PIPE)
        self.assertStatus(self.summary("-m", self.path("out", "pipe"), sweep), 0)
        self.assertEqual(reader.communicate(timeout=600)[0], table)
        self.assertTrue(stat.S_ISFIFO(os.lstat(self.path("out", "pipe")).st_mode))

        def small_files():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (16, 16))

        os.chmod(self.path("out", "m.csv"), 0o644)
        with open(self.path("out", "m.csv"), "wb") as file:
            file.write(b"old")
        result = self.summary("-m", self.path("out", "m.csv"), sweep, preexec_fn=small_files)
        self.assertStatus(result, 73)
        self.assertOneLine(result, f"cannot write '{self.path('out', 'm.csv')}': File too large")
        with open(self.path("out", "m.csv"), "rb") as file:
            self.assertEqual(file.read(), b"old")
        self.assertEqual(sorted(os.listdir(self.path("out"))), ["link.csv", "m.csv", "pipe"])

    def test_missing_module_named_with_its_package(self):
        os.makedirs(self.path("fake", "numpy"))
        with open(self.path("fake", "numpy", "__init__.py"), "w") as file:
            file.write("raise ImportError('no numpy here')\n")
        result = self.summary(self.path("x.csv"), env=dict(os.environ, PYTHONPATH=self.path("fake")))
        self.assertStatus(result, 69)
        self.assertEqual(result.stderr, "colony-summary: needs the Python module numpy: apt-get install python3-numpy\n")


if __name__ == "__main__":
    unittest.main()
