"""The tools' one option parser: what the sweep, colony-plot and colony-summary all lean on."""

import unittest

import support  # puts the package on the path
from colony_tools import cli

del support

OPTIONS = [
    cli.Option("jobs", "j", cli.whole(1, 9), "a whole number from 1 to 9"),
    cli.Option("pass", None, str, "an option", repeated=True),
    cli.Option("quiet"),
    cli.Option("help", "h", final=True),
]


class ParseTest(unittest.TestCase):
    def test_lines_read(self):
        cases = [
            (["-j4", "r"], {"jobs": 4}, ["r"]),
            (["-j", "4", "--jo=5", "r"], {"jobs": 5}, ["r"]),
            (["--pass", "-a", "--pa=b", "r"], {"pass": ["-a", "b"]}, ["r"]),
            (["--q", "--", "--jobs", "-"], {"quiet": True}, ["--jobs", "-"]),
        ]
        for argv, values, operands in cases:
            with self.subTest(argv=argv):
                self.assertEqual(cli.parse(argv, OPTIONS), (values, operands))

    def test_help_is_asked_for(self):
        for argv in (["-h"], ["--he", "r"], ["--help", "--bogus"]):
            with self.subTest(argv=argv):
                self.assertRaises(cli.Help, cli.parse, argv, OPTIONS)

    def test_refusals(self):
        cases = [
            (["--jobs"], "--jobs needs a value (a whole number from 1 to 9)"),
            (["--jobs", "10"], "--jobs takes a whole number from 1 to 9, not '10'"),
            (["--jobs="], "--jobs takes a whole number from 1 to 9"),
            (["--quiet=1"], "--quiet takes no value, not '1'"),
            (["--x"], "unknown option '--x' (see --help)"),
            (["-x"], "unknown option '-x' (see --help)"),
        ]
        for argv, message in cases:
            with self.subTest(argv=argv):
                with self.assertRaises(cli.Refusal) as refused:
                    cli.parse(argv, OPTIONS)
                self.assertEqual((str(refused.exception), refused.exception.status), (message, 2))

    def test_a_shared_beginning_said_either_way(self):
        options = OPTIONS + [cli.Option("jolly")]
        for ambiguous, message in ((cli.may_be_any, "'--j' may be any of --jobs, --jolly"),
                                   (cli.could_be, "--j could be --jobs or --jolly")):
            with self.subTest(message=message):
                with self.assertRaises(cli.Refusal) as refused:
                    cli.parse(["--j"], options, ambiguous)
                self.assertEqual(str(refused.exception), message)


if __name__ == "__main__":
    unittest.main()
