"""A source tree of its own for each test of a script that reads one."""

import pathlib
import subprocess
import sys
import tempfile
import unittest


class ScratchTreeTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.root = pathlib.Path(self.scratch.name)

    def tearDown(self):
        self.scratch.cleanup()

    def write(self, relative, text):
        path = self.root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")

    def run_script(self, script, *options):
        """The script on the tree: its exit status and what it printed."""
        done = subprocess.run([sys.executable, script, *options, str(self.root)], capture_output=True, text=True, check=False)
        return done.returncode, done.stdout
