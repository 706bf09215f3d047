"""The pictures colony-plot draws, with matplotlib's Agg backend, from a sweep as stats.read_sweep reads it."""

import io
import math
import textwrap
from typing import Any, Callable, Dict, List, Optional, Sequence, Tuple

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402 (after the backend is chosen)
import numpy as np  # noqa: E402
import pandas as pd  # noqa: E402
from matplotlib.artist import Artist  # noqa: E402
from matplotlib.axes import Axes  # noqa: E402
from matplotlib.axis import Axis  # noqa: E402
from matplotlib.figure import Figure  # noqa: E402
from matplotlib.lines import Line2D  # noqa: E402
from matplotlib.patches import Patch  # noqa: E402
from matplotlib.ticker import FuncFormatter, LogLocator, NullFormatter  # noqa: E402

from . import estimate, stats  # noqa: E402
from .cli import counted, grouped  # noqa: E402

plt.rcParams.update({
    "svg.fonttype": "none",  # text stays text in the SVG: searchable, and smaller
    "svg.hashsalt": "colony",  # the same file draws the same SVG
    "font.size": 10,
    "axes.grid": True,
    "grid.alpha": 0.3,
})
ZERO = 0.5  # where a count of 0 stands on a log axis, on a line marked 0
STYLES = ("-", "--", ":", "-.")
# The quantities against time: column, axis label, and axis: log (0 on a line of its own), linear
# from 0, or a share from 0 to 1.
TIME_ROWS = (
    ("heaps", "heaps (joined through 8 neighbours)", "log"),
    ("left", "loads left (lying and held)", "linear"),
    ("largest", "loads in the largest heap", "log"),
)
# Per area, for fields of several sizes: a count per 64,000 pixels (a 320 x 200 field).
AREA_ROWS = (
    ("heaps_per_area", "heaps per 320 x 200 of field", "log"),
    ("left_per_area", "loads left per 320 x 200 of field", "linear"),
)
SHARE_ROWS = (
    ("left_of_placed", "loads left, of the loads placed", "share"),
    ("largest_of_placed", "the largest heap, of the loads placed", "share"),
    ("largest_of_left", "the largest heap, of the loads left", "share"),
)


def key_words(key: str, value: Any) -> str:
    if key == "rules":
        return str(value)
    if key == "carriers":
        return counted(value, "carrier")
    if key == "loads":
        return counted(value, "load")
    if key == "fate":
        return str(value)
    if key == "start":
        return "a random start" if value == "random" else "a start at ({}, {})".format(*str(value).split(":"))
    return f"{key} {grouped(value)}"


def series_words(named: Dict[str, Any]) -> List[str]:
    """The words of a series' keys; a field's width and height as one size."""
    words = []
    for key, value in named.items():
        if key == "height" and "width" in named:
            continue
        if key == "width" and "height" in named:
            words.append(f"a {value}x{named['height']} field")
        else:
            words.append(key_words(key, value))
    return words


class Series:
    """The samples of a sweep summed up per group and tick: medians, bands and the cells' keys."""

    def __init__(self, frame: pd.DataFrame, axis: str, band: str, extra: Sequence[str] = ()) -> None:
        self.keys = stats.group_keys(frame) + list(extra)
        cells = frame.groupby(self.keys + ["tick"], sort=True, observed=True)
        ids = cells.ngroup().to_numpy()
        count = int(ids.max()) + 1
        firsts = np.zeros(count, dtype=np.int64)
        firsts[ids[::-1]] = np.arange(len(ids))[::-1]
        table = frame[self.keys + ["tick"]].iloc[firsts].reset_index(drop=True)
        ticks = table["tick"].to_numpy().astype(float)
        x = ticks * table["carriers"].to_numpy() if axis == "carrier-steps" else ticks
        # On log axes a hundred points a decade draw every bend; a sweep sampled every 1,000
        # ticks has 900 in its last decade. The rows of the cells left out are not sorted either.
        series = table.groupby(self.keys, sort=False, observed=True).ngroup().to_numpy()
        with np.errstate(divide="ignore"):
            bins = np.floor(np.log10(x) * 100)
        kept = x > 0
        last_of_series = np.r_[series[1:] != series[:-1], True]
        first_in_bin = np.r_[True, (series[1:] != series[:-1]) | (bins[1:] != bins[:-1])]
        kept &= first_in_bin | last_of_series
        renumbered = np.cumsum(kept) - 1
        rows = kept[ids]
        self.cells = table[kept].reset_index(drop=True)
        self.cells["rules"] = self.cells["rules"].astype(str)
        self.cells["x"] = x[kept]
        self.band = band
        self.ids, self.count = renumbered[ids[rows]], int(kept.sum())
        self.rows = rows
        self.frame = frame

    def of(self, column: str) -> Tuple[np.ndarray, np.ndarray, np.ndarray]:
        """Per cell: median, band low, band high of column."""
        grouped_values = estimate.Grouped(self.ids, self.frame[column].to_numpy()[self.rows], self.count)
        median = grouped_values.quantile(0.5)
        if self.band == "interval":
            low, high = grouped_values.median_interval()
        else:
            low, high = grouped_values.quantile(0.1), grouped_values.quantile(0.9)
        return median, low, high


