"""The contract between colony and its tools: the stats file's header is the tools' list of columns
(columns.py), and every field colony writes is in the form the tools check it against."""

import re
import subprocess

from support import COLONY, ToolCase

from colony_tools import columns, read_sweep

# Options that change what the columns hold, each run once.
RUNS = [
    [],
    ["--start", "random", "--stats-every", "3/decade"],
    ["--start", "40,20", "--end-when-frozen", "--carriers", "1", "--loads", "3000", "--stats-every", "7"],
    ["--rules", "conserving", "--field", "200x150", "--carriers", "30"],
]


class ColumnsTest(ToolCase):
    def test_colony_writes_the_tools_columns_in_their_form(self):
        for options in RUNS:
            with self.subTest(options=" ".join(options)):
                path = self.path("run.csv")
                subprocess.run([COLONY, "--display", "none", "--delay", "0", "--seed", "11", "--ticks", "2000",
                                "--stats", path, *options], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               check=True, timeout=600)
                with open(path, newline="") as file:
                    lines = file.read().split("\r\n")
                self.assertEqual(lines.pop(), "")
                self.assertEqual(lines[0].split(","), list(columns.COLUMNS))
                for line in lines[1:]:
                    for name, field in zip(columns.COLUMNS, line.split(",")):
                        self.assertRegex(field, f"^(?:{columns.kind(name).written})$", name)

    def test_pandas_reads_how_each_run_was_made(self):
        path = self.path("run.csv")
        subprocess.run([COLONY, "--display", "none", "--delay", "0", "--seed", "3", "--ticks", "500",
                        "--start", "random", "--stats-every", "2/decade", "--end-when-frozen", "--stats", path],
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True, timeout=600)
        version = subprocess.run([COLONY, "--version"], capture_output=True, text=True, check=True).stdout.split("\n")
        frame = read_sweep(path)
        last = frame.iloc[-1]
        self.assertEqual((last["start"], last["stats_every"], last["ticks"], last["end_when_frozen"]),
                         ("random", "2/decade", 500, 1))
        self.assertEqual(f"colony {last['version']}", version[0])
        self.assertEqual(f"source commit {last['commit']}", version[1])
        self.assertEqual(set(frame["loads_placed"]), {frame["placed"].iloc[0]})
        self.assertTrue(re.fullmatch(r"[0-9a-f]+(-dirty)?|unknown", last["commit"]))
