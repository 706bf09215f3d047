"""The pictures at their edges, read from matplotlib's own figures: what a band, a label or a mark
says where a sweep has no frozen run, one group, runs that never got there, ten panels or fields of
several sizes."""

import numpy as np

from support import ToolCase, colony_run

from colony_tools import read_sweep
from colony_tools import figures


def legend_of(fig):
    legends = [legend for ax in fig.axes for legend in ([ax.get_legend()] if ax.get_legend() else [])]
    return legends[0]


class FiguresTest(ToolCase):
    def sweep(self, runs, name="sweep"):
        """runs: (seed, carriers, ticks, options...) read as one sweep."""
        paths = []
        for i, (seed, carriers, ticks, *more) in enumerate(runs):
            paths.append(self.path(f"{name}{i}.csv"))
            colony_run(paths[-1], seed, carriers, ticks, **dict(more))
        return read_sweep(paths)

    def drawn(self, frame, draw, panels="rules", band="spread"):
        layout = figures.Layout(frame, panels)
        series = figures.Series(frame, "ticks", band)
        return draw(frame, series, layout)

    def test_no_run_frozen_draws_no_band_and_says_so(self):
        frame = self.sweep([(seed, 10, 3000) for seed in (1, 2, 3)])
        fig = self.drawn(frame, lambda f, s, lay: figures.draw_frozen(f, s, lay, "ticks"))
        ax = fig.axes[0]
        self.assertEqual(len(ax.collections), 0, "a band drawn where no run froze")
        labels = [text.get_text() for text in legend_of(fig).get_texts()]
        self.assertEqual(labels, ["10 carriers, 300 loads: none of 3 froze"])

    def test_one_group_is_named_and_the_band_in_its_colour(self):
        frame = self.sweep([(seed, 3, 3000) for seed in (1, 2, 3)])
        fig = self.drawn(frame, lambda f, s, lay: figures.draw_against_time(f, s, lay, figures.TIME_ROWS, "", "ticks"))
        legend = legend_of(fig)
        labels = [text.get_text() for text in legend.get_texts()]
        self.assertEqual(labels[0], "3 carriers, 300 loads")
        self.assertNotIn("median", labels)
        band = fig.axes[0].collections[0].get_facecolor()[0][:3]
        patch = legend.get_patches()[-1].get_facecolor()[:3]
        self.assertEqual(tuple(np.round(patch, 3)), tuple(np.round(band, 3)), "the band's colour in the legend")

    def test_never_got_there_stands_just_past_the_runs_end(self):
        frame = self.sweep([(seed, carriers, 4000) for seed in (1, 2) for carriers in (1, 50)])
        fig = figures.draw_merging(frame, figures.Layout(frame, "rules"), 5, "ticks")
        ax = fig.axes[0]
        marks = [c for c in ax.collections if c.get_label() == "never got there (how many)"]
        self.assertEqual(len(marks), 1)
        heights = marks[0].get_offsets()[:, 1]
        self.assertTrue(np.all((heights > 4000) & (heights <= 4000 * 1.3)), heights)

    def test_ten_panels_labels_do_not_run_into_each_other(self):
        frame = self.sweep([(1, carriers, 2000, ("rules", rules)) for carriers in range(1, 11)
                            for rules in ("faithful", "conserving")])
        fig = self.drawn(frame, lambda f, s, lay: figures.draw_against_time(f, s, lay, figures.TIME_ROWS, "", "ticks"),
                         panels="carriers")
        renderer = fig.canvas.get_renderer()
        boxes = [ax.yaxis.label.get_window_extent(renderer) for ax in fig.axes if ax.get_ylabel()]
        self.assertEqual(len(boxes), 3)
        for upper, lower in zip(boxes, boxes[1:]):
            self.assertGreater(upper.y0, lower.y1, "two y labels overlap")

    def test_fields_of_several_sizes_have_a_picture_per_area(self):
        frame = self.sweep([(seed, 10, 2000, ("field", "320x200")) for seed in (1, 2)]
                           + [(seed, 40, 2000, ("field", "640x400")) for seed in (1, 2)])
        areas = figures.per_area(frame)
        self.assertIsNotNone(areas)
        big = areas["width"] == 640
        self.assertTrue(np.allclose(areas.loc[big, "heaps_per_area"], areas.loc[big, "heaps"] / 4))
        drawn = figures.draw_all(frame, {"axis": "ticks", "band": "interval", "panels": "rules", "heaps": 5,
                                         "pictures": None, "source": "sweep"})
        self.assertIn("area", drawn)
        self.assertIsNone(figures.per_area(self.sweep([(1, 10, 2000)], "one")))

    def test_runs_frozen_and_running_apart(self):
        # Seed 11 with one carrier among 3001 loads freezes within a thousand ticks; seed 1 does not.
        frame = self.sweep([(seed, 1, 20000, ("loads", 3000)) for seed in (11, 1)])
        fates = figures.with_fate(frame)
        self.assertEqual(sorted(fates.groupby("run")["fate"].first()),
                         ["frozen by its end", "still running at its end"])
        fig = figures.draw_split(fates, "ticks", "spread")
        labels = [text.get_text() for text in legend_of(fig).get_texts()]
        self.assertIn("frozen by its end", labels)
        self.assertIn("still running at its end", labels)
        self.assertIsNone(figures.with_fate(self.sweep([(1, 10, 2000)], "none")))
