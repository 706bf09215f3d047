"""colony_tools as a package: run colony from Python, its public functions, and pip's install of it
into a virtual environment that sees Debian's numpy, pandas and matplotlib."""

import os
import struct
import subprocess
import sys
import zlib

import numpy as np

from support import COLONY, TOOLS, ToolCase, colony_run

import colony_tools
from colony_tools import run as colony_run_module
from colony_tools.cli import Refusal


def png(rows, kinds):
    """An 8-bit indexed PNG of rows (lists of bytes), each row filtered by its kind (the filtered bytes
    worked out here the long way)."""
    raw = b""
    above = [0] * len(rows[0])
    for row, kind in zip(rows, kinds):
        out = []
        for x, value in enumerate(row):
            left = row[x - 1] if x else 0
            corner = above[x - 1] if x else 0
            p = left + above[x] - corner
            paeth = min((abs(p - left), 0, left), (abs(p - above[x]), 1, above[x]), (abs(p - corner), 2, corner))[2]
            guess = (0, left, above[x], (left + above[x]) // 2, paeth)[kind]
            out.append((value - guess) & 0xFF)
        raw += bytes([kind] + out)
        above = row

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 3, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"PLTE", bytes(12))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


class RunColonyTest(ToolCase):
    def test_a_run_from_python_is_colonys_own(self):
        run = colony_tools.run_colony(ticks=3000, seed=4, carriers=20, start=(40, 30), stats_every="3/decade",
                                      rules="conserving", end_when_frozen=False, program=COLONY)
        colony_run(self.path("alone.csv"), 4, 20, 3000, rules="conserving", every="3/decade", start="40,30")
        alone = colony_tools.read_sweep(self.path("alone.csv"))
        self.assertTrue(run.stats.equals(alone))
        last = run.stats.iloc[-1]
        self.assertEqual((last["start"], last["stats_every"], last["tick"]), ("40:30", "3/decade", 3000))
        self.assertEqual(run.field.shape, (200, 320))
        self.assertEqual(run.field.dtype, np.uint8)
        self.assertEqual(int((run.field == 1).sum()), last["ground"])
        self.assertEqual(int((run.field == 3).sum()), last["carried"])
        self.assertEqual(run.report, last["census"])
        self.assertEqual(str(run.stats["rules"].dtype), "category")

    def test_refusals_say_why(self):
        cases = [
            ({"stats": "x.csv"}, "run_colony chooses --stats itself"),
            ({"display": "window"}, "run_colony chooses --display itself"),
            ({"start": (1, 1)}, "colony: --start"),
            ({"carriers": 0}, "colony: --carriers"),
        ]
        for options, words in cases:
            with self.subTest(options=options):
                with self.assertRaises(Refusal) as refused:
                    colony_tools.run_colony(ticks=10, program=COLONY, **options)
                self.assertIn(words, str(refused.exception))

    def test_the_field_read_back_through_every_png_filter(self):
        rng = np.random.default_rng(5)
        rows = rng.integers(0, 4, size=(6, 9)).tolist()
        path = self.path("field.png")
        with open(path, "wb") as file:
            file.write(png(rows, [0, 1, 2, 3, 4, 4]))
        self.assertEqual(colony_run_module.read_indexed_png(path).tolist(), rows)


class PublicFunctionsTest(ToolCase):
    def test_milestones_and_summary_from_python(self):
        import colony_tools.milestones  # noqa: F401  (the module beside the function of another name)

        for seed in (1, 2, 3):
            colony_run(self.path(f"{seed}.csv"), seed, 10, 3000)
        frame = colony_tools.read_sweep([self.path(f"{seed}.csv") for seed in (1, 2, 3)])
        table = colony_tools.milestones_of(frame)
        self.assertEqual(table["seed"].tolist(), [1, 2, 3])
        numbers = colony_tools.summarise(frame, at=["end", 1000], columns=["heaps"], resamples=200)
        medians = numbers[(numbers["quantity"] == "heaps") & (numbers["at"] == "end")]
        self.assertEqual(len(medians), 1)
        self.assertEqual(medians["value"].iloc[0], float(np.median(frame.groupby("run")["heaps"].last())))
        self.assertLessEqual(medians["low"].iloc[0], medians["value"].iloc[0])
        for name in colony_tools.__all__:
            with self.subTest(name=name):
                function = getattr(colony_tools, name)
                self.assertTrue(function.__doc__)
                self.assertIn("return", function.__annotations__)


class PipTest(ToolCase):
    def test_pip_installs_the_package_into_a_venv_offline(self):
        # The command the man page gives, with no index to fetch from.
        venv = self.path("venv")
        subprocess.run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", venv], check=True, timeout=300)
        env = dict(os.environ, PIP_NO_INDEX="1", PIP_NO_CACHE_DIR="1", PIP_DISABLE_PIP_VERSION_CHECK="1",
                   PYTHONDONTWRITEBYTECODE="1")
        env.pop("PYTHONPATH", None)
        done = subprocess.run([os.path.join(venv, "bin", "pip"), "install", "--no-deps", TOOLS], env=env,
                              capture_output=True, text=True, timeout=300, cwd=self.work)
        self.assertEqual(done.returncode, 0, done.stderr)
        colony_run(self.path("run.csv"), 1, 10, 2000)
        check = ("import colony_tools, sys; frame = colony_tools.read_sweep(sys.argv[1]);"
                 "print(colony_tools.__file__); print(len(frame), frame['commit'].iloc[0])")
        done = subprocess.run([os.path.join(venv, "bin", "python"), "-c", check, self.path("run.csv")], env=env,
                              capture_output=True, text=True, timeout=300, cwd=self.work)
        self.assertEqual(done.returncode, 0, done.stderr)
        where, rows = done.stdout.splitlines()
        self.assertTrue(where.startswith(venv), where)
        self.assertEqual(rows.split()[0], "3")
        # Nothing left in the source tree by the build.
        listed = subprocess.run(["git", "-C", TOOLS, "status", "--porcelain", "--ignored", "."],
                                capture_output=True, text=True)
        self.assertNotIn("build", listed.stdout)
        self.assertNotIn("egg-info", listed.stdout)


if __name__ == "__main__":
    sys.exit(__import__("unittest").main())
