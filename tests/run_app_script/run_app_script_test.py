"""scripts/run-app.sh without a display, as `make run` starts it.

The script runs the application on a virtual X display of its own. Ended
the way a user ends it (Control+C, which the terminal sends to the whole
foreground process group) or the way a process manager does (TERM to the
script alone), it ends the application and the display, and leaves nothing
in the temporary directory: the display's pipe and log went into a
directory of its own there.
"""

import os
import signal
import subprocess
import tempfile
import threading
import time
import unittest
from pathlib import Path

SOURCE_ROOT = Path(os.environ.get("ZORVANE_SOURCE_ROOT", Path(__file__).resolve().parents[2]))
BUILD_ROOT = Path(os.environ.get("ZORVANE_BUILD_ROOT", SOURCE_ROOT / "build"))
RUN_APP = SOURCE_ROOT / "scripts" / "run-app.sh"

# Limits that only bound a fault: each wait ends as soon as what it waits
# for has happened.
START_LIMIT = 120.0
END_LIMIT = 60.0


def session_members(session):
    """The processes of a session, by pid."""
    members = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        fields = stat[stat.rfind(")") + 2:].split()
        if int(fields[3]) == session:
            members.append(int(entry.name))
    return members


def has_ended(pid):
    try:
        stat = Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return True
    return stat[stat.rfind(")") + 2] == "Z"


def describe(pid):
    try:
        command = Path(f"/proc/{pid}/cmdline").read_bytes().replace(b"\0", b" ").decode(errors="replace").strip()
    except OSError:
        return str(pid)
    return f"{pid} ({command})"


class RunAppScript(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory(prefix="zorvane-run-app-")
        root = Path(self.scratch.name)
        self.temporary = root / "tmp"
        self.temporary.mkdir()
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update({
            "TMPDIR": str(self.temporary),
            "XDG_DATA_HOME": str(root / "data"),
            "XDG_CACHE_HOME": str(root / "cache"),
            "XDG_CONFIG_HOME": str(root / "config"),
            "ZORVANE_LOG": "commands",
            "MESA_SHADER_CACHE_DISABLE": "true",
        })
        self.output = []
        self.up = threading.Event()
        # A session of its own: the script and everything it starts share
        # a process group, as a terminal's foreground job does.
        self.script = subprocess.Popen([str(RUN_APP), str(BUILD_ROOT)], env=env, cwd=SOURCE_ROOT,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                       start_new_session=True)
        self.reader = threading.Thread(target=self.read_output, daemon=True)
        self.reader.start()

    def tearDown(self):
        # Whatever a failed case left running goes, by pid.
        for pid in session_members(self.script.pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        self.script.wait()
        self.reader.join(timeout=END_LIMIT)
        self.scratch.cleanup()

    def read_output(self):
        for line in self.script.stdout:
            self.output.append(line.decode(errors="replace"))
            if "zorvane: main get_status answered" in self.output[-1]:
                self.up.set()

    def report(self):
        return "the script's output:\n" + "".join(self.output)

    def started_processes(self):
        self.assertTrue(self.up.wait(START_LIMIT), f"the main page never asked for the status within {START_LIMIT} s\n" + self.report())
        members = session_members(self.script.pid)
        names = [Path(f"/proc/{pid}/comm").read_text().strip() for pid in members if not has_ended(pid)]
        self.assertIn("Xvfb", names, self.report())
        self.assertIn("zorvane", names, self.report())
        return members

    def expect_everything_ended(self, started, status):
        try:
            self.script.wait(timeout=END_LIMIT)
        except subprocess.TimeoutExpired:
            self.fail(f"the script still ran {END_LIMIT} s after it was told to end\n" + self.report())
        deadline = time.monotonic() + END_LIMIT
        while time.monotonic() < deadline and not all(has_ended(pid) for pid in started):
            time.sleep(0.05)
        left = [describe(pid) for pid in started if not has_ended(pid)]
        self.assertEqual(left, [], "still running after the script ended\n" + self.report())
        self.assertEqual(sorted(p.name for p in self.temporary.iterdir()), [], "left in the temporary directory\n" + self.report())
        # The status a shell ended by that signal reports.
        self.assertEqual(self.script.returncode, status, self.report())

    def test_control_c_ends_the_application_and_the_display_and_leaves_nothing(self):
        started = self.started_processes()
        os.killpg(self.script.pid, signal.SIGINT)
        self.expect_everything_ended(started, 130)

    def test_a_term_to_the_script_alone_ends_the_application_and_the_display_and_leaves_nothing(self):
        started = self.started_processes()
        os.kill(self.script.pid, signal.SIGTERM)
        self.expect_everything_ended(started, 143)


if __name__ == "__main__":
    unittest.main()
