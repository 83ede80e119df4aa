"""GNOME's compositor, mutter 43, on its native DRM + libinput backend in the
test VM (desktop_vm.py: one boot for the class), with two monitors: QEMU's
virtio-gpu output (Virtual-1, 1280x800) and mutter's own virtual monitor
(Meta-0, 1600x1200 at scale 2) left of it, and the Wayland probe fullscreen
on both. Phases: a windowless uinput replay; the window through XWayland,
its F8 and F12 typed on a user's keyboard (uinput) while the probe has the
focus; a recording through the window with a user's mouse and keyboard, and
its replay; a mouse made left-handed with natural scrolling in GSettings
(dconf, while mutter runs), first the desktop's, then owned by a recording."""

import json
import shutil
import sys
import unittest

from desktop_vm import (BUTTON_CODES, PAUSE_MS, DesktopVm, buttons_and_wheel,
                        layout_clicks, replay_script)
from xsession import click, tap

# mutter lays monitors out in device pixels (its physical layout mode), so
# the scale-2 monitor spans 1600x1200 of the layout and its surface 800x600.
LAYOUT = {"Meta-0": (0, 0, 2.0, 1600, 1200), "Virtual-1": (1600, 0, 1.0, 1280, 800)}
SURFACES = ("Meta-0", "Virtual-1")

# Places on both monitors, corners included: (layout x, y, button, surface,
# the probe's x, y). mutter takes a moment to set a new device up: 4 s
# before the first click.
CLICKS = [(400, 300, "left", 0, 200, 150), (1598, 1198, "right", 0, 799, 599),
          (2240, 400, "middle", 1, 640, 400), (2879, 799, "left", 1, 1279, 799)]


