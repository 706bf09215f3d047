"""The numbers colony-summary prints, worked out once and then written as CSV or as a table."""

import csv
import math
from typing import IO, Any, Iterable, List, Sequence, Tuple, Union

import numpy as np
import pandas as pd

from . import estimate, milestones, stats

BOOTSTRAP = "bootstrap 95 % over the seeds"
WILSON = "Wilson 95 %"
MILESTONE_WORDS = {
    "end": "at the end of each run",
    "ground_empty": "when the ground first empties",
    "frozen": "when the run froze",
}
FIELDS_AFTER_KEYS = ("ticks", "runs", "quantity", "at", "statistic", "value", "low", "high", "interval")


def point_words(point: Union[int, str]) -> str:
    if isinstance(point, int):
        return f"at tick {point:,}"
    if point in MILESTONE_WORDS:
        return MILESTONE_WORDS[point]
    return f"when the heaps first fall to {point.split('_')[1]} or fewer ({point})"


def milestone_words(name: str) -> str:
    return point_words(name).replace("when ", "", 1) if name != "end" else name


def rows_at(frame: pd.DataFrame, table: pd.DataFrame, point: Union[int, str]) -> np.ndarray:
    """Per run, the index of its row at point (a tick, end or a milestone), or -1 where it has none."""
    ids = frame["run"].to_numpy()
    runs = len(table)
    last = np.flatnonzero(np.r_[ids[1:] != ids[:-1], True])
    if point == "end":
        return last
    if point == "frozen":
        frozen = table["frozen"].to_numpy(dtype=float, na_value=np.nan)
        after = frame["tick"].to_numpy() >= frozen[ids]
        return milestones.first_rows(ids, after, runs)
    if isinstance(point, int):
        ticks = frame["tick"].to_numpy()
        rows = np.flatnonzero(ticks <= point)
        out = np.full(runs, -1, dtype=np.int64)
        # The last of each run's rows up to the tick; only runs that went on as far.
        ends = np.flatnonzero(np.r_[ids[rows][1:] != ids[rows][:-1], True])
        out[ids[rows[ends]]] = rows[ends]
        out[ticks[last] < point] = -1
        return out
    return milestones.first_rows(ids, milestones.hits(frame, point), runs)


def groups_of(table: pd.DataFrame) -> Tuple[List[str], List[Tuple[dict, np.ndarray]]]:
    """The groups (rules x carriers x loads x ticks, width x height when there) in order: key, runs."""
    keys = [k for k in stats.GROUP_KEYS if k in table.columns] + ["ticks"]
    found = []
    for key, rows in table.groupby(keys, sort=True, observed=True):
        found.append((dict(zip(keys, key if isinstance(key, tuple) else (key,))), rows.index.to_numpy()))
    return keys, found


def summarise(frame: pd.DataFrame, table: pd.DataFrame, settings: dict) -> dict:
    """Every number, one dict a number: the group, runs counted, quantity, at, statistic, value,
    low, high and the interval's kind; settings as colony-summary's (at, columns, resamples, seed)."""
    rng = np.random.default_rng(settings["seed"])
    resamples = settings["resamples"]
    columns = settings["columns"]
    keys, groups = groups_of(table)
    values = {c: frame[c].to_numpy(dtype=float, na_value=np.nan) for c in columns}
    names = [m for m in milestones.TICKS if m != "frozen" or "frozen" in frame.columns]
    ticks = {m: table[m].to_numpy(dtype=float, na_value=np.inf) for m in names}
    at_rows = {point: rows_at(frame, table, point) for point in settings["at"]}
    out = []

    def add(group, runs, quantity, at, statistic, numbers, interval):
        value, low, high = numbers
        out.append({**group, "runs": runs, "quantity": quantity, "at": at, "statistic": statistic,
                    "value": value, "low": low, "high": high, "interval": interval})

    for group, runs in groups:
        for point, rows in at_rows.items():
            chosen = rows[runs]
            chosen = chosen[chosen >= 0]
            matrix = np.column_stack([values[c][chosen] for c in columns]) if len(chosen) else None
            if matrix is None:
                for column in columns:
                    add(group, 0, column, point, "median", (math.nan,) * 3, BOOTSTRAP)
                continue
            median, low, high = estimate.bootstrap_medians(matrix, resamples, rng)
            for i, column in enumerate(columns):
                add(group, len(chosen), column, point, "median", (median[i], low[i], high[i]), BOOTSTRAP)
        matrix = np.column_stack([ticks[m][runs] for m in names])
        median, low, high = estimate.bootstrap_medians(matrix, resamples, rng)
        for i, name in enumerate(names):
            add(group, len(runs), name, "", "median tick", (median[i], low[i], high[i]), BOOTSTRAP)
        for name in names:
            reached = int(np.isfinite(ticks[name][runs]).sum())
            add(group, len(runs), name, "", "share of runs", estimate.wilson(reached, len(runs)), WILSON)
    return {"keys": keys, "rows": out, "columns": columns, "at": settings["at"], "milestones": names}


