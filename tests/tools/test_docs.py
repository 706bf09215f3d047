"""The man pages against the programs: every option --help lists has its entry in the man page's
OPTIONS, and the man page documents no option the program does not take. Cheap to check, and a doc
that no longer matches fails here."""

import os
import re
import subprocess
import unittest

from support import COLONY, SOURCE, TOOLS

OPTION = re.compile(r"^ {2}(?:-\w, )?--([a-z][a-z-]*)", re.MULTILINE)


def help_options(program: str) -> set:
    shown = subprocess.run([program, "--help"], capture_output=True, text=True, check=True).stdout
    return set(OPTION.findall(shown))


def man_options(page: str) -> set:
    """The options an OPTIONS section has entries for: the --names on the line after each .TP."""
    with open(page, encoding="utf-8") as file:
        text = file.read()
    section = text.split("\n.SH OPTIONS\n", 1)[1].split("\n.SH ", 1)[0]
    entries = re.findall(r"^\.TP\n(\.B[IR]? .*)$", section, re.MULTILINE)
    return {name.replace("\\-", "-") for entry in entries for name in re.findall(r"\\-\\-((?:[a-z]|\\-)+)", entry)}


class ManPagesTest(unittest.TestCase):
    def test_every_program_s_options_are_its_man_page_s(self):
        cases = [(COLONY, os.path.join(SOURCE, "colony.1"))] + [
            (os.path.join(TOOLS, name), os.path.join(TOOLS, name + ".1"))
            for name in ("colony-sweep", "colony-plot", "colony-summary")
        ]
        for program, page in cases:
            with self.subTest(page=os.path.basename(page)):
                helped = help_options(program)
                self.assertGreater(len(helped), 3)
                self.assertEqual(man_options(page), helped)


if __name__ == "__main__":
    unittest.main()