GUEST = r"""
wl=wayland-quillimo
phase_mutter() {
  # No check that windows answer pings: on the emulated CPU mutter's main
  # loop stalls for seconds (7 to 14 s, early in a recording), the ping's
  # timeout then fires before mutter has read the probe's answer, and mutter
  # takes the pointer's focus from a window it thinks hangs: the clicks on
  # it go nowhere until an answer is read.
  # GSettings in dconf, as in a GNOME session: mutter and the window read
  # the same, and see a change made while they run.
  as_user GSETTINGS_BACKEND=dconf gsettings set org.gnome.mutter check-alive-timeout 0 \
    >$out/gsettings.log 2>&1
  as_user GSETTINGS_BACKEND=dconf mutter --wayland --display-server --wayland-display=$wl \
    --virtual-monitor 1600x1200 >$out/mutter.log 2>&1 &
  mutter_pid=$!
  upto "grep -q 'Using Wayland display name' $out/mutter.log" 300
  upto "grep -q 'Using public X11 display' $out/mutter.log" 120
  stamp mutter up
  as_user python3 $vm/mutter_layout.py >$out/layout.json 2>$out/layout.err
  mkfifo /tmp/probe-in
  as_user WAYLAND_DISPLAY=$wl $probe --output Meta-0 --output Virtual-1 --timeout 1500 \
    </tmp/probe-in >$out/probe.events 2>$out/probe.err &
  probe_pid=$!
  exec 3>/tmp/probe-in
  upto 'grep -q ^ready $out/probe.events' 120
  stamp probe ready
}

phase_replay() {
  XDG_RUNTIME_DIR=$run_dir WAYLAND_DISPLAY=$wl "$bin" --backend uinput --all-buttons replay.txt \
    >$out/replay.out 2>$out/replay.err
  echo $? >$out/replay.status
  # (What mutter read before the device went is still on its way.)
  sleep 2
  synced 1
}

phase_window() {
  # The window in the user's config folder, where dconf keeps its settings.
  mkdir -p /tmp/win/scripts /tmp/home/.config/quillimo
  cp $out/run.txt /tmp/win/scripts/0101_0800.txt
  printf 'record_key=F9\nall_buttons=1\n' >/tmp/home/.config/quillimo/quillimo.conf
  chown -R $user:$user /tmp/win /tmp/home/.config
  xdisplay=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' $out/mutter.log | head -1)
  xauth=$(ls $run_dir/.mutter-Xwaylandauth.* 2>/dev/null | head -1)
  input_gid=$(getent group input | cut -d: -f3)
  (cd /tmp/win && setpriv --reuid=$user --regid=$user --groups=$input_gid \
    env HOME=/tmp/home XDG_RUNTIME_DIR=$run_dir WAYLAND_DISPLAY=$wl DISPLAY=$xdisplay \
    XAUTHORITY=$xauth DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS \
    GSETTINGS_BACKEND=dconf XDG_CURRENT_DESKTOP=GNOME QUILLIMO_UI_REPORT=/tmp/win/ui.json \
    QUILLIMO_STARTUP_TRACE=1 QUILLIMO_POINTER_TRACE=1 ASAN_OPTIONS=detect_leaks=0 "$bin" \
    >$out/win.out 2>$out/win.err) &
  win_pid=$!
  upto "grep -q 'startup shown' $out/win.err || ! kill -0 $win_pid" 300
  stamp window shown
  window=$(pgrep -u $user -f "^$bin\$" | head -1)
  # The window took the focus: a click gives it to the probe again, on the
  # scaled monitor (the window opens on the primary one).
  XDG_RUNTIME_DIR=$run_dir WAYLAND_DISPLAY=$wl "$bin" --backend uinput focus.txt \
    >$out/focus.out 2>&1
  sleep 1
  synced 2
  python3 $user_device "$window" F8 wait3000 F12 >$out/win-device.out 2>&1
  echo $? >$out/win-device.status
  upto 'grep -q "\"finished\"" /tmp/win/ui.json' 60
  cp /tmp/win/ui.json $out/win-ui.json
  synced 3
}

phase_record() {
  # The mouse on the scaled monitor, clear of the window; it stays plugged
  # in until the recording has ended (events not read yet go with it).
  python3 $user_device --mouse "$window" waitowned:$out/win.err move:-3000,-3000 wait200 \
    move:150,100 wait300 left wait300 right wait300 middle wait300 wheel:-1 wait300 \
    down:left wait200 move:40,30 wait200 up:left wait300 left left wait300 \
    touch:/tmp/mouse-done waitfile:/tmp/keys-done >$out/rec-mouse.out 2>&1 &
  mouse_pid=$!
  until grep -q "Test user mouse" /proc/bus/input/devices; do sleep 0.05; done
  python3 $user_device "$window" F9 waitfile:/tmp/mouse-done wait500 A wait500 F9 \
    touch:/tmp/keys-done >$out/rec-keys.out 2>&1
  echo $? >$out/rec-keys.status
  wait $mouse_pid
  echo $? >$out/rec-mouse.status
  upto '[ $(ls /tmp/win/scripts | wc -l) -ge 2 ]' 60
  upto 'grep -q "\"recording\":\"0\"" /tmp/win/ui.json' 30
  cp -r /tmp/win/scripts $out/rec-scripts
  sleep 1
  synced 4
  recorded=$(ls /tmp/win/scripts | grep -v '^0101_0800.txt$' | head -1)
  XDG_RUNTIME_DIR=$run_dir WAYLAND_DISPLAY=$wl "$bin" --backend uinput --all-buttons \
    "/tmp/win/scripts/$recorded" \
    >$out/rec-replay.out 2>$out/rec-replay.err
  echo $? >$out/rec-replay.status
  sleep 2
  synced 5
}

phase_lefty() {
  # Mice left-handed with natural scrolling, set while mutter runs: its
  # left click is a right one and its wheel turns the other way; owned by
  # a recording, the same. (On the scaled monitor, clear of the window:
  # the desktop's from where the recording's replay left the pointer, as
  # the desktop's own mouse in that corner leaves the probe without focus.)
  gset() { as_user GSETTINGS_BACKEND=dconf gsettings "$@" >>$out/gsettings.log 2>&1; }
  gset set org.gnome.desktop.peripherals.mouse left-handed true
  gset set org.gnome.desktop.peripherals.mouse natural-scroll true
  lefty="Test left-handed mouse"
  # (mutter's own process: $mutter_pid is the shell's that started it.)
  python3 $user_device --mouse --name "$lefty" $(pgrep -x mutter | head -1) wait1000 move:10,10 \
    wait300 left wait300 wheel:-1 wait300 >$out/lefty-desktop.out 2>&1
  echo $? >$out/lefty-desktop.status
  sleep 1
  synced 6
  python3 $user_device --mouse --name "$lefty" "$window" waitowned:$out/win.err \
    move:-3000,-3000 wait200 move:150,100 wait300 left wait300 wheel:-1 wait300 \
    touch:/tmp/lefty-done waitfile:/tmp/lefty-keys-done >$out/lefty-mouse.out 2>&1 &
  mouse_pid=$!
  until grep -q "$lefty" /proc/bus/input/devices; do sleep 0.05; done
  python3 $user_device "$window" F9 waitfile:/tmp/lefty-done wait500 F9 \
    touch:/tmp/lefty-keys-done >$out/lefty-record.out 2>&1
  echo $? >$out/lefty-record.status
  wait $mouse_pid
  echo $? >$out/lefty-mouse.status
  upto '[ $(ls /tmp/win/scripts | wc -l) -ge 3 ]' 60
  upto 'grep -q "\"recording\":\"0\"" /tmp/win/ui.json' 30
  cp -r /tmp/win/scripts $out/lefty-scripts
  sleep 1
  synced 7
  # That recording replayed windowless, the mice still left-handed: GNOME
  # sets the replay's device up the same, and the replay turns it back.
  recorded=$(cd /tmp/win/scripts && ls -t | head -1)
  (cd /tmp/win && setpriv --reuid=$user --regid=$user --groups=$input_gid \
    env HOME=/tmp/home XDG_RUNTIME_DIR=$run_dir WAYLAND_DISPLAY=$wl \
    DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS GSETTINGS_BACKEND=dconf \
    XDG_CURRENT_DESKTOP=GNOME "$bin" --backend uinput --all-buttons "scripts/$recorded" \
    >$out/lefty-replay.out 2>$out/lefty-replay.err)
  echo $? >$out/lefty-replay.status
  sleep 2
  synced 8
  gset reset org.gnome.desktop.peripherals.mouse left-handed
  gset reset org.gnome.desktop.peripherals.mouse natural-scroll
  kill -TERM $window
  upto "! kill -0 $win_pid" 30
}

phase_remote() {
  # A user who cannot write /dev/uinput (no udev rule): the session's own
  # choice ends at mutter's remote-desktop service, which needs PipeWire.
  cp replay.txt /tmp/remote.txt && chmod 644 /tmp/remote.txt
  cd /tmp  # the share is the test's own, closed to the user
  chmod 600 /dev/uinput
  as_user WAYLAND_DISPLAY=$wl "$bin" --all-buttons /tmp/remote.txt >$out/remote-nopw.out \
    2>$out/remote-nopw.err
  echo $? >$out/remote-nopw.status
  as_user pipewire >$out/pipewire.log 2>&1 &
  pipewire_pid=$!
  upto "[ -S $run_dir/pipewire-0 ]" 60
  stamp pipewire up
  as_user WAYLAND_DISPLAY=$wl "$bin" --all-buttons /tmp/remote.txt >$out/remote.out \
    2>$out/remote.err
  echo $? >$out/remote.status
  stamp remote replayed
  sleep 2
  synced 9
  # The same without the leak check at the exit, for its time alone.
  as_user WAYLAND_DISPLAY=$wl ASAN_OPTIONS=detect_leaks=0 "$bin" --all-buttons /tmp/remote.txt \
    >$out/remote-again.out 2>$out/remote-again.err
  echo $? >$out/remote-again.status
  stamp remote replayed again
  chmod 666 /dev/uinput
  exec 3>&-
  stop $probe_pid
  stop $pipewire_pid
  stop $mutter_pid
}
"""