def summary(frame: pd.DataFrame, at: Iterable[Union[int, str]] = ("end",),
            columns: Iterable[str] = ("heaps", "largest", "ground", "held", "lost"), resamples: int = 2000,
            seed: int = 1) -> pd.DataFrame:
    """colony-summary's numbers for a sweep read by read_sweep, one row a number: the group's keys,
    ticks, runs, quantity, at (a tick, end or a milestone), statistic (median, median tick or share
    of runs), value, low and high (its 95 % interval) and the interval's kind."""
    settings = {"at": list(at), "columns": list(columns), "resamples": resamples, "seed": seed}
    numbers = summarise(frame, milestones.compute(frame), settings)
    return pd.DataFrame(numbers["rows"], columns=numbers["keys"] + [f for f in FIELDS_AFTER_KEYS if f != "ticks"])


def number_text(value: Any, csv_form: bool = False) -> str:
    if value is None or (isinstance(value, float) and math.isnan(value)):
        return ""
    if isinstance(value, float) and math.isinf(value):
        return "" if csv_form else "never"
    if float(value).is_integer():
        return str(int(value)) if csv_form else f"{int(value):,}"
    if abs(value) >= 1000:  # a median tick between two runs': whole digits, not 8.39e+05
        return f"{value:.1f}" if csv_form else f"{value:,.1f}"
    if csv_form:
        return f"{value:.6g}"
    if abs(value) >= 1:  # a median between two counts as it is (116.5), at most two decimals as colony writes
        return f"{value:.2f}".rstrip("0").rstrip(".")
    return f"{value:.3g}"


def write_csv(summary: dict, out: IO[str]) -> None:
    writer = csv.writer(out, lineterminator="\r\n")
    keys = [k for k in summary["keys"] if k != "ticks"]
    writer.writerow(keys + list(FIELDS_AFTER_KEYS))
    for row in summary["rows"]:
        at = row["at"]
        writer.writerow([row[k] for k in keys] + [
            row["ticks"], row["runs"], row["quantity"], at, row["statistic"],
            number_text(row["value"], True), number_text(row["low"], True), number_text(row["high"], True),
            row["interval"],
        ])


def aligned(header: Sequence[Any], lines: Sequence[Sequence[Any]], numeric_from: int) -> List[str]:
    widths = [max(len(str(cell)) for cell in column) for column in zip(header, *lines)]

    def line(cells):
        return "  ".join(str(c).rjust(w) if i >= numeric_from else str(c).ljust(w)
                         for i, (c, w) in enumerate(zip(cells, widths))).rstrip()

    return [line(header)] + [line(cells) for cells in lines]


def write_table(summary: dict, out: IO[str]) -> None:
    keys = summary["keys"]
    rows = summary["rows"]

    def cell(row, share=False):
        if share:
            if math.isnan(row["value"]):
                return "-"
            return f"{row['value']:.2f} [{row['low']:.2f}, {row['high']:.2f}]"
        if isinstance(row["value"], float) and math.isnan(row["value"]):
            return "-"
        if math.isinf(row["low"]):
            return "never"
        return f"{number_text(row['value'])} [{number_text(row['low'])}, {number_text(row['high'])}]"

    def section(title, quantities, pick, share=False):
        lines = []
        by_group = {}
        for row in rows:
            if pick(row):
                by_group.setdefault(tuple(row[k] for k in keys), {})[row["quantity"]] = row
        for group, found in by_group.items():
            runs = max(r["runs"] for r in found.values())
            lines.append([number_text(v) if not isinstance(v, str) else v for v in group] + [f"{runs:,}"] +
                         [cell(found[q], share) if q in found else "-" for q in quantities])
        print(title, file=out)
        for text in aligned(keys + ["runs"] + list(quantities), lines, len(keys)):
            print("  " + text, file=out)
        print(file=out)

    for point in summary["at"]:
        section(f"Median {point_words(point)}, over the runs of each group [95 % bootstrap interval over the "
                "seeds]; runs: those counted", summary["columns"],
                lambda r, p=point: r["statistic"] == "median" and r["at"] == p)
    section("Median tick of each milestone [95 % bootstrap interval over the seeds]; a run that never got "
            "there counts as later than any (never: half the runs or more never did)", summary["milestones"],
            lambda r: r["statistic"] == "median tick")
    section("Share of the runs that got to each milestone within their ticks [95 % Wilson interval]",
            summary["milestones"], lambda r: r["statistic"] == "share of runs", share=True)
