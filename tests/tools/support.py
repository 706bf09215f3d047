"""What the tools' tests share: the tools as a user runs them, colony's real runs, small files."""

import os
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.environ.get("COLONY_SOURCE") or os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
COLONY = os.environ.get("COLONY") or os.path.join(SOURCE, "build", "colony")
TOOLS = os.path.join(SOURCE, "tools")
sys.path.insert(0, TOOLS)
from colony_tools import columns  # noqa: E402  (after the path it is found on)

HEADER = ",".join(columns.COLUMNS)  # today's colony's, as the tools know it (test_columns.py holds it to colony's)
# An older colony's, before the frozen column: small fixtures of 14 fields a row.
HEADER_BEFORE_FROZEN = "seed,carriers,loads,tick,census,ground,carried,heaps,heaps4,big_heaps,largest,mean_heap,rules,held"


def tool(name, *args, env=None, cwd=None, **kwargs):
    """Runs tools/NAME as a user would; the finished process, its output as text."""
    return subprocess.run([os.path.join(TOOLS, name), *args], capture_output=True, text=True, env=env, cwd=cwd,
                          timeout=600, errors="surrogateescape", **kwargs)


def colony_run(path, seed, carriers, ticks, every=1000, rules="faithful", field=None, start=None, loads=None):
    subprocess.run([COLONY, "--display", "none", "--delay", "0", "--seed", str(seed), "--carriers", str(carriers),
                    "--ticks", str(ticks), "--stats-every", str(every), "--rules", rules, "--stats", path,
                    *(["--field", field] if field else []), *(["--start", start] if start else []),
                    *(["--loads", str(loads)] if loads is not None else [])],
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True, timeout=600)


def merged(path, runs):
    """A sweep.csv as the sweep merges it (one header), of colony's real runs (seed, carriers, ticks, rules
    and, when there, field)."""
    with tempfile.TemporaryDirectory() as scratch, open(path, "w", newline="") as out:
        for i, (seed, carriers, ticks, rules, *field) in enumerate(runs):
            one = os.path.join(scratch, f"{i}.csv")
            colony_run(one, seed, carriers, ticks, rules=rules, field=field[0] if field else None)
            with open(one, newline="") as file:
                lines = file.readlines()
            out.writelines(lines if i == 0 else lines[1:])
    return path


def written(path, rows, header=HEADER_BEFORE_FROZEN):
    """A stats file of rows (lists or strings), CR LF line ends as colony writes them."""
    with open(path, "w", newline="") as file:
        for row in [header] + rows:
            file.write((row if isinstance(row, str) else ",".join(map(str, row))) + "\r\n")
    return path


class ToolCase(unittest.TestCase):
    """A case with a folder of its own (self.work), removed at the end."""

    def setUp(self):
        self._folder = tempfile.TemporaryDirectory(prefix="colony-tools-")
        self.work = self._folder.name
        self.addCleanup(self._folder.cleanup)

    def path(self, *parts):
        return os.path.join(self.work, *parts)

    def assertOneLine(self, result, words):
        lines = result.stderr.splitlines()
        self.assertEqual(len(lines), 1, f"not one line on stderr: {result.stderr!r}")
        self.assertIn(words, lines[0])

    def assertStatus(self, result, status):
        self.assertEqual(result.returncode, status, f"stderr: {result.stderr!r}")
