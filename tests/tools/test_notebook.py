"""docs/notebook.ipynb as a researcher runs it: every cell executes, the grid is run and read, the
picture is drawn and the numbers printed with their intervals."""

import json
import os
import shutil
import subprocess
import unittest

from support import COLONY, SOURCE, ToolCase

NOTEBOOK = os.path.join(SOURCE, "docs", "notebook.ipynb")


class NotebookTest(ToolCase):
    def test_every_cell_runs(self):
        if not shutil.which("jupyter-nbconvert"):
            self.fail("no jupyter-nbconvert: make setup-build installs jupyter-nbconvert and python3-ipykernel")
        # Jupyter's and matplotlib's own files in the test's folder, not the user's.
        env = dict(os.environ, COLONY=COLONY, HOME=self.work, JUPYTER_RUNTIME_DIR=self.path("runtime"),
                   JUPYTER_DATA_DIR=self.path("data"), IPYTHONDIR=self.path("ipython"), MPLCONFIGDIR=self.path("mpl"),
                   PYDEVD_DISABLE_FILE_VALIDATION="1", PYTHONDONTWRITEBYTECODE="1")
        env.pop("PYTHONPATH", None)
        done = subprocess.run(["jupyter-nbconvert", "--to", "notebook", "--execute", "--output-dir", self.work,
                               "--ExecutePreprocessor.timeout=300", NOTEBOOK], env=env, capture_output=True, text=True,
                              timeout=600, stdin=subprocess.DEVNULL)
        self.assertEqual(done.returncode, 0, done.stderr[-3000:])
        with open(self.path("notebook.ipynb")) as file:
            cells = json.load(file)["cells"]
        outputs = [output for cell in cells for output in cell.get("outputs", [])]
        self.assertEqual([o for o in outputs if o["output_type"] == "error"], [])
        self.assertTrue(any("image/png" in o.get("data", {}) for o in outputs), "no picture drawn")
        printed = "".join("".join(o.get("text", "")) for o in outputs if o["output_type"] == "stream")
        self.assertRegex(printed, r"conserving, 20 carriers: median [0-9.]+ heaps at the end \[[0-9.]+, [0-9.]+\]")


if __name__ == "__main__":
    unittest.main()