def layout_place(surface, x, y):
    left, top, scale, _, _ = LAYOUT[SURFACES[surface]]
    return round(left + float(x) * scale), round(top + float(y) * scale)


def clicks_in(block):
    return layout_clicks(block, layout_place)


def near(a, b):
    """Places the same but for the probe's rounding on the scaled monitor."""
    return a[:3] == b[:3] and abs(a[3] - b[3]) <= 1 and abs(a[4] - b[4]) <= 1


@unittest.skipIf(shutil.which("qemu-system-x86_64") is None or shutil.which("mutter") is None,
                 "qemu-system-x86_64 or mutter is not installed (tools/deps.sh --vm installs them)")
class MutterInAVmTest(DesktopVm, unittest.TestCase):
    PHASES = ("mutter", "replay", "window", "record", "lefty", "remote")
    TIMEOUT = 1200  # the remote phase's replays: a minute or two more
    GUEST = GUEST
    DEVICES = ("virtio-gpu-pci,xres=1280,yres=800",)
    FILES = {
        "replay.txt": replay_script(CLICKS),
        # The window's run: B, then a pause that F12 cuts short before C.
        "run.txt": [*tap(66, 500), *tap(67, 60000)],
        # A click on the probe to give it the focus (after the device is set up).
        "focus.txt": click(800, 600, delay=4000),
    }

    def test_mutter_has_both_monitors_and_the_probe_fills_each(self):
        self.ran("mutter")
        layout = json.loads(self.read("layout.json") or "{}")
        self.assertEqual(layout.get("layout-mode"), 2, self.read("layout.err"))
        self.assertEqual({m["connector"]: (m["x"], m["y"], m["scale"], *m["mode"])
                          for m in layout["monitors"]}, LAYOUT, layout)
        # The probe's first size for each (mutter's first configure on the
        # DRM monitor may be of another size: the replay's clicks in its
        # far corner show that the surface fills it in the end).
        surfaces = [line.split()[:3] for line in self.read("probe.events").splitlines()
                    if line.startswith("surface ")]
        self.assertEqual(surfaces, [["surface", "0", "Meta-0"], ["surface", "1", "Virtual-1"]])
        self.assertIn("surface 0 Meta-0 800 600", self.read("probe.events"))
        # On the real backends: the card and the input nodes came from logind.
        taken = self.read("logind.log")
        self.assertIn("/dev/dri/card0", taken)
        self.assertIn("/dev/input/event", taken)

    def test_a_windowless_replay_clicks_where_the_script_says_on_both_monitors(self):
        self.ran("replay")
        self.assertEqual(self.read("replay.status").strip(), "0", self.read("replay.err"))
        block = self.assertBlocks(1)[0]
        gaps = self.assertReplayedClicks(block, CLICKS, clicks_in)
        # ...and the probe's own coordinates on the scaled monitor are halves.
        places = [line.split()[1:4] for line in block if line.startswith(("motion ", "enter "))]
        for _, _, _, surface, px, py in CLICKS:
            self.assertIn([str(surface), str(px), str(py)], places, block)
        # The pauses, as the probe's event times show them (measured, not
        # asserted: the emulated CPU is shared).
        print(f"mutter replay: {PAUSE_MS + 250} ms between presses in the script, "
              f"{gaps} ms at the probe", file=sys.stderr)

    def recorded_clicks(self, buttons):
        """The recording's buttons as clicks_in gives the probe's."""
        result = []
        for kind, message, data, _ in buttons:
            words = message.split()
            if kind == "EM" and words[1] in BUTTON_CODES:
                surface = 0 if data[0] < LAYOUT["Virtual-1"][0] else 1
                result.append((words[2].replace("down", "press").replace("up", "release"),
                               BUTTON_CODES[words[1]], surface, *data[:2]))
        return result

    def test_a_recording_holds_each_click_key_and_wheel_where_it_was_made(self):
        _, buttons = self.recording()
        self.assertEqual([e[:2] for e in buttons], [
            ["EM", "mouse left down"], ["EM", "mouse left up"],
            ["EM", "mouse right down"], ["EM", "mouse right up"],
            ["EM", "mouse middle down"], ["EM", "mouse middle up"],
            ["EM", "mouse wheel"],
            ["EM", "mouse left down"], ["EM", "mouse left up"],  # the drag
            ["EM", "mouse left down"], ["EM", "mouse left up"],  # the double click
            ["EM", "mouse left down"], ["EM", "mouse left up"],
            ["EK", "key down"], ["EK", "key up"]], buttons)
        self.assertEqual([buttons[13][2], buttons[14][2]], [[65, "A"], [65, "A"]])
        place = buttons[0][2][:2]
        # All on the scaled monitor: the clicks and the wheel in one place,
        # the drag's end down and right of it, the double click there.
        self.assertTrue(0 < place[0] < 1600 and 0 < place[1] < 1200, place)
        self.assertTrue(all(e[2][:2] == place for e in buttons[:8]), buttons)
        end = buttons[8][2][:2]
        self.assertTrue(end[0] > place[0] and end[1] > place[1], buttons)
        self.assertTrue(all(e[2][:2] == end for e in buttons[9:13]), buttons)
        # The double click's second press came soon after the first release.
        self.assertLess(buttons[11][3], 400, buttons)
        self.assertEqual(buttons[6][2][2], -120, buttons)  # a notch toward the user

    def test_while_recording_the_clicks_reach_the_probe_under_the_pointer(self):
        _, buttons = self.recording()
        block = self.assertBlocks(4)[3]
        seen = clicks_in(block)
        want = self.recorded_clicks(buttons)
        others = lambda clicks: [c for c in clicks if c[1] != 273]  # noqa: E731
        self.assertEqual(len(others(seen)), len(others(want)), (seen, want))
        self.assertTrue(all(near(a, b) for a, b in zip(others(seen), others(want))), (seen, want))
        axes = [line.rsplit(" ", 1)[0] for line in block if line.startswith("axis 0 vertical")]
        self.assertEqual(len(axes), 1, block)
        self.assertGreater(float(axes[0].split()[3]), 0, axes)
        self.assertIn("key_press 30 a", [line.rsplit(" ", 1)[0] for line in block])

    def test_while_recording_the_right_click_reaches_the_probe_too(self):
        _, buttons = self.recording()
        seen = [c for c in clicks_in(self.assertBlocks(4)[3]) if c[1] == 273]
        want = [c for c in self.recorded_clicks(buttons) if c[1] == 273]
        self.assertEqual(len(seen), 2, (seen, want))
        self.assertTrue(all(near(a, b) for a, b in zip(seen, want)), (seen, want))

    def test_the_recording_replayed_clicks_at_the_same_places(self):
        _, buttons = self.recording()
        self.assertEqual(self.read("rec-replay.status").strip(), "0", self.read("rec-replay.err"))
        block = self.assertBlocks(5)[4]
        seen = clicks_in(block)
        want = self.recorded_clicks(buttons)
        self.assertEqual(len(seen), len(want), (seen, want))
        self.assertTrue(all(near(a, b) for a, b in zip(seen, want)), (seen, want))
        axes = [line for line in block if line.startswith("axis 0 vertical")]
        self.assertEqual(len(axes), 1, block)
        keys = [line.rsplit(" ", 1)[0] for line in block if line.startswith("key_")]
        self.assertEqual(keys, ["key_press 30 a", "key_release 30 a"], block)

    def test_a_recordings_owned_mouse_keeps_the_settings_gnome_gave_it(self):
        self.ran("lefty")
        err = self.read("win.err")
        for name in ("lefty-desktop", "lefty-mouse", "lefty-record"):
            self.assertEqual(self.read(f"{name}.status").strip(), "0",
                             self.read(f"{name}.out") + self.read("gsettings.log") + err)
        self.assertIn("pointer: Test left-handed mouse with GNOME's settings", err)
        found = self.assertBlocks(6)
        seen = buttons_and_wheel
        # mutter's settings took: the left button is the right one, the
        # wheel toward the user scrolls up; and the same owned.
        desktop = seen(found[5])
        self.assertEqual(desktop, ["button_press 273", "button_release 273", "vertical up"],
                         found[5])
        self.assertEqual(seen(found[6]), desktop, found[6])
        # Replayed, the same again: GNOME's swap on the replay's device
        # is turned back.
        self.assertEqual(self.read("lefty-replay.status").strip(), "0",
                         self.read("lefty-replay.err"))
        found = self.assertBlocks(8)
        self.assertEqual(seen(found[7]), desktop, found[7])
        # ...and the recording says so: a right click, then the wheel as
        # mutter would have turned it.
        self.assertLeftyRecorded()


    def test_without_uinput_a_replay_goes_through_mutters_remote_desktop(self):
        self.ran("remote")
        # Without PipeWire mutter starts no session: what each backend lacked.
        self.assertEqual(self.read("remote-nopw.status").strip(), "1")
        err = self.read("remote-nopw.err")
        self.assertIn("uinput: cannot open /dev/uinput for writing: Permission denied", err)
        self.assertIn("mutter: org.gnome.Mutter.RemoteDesktop: Start: ", err)
        self.assertIn("(is PipeWire running?", err)
        # With it: every click where the script says, on both monitors
        # (the scaled one's stream in device pixels), and the key.
        self.assertEqual(self.read("remote.status").strip(), "0", self.read("remote.err"))
        block = self.assertBlocks(9)[8]
        gaps = self.assertReplayedClicks(block, CLICKS, clicks_in)
        times = {" ".join(line.split()[1:]): float(line.split()[0])
                 for line in self.read("timeline").splitlines()}
        print(f"mutter remote desktop: {PAUSE_MS + 250} ms between presses in the script, "
              f"{gaps} ms at the probe; the replay's process took "
              f"{times.get('remote replayed', 0) - times.get('pipewire up', 0):.1f} s, "
              f"{times.get('remote replayed again', 0) - times.get('remote replayed', 0):.1f} s "
              "without the leak check (and 2 s of waiting)", file=sys.stderr)


if __name__ == "__main__":
    unittest.main()