class Layout:
    """The panels (one a rules, or one a number of carriers) and, within each, the series drawn: a
    colour for each value of the first other key that varies, a line style for the rest."""

    def __init__(self, frame: pd.DataFrame, panels: str, extra: Sequence[str] = ()) -> None:
        keys = stats.group_keys(frame) + list(extra)
        values = {key: sorted(frame[key].dropna().unique().tolist(), key=order(key)) for key in keys}
        self.by = panels
        self.panels = values[panels]
        others = [key for key in keys if key != panels and len(values[key]) > 1]
        # What every series shares, said in the label when nothing sets them apart: 10 carriers.
        self.same = {key: values[key][0] for key in ("carriers", "loads") if key != panels and len(values[key]) == 1}
        self.colour_key = others[0] if others else None
        self.style_keys = others[1:]
        self.keys = keys
        self.values = values
        self.others = others
        colours = values[self.colour_key] if self.colour_key else [None]
        if len(colours) <= 10:
            palette = plt.get_cmap("tab10").colors
            self.colour = {v: palette[i] for i, v in enumerate(colours)}
        else:
            ramp = plt.get_cmap("viridis")
            self.colour = {v: ramp(i / (len(colours) - 1)) for i, v in enumerate(colours)}
        styles = sorted({tuple(row) for row in frame[self.style_keys].drop_duplicates().itertuples(index=False)})
        self.style = {s: STYLES[i % len(STYLES)] for i, s in enumerate(styles)}

    def title(self, panel: Any) -> str:
        return key_words(self.by, panel)

    def series_in(self, cells: pd.DataFrame, panel: Any) -> List[Tuple[str, Any, str, np.ndarray]]:
        """(label, colour, line style, the cells' rows) of each series in panel, in the keys' order."""
        inside = cells[cells[self.by].astype(str) == str(panel)]
        combos = sorted({tuple(row) for row in inside[self.others].itertuples(index=False)},
                        key=lambda combo: [self.values[k].index(v) for k, v in zip(self.others, combo)])
        found = []
        for combo in combos or ([()] if len(inside) else []):
            named = dict(zip(self.others, combo))
            mask = np.ones(len(inside), dtype=bool)
            for key, value in named.items():
                mask &= (inside[key] == value).to_numpy()
            colour = self.colour[named[self.colour_key]] if self.colour_key else plt.get_cmap("tab10").colors[0]
            style = self.style.get(tuple(named[k] for k in self.style_keys), "-")
            label = ", ".join(series_words(named)) or ", ".join(series_words(self.same))
            found.append((label, colour, style, inside.index.to_numpy()[mask]))
        return found


def order(key: str) -> Callable[[Any], Any]:
    if key == "rules":
        return lambda v: stats.RULES_ORDER.index(v) if v in stats.RULES_ORDER else len(stats.RULES_ORDER)
    return lambda v: v


def x_words(axis: str) -> str:
    return "ticks" if axis == "ticks" else "carrier steps (carriers x ticks)"


def log_counts(ax: Axes, values: np.ndarray) -> None:
    """A log y axis for counts, a 0 standing on its own line marked 0 when there is one."""
    ax.set_yscale("log")
    plain_numbers(ax.yaxis)
    if np.any(values <= 0):
        top = max(float(np.nanmax(values)), 1.0)
        ticks = [ZERO] + [m * 10.0**e for e in range(0, int(math.floor(math.log10(top))) + 1) for m in (1, 2, 5)
                          if m * 10.0**e <= top]
        ax.set_yticks(ticks, ["0"] + [grouped(t) for t in ticks[1:]])
        ax.set_ylim(ZERO * 0.8, top * 1.6)


def on_log(values: np.ndarray) -> np.ndarray:
    return np.where(values > 0, values, ZERO)


