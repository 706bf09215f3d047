"""colony-sweep runs the grid asked, resumes, and refuses what it cannot run."""

import os
import re
import shutil
import subprocess
import sys
import unittest

from sweep_case import COLONY, SWEEP, SweepCase

from support import columns

TINY = ("--seeds", "1-2", "--carriers", "1,3", "--ticks", "2500", "--stats-every", "1000", "--colony", COLONY)


def rows(data):
    return data.decode().split("\r\n")[1:-1]


def column(data, *names):
    """The values of the columns names, row by row, found by the header's names (one a row when one
    name is asked)."""
    header = data.decode().split("\r\n")[0].split(",")
    places = [header.index(name) for name in names]
    values = [tuple(row.split(",")[i] for i in places) for row in rows(data)]
    return [value[0] for value in values] if len(names) == 1 else values


class GridTest(SweepCase):
    def test_tiny_grid_is_the_runs_alone_merged_in_order(self):
        self.sweep(*TINY, self.path("results"))
        for seed in (1, 2):
            for carriers in (1, 3):
                data = self.read("results", "runs", f"seed{seed}-carriers{carriers}-loads300.csv")
                self.assertEqual(column(data, "tick"), ["0", "1000", "2000", "2500"])
                self.assertEqual(data, self.alone("--seed", str(seed), "--carriers", str(carriers), "--ticks", "2500"))
        merged = self.read("results", "sweep.csv")
        lines = merged.split(b"\r\n")[:-1]
        self.assertEqual(len(lines), 17)
        self.assertEqual(sum(line.startswith(b"seed,") for line in lines), 1)
        self.assertEqual(lines[0], self.read("results", "runs", "seed1-carriers1-loads300.csv").split(b"\r\n")[0])
        order = [b",".join(line.split(b",")[:2]) for line in lines[1:]]
        self.assertEqual(sorted(set(order), key=order.index), [b"1,1", b"1,3", b"2,1", b"2,3"])
        self.assertIn("4 runs done; merged into", self.err)

    def test_restart_skips_what_is_done_and_runs_what_is_new(self):
        self.sweep(*TINY, self.path("results"))
        kept = self.path("results", "runs", "seed1-carriers1-loads300.csv")
        before = os.stat(kept).st_mtime_ns
        self.sweep(*TINY, "--seeds", "1-3", self.path("results"))
        self.assertIn("6 runs, 4 already done", self.err)
        self.assertEqual(os.stat(kept).st_mtime_ns, before)
        self.assertEqual(self.read("results", "sweep.csv").count(b"\r\n"), 25)

    def test_repeats_and_overlaps_run_once(self):
        grid = ("--carriers", "2", "--ticks", "1000", "--colony", COLONY)
        self.sweep("--seeds", "1,1,1", *grid, self.path("r"))
        self.assertIn("1 runs, 0 already done", self.err)
        self.assertEqual(self.read("r", "sweep.csv").count(b"\r\n"), 3)
        self.sweep("--seeds", "1-3,2-4,4", "--carriers", "2,2", *grid[2:], self.path("r"))
        self.assertIn("4 runs, 1 already done", self.err)
        seeds = column(self.read("r", "sweep.csv"), "seed")
        self.assertEqual(sorted(set(seeds), key=seeds.index), ["1", "2", "3", "4"])

    def test_other_ticks_or_a_damaged_file_run_again(self):
        grid = ("--seeds", "3", "--carriers", "2", "--colony", COLONY)
        run = self.path("r", "runs", "seed3-carriers2-loads300.csv")
        for change in (("--ticks", "1500"), ("--ticks", "1500", "--stats-every", "500"), ("--ticks", "1000")):
            self.sweep(*grid, *change, self.path("r"))
            self.assertEqual(self.read(run), self.alone("--seed", "3", "--carriers", "2", *change))
        good = self.read(run)
        header, first = good.split(b"\r\n")[:2]
        fields = first.split(b",")
        damages = {
            "truncated": header + b"\r\n",
            "empty": b"",
            "other": b"not,a,stats,file\r\n",
            "half a line": good[:-1],
            "a count not a number": good.replace(first, b",".join(fields[:5] + [b"NOT-A-NUMBER"] + fields[6:]), 1),
            "a count left empty": good.replace(first, b",".join(fields[:5] + [b""] + fields[6:]), 1),
            "seed 3.0": good.replace(b"\r\n3,", b"\r\n3.0,", 1),
            "seed 03": good.replace(b"\r\n3,", b"\r\n03,", 1),
            "LF line ends": good.replace(b"\r\n", b"\n"),
            "a mean heap of 1e9": good.replace(first, b",".join(fields[:11] + [b"1e9"] + fields[12:]), 1),
            "an older colony's twelve columns": b"".join(
                b",".join(line.split(b",")[:12]) + b"\r\n" for line in good.split(b"\r\n")[:-1]
            ),
        }
        for damage, data in damages.items():
            with self.subTest(damage=damage):
                self.assertNotEqual(data, good)
                with open(run, "wb") as file:
                    file.write(data)
                self.sweep(*grid, "--ticks", "1000", self.path("r"))
                self.assertIn("1 runs, 0 already done", self.err)
                self.assertEqual(self.read(run), good)

    def test_failed_runs_are_told_and_the_others_merged(self):
        flaky = self.script(
            "flaky",
            f"""#!/bin/sh
case " $* " in *" --seed 2 "*) echo "flaky: no" >&2; exit 3 ;; esac
exec {COLONY} "$@"
""",
        )
        self.sweep("--seeds", "1-2", "--carriers", "2", "--ticks", "1000", "--colony", flaky, self.path("r"), status=1)
        self.assertIn("flaky: no", self.err)
        self.assertIn("failed (status 3, signal 0): seed 2, 2 carriers, 300 loads", self.err)
        self.assertIn("1 of 2 runs not done", self.err)
        self.assertTrue(os.path.exists(self.path("r", "runs", "seed1-carriers2-loads300.csv")))
        self.assertFalse(os.path.exists(self.path("r", "runs", "seed2-carriers2-loads300.csv")))
        self.assertEqual(self.read("r", "sweep.csv").count(b"\r\n"), 3)
        # No run of the grid done: no merged file left from an older grid.
        failing = self.script("failing", "#!/bin/sh\nexit 3\n")
        self.sweep("--seeds", "7", "--carriers", "2", "--ticks", "1000", "--colony", failing, self.path("r"), status=1)
        self.assertFalse(os.path.exists(self.path("r", "sweep.csv")))
        self.assertRegex(self.err, "no .*sweep.csv")

    def test_a_run_broken_off_leaves_no_file_that_looks_done(self):
        # It still writes its stats, then ends with 255.
        broken = self.script("broken", f'#!/bin/sh\n"{COLONY}" "$@"\nexit 255\n')
        self.sweep("--seeds", "1", "--ticks", "100", "--colony", broken, self.path("r"), status=1)
        self.assertFalse(os.path.exists(self.path("r", "runs", "seed1-carriers10-loads300.csv")))

    def test_rules_are_a_dimension_named_in_the_files(self):
        grid = ("--seeds", "1-2", "--carriers", "2", "--ticks", "1000", "--colony", COLONY)
        for given in ("conserving,faithful,conserving", "both"):
            with self.subTest(rules=given):
                self.sweep(*grid, "--rules", given, self.path(given))
                self.assertIn("4 runs, 0 already done", self.err)
                order = column(self.read(given, "sweep.csv"), "rules")
                first = "conserving" if given.startswith("conserving") else "faithful"
                self.assertEqual(sorted(set(order), key=order.index)[0], first)
                for seed in (1, 2):
                    for rules in ("faithful", "conserving"):
                        self.assertEqual(
                            self.read(given, "runs", f"seed{seed}-carriers2-loads300-rules{rules}.csv"),
                            self.alone("--seed", str(seed), "--carriers", "2", "--ticks", "1000", "--rules", rules),
                        )
        # A run file of other rules is run again.
        run = self.path("both", "runs", "seed1-carriers2-loads300-rulesconserving.csv")
        with open(run, "rb") as file:
            data = file.read()
        with open(run, "wb") as file:
            file.write(data.replace(b",conserving,", b",faithful,"))
        self.sweep(*grid, "--rules", "both", self.path("both"))
        self.assertIn("4 runs, 3 already done", self.err)
        self.assertEqual(self.read(run), data)
        # Without --rules the names are as they were.
        self.sweep(*grid, self.path("both"))
        self.assertTrue(os.path.exists(self.path("both", "runs", "seed2-carriers2-loads300.csv")))
        self.assertEqual({row.count(",") for row in rows(self.read("both", "sweep.csv"))}, {len(columns.COLUMNS) - 1})

    def test_field_sizes_are_a_dimension_named_in_the_files(self):
        grid = ("--seeds", "1", "--carriers", "2", "--ticks", "1000", "--colony", COLONY)
        self.sweep(*grid, "--field", "160x120,320x200", self.path("f"))
        self.assertIn("2 runs, 0 already done", self.err)
        for width, height in ((160, 120), (320, 200)):
            with self.subTest(width=width, height=height):
                self.assertEqual(self.read("f", "runs", f"seed1-carriers2-loads300-field{width}x{height}.csv"),
                                 self.alone("--seed", "1", "--carriers", "2", "--ticks", "1000",
                                            "--field", f"{width}x{height}"))
        sizes = column(self.read("f", "sweep.csv"), "width", "height")
        self.assertEqual(sorted(set(sizes), key=sizes.index), [("160", "120"), ("320", "200")])
        # A run file of another size is run again; one of the same is kept.
        run = self.path("f", "runs", "seed1-carriers2-loads300-field160x120.csv")
        data = self.read(run)
        with open(run, "wb") as file:
            file.write(data.replace(b",160,120,", b",320,200,"))
        self.sweep(*grid, "--field", "160x120,320x200", self.path("f"))
        self.assertIn("2 runs, 1 already done", self.err)
        self.assertEqual(self.read(run), data)

    def test_a_results_folder_by_any_name(self):
        grid = ("--seeds", "2", "--carriers", "2", "--ticks", "1000", "--colony", COLONY)
        for name, told in (("-dash", "./-dash"), ("ends in a newline\n", "ends in a newline\\n")):
            with self.subTest(name=name):
                self.sweep(*grid, "--", name)
                self.sweep(*grid, "--", name)
                self.assertIn("1 runs, 1 already done", self.err)
                self.assertIn(f"merged into {told}/sweep.csv", self.err)
                self.assertTrue(os.path.isfile(self.path(name, "sweep.csv")))
        self.assertFalse(os.path.exists(self.path("ends in a newline")))

    def test_cdpath_steers_nothing(self):
        # With CDPATH exported, a relative RESULTS is still the one in the working folder.
        os.makedirs(self.path("elsewhere", "r", "runs"))
        planted = self.path("elsewhere", "r", "runs", ".keep.part")
        open(planted, "w").close()
        os.mkdir(self.path("here"))
        env = dict(self.env, CDPATH=self.path("elsewhere"))
        self.sweep("--seeds", "1", "--carriers", "2", "--ticks", "1000", "--colony", COLONY, "r", env=env, cwd=self.path("here"))
        self.assertIn("merged into r/sweep.csv", self.err)
        self.assertTrue(os.path.isfile(self.path("here", "r", "sweep.csv")))
        self.assertTrue(os.path.exists(planted))
        self.assertFalse(os.path.exists(self.path("elsewhere", "r", "sweep.csv")))

    def test_the_installed_layout_runs_the_colony_beside_it(self):
        # A launcher finds the package where it is installed, and the colony beside itself.
        bin_dir = self.path("prefix", "bin")
        os.makedirs(bin_dir)
        package = self.path("prefix", "lib", "python%d.%d" % sys.version_info[:2], "dist-packages")
        os.makedirs(package)
        subprocess.run(["cp", "-r", os.path.join(os.path.dirname(SWEEP), "colony_tools"), package], check=True)
        subprocess.run(["cp", SWEEP, COLONY, bin_dir], check=True)
        done = subprocess.run(
            [os.path.join(bin_dir, "colony-sweep"), "--seeds", "1", "--ticks", "100", self.path("r")],
            capture_output=True,
            env=self.env,
        )
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertTrue(os.path.exists(self.path("r", "runs", "seed1-carriers10-loads300.csv")))
        self.assertEqual([], [name for _, _, names in os.walk(package) for name in names if name.endswith(".pyc")])


