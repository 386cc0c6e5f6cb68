"""The Host counts on small source trees of their own."""

import os
import pathlib
import unittest

from scratch_tree import ScratchTreeTest

SCRIPT = os.environ.get("ZORVANE_HUB_COUNTS",
                        str(pathlib.Path(__file__).resolve().parents[2] / "tools" / "hub_counts.py"))

LOCK_SITES = "Host lock sites outside desktop/state/ and desktop/status/"
CHANGES = "change_host calls outside desktop/state/ and desktop/status/"
EMITS = "emit_status calls outside desktop/state/ and desktop/status/"

APP_STATE = """\
#pragma once
#include "desktop/config/launch_environment.h"
#include "desktop/repository/repository_state.h"
#include "desktop/state/host.h"
namespace desktop {
class AppState {
public:
    static std::shared_ptr<AppState> from_parts(AppStateParts parts);
    AppState(AppState const&) = delete;
    AppState& operator=(AppState const&) = delete;
    core::Guarded<Host> host;
    core::Guarded<RepositoryState> repository_state;
    std::atomic<std::uint32_t> login_generation { 0 };
    std::shared_ptr<SessionStateMirror> const session_state_mirror;
    core::ShortcutMode current_shortcut_mode() const;
    bool idle() const { return true; }
private:
    int m_hidden { 0 };
};
}
"""

HOST = """\
#pragma once
namespace desktop {
class Host {
public:
    explicit Host(int mirror = 0);
    std::string engine;
    std::optional<std::string> message;
    bool engine_available { false };
    core::SessionState session_state() const { return m_session.state(); }
private:
    core::SessionStateMachine m_session;
};
}
"""


class HubCountsTest(ScratchTreeTest):
    def setUp(self):
        super().setUp()
        self.write("desktop/state/app_state.h", APP_STATE)
        self.write("desktop/state/host.h", HOST)

    def run_counts(self, *options):
        code, output = self.run_script(SCRIPT, *options)
        counts = {}
        for line in output.splitlines():
            if not line.startswith(" ") and ": " in line:
                name, value = line.split(": ", 1)
                counts[name] = value.split(" ")[0]
        return code, counts, output

    def count(self, name):
        _, counts, output = self.run_counts()
        matching = [value for key, value in counts.items() if key == name]
        self.assertEqual(len(matching), 1, output)
        return int(matching[0])

    def test_lock_sites_are_the_hosts_own_outside_the_door(self):
        cases = [
            ("desktop/commands/a.cpp", "auto guard = state.host.lock();\n", 1),
            ("desktop/commands/a.cpp", "auto guard = state->host.try_lock();\n", 1),
            ("desktop/commands/a.cpp", "(void)state.host.with_locked([](Host& host) {});\n", 1),
            ("desktop/commands/a.cpp", "auto scope = HostScope::lock(app, state.host);\n", 1),
            ("desktop/commands/a.cpp", "auto guard = state.repository_state.lock();\n", 0),
            ("desktop/commands/a.cpp", "// state.host.lock() is taken by the caller\n", 0),
            ("desktop/commands/a.cpp", "/* state.host.lock();\n */ auto x = 1;\n", 0),
            ("desktop/commands/a.cpp", 'auto text = "state.host.lock()";\n', 0),
            ("desktop/state/a.cpp", "auto guard = state.host.lock();\n", 0),
            ("desktop/status/a.cpp", "auto scope = HostScope::lock(app, state.host);\n", 0),
        ]
        for relative, text, expected in cases:
            with self.subTest(text=text, where=relative):
                self.write(relative, text)
                self.assertEqual(self.count(LOCK_SITES), expected)
                (self.root / relative).unlink()

    def test_lock_sites_follow_the_name_a_guarded_host_is_declared_under(self):
        self.write("desktop/worker/a.cpp",
                   "void f(core::Guarded<Host> const& shared) {\n    auto guard = shared.lock();\n}\n")
        self.assertEqual(self.count(LOCK_SITES), 1)

    def test_a_parameter_name_counts_only_in_its_own_file(self):
        self.write("desktop/worker/a.cpp", "void f(core::Guarded<Host> const& shared) {}\n")
        self.write("desktop/worker/b.cpp", "auto held = shared.lock();\n")
        self.assertEqual(self.count(LOCK_SITES), 0)

    def test_emissions_are_calls_not_declarations(self):
        cases = [
            ("emit_status(app, host);\n", 1),
            ("return emit_status_and_reply(app, host);\n", 1),
            ("auto status = emit_status_and_reply(app, host);\n", 1),
            ("void emit_status(platform::Shell& app, ModelDownloadStatus const& status);\n", 0),
            ("// emit_status(app, host) shows it\n", 0),
            ("scope.emit();\n", 0),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                self.write("desktop/worker/a.cpp", text)
                self.assertEqual(self.count(EMITS), expected)

    def test_change_host_calls_are_counted_apart(self):
        self.write("desktop/commands/a.cpp",
                   "(void)change_host(app, state.host, [](Host& host) {});\n"
                   "return change_host_and_reply(app, state.host, kText, [](Host& host) {});\n")
        self.assertEqual(self.count(CHANGES), 2)
        self.assertEqual(self.count(LOCK_SITES), 0)

    def test_signatures_taking_a_mutable_host(self):
        cases = [
            ("void show(Host& host);\n", 1),
            ("Result<void> prepare(platform::Shell& app, Host& host, int n)\n{\n}\n", 1),
            ("void show(Host const& host);\n", 0),
            ("void show(const Host& host);\n", 0),
            ("auto change = [](Host& host) { host.message = {}; };\n", 0),
            ("using Answer = std::invoke_result_t<Change, Host&>;\n", 0),
            ("Host& host() const { return *m_guard; }\n", 0),
            ("std::function<void(Host&)> change;\n", 0),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                self.write("desktop/worker/a.h", text)
                self.assertEqual(self.count("function signatures taking a mutable Host&"), expected)

    def test_members_of_the_hub(self):
        self.assertEqual(self.count("AppState public data members"), 4)
        self.assertEqual(self.count("AppState public data members with their own lock"), 2)
        self.assertEqual(self.count("Host public fields"), 3)
        self.assertEqual(self.count("desktop folders desktop/state/app_state.h includes"), 2)

    def test_check_fails_only_on_a_missed_target(self):
        self.write("desktop/worker/a.cpp", "emit_status(app, host);\n" * 20)
        self.assertEqual(self.run_counts("--check")[0], 0)
        self.write("desktop/worker/a.cpp", "emit_status(app, host);\n" * 21)
        code, _, output = self.run_counts("--check")
        self.assertEqual(code, 1)
        self.assertIn("missed", output)
        self.assertEqual(self.run_counts()[0], 0)


if __name__ == "__main__":
    unittest.main()