def band_patch(handles: Dict[str, Line2D], label: str) -> Patch:
    """The band's entry in the legend: in the colour of the one series drawn, grey (each band in its
    series' colour) when there are several."""
    colours = {tuple(np.round(matplotlib.colors.to_rgba(h.get_color()), 4)) for h in handles.values()}
    colour = next(iter(colours)) if len(colours) == 1 else "0.5"
    return Patch(color=colour, alpha=0.18 if len(colours) == 1 else 0.3, linewidth=0, label=label)


def legend(axes: np.ndarray, handles: List[Artist]) -> None:
    """One legend for the figure, outside the panels, beside the top right one."""
    axes[0][-1].legend(handles=handles, loc="upper left", bbox_to_anchor=(1.03, 1.0), frameon=False)


def plain_numbers(axis: Axis) -> None:
    """Numbers on a log axis as people read them (1,000, not 10^3)."""
    axis.set_major_locator(LogLocator(base=10, subs=(1.0, 2.0, 5.0)))
    axis.set_major_formatter(FuncFormatter(lambda value, _: grouped(value) if value >= 1 else f"{value:g}"))
    axis.set_minor_formatter(NullFormatter())


def band_words(band: str) -> str:
    return "the median's 95 % interval" if band == "interval" else "10 to 90 % of the runs"


def seeds_words(frame: pd.DataFrame) -> str:
    return counted(frame["seed"].nunique(), "seed")


def panel_grid(rows: int, layout: Layout, width: float = 5.2, height: float = 2.9) -> Tuple[Figure, np.ndarray]:
    columns = len(layout.panels)
    if columns > 3:  # one a number of carriers: narrower, so that ten fit on a page's width
        width, height = 3.0, 2.4
    fig, axes = plt.subplots(rows, columns, figsize=(width * columns, height * rows + 0.8), sharex=True,
                             sharey="row", squeeze=False)
    fig.narrow = columns > 3
    return fig, axes


def y_label(fig: Figure, ax: Axes, label: str) -> None:
    """An axis label, on as many lines as a short panel needs for its neighbours' not to run into it."""
    ax.set_ylabel(textwrap.fill(label, 24) if getattr(fig, "narrow", False) else label)


def draw_against_time(frame: pd.DataFrame, series: Series, layout: Layout, rows: Sequence[Tuple[str, str, str]],
                      suptitle: str, axis: str) -> Figure:
    fig, axes = panel_grid(len(rows), layout)
    cells = series.cells
    x = cells["x"].to_numpy()
    shown = x > 0  # log axes: time 0 left out
    handles = {}
    for r, (column, label, scale) in enumerate(rows):
        on_log_axis = scale == "log"
        median, low, high = series.of(column)
        for c, panel in enumerate(layout.panels):
            ax = axes[r][c]
            for name, colour, style, index in layout.series_in(cells, panel):
                index = index[shown[index]]
                if len(index) == 0:
                    continue
                xs = x[index]
                m, lo, hi = median[index], low[index], high[index]
                if on_log_axis:
                    m, lo, hi = on_log(m), on_log(lo), on_log(hi)
                ax.fill_between(xs, lo, hi, color=colour, alpha=0.18, linewidth=0)
                ax.plot(xs, m, color=colour, linestyle=style, linewidth=1.6)
                handles.setdefault(name, Line2D([], [], color=colour, linestyle=style, linewidth=1.6, label=name))
            ax.set_xscale("log")
            if on_log_axis:
                log_counts(ax, np.r_[median[shown], low[shown]])
            elif scale == "share":
                ax.set_ylim(0, 1.05)
            else:
                ax.set_ylim(0, float(np.nanmax(high[shown])) * 1.05 or 1)
            if r == 0:
                ax.set_title(layout.title(panel))
            if c == 0:
                y_label(fig, ax, label)
            if r == len(rows) - 1:
                ax.set_xlabel(x_words(axis))
    legend(axes, list(handles.values()) + [band_patch(handles, f"band: {band_words(series.band)}")])
    fig.suptitle(suptitle)
    return fig


def reached(frame: pd.DataFrame, target: int, axis: str) -> pd.DataFrame:
    """Per run: its group, whether it got to target heaps or fewer, and when (or its last time)."""
    ids = frame["run"].to_numpy()
    ends = stats.run_ends(frame)
    hits = np.flatnonzero(frame["heaps"].to_numpy() <= target)
    found, first = np.unique(ids[hits], return_index=True)
    ticks = ends["tick"].to_numpy().astype(float)
    got = np.zeros(len(ends), dtype=bool)
    got[found] = True
    ticks[found] = frame["tick"].to_numpy()[hits[first]]
    if axis == "carrier-steps":
        ticks = ticks * ends["carriers"].to_numpy()
    ends["got"] = got
    ends["when"] = ticks
    ends["rules"] = ends["rules"].astype(str)
    return ends