class CommandLineTest(SweepCase):
    def refused(self, *args, status=2):
        self.sweep("--colony", COLONY, *args, status=status)
        self.assertEqual(len(self.err.splitlines()), 1, self.err)
        return self.err

    def test_a_bad_command_line_is_one_line_naming_what_is_wrong(self):
        cases = [
            ("--seeds", "--seeds x r"),
            ("--seeds", "--seeds 5-1 r"),
            ("--carriers", "--carriers 0 r"),
            ("--carriers", "--carriers 10001 r"),
            ("--loads", "--loads 50001 r"),
            ("--ticks", "--ticks 0 r"),
            ("--stats-every", "--stats-every -3 r"),
            ("--jobs", "--jobs many r"),
            ("--frobnicate", "--frobnicate r"),
            ("RESULTS", ""),
            ("also", "--seeds 1 a b"),
            ("--sshloginfile", "--sshloginfile /nonexistent r"),
            ("'a-5'", "--seeds a-5,7 r"),
            ("'-5'", "--seeds -5 r"),
            ("'1-'", "--seeds 1- r"),
            ("empty", "--seeds 1,,2 r"),
            ("4,294,967,296", "--seeds 0-4294967295 r"),
            ("'1-2-3'", "--carriers 1-2-3 r"),
            ("--rules takes faithful, conserving or both, not 'wild'", "--rules wild r"),
            ("--field takes sizes such as 320x200, not '320'", "--field 320 r"),
            ("--field takes widths and heights from 24 to 8192, not '23x200'", "--field 23x200 r"),
            ("--field takes widths and heights from 24 to 8192, not '320x8193'", "--field 320x8193 r"),
            ("--field: an empty item", "--field 320x200,,64x64 r"),
            ("--s could be --seeds, --start, --stats-every, --sshloginfile, --slurm or --slurm-option", "--s 1 r"),
            ("--no-wait goes with --slurm", "--no-wait r"),
            ("--slurm-option goes with --slurm", "--slurm-option --x r"),
            ("--login-timeout goes with --sshloginfile", "--login-timeout 5 r"),
            ("--login-timeout", "--login-timeout 0 r"),
            ("--lo could be --loads or --login-timeout", "--lo 5 r"),
            ("--ticks needs a value", "--ticks"),
            ("--slurm takes no value", "--slurm=1 r"),
        ]
        for what, args in cases:
            with self.subTest(args=args):
                err = self.refused(*args.split())
                self.assertIn(what, err)
                self.assertTrue(err.endswith(" (see --help)\n"), err)
                self.assertFalse(os.path.exists(self.path("r")), "refused after something ran")

    def test_refusals_escape_what_they_echo(self):
        for hostile in ("\x1b]0;title\x07", "\x1b[2J", "\u009b31m", "\u202eevil", "a\nb", "\udcff"):
            with self.subTest(text=repr(hostile)):
                for args in (("--seeds", hostile, "r"), ("--colony", "/no" + hostile, "r"), ("--rules", hostile, "r")):
                    err = self.refused(*args)
                    self.assertIsNone(re.search("[\x00-\x1f\x7f\u0080-\u009f\u202a-\u202e\u2066-\u2069]", err[:-1]), repr(err))

    def test_long_options_may_be_shortened(self):
        self.sweep("--se", "4", "--car", "2", "--ti", "1000", "--stats-e=500", "--col", COLONY, self.path("r"))
        self.assertIn("1 runs, 0 already done", self.err)
        self.assertEqual(self.read("r", "runs", "seed4-carriers2-loads300.csv"), self.alone(
            "--seed", "4", "--carriers", "2", "--ticks", "1000", "--stats-every", "500"))

    def test_help_is_whole_lines_naming_what_rules_takes(self):
        self.sweep("--help")
        lines = self.out.splitlines()
        self.assertTrue(lines[0].startswith("Usage: colony-sweep"))
        self.assertIn("both", "".join(line for line in lines if "--rules" in line))
        # No line of a sentence but the last of a paragraph is short.
        for line, after in zip(lines[1:], lines[2:] + [""]):
            if after and not line.startswith(" ") and not after.startswith(" ") and line.strip():
                self.assertGreater(len(line), 50, f"a stray line break after {line!r}")

    def test_without_gnu_parallel_one_line_names_the_package(self):
        bin_dir = self.path("bin")
        os.mkdir(bin_dir)
        for tool in ("python3", "bash", "env"):
            os.symlink(sys.executable if tool == "python3" else shutil.which(tool), os.path.join(bin_dir, tool))
        self.sweep(self.path("no-parallel"), status=69, env=dict(self.env, PATH=bin_dir))
        self.assertEqual(self.err, "colony-sweep: GNU parallel is needed: install the Debian package 'parallel'\n")
        self.assertFalse(os.path.exists(self.path("no-parallel")))


