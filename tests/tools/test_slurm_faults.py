"""What the sweep says of a Slurm array's troubles while it waits, from what squeue and sinfo say."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from colony_tools.slurm_faults import Faults, lost  # noqa: E402 (the package is on the path only now)


class FaultsTest(unittest.TestCase):
    def test_node_states_lost_or_not(self):
        for state, is_lost in [("idle", False), ("alloc", False), ("mix", False), ("drain", False),
                               ("alloc*", True), ("idle*", True), ("down", True), ("down*", True),
                               ("fail", True), ("failg", True), ("down~", True), ("comp", False)]:
            with self.subTest(state=state):
                self.assertEqual(lost(state), is_lost)

    def test_a_node_lost_is_told_once_and_its_return_once(self):
        faults = Faults("55")
        self.assertEqual(faults.node_states("n1 idle none\nn2 down* Not responding\n"), [])  # before: not ours
        steps = [
            ("n1 alloc none\nn2 down* Not responding\n", []),
            ("n1 alloc* none\nn2 down* Not responding\n", ["Slurm reports node n1 lost"]),
            ("n1 down* Not responding\nn2 down* Not responding\n", []),
            ("n1 idle none\nn2 idle none\n", ["Slurm reports node n1 back", "Slurm reports node n2 back"]),
            ("n1 down Killed\x1b[2J\nn2 idle none\n", ["Slurm reports node n1 lost (Killed\\x1b[2J)"]),
            ("", []),  # sinfo not answering forgets nothing
        ]
        for listing, lines in steps:
            with self.subTest(listing=listing):
                self.assertEqual(faults.node_states(listing), lines)

    def test_a_task_back_in_the_queue_after_running_is_told_requeued(self):
        faults = Faults("55")
        steps = [
            ([(0, "PD"), (1, "PD")], []),  # pending from the start: not requeued
            ([(0, "R"), (1, "PD")], []),
            ([(0, "R"), (1, "R")], []),
            ([(0, "PD"), (1, "CG")], ["Slurm requeued task 0 of job 55; it runs again, skipping the runs it finished"]),
            ([(0, "PD"), (1, "CD")], []),
            ([(0, "R"), (1, "CD")], []),
            ([(0, "RQ"), (1, "CD")], ["Slurm requeued task 0 of job 55; it runs again, skipping the runs it finished"]),
        ]
        for states, lines in steps:
            with self.subTest(states=states):
                self.assertEqual(faults.tasks(states), lines)
        # When Slurm holds it, squeue's %S says until when; N/A is no time.
        for begin, said in [("2027-01-05T02:30:40", " from 2027-01-05 02:30:40"), ("N/A", ""), ("", "")]:
            with self.subTest(begin=begin):
                faults.tasks([(0, "R")])
                self.assertEqual(faults.tasks([(0, "PD")], {0: begin}),
                                 [f"Slurm requeued task 0 of job 55; it runs again{said}, skipping the runs it finished"])

    def test_silence_is_told_when_it_begins_and_ends(self):
        faults = Faults("55")
        answers = [(True, []), (False, ["Slurm does not answer; asking again"]), (False, []),
                   (True, ["Slurm answers again"]), (True, [])]
        for answered, lines in answers:
            with self.subTest(answered=answered):
                self.assertEqual(faults.answer(answered), lines)


if __name__ == "__main__":
    unittest.main()