def draw_merging(frame: pd.DataFrame, layout: Layout, target: int, axis: str) -> Figure:
    runs = reached(frame, target, axis)
    panels = sorted(runs["rules"].unique().tolist(), key=order("rules"))
    fig, axes = plt.subplots(1, len(panels), figsize=(5.6 * len(panels), 5.2), sharey=True, squeeze=False)
    got_times = runs.loc[runs["got"], "when"].to_numpy()
    all_times = runs["when"].to_numpy()
    first_x = frame.loc[frame["tick"] > 0, "tick"].min()
    smallest = float(first_x * (1 if axis == "ticks" else frame["carriers"].min())) if not math.isnan(first_x) else 1.0
    end = max(float(np.max(all_times)) if len(all_times) else 1.0, smallest)  # the longest run's
    top = end * 1.25  # where "never got there" stands: just past the runs' end, not at twice it
    zero = smallest / 2
    carriers_all = np.sort(runs["carriers"].unique())
    words = x_words(axis)
    for c, rules in enumerate(panels):
        ax = axes[0][c]
        these = runs[runs["rules"] == rules]
        got = these[these["got"]]
        never = these[~these["got"]]
        ax.scatter(got["carriers"], np.where(got["when"] > 0, got["when"], zero), s=9, alpha=0.45,
                   color="#4169a8", label="a run", linewidths=0)
        medians = []
        for carriers, group in these.groupby("carriers"):
            times = np.sort(np.where(group["got"], group["when"], np.inf))
            middle = np.median(times)
            if np.isfinite(middle):
                medians.append((carriers, middle if middle > 0 else zero))
        if medians:
            mx, my = zip(*medians)
            ax.plot(mx, my, "s-", color="#1f3a93", linewidth=2, markersize=4, label="median over its runs")
        if len(never):
            counts = never.groupby("carriers").size()
            ax.scatter(counts.index, [top] * len(counts), marker="v", s=40, color="#d02020",
                       label="never got there (how many)")
            for carriers, n in counts.items():
                ax.annotate(grouped(n), (carriers, top), textcoords="offset points", xytext=(0, 7), ha="center",
                            fontsize=8, color="#d02020")
            within = grouped(never["when"].max())
            said = f"{grouped(len(never))} of {grouped(len(these))} runs never got there within {within} {words}"
        else:
            said = "every run got there"
        ax.axhline(end, color="0.5", linewidth=0.8, linestyle="--")
        ax.set_title(f"{rules}: {said}", fontsize=9)
        ax.set_xscale("log")
        ax.set_yscale("log")
        plain_numbers(ax.xaxis)
        plain_numbers(ax.yaxis)
        if len(carriers_all) > 1:
            ax.set_xlim(carriers_all[0] / 1.3, carriers_all[-1] * 1.3)
        else:
            ax.set_xlim(carriers_all[0] / 2, carriers_all[0] * 2)
        low = zero if (len(got_times) and np.any(got_times == 0)) else None
        ax.set_ylim(low / 1.5 if low else None, top * 1.35)
        ax.set_xlabel("carriers")
        if c == 0:
            ax.set_ylabel(f"{words} until {counted(target, 'heap')} or fewer")
        ax.legend(loc="lower left", fontsize=8)
    fig.suptitle(f"Each dot a run ({seeds_words(frame)}); the median counts a run that never got there as later than any")
    return fig


def local_slopes(x: np.ndarray, heaps: np.ndarray, per_decade: int = 4) -> Tuple[np.ndarray, np.ndarray]:
    """d log heaps / d log x of a curve, between points a 1/per_decade decade apart, at their middles;
    only while there are 5 heaps or more (below, each heap that joins another is a step)."""
    keep = (x > 0) & (heaps >= 5)
    x, heaps = x[keep], heaps[keep]
    if len(x) < 2:
        return np.array([]), np.array([])
    logs = np.log10(x)
    targets = np.arange(math.ceil(logs[0] * per_decade), math.floor(logs[-1] * per_decade) + 1) / per_decade
    picks = np.unique(np.abs(logs[:, None] - targets[None, :]).argmin(axis=0))
    if len(picks) < 2:
        picks = np.array([0, len(x) - 1])
    lx, lh = logs[picks], np.log10(heaps[picks])
    return 10 ** ((lx[1:] + lx[:-1]) / 2), np.diff(lh) / np.diff(lx)


