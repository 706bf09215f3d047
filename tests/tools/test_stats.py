"""The reading API: a stats file or a sweep as a typed DataFrame, its columns from its header."""

import unittest

from support import HEADER_BEFORE_FROZEN as HEADER, ToolCase, colony_run, written

from colony_tools import read_sweep
from colony_tools.cli import Refusal
from colony_tools import figures, stats

ROWS = ["1,10,300,0,301,301,0,295,297,0,2,1.02,faithful,0",
        "1,10,300,1000,301,296,5,271,282,0,4,1.10,faithful,3"]


class StatsTest(ToolCase):
    def test_colony_file_typed(self):
        colony_run(self.path("run.csv"), 1, 10, 3000, rules="conserving")
        frame = read_sweep(self.path("run.csv"))
        self.assertEqual(list(frame.columns[:14]), HEADER.split(","))
        self.assertEqual(frame["tick"].tolist(), [0, 1000, 2000, 3000])
        self.assertEqual(str(frame["rules"].dtype), "category")
        self.assertEqual(frame["mean_heap"].dtype.kind, "f")
        for column in ("seed", "carriers", "loads", "tick", "heaps", "held"):
            self.assertEqual(frame[column].dtype.kind, "i", column)
        # Conserving: every load lies or is held.
        self.assertEqual(set(frame["left"]), {frame["placed"].iloc[0]})
        self.assertEqual(set(frame["lost"]), {0})

    def test_appended_columns_from_the_header(self):
        cases = [
            ("frozen", ["", "1000"], "Int64", [None, 1000]),
            ("frozen,width,height", ["3,320,200", "4,320,200"], "Int64", [3, 4]),
            ("note", ["a", "b"], "object", ["a", "b"]),
        ]
        for extra, values, dtype, expected in cases:
            with self.subTest(extra=extra):
                rows = [f"{row},{value}" for row, value in zip(ROWS, values)]
                frame = read_sweep(written(self.path("more.csv"), rows, f"{HEADER},{extra}"))
                first = extra.split(",")[0]
                self.assertEqual(str(frame[first].dtype), dtype)
                self.assertEqual([None if v is stats.pd.NA else v for v in frame[first].tolist()], expected)
                if "width" in extra:
                    self.assertIn("width", stats.group_keys(frame))

    def test_loss_is_read_from_ground_and_held(self):
        # The census (301) counts the loaded carriers hidden under others as lost; ground + held does not.
        frame = read_sweep(written(self.path("run.csv"), ROWS))
        self.assertEqual(frame["left"].tolist(), [301, 299])
        self.assertEqual(frame["lost"].tolist(), [0, 2])
        self.assertAlmostEqual(frame["largest_of_left"].iloc[1], 4 / 299)
        self.assertAlmostEqual(frame["largest_of_placed"].iloc[1], 4 / 301)

    def test_runs_put_in_order_repeated_headers_skipped(self):
        other = [r.replace("1,10,", "2,10,", 1) for r in ROWS]
        frame = read_sweep(written(self.path("mixed.csv"), [other[1], ROWS[1], HEADER, ROWS[0], other[0]]))
        self.assertEqual(list(zip(frame["seed"], frame["tick"])), [(2, 0), (2, 1000), (1, 0), (1, 1000)])
        self.assertEqual(frame["placed"].tolist(), [301, 301, 301, 301])

    def test_refusals_name_file_and_line(self):
        cases = [
            ("not,a,header", [], "line 1: not a colony stats file"),
            (HEADER, ROWS + [""], "line 4: not a stats row (1 fields, not 14)"),
            (HEADER, ROWS + ["1,10,300,2000,301,296,5,271,282,0,4,1.10,faithful,-3"], "line 4: not a stats row (field 14"),
            (HEADER, [ROWS[0] + ",7"], "line 2: not a stats row (15 fields, not 14)"),
            (HEADER + ",frozen", [ROWS[0] + ",soon"], "line 2: not a stats row (field 15, frozen"),
        ]
        for header, rows, words in cases:
            with self.subTest(words=words):
                path = written(self.path("bad.csv"), rows, header)
                with self.assertRaises(Refusal) as refused:
                    read_sweep(path)
                self.assertIn(f"{path}, {words}", str(refused.exception))

    def test_runs_of_other_starts_apart_concatenated_sweeps_read_as_one(self):
        for start in ("100,100", "random"):
            colony_run(self.path(f"{start}.csv"), 4, 10, 2000, start=start)
        with open(self.path("both.csv"), "wb") as out:
            for start in ("100,100", "random"):  # header and all, as cat would join them
                with open(self.path(f"{start}.csv"), "rb") as file:
                    out.write(file.read())
        for frame in (read_sweep(self.path("both.csv")),
                      read_sweep([self.path("100,100.csv"), self.path("random.csv")])):
            with self.subTest():
                self.assertEqual(frame["run"].nunique(), 2)
                self.assertEqual(stats.group_keys(frame)[-1], "start")
                self.assertEqual(list(frame["start"].unique()), ["100:100", "random"])
                self.assertEqual(frame["tick"].dtype.kind, "i")
        self.assertNotIn("start", stats.group_keys(read_sweep(self.path("random.csv"))))

    def test_carrier_steps_past_two_to_the_31_stay_apart(self):
        # 1,000 carriers at two ticks just past 2^31 carrier steps, three seeds each: each tick's
        # samples make their own median (10, then 20), none of both ticks mixed (15).
        rows = [f"{seed},1000,300,{tick},301,301,0,{heaps},9,0,2,1.02,faithful,0"
                for seed in (1, 2, 3) for tick, heaps in ((2_147_484, 10), (2_147_485, 20))]
        series = figures.Series(read_sweep(written(self.path("steps.csv"), rows)), "carrier-steps", "spread")
        self.assertEqual(series.cells["x"].tolist(), [2_147_484_000.0, 2_147_485_000.0])
        self.assertEqual(series.of("heaps")[0].tolist(), [10.0, 20.0])


if __name__ == "__main__":
    unittest.main()
