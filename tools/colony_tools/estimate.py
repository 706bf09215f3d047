"""The statistics the summaries and plots print: medians with their intervals, quantiles over runs,
proportions with Wilson intervals."""

import math
from functools import lru_cache

import numpy as np
import numpy.typing as npt

LEVEL = 0.95
Z = 1.959963984540054  # the normal quantile of 97.5 %


class Grouped:
    """values sorted within their groups (ids 0 to groups - 1), for order statistics of each group."""

    def __init__(self, ids: npt.ArrayLike, values: npt.ArrayLike, groups: int) -> None:
        order = np.lexsort((values, ids))
        self.sorted = np.asarray(values, dtype=float)[order]
        self.counts = np.bincount(ids, minlength=groups)
        self.starts = np.r_[0, np.cumsum(self.counts)[:-1]]

    def quantile(self, p: float) -> np.ndarray:
        """The p quantile of each group, interpolated between neighbours (numpy's default); nan when empty."""
        n = self.counts
        position = p * np.maximum(n - 1, 0)
        below = np.floor(position).astype(np.int64)
        above = np.minimum(below + 1, np.maximum(n - 1, 0))
        low = self.sorted[np.minimum(self.starts + below, len(self.sorted) - 1)]
        high = self.sorted[np.minimum(self.starts + above, len(self.sorted) - 1)]
        fraction = position - below
        with np.errstate(invalid="ignore"):
            out = np.where(fraction > 0, low + (high - low) * fraction, low)
        return np.where(n > 0, out, np.nan)

    def median_interval(self) -> tuple[np.ndarray, np.ndarray]:
        """Each group's distribution-free 95 % interval of the median: two order statistics whose
        ranks the binomial distribution gives (min to max where there are too few runs for 95 %)."""
        low = np.empty(len(self.counts))
        high = np.empty(len(self.counts))
        for n in np.unique(self.counts):
            where = self.counts == n
            if n == 0:
                low[where] = high[where] = np.nan
                continue
            first, last = median_ranks(int(n))
            low[where] = self.sorted[self.starts[where] + first]
            high[where] = self.sorted[self.starts[where] + last]
        return low, high


@lru_cache(maxsize=None)
def median_ranks(n: int, level: float = LEVEL) -> tuple[int, int]:
    """0-based ranks (first, last) of the sorted n values between which the median lies with at least
    level probability: P(first < median rank) from Binomial(n, 1/2) tails of at most (1 - level) / 2."""
    tail = (1 - level) / 2
    total = 2**n
    cumulative = 0
    k = 0  # P(X <= k - 1) so far, X ~ Binomial(n, 1/2)
    while k < n:
        cumulative += math.comb(n, k)
        if cumulative / total > tail:
            break
        k += 1
    first = max(k - 1, 0)
    return first, n - 1 - first


def bootstrap_medians(
    values: npt.ArrayLike, resamples: int, rng: np.random.Generator, level: float = LEVEL
) -> tuple[np.ndarray, np.ndarray, np.ndarray]:
    """The median of each column of values (runs x quantities; inf for "never"), and the percentile
    bootstrap interval over the runs, each resample shared by the columns."""
    values = np.asarray(values, dtype=float)
    n = values.shape[0]
    median = np.median(values, axis=0)
    if n < 2:
        return median, median.copy(), median.copy()
    picks = rng.integers(0, n, size=(resamples, n))
    medians = np.median(values[picks], axis=1)  # resamples x quantities
    tail = (1 - level) / 2 * 100
    low = np.percentile(medians, tail, axis=0, method="nearest")
    high = np.percentile(medians, 100 - tail, axis=0, method="nearest")
    return median, low, high


def wilson(successes: int, n: int, z: float = Z) -> tuple[float, float, float]:
    """The share successes / n and its Wilson score interval."""
    if n == 0:
        return math.nan, math.nan, math.nan
    p = successes / n
    centre = (p + z * z / (2 * n)) / (1 + z * z / n)
    half = z / (1 + z * z / n) * math.sqrt(p * (1 - p) / n + z * z / (4 * n * n))
    return p, max(0.0, centre - half), min(1.0, centre + half)