def draw_slopes(frame: pd.DataFrame, series: Series, layout: Layout, axis: str) -> Figure:
    fig, axes = panel_grid(1, layout, height=4.2)
    cells = series.cells
    x = cells["x"].to_numpy()
    median, _, _ = series.of("heaps")
    handles = {}
    for c, panel in enumerate(layout.panels):
        ax = axes[0][c]
        for name, colour, style, index in layout.series_in(cells, panel):
            xs, slopes = local_slopes(x[index], median[index])
            if len(xs):
                ax.plot(xs, slopes, color=colour, linestyle=style, marker=".", linewidth=1.4)
                handles.setdefault(name, Line2D([], [], color=colour, linestyle=style, marker=".", label=name))
        ax.axhline(0, color="0.4", linewidth=0.8)
        ax.set_xscale("log")
        ax.set_title(layout.title(panel))
        ax.set_xlabel(x_words(axis))
        if c == 0:
            y_label(fig, ax, "local slope, d log heaps / d log time")
    legend(axes, list(handles.values()))
    fig.suptitle(f"The median heaps' local slope over quarter decades ({seeds_words(frame)}), while 5 heaps "
                 "or more: a power law is a flat line, at minus its exponent")
    return fig


def frozen_shares(ends: pd.DataFrame, ticks: np.ndarray, axis: str) -> np.ndarray:
    """For runs (rows of ends), at each of ticks: runs frozen from then or earlier, runs that went on
    as far, and that share with its Wilson interval."""
    scale = ends["carriers"].to_numpy() if axis == "carrier-steps" else 1
    frozen = np.sort(ends["frozen"].astype("Int64").to_numpy(dtype=float, na_value=np.inf) * scale)
    lasted = np.sort(ends["tick"].to_numpy().astype(float) * scale)
    counted = len(lasted) - np.searchsorted(lasted, ticks, side="left")
    found = np.searchsorted(frozen, ticks, side="right")
    return np.array([estimate.wilson(int(min(k, n)), int(n)) for k, n in zip(found, counted)]).reshape(-1, 3)


def draw_frozen(frame: pd.DataFrame, series: Series, layout: Layout, axis: str) -> Figure:
    """The share of the runs frozen by each time: from the tick each repeats from, as far as the file
    tells (a run found frozen only after its last row counts as not frozen)."""
    fig, axes = panel_grid(1, layout, height=3.6)
    ends = stats.run_ends(frame)
    cells = series.cells
    x = cells["x"].to_numpy()
    handles = {}
    for c, panel in enumerate(layout.panels):
        ax = axes[0][c]
        for name, colour, style, index in layout.series_in(cells, panel):
            index = index[x[index] > 0]
            if len(index) == 0:
                continue
            cell = cells.iloc[index[0]]
            mine = np.ones(len(ends), dtype=bool)
            for key in series.keys:
                mine &= (ends[key].astype(str) == str(cell[key])).to_numpy()
            shares = frozen_shares(ends[mine], x[index], axis)
            if not ends[mine]["frozen"].notna().any():
                # None froze: a line at 0, with no band that would read as a share frozen.
                name = f"{name}: none of {grouped(int(mine.sum()))} froze"
                ax.plot(x[index], shares[:, 0], color=colour, linestyle=":", linewidth=1.6)
                handles.setdefault(name, Line2D([], [], color=colour, linestyle=":", linewidth=1.6, label=name))
                continue
            ax.fill_between(x[index], shares[:, 1], shares[:, 2], color=colour, alpha=0.18, linewidth=0)
            ax.plot(x[index], shares[:, 0], color=colour, linestyle=style, linewidth=1.6)
            handles.setdefault(name, Line2D([], [], color=colour, linestyle=style, linewidth=1.6, label=name))
        ax.set_xscale("log")
        ax.set_ylim(0, 1.05)
        ax.set_title(layout.title(panel))
        ax.set_xlabel(x_words(axis))
        if c == 0:
            y_label(fig, ax, "share of the runs frozen")
    banded = {name: h for name, h in handles.items() if h.get_linestyle() != ":"}
    legend(axes, list(handles.values()) + ([band_patch(banded, "band: its 95 % Wilson interval")] if banded else []))
    fig.suptitle(f"The share of the runs ({seeds_words(frame)}) frozen by then: repeating for ever from the "
                 "tick their cycle starts")
    return fig


