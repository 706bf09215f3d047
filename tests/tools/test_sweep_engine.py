"""colony-sweep's local engine: GNU parallel here or over logins, turns, signals and what a run leaves."""

import importlib.util
import os
import signal
import subprocess
import sys
import unittest

from sweep_case import COLONY, PATIENCE, RECORDS, SWEEP, SweepCase, text_of, wait_until

SMALL = ("--carriers", "2", "--ticks", "1000", "--colony", COLONY)


def processes_running(marker):
    """The pids of live processes whose command line holds marker."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as file:
                command = file.read()
            with open(f"/proc/{pid}/stat") as file:
                state = file.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            continue
        if marker.encode() in command and state != "Z":
            found.append(int(pid))
    return found


class EngineTest(SweepCase):
    def test_a_login_file_runs_there(self):
        # ":" is this machine; a relative file is read from the folder the sweep starts in.
        with open(self.path("logins"), "w") as file:
            file.write(":\n")
        for logins in (self.path("logins"), "logins"):
            with self.subTest(logins=logins):
                self.sweep("--seeds", "4", *SMALL, "--sshloginfile", logins, self.path(f"r{len(logins)}"))
                self.assertEqual(
                    self.read(f"r{len(logins)}", "runs", "seed4-carriers2-loads300.csv"),
                    self.alone("--seed", "4", "--carriers", "2", "--ticks", "1000"),
                )

    def fake_login(self, frames, shell="/bin/bash"):
        """A login that first prints frames (a shell's own output) and, like sshd, sets SHELL,
        unless shell is empty."""
        fake_ssh = self.script(
            "fake-ssh",
            f"""#!/bin/bash
printf %s '{frames}'
{f"export SHELL={shell}" if shell else "unset SHELL"}
while [[ $1 != fakehost ]]; do shift; done
shift
[[ $1 == -- ]] && shift
exec bash -c "$*"
""",
        )
        with open(self.path("logins"), "w") as file:
            file.write("fakehost\n")
        return dict(self.env, PARALLEL_SSH=fake_ssh)

    def test_a_run_whose_stats_never_come_back_is_a_failure(self):
        # Without SHELL, GNU parallel's remote wrapper starts nothing and still reports success.
        env = self.fake_login("", shell="")
        self.sweep("--seeds", "1", *SMALL, "--sshloginfile", self.path("logins"), self.path("r"), env=env, status=1)
        self.assertIn("failed (ended well, but no stats came back): seed 1, 2 carriers, 300 loads", self.err)
        self.assertIn("1 of 1 runs not done; no", self.err)

    def test_what_a_login_prints_reaches_no_shell(self):
        frames = "#run 1;touch${IFS}PWNED;: 2 300 - -\nseed,carriers\n#end\n#run 1 2 300 - -\nnot,a,stats,file\n#end\n"
        env = self.fake_login(frames)
        self.sweep("--seeds", "1-2", *SMALL, "--sshloginfile", self.path("logins"), self.path("r"), env=env)
        self.assertEqual(self.read("r", "runs", "seed1-carriers2-loads300.csv"), self.alone(
            "--seed", "1", "--carriers", "2", "--ticks", "1000"))
        self.assertEqual(sorted(set(os.listdir(self.path("r", "runs"))) - set(RECORDS)),
                         ["seed1-carriers2-loads300.csv", "seed2-carriers2-loads300.csv"])
        self.assertEqual([], [os.path.join(r, n) for r, _, names in os.walk(self.work) for n in names if "PWNED" in n])

    def take_turns(self, first_results, second_results):
        """Two sweeps, the second started while the first runs: it waits, then finds the runs done."""
        waiting = self.waiting_colony()
        grid = ("--seeds", "1-2", "--carriers", "2", "--ticks", "1000", "-j", "2", "--colony", waiting)
        first = self.start(*grid, first_results)
        wait_until(lambda: "--seed" in text_of(self.path("started")), "the first sweep's runs start")
        second = self.start(*grid, second_results)
        wait_until(lambda: "waiting for the other sweep" in text_of(second.err_path), "the second sweep waits")
        open(self.path("go"), "w").close()
        self.assertEqual(first.wait(), 0, text_of(first.err_path))
        self.assertEqual(second.wait(), 0, text_of(second.err_path))
        self.assertIn("2 runs, 2 already done", text_of(second.err_path))
        self.assertNotIn("failed", text_of(first.err_path) + text_of(second.err_path))

    def test_two_sweeps_into_one_folder_take_turns(self):
        self.take_turns(self.path("twice"), self.path("twice"))

    def test_two_results_sharing_one_runs_folder_take_turns(self):
        os.makedirs(self.path("a", "runs"))
        os.mkdir(self.path("b"))
        os.symlink(self.path("a", "runs"), self.path("b", "runs"))
        self.take_turns(self.path("a"), self.path("b"))
        self.assertEqual(self.read("a", "sweep.csv"), self.read("b", "sweep.csv"))

    def test_progress_is_told_in_words_on_a_terminal_then_erased(self):
        waiting = self.waiting_colony()
        command = " ".join(
            f"'{arg}'" for arg in (SWEEP, "--seeds", "1-2", "--carriers", "1", "--ticks", "1000", "-j", "2",
                                   "--colony", waiting, self.path("words"))
        )
        typescript = self.path("typescript")
        words = subprocess.Popen(["script", "-qefc", command, typescript], stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, env=self.env)
        self.addCleanup(lambda: words.poll() is None and (words.kill(), words.wait()))
        wait_until(lambda: "1 of 2 runs done, 0 failed, about" in text_of(typescript), "the progress in words")
        self.assertRegex(text_of(typescript), r"1 of 2 runs done, 0 failed, about [0-9]+ s left")
        open(self.path("go"), "w").close()
        self.assertEqual(words.wait(), 0, text_of(typescript))
        self.assertIn("\r\033[Kcolony-sweep: 2 runs done; merged", text_of(typescript))
        self.assertNotIn("%", text_of(typescript), "GNU parallel's own bar is shown")

    def test_an_interrupted_sweep_keeps_what_is_done_and_leaves_no_litter(self):
        # A large grid starts at once. Ctrl-C reaches the whole group, as from a terminal; a TERM
        # only the sweep.
        waiting = self.waiting_colony()
        large = self.path("large")
        for number, to_group in ((signal.SIGINT, True), (signal.SIGTERM, False)):
            with self.subTest(signal=number.name):
                if os.path.exists(self.path("started")):
                    os.remove(self.path("started"))
                sweep = self.start("--seeds", "1-20000", "--carriers", "1-10", "--ticks", "1000", "-j", "2",
                                   "--colony", waiting, large, start_new_session=True)
                done = os.path.join(large, "runs", "seed1-carriers1-loads300.csv")
                wait_until(lambda: "--seed" in text_of(self.path("started")), "the runs start")
                wait_until(lambda: os.path.exists(done), "the run of seed 1 with 1 carrier is done")
                if to_group:
                    os.killpg(sweep.pid, number)
                else:
                    sweep.send_signal(number)
                self.assertEqual(sweep.wait(timeout=PATIENCE), 128 + number, text_of(sweep.err_path))
                self.assertIn("interrupted", text_of(sweep.err_path))
                # A run GNU parallel was starting as the signal came may end a moment later.
                wait_until(lambda: not processes_running(waiting), "the runs end")
                wait_until(lambda: not os.listdir(self.tmp), "the runs' scratch folders go")
                self.assertEqual(self.litter(large), [])
                self.assertTrue(os.path.exists(done), "the interrupted sweep lost its done run")
        # What a harder kill leaves, the next sweep removes.
        for name in ("runs/.seed1-carriers1-loads300.csv.part.Ab12Cd", "runs/seed1-carriers1-loads300.csv.part"):
            open(os.path.join(large, name), "w").close()
        os.mkdir(os.path.join(large, ".sweep.Xy34Zw"))
        self.sweep("--seeds", "1", "--carriers", "1", "--ticks", "1000", "--colony", COLONY, large)
        self.assertEqual(self.litter(large), [])

    def test_a_run_gnu_parallel_lost_track_of_ends_with_the_interrupted_sweep(self):
        # GNU parallel at its worst moment: starting up, it ignores TERM; and a run it was forking
        # as it was stopped is in no list of its own, so it is left holding the output.
        lost = f"echo lost-run >>{self.path('started')}; while :; do sleep 0.05; done"
        os.mkdir(self.path("fakes"))
        self.script("fakes/parallel", f"""#!/bin/bash
setsid bash -c '{lost}' &
trap '' TERM
trap 'exit 255' INT
wait
""")
        self.env["PATH"] = self.path("fakes") + os.pathsep + self.env["PATH"]
        sweep = self.start("--seeds", "1-2", *SMALL, self.path("r"))
        wait_until(lambda: "lost-run" in text_of(self.path("started")), "the lost run starts")
        sweep.send_signal(signal.SIGTERM)
        self.assertEqual(sweep.wait(timeout=PATIENCE), 128 + signal.SIGTERM, text_of(sweep.err_path))
        self.assertIn("interrupted", text_of(sweep.err_path))
        wait_until(lambda: not processes_running(lost), "the lost run ends")

    def test_runs_end_with_a_killed_sweep_and_its_lock_is_taken_over(self):
        waiting = self.waiting_colony()
        grid = ("--seeds", "2-3", "--carriers", "2", "--ticks", "1000", "-j", "2", "--colony", waiting)
        sweep = self.start(*grid, self.path("r"), start_new_session=True)
        wait_until(lambda: text_of(self.path("started")).count("--seed") == 2, "both runs start")
        sweep.kill()
        sweep.wait()
        wait_until(lambda: not processes_running(waiting), "the killed sweep's runs end")
        open(self.path("go"), "w").close()
        self.sweep(*grid, self.path("r"))
        self.assertNotIn("waiting for the other sweep", self.err)
        self.assertIn("2 runs, 0 already done", self.err)

    def test_links_planted_in_results_are_not_followed(self):
        # Another user of a shared RESULTS plants links where the sweep writes.
        victim = self.path("victim")
        with open(victim, "w") as file:
            file.write("secret")
        os.chmod(victim, 0o600)
        waiting = self.waiting_colony()
        results = self.path("r")
        os.makedirs(os.path.join(results, "runs"))
        for name in ("joblog", "sweep.csv"):
            os.symlink(victim, os.path.join(results, name))
        sweep = self.start("--seeds", "2", "--carriers", "2", "--ticks", "1000", "--colony", waiting, results)
        wait_until(lambda: "--seed" in text_of(self.path("started")), "the run starts")
        os.symlink(victim, os.path.join(results, "runs", ".seed2-carriers2-loads300.csv.part"))
        open(self.path("go"), "w").close()
        self.assertEqual(sweep.wait(), 0, text_of(sweep.err_path))
        self.assertEqual(text_of(victim), "secret")
        self.assertEqual(self.read("r", "runs", "seed2-carriers2-loads300.csv"), self.alone(
            "--seed", "2", "--carriers", "2", "--ticks", "1000"))
        for name in ("joblog", "sweep.csv"):
            self.assertFalse(os.path.islink(os.path.join(results, name)))

    @unittest.skipUnless(os.geteuid() == 0, "a link of another user's needs root to make")
    def test_a_runs_link_of_another_users_is_refused(self):
        os.mkdir(self.path("r"))
        os.mkdir(self.path("theirs"))
        os.symlink(self.path("theirs"), self.path("r", "runs"))
        os.lchown(self.path("r", "runs"), 65534, 65534)
        self.sweep("--seeds", "1", *SMALL, self.path("r"), status=73)
        self.assertIn("runs", self.err)
        self.assertEqual(os.listdir(self.path("theirs")), [])


class MilestonesTest(SweepCase):
    def test_the_milestones_are_written_beside_the_merge(self):
        sys.path.insert(0, os.path.join(os.path.dirname(SWEEP)))
        if importlib.util.find_spec("colony_tools.milestones") is None:
            self.skipTest("no colony_tools.milestones yet")
        self.sweep("--seeds", "1-2", *SMALL, self.path("r"))
        self.assertTrue(os.path.isfile(self.path("r", "milestones.csv")))

    def test_the_milestones_made_run_by_run_are_the_summarys_own(self):
        # Seeds 24 and 29 with one carrier freeze within 50,000 ticks; two rules, two fields.
        sys.path.insert(0, os.path.dirname(SWEEP))
        from colony_tools import milestones, stats

        self.sweep("--seeds", "1,24,29", "--carriers", "1,3", "--ticks", "50000", "--rules", "both",
                   "--field", "320x200,320x240", "--colony", COLONY, self.path("r"))
        frame = stats.read_sweep(self.path("r", "sweep.csv"))
        self.assertTrue(frame["frozen"].notna().any())
        self.assertEqual(self.read("r", "milestones.csv"), milestones.as_csv(milestones.compute(frame)))

    def test_the_milestones_of_runs_of_several_starts_say_each_run_s_start(self):
        # As the summary's: a start column where the runs' starts differ, none where they share one.
        sys.path.insert(0, os.path.dirname(SWEEP))
        from colony_tools import milestones, stats

        for starts, column in (("100:100,random", True), ("random", False)):
            with self.subTest(starts=starts):
                results = self.path(f"r-{starts}")
                self.sweep("--seeds", "1-2", "--ticks", "2000", "--start", starts, "--colony", COLONY, results)
                frame = stats.read_sweep(os.path.join(results, "sweep.csv"))
                made = self.read(results, "milestones.csv")
                self.assertEqual(made, milestones.as_csv(milestones.compute(frame)))
                self.assertEqual(b",start," in made.split(b"\r\n", 1)[0], column)

    def test_the_merge_made_while_the_runs_run_is_in_grid_order(self):
        # Seed 1 ends last, seed 3 fails, seeds 5 and 6 were done before: the merge is the grid's.
        out_of_order = self.script("out-of-order", f"""#!/bin/sh
case " $* " in *" --seed 1 "*) while [ ! -e {self.path("go")} ]; do sleep 0.05; done ;;
  *" --seed 3 "*) exit 3 ;; *" --seed 4 "*) touch {self.path("go")} ;; esac
