"""colony-sweep's one-line messages, said alike by the sweep and by its engines."""

from . import cli

ME = "colony-sweep"


def say(message: str) -> None:
    cli.say(ME, message)
