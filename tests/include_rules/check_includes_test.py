"""The include check on small source trees of its own."""

import os
import pathlib
import unittest

from scratch_tree import ScratchTreeTest

SCRIPT = os.environ.get("ZORVANE_CHECK_INCLUDES",
                        str(pathlib.Path(__file__).resolve().parents[2] / "tools" / "check_includes.py"))

RULES = """\
records:
state: records
commands: state
frontend: SKIP
"""

DOCS = """\
# Architecture

| folder | what it holds | may include (of `desktop/`) |
|---|---|---|
| `records/` | values | nothing |
| `state/` | the state | `records` |
| `commands/` | the bodies | `state` |

After the table.
"""


class CheckIncludesTest(ScratchTreeTest):
    def setUp(self):
        super().setUp()
        self.write("desktop/include_rules.txt", RULES)
        self.write("docs/architecture.md", DOCS)
        self.write("desktop/records/value.h", '#pragma once\n#include "core/error.h"\n')
        self.write("desktop/state/app_state.h", '#pragma once\n#include "desktop/records/value.h"\n')
        self.write("desktop/commands/body.cpp", '#include "desktop/state/app_state.h"\n#include "desktop/commands/body.h"\n')
        self.write("core/error.h", "#pragma once\n#include <string>\n")
        self.write("platform/shell.h", '#pragma once\n#include "core/error.h"\n')

    def run_check(self, *options):
        code, output = self.run_script(SCRIPT, *options)
        return code, output.splitlines()

    def expect_faults_with_rules(self, cases):
        for rules, fault in cases:
            with self.subTest(fault):
                self.write("desktop/include_rules.txt", rules)
                code, lines = self.run_check()
                self.assertEqual(code, 1)
                self.assertIn(fault, lines)

    def read(self, relative):
        return (self.root / relative).read_text(encoding="utf-8")

    def test_downward_includes_pass(self):
        self.write("desktop/frontend/src/x.h", '#include "desktop/commands/body.h"\n')
        self.assertEqual(self.run_check(), (0, []))

    def test_faults_name_file_and_line(self):
        cases = [
            ("desktop/records/value.h", '#pragma once\n\n#include "desktop/state/app_state.h"\n',
             "desktop/records/value.h:3: includes desktop/state/app_state.h, but records/ may include no other folder"),
            ("desktop/state/host.cpp", '#include "desktop/commands/body.h"\n',
             "desktop/state/host.cpp:1: includes desktop/commands/body.h, but state/ may include only records"),
            ("desktop/commands/more.cpp", '#include "desktop/records/value.h"\n',
             "desktop/commands/more.cpp:1: includes desktop/records/value.h, but commands/ may include only state"),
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
        self.expect_faults_with_rules(cases)

    def test_every_listed_edge_is_in_use(self):
        cases = [
            (RULES.replace("commands: state", "commands: records state"),
             "desktop/include_rules.txt:3: commands may include records, but no file of desktop/commands/ does; drop it"),
            (RULES + "audio: records\n", "desktop/include_rules.txt:5: audio has no folder in desktop/"),
        ]
        self.expect_faults_with_rules(cases)

    def test_docs_folder_table_agrees_with_the_rules(self):
        cases = [
            (DOCS.replace("| the bodies | `state` |", "| the bodies | `records`, `state` |"),
             "docs/architecture.md:7: the row of commands names `records`, `state`, but desktop/include_rules.txt:3 names `state`"),
            (DOCS.replace("| values | nothing |", "| values | `state` |"),
             "docs/architecture.md:5: the row of records names `state`, but desktop/include_rules.txt:1 names nothing"),
            (DOCS.replace("| `state/` | the state | `records` |\n", ""),
             "docs/architecture.md: the folder table has no row for state (desktop/include_rules.txt:2)"),
            (DOCS.replace("| `commands/` | the bodies | `state` |\n", "| `commands/` | the bodies | `state` |\n| `audio/` | sound | nothing |\n"),
             "docs/architecture.md:8: the folder table has a row for audio, which has no line in desktop/include_rules.txt"),
            (DOCS.replace("| `records/` | values | nothing |\n| `state/` | the state | `records` |\n",
                          "| `state/` | the state | `records` |\n| `records/` | values | nothing |\n"),
             "docs/architecture.md: the folder table lists state, records, commands; list them in the order of desktop/include_rules.txt"),
            ("# Architecture\n", "docs/architecture.md: no folder table (a header starting \"| folder |\")"),
        ]
        for docs, fault in cases:
            with self.subTest(fault):
                self.write("docs/architecture.md", docs)
                self.assertEqual(self.run_check(), (1, [fault]))
        (self.root / "docs/architecture.md").unlink()
        self.assertEqual(self.run_check(), (1, ["docs/architecture.md: missing; it holds the folder table of desktop/"]))

    def test_used_edges_are_printed_and_written(self):
        # A move of code: commands/ now includes records/ as well, state/ no
        # longer does.
        self.write("desktop/state/app_state.h", "#pragma once\n")
        self.write("desktop/commands/body.cpp", '#include "desktop/state/app_state.h"\n#include "desktop/records/value.h"\n')
        self.assertEqual(self.run_check("--used"), (0, ["records:", "state:", "commands: records state"]))
        self.assertEqual(self.run_check("--write"), (0, []))
        self.assertEqual(self.read("desktop/include_rules.txt"), "records:\nstate:\ncommands: records state\nfrontend: SKIP\n")
        self.assertEqual(self.read("docs/architecture.md"), DOCS.replace("| the state | `records` |", "| the state | nothing |")
                         .replace("| the bodies | `state` |", "| the bodies | `records`, `state` |"))

    def test_write_reports_an_edge_that_points_upwards(self):
        self.write("desktop/records/value.h", '#pragma once\n#include "desktop/state/app_state.h"\n')
        code, lines = self.run_check("--write")
        self.assertEqual(code, 1)
        self.assertIn("desktop/include_rules.txt:1: records may include only folders listed above it, not state", lines)

    def test_unincluded_lists_what_a_file_reaches_through_another_header(self):
        self.write("desktop/records/value.h", "#pragma once\n\nnamespace desktop {\n\nstruct Value {\n    int count;\n};\n"
                   "inline constexpr int kValueLimit = 3;\nint value_count(Value const& value);\n\n}\n")
        self.write("desktop/state/app_state.h", '#pragma once\n\n#include "desktop/records/value.h"\n\nnamespace desktop {\n\n'
                   "class AppState {\npublic:\n    Value value;\n};\n\n}\n")
        body = ('#include "desktop/state/app_state.h"\n\nnamespace desktop {\n\n'
                "// Value and value_count in a comment name nothing.\n"
                "int body(AppState& state)\n{\n    char const* text = \"Value\";\n"
                "    return value_count(state.value) + kValueLimit + state.value.count + (text != nullptr);\n}\n\n}\n")
        self.write("desktop/commands/body.cpp", body)
        self.write("desktop/commands/ahead.h", "#pragma once\n\nnamespace desktop {\n\nstruct Value;\nvoid show(Value const& value);\n\n}\n")
        self.assertEqual(self.run_check("--unincluded"), (0, [
            "desktop/commands/body.cpp: names kValueLimit, value_count of desktop/records/value.h, which it does not include"]))
        self.write("desktop/commands/body.cpp", '#include "desktop/records/value.h"\n' + body)
        self.assertEqual(self.run_check("--unincluded"), (0, []))


if __name__ == "__main__":
    unittest.main()