sys.path.insert(0, os.path.dirname(SWEEP))


class FieldDimensionTest(unittest.TestCase):
    """The field's size as one more dimension: its runs, their names and options, their files."""

    def test_sizes_are_runs_named_only_when_given(self):
        from colony_tools import runs

        cases = [
            # --field given: the runs' file names and colony options
            (None, ["seed1-carriers10-loads300.csv"], [[]]),
            ("320x200,64x48,320x200", ["seed1-carriers10-loads300-field320x200.csv",
                                       "seed1-carriers10-loads300-field64x48.csv"],
             [["--field", "320x200"], ["--field", "64x48"]]),
            ("0640x0400", ["seed1-carriers10-loads300-field640x400.csv"], [["--field", "640x400"]]),
        ]
        for field, names, options in cases:
            with self.subTest(field=field):
                grid = runs.Grid({"--seeds": "1"} | ({"--field": field} if field else {}))
                self.assertEqual([runs.file_name(r) for r in grid.runs()], names)
                self.assertEqual([runs.colony_options(r)[6:] for r in grid.runs()], options)
                self.assertEqual(grid.total, len(names))

    def test_a_file_of_another_size_runs_again(self):
        from colony_tools import runs

        header = ("seed,carriers,loads,tick,census,ground,carried,heaps,heaps4,big_heaps,largest,mean_heap,"
                  "rules,held,frozen,width,height")

        def data(width, height):
            rows = [f"1,10,300,{t},301,301,0,271,282,0,4,1.10,faithful,0,,{width},{height}" for t in (0, 1000)]
            return ("\r\n".join([header] + rows) + "\r\n").encode()

        cases = [
            # the run's field (None: not given), the file's: done?
            (None, (320, 200), True),
            (None, (640, 400), False),
            ("640x400", (640, 400), True),
            ("640x400", (400, 640), False),
        ]
        for field, (width, height), done in cases:
            with self.subTest(field=field, width=width, height=height):
                run = ("1", "10", "300", None, field, None)
                self.assertEqual(runs.done_header(data(width, height), run, runs.Whole(1000, "1000")) is not None, done)