def per_area(frame: pd.DataFrame) -> Optional[pd.DataFrame]:
    """frame with heaps and loads left per 64,000 pixels beside its columns, when it holds fields of
    several sizes; else None."""
    if "width" not in frame.columns or len(frame[["width", "height"]].drop_duplicates()) < 2:
        return None
    areas = (frame["width"].to_numpy() * frame["height"].to_numpy()) / 64000.0
    frame = frame.copy()
    frame["heaps_per_area"] = frame["heaps"].to_numpy() / areas
    frame["left_per_area"] = frame["left"].to_numpy() / areas
    return frame


def with_fate(frame: pd.DataFrame) -> Optional[pd.DataFrame]:
    """The runs of the groups in which some run froze, each marked frozen by its end or still
    running there (column fate); None when no run froze."""
    if "frozen" not in frame.columns:
        return None
    ends = stats.run_ends(frame)
    froze = ends["frozen"].notna().to_numpy()
    if not froze.any():
        return None
    keys = stats.group_keys(frame)
    some = ends.loc[froze, keys].drop_duplicates()
    fate = np.where(froze, "frozen by its end", "still running at its end")
    ids = frame["run"].to_numpy()
    marked = frame.assign(fate=fate[ids])
    chosen = marked.merge(some.assign(chosen=True), on=keys, how="left")["chosen"].fillna(False).to_numpy(dtype=bool)
    return marked[chosen].reset_index(drop=True)


def draw_split(frame: pd.DataFrame, axis: str, band: str) -> Figure:
    """The median heaps of the runs that froze and of those still running, in the groups where some
    froze: the flattening of their median is the frozen runs' share growing."""
    series = Series(frame, axis, band, extra=("fate",))
    layout = Layout(frame, "rules", extra=("fate",))
    fig = draw_against_time(frame, series, layout, TIME_ROWS[:1],
                            f"Runs frozen by their end and runs still running, apart: the median over each "
                            f"({seeds_words(frame)} in all), and the band of {band_words(band)}", axis)
    return fig


def draw_all(frame: pd.DataFrame, settings: Dict[str, Any]) -> Dict[str, Dict[str, bytes]]:
    """Draws the pictures asked for (all when none are) as PNG and SVG:
    {NAME: {"png": bytes, "svg": bytes}}, in order."""
    axis, band = settings["axis"], settings["band"]
    layout = Layout(frame, settings["panels"])
    series = Series(frame, axis, band)
    if not np.any(series.cells["x"].to_numpy() > 0):
        from .cli import Refusal

        raise Refusal(f"{settings['source']} holds only tick 0")
    about = f"The median over {seeds_words(frame)}, and the band of {band_words(band)}"
    pictures = {
        "time": lambda: draw_against_time(frame, series, layout, TIME_ROWS, about, axis),
        "merging": lambda: draw_merging(frame, layout, settings["heaps"], axis),
        "shares": lambda: draw_against_time(frame, series, layout, SHARE_ROWS,
                                            "Clustering and loss apart: " + about[0].lower() + about[1:], axis),
        "slopes": lambda: draw_slopes(frame, series, layout, axis),
    }
    if "frozen" in frame.columns:
        pictures["frozen"] = lambda: draw_frozen(frame, series, layout, axis)
    fates = with_fate(frame)
    if fates is not None:
        pictures["split"] = lambda: draw_split(fates, axis, band)
    areas = per_area(frame)
    if areas is not None:
        pictures["area"] = lambda: draw_against_time(
            areas, Series(areas, axis, band), layout, AREA_ROWS,
            f"Per area (64,000 pixels, a 320 x 200 field): the median over {seeds_words(frame)}, and the band "
            f"of {band_words(band)}", axis)
    pictures = {name: draw for name, draw in pictures.items() if name in (settings["pictures"] or pictures)}
    drawn = {}
    for name, draw in pictures.items():
        fig = draw()
        # The legend stands outside the panels: the picture is cut to what is drawn, measured once.
        box = fig.get_tightbbox(fig.canvas.get_renderer()).padded(0.1)
        drawn[name] = {}
        for ext in ("png", "svg"):
            picture = io.BytesIO()
            fig.savefig(picture, format=ext, dpi=100, bbox_inches=box,
                        metadata={"Date": None} if ext == "svg" else None)
            drawn[name][ext] = picture.getvalue()
        plt.close(fig)
    return drawn
