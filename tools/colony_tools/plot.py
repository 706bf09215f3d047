"""colony-plot: pictures of colony's heap statistics (one --stats file or a merged sweep.csv)."""

import os
from typing import Any, Dict, Optional, Sequence

from . import cli, outputs, requires

TOOL = "colony-plot"
FORMATS = ("png", "svg")
PICTURES = ("time", "merging", "shares", "slopes", "frozen", "split", "area")
# Why a picture asked for could not be drawn from the file.
NOT_DRAWN = {"split": "no run in the file froze", "area": "the file holds fields of one size only"}

USAGE = f"""\
Usage: {TOOL} [OPTION]... [--] STATS.csv
Draw pictures of colony's heap statistics (one --stats file, or the sweep.csv
that colony-sweep merges), each as PNG and SVG, one panel per rules:
  PREFIX-time      heaps, loads left (lying and held) and the largest heap
                   over time, log axes: the median over the seeds and a band
                   (--band), one colour per number of carriers
  PREFIX-merging   the time until the heaps first fall to 5 or fewer
                   (--heaps) against the number of carriers, each run a dot,
                   with the median over the runs; the runs that never get
                   there counted at the top, for each rules
  PREFIX-shares    the loads left as a share of those placed, and the largest
                   heap as a share of the loads placed and of those left
  PREFIX-slopes    the local slope of the median heaps, d log heaps / d log
                   time: flat where the heaps fall as a power of time
  PREFIX-frozen    the share of the runs frozen by each time (repeating for
                   ever from the tick their cycle starts), with its 95 %
                   Wilson interval; only from a file with the frozen column
  PREFIX-split     in the groups where some run froze, the median heaps of
                   the runs frozen by their end and of those still running,
                   apart; only when some run froze
  PREFIX-area      heaps and loads left per 320 x 200 of field, one line per
                   field; only from a file of fields of several sizes

  -o, --out PREFIX    where the pictures go (default: STATS without .csv)
  --heaps N           the heap count the merging picture waits for (default 5)
  --x AXIS            time as ticks (the default) or carrier-steps (carriers
                      x ticks: the work done)
  --panels BY         one panel per rules (the default) or per carriers
  --band BAND         the band about the median: spread (10 to 90 % of the
                      runs, the default) or interval (the median's 95 %
                      interval, from the order statistics)
  --pictures LIST     only these of the pictures, comma-separated (default:
                      all of them)
  -h, --help          show this help

An option may be shortened to a beginning that is no other option's.
Exit status: 0 when drawn, 1 when the file is not whole colony statistics
(the first line that is not a stats row is named), 2 for a bad command line
(or a picture's name that is the file read), 69 when a Python module it
needs is not installed (the Debian package is named), 73 when a picture
could not be written. A plot that fails leaves the
pictures that were there as they were.
"""


def some_pictures(text: str) -> tuple[str, ...]:
    names = text.split(",")
    if not all(name in PICTURES for name in names):
        raise ValueError
    return tuple(dict.fromkeys(names))


OPTIONS = [
    cli.Option("out", "o", str, "a file name prefix"),
    cli.Option("heaps", None, cli.whole(), "a whole number from 0 up"),
    cli.Option("x", None, cli.one_of("ticks", "carrier-steps"), "ticks or carrier-steps"),
    cli.Option("panels", None, cli.one_of("rules", "carriers"), "rules or carriers"),
    cli.Option("band", None, cli.one_of("spread", "interval"), "spread or interval"),
    cli.Option("pictures", None, some_pictures, f"some of {', '.join(PICTURES)}, comma-separated"),
    cli.Option("help", "h"),
]


def parse(argv: Sequence[str]) -> Dict[str, Any]:
    values, operands = cli.parse(argv, OPTIONS)
    source = cli.only_operand(operands, "STATS file")
    if not os.path.isfile(source) or not os.access(source, os.R_OK):
        raise cli.Refusal(f"cannot read '{source}'", 2)
    out = values.get("out") or (source[:-4] if source.endswith(".csv") else source)
    if out == "":
        raise cli.Refusal("--out takes a file name prefix", 2)
    folder = os.path.dirname(out) or "."
    if not os.path.isdir(folder):
        raise cli.Refusal(f"no folder '{folder}' for the pictures", 2)
    return {
        "source": source,
        "out": out,
        "heaps": values.get("heaps", 5),
        "axis": values.get("x", "ticks"),
        "panels": values.get("panels", "rules"),
        "band": values.get("band", "spread"),
        "pictures": values.get("pictures"),
    }


def publish(drawn: Dict[str, Dict[str, bytes]], out: str, source: str) -> None:
    """Writes the pictures drawn as out-NAME.EXT, each whole; the old ones are replaced only once
    every new one is written."""
    pending = []
    try:
        for name, pictures in drawn.items():
            for ext in FORMATS:
                if not pictures.get(ext):
                    raise cli.Refusal(f"drew no {name}.{ext}; the old pictures are kept")
                picture = outputs.at_path(f"{out}-{name}.{ext}", reading=[source])
                pending.append(picture)
                picture.write(pictures[ext])
        for picture in pending:
            picture.commit()
    except OSError as error:
        raise cli.Refusal(f"cannot write '{error.filename}': {error.strerror}; the old ones are kept",
                          cli.FILE_FAILED) from None
    finally:
        for picture in pending:
            picture.abandon()


def main(argv: Optional[Sequence[str]] = None) -> Optional[int]:
    return cli.run(TOOL, USAGE, _main, argv)


def _main(argv):
    settings = parse(argv)
    requires.require_all(requires.PLOTTING, TOOL)
    from . import stats

    frame = stats.read_sweep(settings["source"], columns=())
    if "frozen" in (settings["pictures"] or ()) and "frozen" not in frame.columns:
        raise cli.Refusal(f"--pictures frozen: {settings['source']} has no frozen column", 2)
    # pyplot only once the file is read: a refused file is told without waiting for its import.
    from . import figures

    out = settings["out"]
    drawn = figures.draw_all(frame, settings)
    for name in settings["pictures"] or ():
        if name not in drawn:
            raise cli.Refusal(f"--pictures {name}: {NOT_DRAWN[name]} in {settings['source']}", 2)
    publish(drawn, out, settings["source"])
    paths = [f"{out}-{name}" for name in drawn]
    said = ", ".join(paths[:-1]) + " and " + paths[-1] if len(paths) > 1 else paths[0]
    cli.say(TOOL, f"wrote {said}, each .png and .svg")
    return 0
