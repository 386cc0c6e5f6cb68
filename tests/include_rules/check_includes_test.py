"""The include check on small source trees of its own."""

import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.environ.get("ZORVANE_CHECK_INCLUDES",
                        str(pathlib.Path(__file__).resolve().parents[2] / "tools" / "check_includes.py"))

RULES = """\
records:
state: records
commands: records state
frontend: SKIP
"""


class CheckIncludesTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.root = pathlib.Path(self.scratch.name)
        self.write("desktop/include_rules.txt", RULES)
        self.write("desktop/records/value.h", '#pragma once\n#include "core/error.h"\n')
        self.write("desktop/state/app_state.h", '#pragma once\n#include "desktop/records/value.h"\n')
        self.write("desktop/commands/body.cpp", '#include "desktop/state/app_state.h"\n#include "desktop/commands/body.h"\n')
        self.write("core/error.h", "#pragma once\n#include <string>\n")
        self.write("platform/shell.h", '#pragma once\n#include "core/error.h"\n')

    def tearDown(self):
        self.scratch.cleanup()

    def write(self, relative, text):
        path = self.root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")

    def run_check(self):
        done = subprocess.run([sys.executable, SCRIPT, str(self.root)], capture_output=True, text=True, check=False)
        return done.returncode, done.stdout.splitlines()

    def test_downward_includes_pass(self):
        self.write("desktop/frontend/src/x.h", '#include "desktop/commands/body.h"\n')
        self.assertEqual(self.run_check(), (0, []))

    def test_faults_name_file_and_line(self):
        cases = [
            ("desktop/records/value.h", '#pragma once\n\n#include "desktop/state/app_state.h"\n',
             "desktop/records/value.h:3: includes desktop/state/app_state.h, but records/ may include no other folder"),
            ("desktop/state/host.cpp", '#include "desktop/commands/body.h"\n',
             "desktop/state/host.cpp:1: includes desktop/commands/body.h, but state/ may include only records"),
            ("desktop/state/loose.cpp", '#include "desktop/loose.h"\n',
             "desktop/state/loose.cpp:1: includes desktop/loose.h, which is in no folder of desktop/"),
            ("desktop/dictation/steps.h", "#pragma once\n",
             "desktop/dictation/: the folder has no line in desktop/include_rules.txt"),
            ("desktop/stray.cpp", "\n", "desktop/stray.cpp: a source file belongs in a folder of desktop/"),
            ("desktop/state/up.cpp", '#include "../records/value.h"\n',
             "desktop/state/up.cpp:1: includes ../records/value.h by a relative path; name it from the source root"),
            ("core/bad.h", '#include "platform/shell.h"\n', "core/bad.h:1: includes platform/shell.h, above core/"),
            ("platform/bad.h", '#  include "desktop/state/app_state.h"\n',
             "platform/bad.h:1: includes desktop/state/app_state.h, above platform/"),
        ]
        for relative, text, fault in cases:
            with self.subTest(relative):
                self.write(relative, text)
                code, lines = self.run_check()
                self.assertEqual(code, 1)
                self.assertTrue(any(line.startswith(fault) for line in lines), lines)
                (self.root / relative).unlink()

    def test_table_may_name_only_folders_above(self):
        cases = [
            ("records: state\nstate: records\ncommands: records state\nfrontend: SKIP\n",
             "desktop/include_rules.txt:1: records may include only folders listed above it, not state"),
            (RULES + "state: records\n", "desktop/include_rules.txt:5: state is listed twice"),
            ("records: records\nstate: records\ncommands: records state\nfrontend: SKIP\n",
             "desktop/include_rules.txt:1: records names itself"),
            (RULES + "nonsense\n", "desktop/include_rules.txt:5: expected \"folder: allowed folders\""),
        ]
        for rules, fault in cases:
            with self.subTest(fault):
                self.write("desktop/include_rules.txt", rules)
                code, lines = self.run_check()
                self.assertEqual(code, 1)
                self.assertIn(fault, lines)


if __name__ == "__main__":
    unittest.main()
