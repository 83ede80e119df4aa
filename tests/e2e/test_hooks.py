"""The X11 hook facility with real X input: x11_hook_probe drives it from
commands and prints what its callbacks receive; xdotool and quillimo play
the user."""

import subprocess
import time
import unittest

from xsession import LineReader, XTestCase, _stop_process, binary, mouse


class HookProbe:
    def __init__(self, server):
        self.proc = subprocess.Popen([binary("QUILLIMO_HOOK_PROBE")], env=server.env(),
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self._reader = LineReader(self.proc.stdout)
        if self._reader.next(20) != "ready":
            self.stop()
            raise RuntimeError("the hook probe did not start")

    def command(self, text, timeout=10):
        """Runs one command; returns the lines printed before its "ok"."""
        self.proc.stdin.write(text + "\n")
        self.proc.stdin.flush()
        lines = []
        while True:
            line = self._reader.next(timeout)
            if line is None:
                raise AssertionError(f"no answer to {text!r}; got {lines}")
            if line == "ok " + text:
                return lines
            if line.startswith("error"):
                raise AssertionError(line)
            lines.append(line)

    def finish(self, timeout=10):
        """Ends the probe (end of input) and returns what it printed last."""
        self.proc.stdin.close()
        lines = []
        while (line := self._reader.next(timeout)) is not None:
            lines.append(line)
        self.proc.wait(timeout)
        return lines

    def stop(self):
        _stop_process(self.proc)
        self._reader.close(self.proc.stdout)
        if not self.proc.stdin.closed:
            self.proc.stdin.close()


def events(lines):
    """(set, message, vk, name, injected) of each event line; no other line
    (such as "wrong thread") may be there."""
    result = []
    for line in lines:
        if not line.startswith("event "):
            raise AssertionError(f"unexpected line {line!r}")
        _, set_id, _time, injected, vk, name, message = line.split(" ", 6)
        result.append((int(set_id), message, int(vk), name, injected == "1"))
    return result


def times(lines):
    return [int(line.split()[2]) for line in lines]


class HookFacilityTest(XTestCase):

    def setUp(self):
        super().setUp()
        self.hooks = HookProbe(self.server)
        self.addCleanup(self.hooks.stop)

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.server.env(), check=True)

    def move_and_click(self, *entries):
        """Injects cursor moves and clicks with quillimo (XTest motion, which
        raw events report; xdotool's pointer warps make none)."""
        script = self.write_script("moves.txt", list(entries))
        done = self.run_quillimo(script)
        self.assertEqual(done.returncode, 0, done.stderr)

    def test_keys_come_with_side_specific_codes_names_and_server_times(self):
        self.assertEqual(self.hooks.command("new"), ["set 1"])
        self.hooks.command("hook 1 keyboard")
        self.xdotool("key", "a", "KP_End", "KP_Delete", "F8", "Return")
        lines = self.hooks.command("sync")
        self.assertEqual(events(lines), [
            (1, f"key {way}", vk, name, True)
            # Without Num Lock the keypad's 1 and point are End and Delete.
            for vk, name in [(65, "A"), (35, "End"), (46, "Delete"), (119, "F8"), (13, "Return")]
            for way in ("down", "up")])
        self.assertEqual(times(lines), sorted(times(lines)))
        # Sync() tells the server's time: at or after the events it delivered.
        now = self.hooks.command("now")
        self.assertEqual(len(now), 1, now)
        self.assertTrue(now[0].startswith("now "), now)
        self.assertLessEqual(times(lines)[-1], int(now[0].split()[1]))
        self.assertLess(int(now[0].split()[1]) - times(lines)[-1], 10000)
        # xdotool holds a left modifier round each right one it types.
        self.xdotool("key", "Control_R", "Shift_R", "Alt_R")
        got = events(self.hooks.command("sync"))
        self.assertEqual([e[1:4] for e in got if e[2] in (161, 163, 165)], [
            (f"key {way}", vk, name)
            for vk, name in [(163, "Rcontrol"), (161, "Rshift"), (165, "Rmenu")]
            for way in ("down", "up")])
        others = {e[3] for e in got if e[2] not in (161, 163, 165)}
        self.assertLessEqual(others, {"Lcontrol", "Lshift", "Lmenu"})
        self.assertEqual(self.hooks.finish(), [])

    def test_mouse_buttons_wheel_and_moves(self):
        self.hooks.command("new")
        self.hooks.command("hook 1 mouse")
        self.xdotool("click", "1", "click", "3", "click", "2", "click", "4", "click", "7",
                     "click", "8", "click", "9")
        self.move_and_click(mouse("mouse move", 10, 10))
        self.assertEqual([e[1] for e in events(self.hooks.command("sync"))], [
            "mouse left down", "mouse left up", "mouse right down", "mouse right up",
            "mouse middle down", "mouse middle up", "mouse wheel", "mouse hwheel",
            "mouse x1 down", "mouse x1 up", "mouse x2 down", "mouse x2 up", "mouse move"])

    def test_only_hooked_devices_are_delivered(self):
        self.hooks.command("new")
        self.hooks.command("hook 1 keyboard")
        self.move_and_click(mouse("mouse left down", 20, 20), mouse("mouse left up", 20, 20))
        self.xdotool("key", "b")
        self.assertEqual([e[1:3] for e in events(self.hooks.command("sync"))],
                         [("key down", 66), ("key up", 66)])
        self.hooks.command("unhook 1 keyboard")
        self.hooks.command("hook 1 mouse")
        self.xdotool("key", "c")
        self.move_and_click(mouse("mouse left down", 30, 30), mouse("mouse left up", 30, 30))
        got = [e[1] for e in events(self.hooks.command("sync"))]
        self.assertNotIn("key down", got)
        self.assertEqual([m for m in got if m != "mouse move"],
                         ["mouse left down", "mouse left up"])
        self.assertIn("mouse move", got)
        self.hooks.command("unhook 1 mouse")
        self.xdotool("key", "d")
        self.move_and_click(mouse("mouse right down", 40, 40), mouse("mouse right up", 40, 40))
        self.assertEqual(self.hooks.command("sync"), [])

    def test_sync_delivers_what_the_dispatcher_has_not_run_yet(self):
        self.hooks.command("new")
        self.hooks.command("hook 1 keyboard")
        self.hooks.command("hold on")
        self.xdotool("key", "e")
        # The dispatched task is held back: only Sync() can deliver.
        self.assertEqual([e[1:3] for e in events(self.hooks.command("sync"))],
                         [("key down", 69), ("key up", 69)])
        # The held task then finds nothing left: no event comes twice.
        self.assertEqual(self.hooks.command("drain"), [])
        self.xdotool("key", "f")
        self.assertEqual(len(events(self.hooks.command("sync"))), 2)
        self.assertEqual(self.hooks.command("hold off"), [])

    def test_every_live_set_gets_each_event_and_a_dropped_one_none(self):
        for _ in range(3):
            self.hooks.command("new")
        for set_id in (1, 2, 3):
            self.hooks.command(f"hook {set_id} keyboard")
        self.hooks.command("hold on")
        self.xdotool("key", "g")
        # Let the reader queue the events before set 2 goes away.
        time.sleep(0.3)
        self.hooks.command("drop 2")
        got = events(self.hooks.command("drain"))
        self.assertEqual([(e[0], e[1]) for e in got],
                         [(1, "key down"), (3, "key down"), (1, "key up"), (3, "key up")])
        # With the last sets gone and a new one, the facility still works.
        self.hooks.command("drop 1")
        self.hooks.command("drop 3")
        self.hooks.command("new")
        self.hooks.command("hook 4 keyboard")
        self.xdotool("key", "h")
        self.assertEqual([e[:3] for e in events(self.hooks.command("sync"))],
                         [(4, "key down", 72), (4, "key up", 72)])
        self.assertEqual(self.hooks.finish(), [])


if __name__ == "__main__":
    unittest.main()