# Seed 11, one carrier among 3001 loads, freezes within a thousand ticks from colony's start.
FREEZING = ("--seeds", "11", "--carriers", "1", "--loads", "3000", "--ticks", "20000", "--colony", COLONY)


class StartAndRowsTest(SweepCase):
    def test_starts_a_dimension_rows_and_freezing_the_whole_grids_named_only_when_given(self):
        given = ("--start", "100:100,random", "--stats-every", "3/decade", "--end-when-frozen")
        self.sweep(*FREEZING, *given, self.path("r"))
        self.assertIn("2 runs, 0 already done", self.err)
        for start, colony_start in (("100_100", "100,100"), ("random", "random")):
            with self.subTest(start=start):
                name = f"seed11-carriers1-loads3000-start{start}-rows3adecade-endwhenfrozen.csv"
                self.assertEqual(self.read("r", "runs", name),
                                 self.alone("--seed", "11", "--carriers", "1", "--loads", "3000", "--ticks", "20000",
                                            "--start", colony_start, "--stats-every", "3/decade", "--end-when-frozen"))
        merged = self.read("r", "sweep.csv")
        made = set(column(merged, "start", "stats_every", "ticks", "end_when_frozen"))
        self.assertEqual(made, {("100:100", "3/decade", "20000", "1"), ("random", "3/decade", "20000", "1")})
        ends = [tick for tick, frozen in column(merged, "tick", "frozen") if frozen]
        self.assertTrue(ends and int(ends[0]) < 20000, "the run from 100:100 ended once frozen")
        # Resumed: all done; without the settings, other runs, and those made without them are still done.
        self.sweep(*FREEZING, *given, self.path("r"))
        self.assertIn("2 runs, 2 already done", self.err)
        self.sweep(*FREEZING, self.path("r"))
        self.assertIn("1 runs, 0 already done", self.err)
        self.assertEqual(self.read("r", "runs", "seed11-carriers1-loads3000.csv"),
                         self.alone("--seed", "11", "--carriers", "1", "--loads", "3000", "--ticks", "20000"))
        self.sweep(*FREEZING, self.path("r"))
        self.assertIn("1 runs, 1 already done", self.err)
        self.sweep(*FREEZING, "--start", "100:100", self.path("r"))
        self.assertIn("1 runs, 0 already done", self.err)

    def test_refusals(self):
        cases = [
            (["--start", "5:100"], "--start takes points from 10 to 8181 each way, not '5:100'"),
            (["--start", "100,100"], "--start takes points such as 100:100 and random, not '100'"),
            (["--start", "310:100"], "--start: 310:100 is not within the margin of a 320x200 field"),
            (["--start", "200:100", "--field", "320x200,160x120"], "not within the margin of a 160x120 field"),
            (["--stats-every", "0/decade"], "--stats-every takes"),
            (["--stats-every", "3/century"], "--stats-every takes"),
        ]
        for options, words in cases:
            with self.subTest(options=options):
                self.sweep(*FREEZING, *options, self.path("no"), status=2)
                self.assertIn(words, self.err)
                self.assertFalse(os.path.exists(self.path("no")))


