"""colony from Python, through the installed program: one run (its stats as a typed DataFrame, its
last field as colour indices and the report's count), or a sweep's grid (its merged stats).

    from colony_tools import run_colony, run_sweep
    run = run_colony(seed=5, ticks=100000, carriers=20, stats_every="10/decade", start="random")
    run.stats["heaps"].iloc[-1], run.field.shape, run.report
    runs = run_sweep("results", seeds="1-20", carriers="5,20", ticks=100000)
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib
from typing import NamedTuple, Optional, Union

import numpy as np
import pandas as pd

from .cli import Refusal
from .stats import read_sweep

# What run_colony chooses itself: the view, the pace and where the outputs go.
OWN = ("display", "delay", "rate", "interactive", "stats", "snapshot", "help", "version")


class Run(NamedTuple):
    stats: pd.DataFrame  # one row a sample, as read_sweep reads a --stats file
    field: np.ndarray  # height x width colour indices (0 ground, 1 load, 2 carrier, 3 loaded carrier)
    report: int  # the count colony reports at the end ("pocet nakladu")


def find_colony(program: Optional[str] = None) -> str:
    """The program to run: program, else $COLONY, else the build's beside the source tree's tools,
    else colony on PATH."""
    if program:
        return program
    if os.environ.get("COLONY"):
        return os.environ["COLONY"]
    built = os.path.join(os.path.dirname(__file__), os.pardir, os.pardir, "build", "colony")
    if os.path.isfile(built) and os.access(built, os.X_OK):
        return os.path.realpath(built)
    found = shutil.which("colony")
    if not found:
        raise Refusal("no colony program: install it, set COLONY, or pass program=")
    return found


def colony_arguments(options: dict) -> list:
    """Keyword arguments as colony's options: seed=5 is --seed 5, end_when_frozen=True is
    --end-when-frozen (False leaves it out), start=(40, 30) is --start 40,30."""
    arguments = []
    for key, value in options.items():
        name = key.replace("_", "-")
        if name in OWN:
            raise Refusal(f"run_colony chooses --{name} itself")
        if value is None or value is False:
            continue
        arguments.append(f"--{name}")
        if value is True:
            continue
        if isinstance(value, (tuple, list)):
            value = ",".join(str(v) for v in value)
        arguments.append(str(value))
    return arguments


def run_colony(*, ticks: int, program: Optional[str] = None, timeout: Optional[float] = None,
               **options: Union[int, str, bool, tuple]) -> Run:
    """Runs colony once, invisibly and flat out, for ticks ticks with the other options given
    (colony's own names, - as _); its stats file, its last field and its report. colony's
    refusal or failure raises Refusal with its message."""
    with tempfile.TemporaryDirectory(prefix="colony-run-") as folder:
        stats, snapshot = os.path.join(folder, "stats.csv"), os.path.join(folder, "field.png")
        command = [find_colony(program), "--display", "none", "--delay", "0", "--ticks", str(ticks),
                   *colony_arguments(options), "--stats", stats, "--snapshot", snapshot]
        done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=timeout)
        if done.returncode != 0:
            raise Refusal(done.stderr.strip() or f"colony ended with status {done.returncode}")
        report = int(done.stdout.split(":")[1].strip().rstrip("<"))
        return Run(read_sweep(stats), read_indexed_png(snapshot), report)


def run_sweep(results: str, *, program: Optional[str] = None, **options: Union[int, str, bool]) -> pd.DataFrame:
    """Runs colony-sweep into the folder results (resuming what is there), options as its own
    (seeds="1-20", carriers="5,20", start="100:100,random", end_when_frozen=True, jobs=4 ...), in
    a process of its own; the merged sweep.csv read. A sweep that fails raises Refusal with what
    it said."""
    arguments = ["--colony", find_colony(program)]
    for key, value in options.items():
        if value is not None and value is not False:
            arguments += [f"--{key.replace('_', '-')}"] + ([] if value is True else [str(value)])
    package_parent = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(filter(None, [package_parent, os.environ.get("PYTHONPATH")])))
    code = "import sys; from colony_tools.sweep import main; sys.exit(main(sys.argv[1:], here=''))"
    done = subprocess.run([sys.executable, "-c", code, *arguments, "--", results], stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, env=env)
    if done.returncode != 0:
        raise Refusal(done.stderr.strip() or f"colony-sweep ended with status {done.returncode}")
    return read_sweep(os.path.join(results, "sweep.csv"))


def read_indexed_png(path: str) -> np.ndarray:
    """The colour indices of an 8-bit indexed PNG (as colony's --snapshot writes it), height x width."""
    with open(path, "rb") as file:
        data = file.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise Refusal(f"{path}: not a PNG")
    at, chunks, width = 8, [], 0
    while at < len(data):
        size, kind = struct.unpack(">I4s", data[at : at + 8])
        body = data[at + 8 : at + 8 + size]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if (depth, colour) != (8, 3):
                raise Refusal(f"{path}: not an 8-bit indexed PNG")
        elif kind == b"IDAT":
            chunks.append(body)
        at += 12 + size
    rows = np.frombuffer(zlib.decompress(b"".join(chunks)), dtype=np.uint8).reshape(height, width + 1)
    field = rows[:, 1:].astype(np.int16)
    for y, kind in enumerate(rows[:, 0]):
        field[y] = _unfiltered(kind, field[y], field[y - 1] if y else np.zeros(width, np.int16))
    return field.astype(np.uint8)


def _unfiltered(kind: int, row: np.ndarray, above: np.ndarray) -> np.ndarray:
    """A row of one byte a pixel back from its PNG filter (none, sub, up, average or Paeth)."""
    if kind == 0:
        return row
    if kind == 2:
        return (row + above) & 0xFF
    out = row.copy()
    for x in range(len(row)):
        left = out[x - 1] if x else 0
        corner = above[x - 1] if x else 0
        if kind == 1:
            guess = left
        elif kind == 3:
            guess = (left + above[x]) // 2
        else:
            p = left + above[x] - corner
            guess = min((abs(p - left), 0, left), (abs(p - above[x]), 1, above[x]), (abs(p - corner), 2, corner))[2]
        out[x] = (row[x] + guess) & 0xFF
    return out
