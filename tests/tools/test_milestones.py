"""A run's milestones, one row a run, beside the sweep."""

import os
import unittest

from support import HEADER_BEFORE_FROZEN as HEADER, ToolCase, written

from colony_tools import milestones, read_sweep


def row(seed, tick, heaps, ground, held, rules="faithful", frozen=None):
    text = f"{seed},10,300,{tick},{ground + held},{ground},{held},{heaps},{heaps},0,2,1.00,{rules},{held}"
    return text if frozen is None else f"{text},{frozen}"


# Seed 1 falls to 5 heaps at 2,000 and empties its ground at 3,000; seed 2 gets to 20 heaps only.
RUNS = [row(1, 0, 60, 290, 0), row(1, 1000, 20, 250, 10), row(1, 2000, 5, 100, 20), row(1, 3000, 0, 0, 40),
        row(2, 0, 60, 290, 0), row(2, 1000, 30, 280, 5), row(2, 2000, 20, 270, 9), row(2, 3000, 20, 265, 9)]


class MilestonesTest(ToolCase):
    def test_one_row_a_run(self):
        table = milestones.compute(read_sweep(written(self.path("sweep.csv"), RUNS)))
        expected = {
            "seed": [1, 2], "ticks": [3000, 3000],
            "reached_50": [1000, 1000], "reached_20": [1000, 2000], "reached_10": [2000, None],
            "reached_5": [2000, None], "reached_1": [3000, None], "ground_empty": [3000, None],
            "frozen": [None, None], "placed": [290, 290], "ground_end": [0, 265], "held_end": [40, 9],
        }
        for column, values in expected.items():
            with self.subTest(column=column):
                found = [None if v is milestones.pd.NA else v for v in table[column].tolist()]
                self.assertEqual(found, values)

    def test_frozen_from_the_file(self):
        rows = [r + ("," if i < 3 else ",2500") for i, r in enumerate(RUNS[:4])]
        table = milestones.compute(read_sweep(written(self.path("sweep.csv"), rows, HEADER + ",frozen")))
        self.assertEqual(table["frozen"].tolist(), [2500])

    def test_written_beside_the_sweep(self):
        os.mkdir(self.path("results"))
        sweep = written(self.path("results", "sweep.csv"), RUNS)
        path = milestones.write_beside(sweep)
        self.assertEqual(path, self.path("results", "milestones.csv"))
        with open(path, newline="") as file:
            lines = file.readlines()
        self.assertEqual(lines[0], "rules,carriers,loads,seed,ticks,reached_50,reached_20,reached_10,reached_5,"
                                   "reached_1,ground_empty,frozen,placed,ground_end,held_end\r\n")
        self.assertEqual(lines[2], "faithful,10,300,2,3000,1000,2000,,,,,,290,265,9\r\n")
        self.assertEqual(sorted(os.listdir(self.path("results"))), ["milestones.csv", "sweep.csv"])


if __name__ == "__main__":
    unittest.main()
