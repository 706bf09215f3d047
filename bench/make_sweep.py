#!/usr/bin/python3
"""Writes a sweep.csv the size of the project's grid (2 rules x 10 carriers x 100 seeds, 1,001 rows a
run: 2,002,001 lines) of made-up but well-formed rows, for timing the tools without running the grid.
    make_sweep.py OUT.csv"""
import sys

import numpy as np

HEADER = "seed,carriers,loads,tick,census,ground,carried,heaps,heaps4,big_heaps,largest,mean_heap,rules,held"


def main(out):
    rng = np.random.default_rng(1)
    ticks = np.arange(0, 1_000_001, 1000)
    with open(out, "w", newline="") as file:
        file.write(HEADER + "\r\n")
        for rules in ("faithful", "conserving"):
            for carriers in (1, 2, 5, 10, 20, 50, 100, 200, 500, 1000):
                for seed in range(1, 101):
                    scale = 1 + carriers * (1 + rng.random())
                    heaps = np.maximum(1, (295 / (1 + ticks * scale / 2e4) ** 0.7).astype(int))
                    held = np.minimum(carriers, rng.integers(0, 10, len(ticks)))
                    ground = np.maximum(0, 301 - held - (ticks * carriers // 4_000_000 if rules == "faithful" else 0))
                    largest = np.minimum(ground, 2 + ticks // 20000)
                    mean = np.where(heaps > 0, ground / heaps, 0)
                    rows = np.column_stack([
                        np.full_like(ticks, seed), np.full_like(ticks, carriers), np.full_like(ticks, 300),
                        ticks, ground + held, ground, held, heaps, heaps + 3, heaps // 4, largest,
                    ])
                    lines = [",".join(map(str, r)) + f",{m:.2f},{rules},{h}\r\n" for r, m, h in zip(rows.tolist(), mean, held)]
                    file.write("".join(lines))


if __name__ == "__main__":
    main(sys.argv[1])