class WholeTest(unittest.TestCase):
    def test_rows_are_colonys_and_a_frozen_end_is_done_only_when_found_frozen(self):
        from colony_tools import runs

        for every, ticks in (("3/decade", 1000), ("1/decade", 2500), ("20/decade", 3), ("7/decade", 123456),
                             ("1000", 2500), ("1000", 3000)):
            with self.subTest(every=every, ticks=ticks):
                data = colony_file("--seed", "1", "--ticks", str(ticks), "--stats-every", every)
                self.assertEqual(column(data, "tick"), [str(t) for t in runs.Whole(ticks, every).row_ticks()])
                self.assertIsNotNone(runs.done_header(data, ("1", "10", "300", None, None, None),
                                                      runs.Whole(ticks, every)))
        whole = runs.Whole(20000, "100", True)
        run = ("11", "1", "3000", None, None, None)
        data = colony_file("--seed", "11", "--carriers", "1", "--loads", "3000", *whole.colony_options()[:4],
                           "--end-when-frozen")
        lines = data.split(b"\r\n")
        cases = [
            ("as colony wrote it", data, True),
            ("its last row lost", b"\r\n".join(lines[:-2]) + b"\r\n", False),
            ("not found frozen", data.replace(lines[-2], re.sub(b",[0-9]+(,320,200,)", rb",\1", lines[-2])), False),
            ("made without ending frozen", data.replace(b",20000,1,", b",20000,0,"), False),
        ]
        for what, bytes_, done in cases:
            with self.subTest(what=what):
                self.assertEqual(runs.done_header(bytes_, run, whole) is not None, done)


