"""What the tools' command lines share: options that may be shortened, and one-line messages."""

import os
import signal
import sys
from collections.abc import Callable, Sequence
from types import FrameType
from typing import Any, NoReturn


FILE_FAILED = 73  # a file could not be written, as colony's own status says


class Refusal(Exception):
    """A message for the user and the exit status that goes with it."""

    def __init__(self, message: str, status: int = 1) -> None:
        super().__init__(message)
        self.status = status


def shown(text: object) -> str:
    """text with what a terminal would act on (control characters, bytes that are no text) escaped."""
    out = []
    for ch in str(text):
        if ch.isprintable():
            out.append(ch)
        elif 0xDC80 <= ord(ch) <= 0xDCFF:  # a byte of a name that is no UTF-8
            out.append(f"\\x{ord(ch) - 0xDC00:02x}")
        else:
            out.append(ch.encode("unicode_escape").decode("ascii"))
    return "".join(out)


def say(tool: str, message: object) -> None:
    print(f"{tool}: {shown(message)}", file=sys.stderr, flush=True)


def grouped(number: float) -> str:
    """A number as people read it: 1234567 as 1,234,567 (a fraction to three figures)."""
    if isinstance(number, float) and not number.is_integer():
        return f"{number:,.3g}"
    return f"{int(number):,}"


def counted(number: float, word: str) -> str:
    """3 runs, 1 run."""
    return f"{grouped(number)} {word}{'' if number == 1 else 's'}"


def listed(items: Sequence[str]) -> str:
    """a, b or c."""
    return ", ".join(items[:-1]) + " or " + items[-1] if len(items) > 1 else items[0]


class Help(Exception):
    """The line asks for the help (-h, --help)."""


class Option:
    """--name (and -short) taking a value through convert(text), or a flag when convert is None.

    convert raises ValueError for a value it does not take (what says what it takes), or a Refusal
    of its own. A repeated option's values are kept, in order; after a final one (--help) the line is
    read no further."""

    def __init__(
        self,
        name: str,
        short: str | None = None,
        convert: Callable[[str], Any] | None = None,
        what: str | None = None,
        repeated: bool = False,
        final: bool = False,
    ) -> None:
        self.name = name
        self.short = short
        self.convert = convert
        self.what = what
        self.repeated = repeated
        self.final = final


def whole(low: int = 0, high: int | None = None) -> Callable[[str], int]:
    def convert(text: str) -> int:
        if not text.isascii() or not text.isdigit() or len(text) > 15:
            raise ValueError
        number = int(text)
        if number < low or (high is not None and number > high):
            raise ValueError
        return number

    return convert


def one_of(*words: str) -> Callable[[str], str]:
    def convert(text: str) -> str:
        if text not in words:
            raise ValueError
        return text

    return convert


def may_be_any(name: str, names: Sequence[str]) -> str:
    return f"'--{name}' may be any of {', '.join(names)}"


def could_be(name: str, names: Sequence[str]) -> str:
    """As colony says it."""
    return f"--{name} could be {listed(names)}"


def parse(
    argv: Sequence[str],
    options: Sequence[Option],
    ambiguous: Callable[[str, Sequence[str]], str] = may_be_any,
) -> tuple[dict[str, Any], list[str]]:
    """The options given (by name, the last of each, or a list of a repeated one's) and the
    operands; Refusal(status 2) for a bad line, Help when it asks for the help.

    A long option may be shortened to a beginning that is no other option's; its value follows as
    --name VALUE or --name=VALUE, a short one's as -x VALUE or -xVALUE. Everything after -- is an
    operand. ambiguous(name, names) says what a beginning shared by several options could be."""
    values = {}
    operands = []
    by_short = {o.short: o for o in options if o.short}
    args = list(argv)
    i = 0
    while i < len(args):
        arg = args[i]
        i += 1
        if arg == "--":
            operands += args[i:]
            break
        if arg.startswith("--"):
            name, eq, inline = arg[2:].partition("=")
            exact = [o for o in options if o.name == name]
            found = exact or [o for o in options if name and o.name.startswith(name)]
            if not found:
                raise Refusal(f"unknown option '--{name}' (see --help)", 2)
            if len(found) > 1:
                raise Refusal(ambiguous(name, ["--" + o.name for o in found]), 2)
            option = found[0]
            value = inline if eq else None
        elif arg.startswith("-") and arg != "-":
            option = by_short.get(arg[1:2])
            if option is None:
                raise Refusal(f"unknown option '{arg}' (see --help)", 2)
            value = arg[2:] or None
        else:
            operands.append(arg)
            continue
        given = "--" + option.name
        if option.convert is None:
            if value is not None:
                raise Refusal(f"{given} takes no value, not '{value}'", 2)
            values[option.name] = True
            if option.final:
                break
            continue
        if value is None:
            if i >= len(args):
                raise Refusal(f"{given} needs a value ({option.what})", 2)
            value = args[i]
            i += 1
        try:
            converted = option.convert(value)
        except ValueError:
            raise Refusal(f"{given} takes {option.what}" + (f", not '{value}'" if value else ""), 2) from None
        if option.repeated:
            values.setdefault(option.name, []).append(converted)
        else:
            values[option.name] = converted
    if values.get("help"):
        raise Help
    return values, operands


def only_operand(operands: Sequence[str], what: str) -> str:
    """The one operand of a tool that takes one (what: "STATS file")."""
    if not operands:
        raise Refusal(f"no {what} given (see --help)", 2)
    if len(operands) > 1:
        raise Refusal(f"one {what} only, not also '{operands[1]}'", 2)
    return operands[0]


SEE_HELP = " (see --help)"


def refused(refusal: Refusal) -> str:
    """The refusal's line: a bad command line's points to the help, as colony's own do."""
    message = str(refusal)
    return message + SEE_HELP if refusal.status == 2 and not message.endswith(SEE_HELP) else message


def run(
    tool: str, usage: str, body: Callable[[list[str]], int | None], argv: Sequence[str] | None = None
) -> int | None:
    """Runs body(argv) as the tool's main, or shows usage when the line asks for --help. A Refusal
    becomes its one line and status; a signal that ends the tool unwinds it first (so that its
    temporary files go) and ends it with 128 + the signal."""

    def ended_by(number: int, frame: FrameType | None) -> NoReturn:
        raise SystemExit(128 + number)

    for number in (signal.SIGHUP, signal.SIGTERM):
        signal.signal(number, ended_by)
    try:
        return body(sys.argv[1:] if argv is None else argv)
    except Help:
        sys.stdout.write(usage)
        return 0
    except Refusal as refusal:
        say(tool, refused(refusal))
        return refusal.status
    except KeyboardInterrupt:
        return 128 + signal.SIGINT
    except BrokenPipeError:
        # The reader went away (| head): nothing more to say to it.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return 1
    except OSError as error:
        # A file no message foresaw: its name and why, as for the others.
        say(tool, f"cannot use {error.filename or 'a file'}: {error.strerror}")
        return FILE_FAILED
