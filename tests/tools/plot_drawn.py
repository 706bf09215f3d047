"""The pictures colony-plot draws of one small sweep with no options, drawn once for the tests that only
read them: ctest runs this first (python3 plot_drawn.py FOLDER) and hands FOLDER to them as
COLONY_PLOT_DRAWN; run alone, a test draws them itself."""

import json
import os
import shutil
import sys

from support import merged, tool

RUNS = [(seed, carriers, 2500, "faithful") for seed in (1, 2, 3) for carriers in (1, 3)]


def draw(folder: str) -> None:
    """folder/sweep.csv of colony's real runs, its pictures as folder/p-NAME.EXT, and the plot's status
    and stderr in folder/result.json."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    sweep = merged(os.path.join(folder, "sweep.csv"), RUNS)
    result = tool("colony-plot", "-o", os.path.join(folder, "p"), sweep)
    with open(os.path.join(folder, "result.json"), "w") as file:
        json.dump({"status": result.returncode, "stderr": result.stderr}, file)


if __name__ == "__main__":
    draw(sys.argv[1])