class KnownWholeTest(unittest.TestCase):
    def test_a_file_the_sweep_ran_is_checked_in_a_few_passes_as_the_row_by_row_check_would(self):
        # What colony writes whole needs no row parsed: a damage anywhere is still found.
        from colony_tools import runs

        whole = runs.Whole(30000, "100")
        run = ("4", "10", "300", None, None, None)
        data = colony_file("--seed", "4", "--ticks", "30000", "--stats-every", "100")
        lines = data.split(b"\r\n")
        middle = lines[150]
        fields = middle.split(b",")
        damages = {
            "as colony wrote it": data,
            "a middle row lost": data.replace(middle + b"\r\n", b"", 1),
            "a middle row twice": data.replace(middle + b"\r\n", middle + b"\r\n" + middle + b"\r\n", 1),
            "a field left empty": data.replace(middle, b",".join(fields[:5] + [b""] + fields[6:]), 1),
            "a field of letters": data.replace(middle, b",".join(fields[:5] + [b"NaN"] + fields[6:]), 1),
            "a field too many": data.replace(middle, middle + b",0", 1),
            "another seed in the tail": data.replace(middle, middle.replace(b",faithful,", b",conserving,"), 1),
            "another seed": data.replace(middle, b"5" + middle[1:], 1),
            "an LF line end": data.replace(middle + b"\r\n", middle + b"\n", 1),
            "cut short": data[: data.rfind(b"\r\n", 0, len(data) - 2) + 2],
            "its last tick other": data.replace(b"\r\n4,10,300,30000,", b"\r\n4,10,300,30001,"),
            "another file": colony_file("--seed", "5", "--ticks", "30000", "--stats-every", "100"),
        }
        for damage, bytes_ in damages.items():
            with self.subTest(damage=damage):
                slow = runs.done_header(bytes_, run, whole)
                self.assertEqual(slow is not None, damage == "as colony wrote it")
                self.assertEqual(runs.done_header(bytes_, run, whole, known_whole=True), slow)
        # Stricter than the row by row check: the columns of how the run was made, in every row.
        other = data.replace(middle, b",".join(fields[:-1] + [b"0000000"]), 1)
        self.assertIsNone(runs.done_header(other, run, whole, known_whole=True))
        frozen = runs.Whole(20000, "100", True)
        run = ("11", "1", "3000", None, None, None)
        data = colony_file("--seed", "11", "--carriers", "1", "--loads", "3000", *frozen.colony_options())
        self.assertIsNotNone(runs.done_header(data, run, frozen, known_whole=True))
        # The last row too, found frozen (no empty field to count its line's end by).
        lines = data.split(b"\r\n")
        last = lines[-2].split(b",")
        placed = lines[0].split(b",").index(b"loads_placed")
        last[placed] = str(int(last[placed]) + 1).encode()
        self.assertIsNone(runs.done_header(data.replace(lines[-2], b",".join(last)), run, frozen, known_whole=True))


def colony_file(*options):
    import tempfile

    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "run.csv")
        subprocess.run([COLONY, "--display", "none", "--delay", "0", *options, "--stats", path],
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True)
        with open(path, "rb") as file:
            return file.read()


if __name__ == "__main__":
    unittest.main()