exec {COLONY} "$@"
""")
        grid = ("--carriers", "2", "--ticks", "1000", "-j", "4", "--colony", out_of_order, self.path("r"))
        self.sweep("--seeds", "5-6", *grid)
        self.sweep("--seeds", "1-6", *grid, status=1)
        self.assertIn("6 runs, 2 already done", self.err)
        runs = [self.read("r", "runs", f"seed{seed}-carriers2-loads300.csv") for seed in (1, 2, 4, 5, 6)]
        self.assertEqual(self.read("r", "sweep.csv"), runs[0] + b"".join(run.split(b"\r\n", 1)[1] for run in runs[1:]))
        self.assertEqual(self.litter(self.path("r")), [])

    def test_runs_that_end_together_are_all_taken_and_merged_in_grid_order(self):
        # Eight runs end at once, their files taken together; seed 5's is spoilt after colony wrote it.
        ended = self.path("ended")
        os.mkdir(ended)
        together = self.script("together", f"""#!/bin/sh
for word; do [ "$last" = --stats ] && stats=$word; last=$word; done
{COLONY} "$@" || exit
case " $* " in *" --seed 5 "*) sed -i '3s/,faithful,/,faithfu1,/' "$stats" ;; esac
touch {ended}/$$
while [ "$(ls {ended} | wc -l)" -lt 8 ]; do sleep 0.02; done
""")
        self.sweep("--seeds", "1-8", "--carriers", "2", "--ticks", "1000", "-j", "8", "--colony", together,
                   self.path("r"), status=1)
        self.assertIn("failed (its stats are not what colony writes): seed 5, 2 carriers, 300 loads", self.err)
        seeds = (1, 2, 3, 4, 6, 7, 8)
        runs = [self.read("r", "runs", f"seed{seed}-carriers2-loads300.csv") for seed in seeds]
        self.assertEqual(self.read("r", "sweep.csv"), runs[0] + b"".join(run.split(b"\r\n", 1)[1] for run in runs[1:]))
        milestones = self.read("r", "milestones.csv").split(b"\r\n")[1:-1]
        self.assertEqual([row.split(b",")[5] for row in milestones], [str(seed).encode() for seed in seeds])
        self.assertEqual(self.litter(self.path("r")), [])

    def test_a_done_sweep_run_again_writes_nothing_again(self):
        grid = ("--carriers", "2", "--ticks", "1000", "--colony", COLONY, self.path("r"))
        self.sweep("--seeds", "1-2", *grid)
        merged = [os.stat(self.path("r", name)) for name in ("sweep.csv", "milestones.csv")]
        self.sweep("--seeds", "1-2", *grid)
        self.assertIn("2 runs, 2 already done", self.err)
        again = [os.stat(self.path("r", name)) for name in ("sweep.csv", "milestones.csv")]
        self.assertEqual([(s.st_ino, s.st_mtime_ns) for s in merged], [(s.st_ino, s.st_mtime_ns) for s in again])
        # A run of the grid changed, or a merged file: merged again.
        for changed in ("runs/seed2-carriers2-loads300.csv", "sweep.csv", "milestones.csv"):
            with self.subTest(changed=changed):
                os.utime(self.path("r", changed))  # its bytes as they were, but touched
                self.sweep("--seeds", "1-2", *grid)
                self.assertIn("2 runs, 2 already done", self.err)
                self.assertNotEqual(os.stat(self.path("r", "sweep.csv")).st_ino, merged[0].st_ino)
                merged = [os.stat(self.path("r", name)) for name in ("sweep.csv", "milestones.csv")]
        self.sweep("--seeds", "1-3", *grid)
        self.assertIn("3 runs, 2 already done", self.err)
        self.assertEqual(self.read("r", "sweep.csv").count(b"\r\n"), 1 + 3 * 2)


if __name__ == "__main__":
    unittest.main()
