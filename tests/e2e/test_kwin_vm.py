"""KDE's compositor, KWin 5.27, on its native DRM + libinput backend in the
test VM (desktop_vm.py: one boot for the class), with XWayland and two
outputs from two QEMU display devices: bochs-display (Virtual-2) at scale 2
at the left, virtio-gpu (Virtual-1) at scale 1 right of it, laid out through
KWin's own output-management protocol (tests/probe/kde_output_config.c), and
the Wayland probe fullscreen on both. Phases: a windowless uinput replay;
the window through XWayland, its F8 and F12 typed on a user's keyboard
(uinput) while the probe has the focus; a recording through the window with
a user's mouse and keyboard, and its replay; a mouse that kcminputrc makes
left-handed with natural scrolling, first the desktop's, then owned by a
recording. After each step the guest asks
KWin for its outputs: a step after which KWin stops answering is named, with
the threads of KWin and Xwayland at that moment (gdb)."""

import os
import shutil
import sys
import unittest

from desktop_vm import (BUTTON_CODES, PAUSE_MS, DesktopVm, buttons_and_wheel,
                        layout_clicks, replay_script)
from xsession import binary, click, tap

# KWin lays outputs out in logical pixels: the scale-2 output spans
# 640x400 of the layout, as its surface does; (x, y, scale, mode size).
LAYOUT = {"Virtual-2": (0, 0, 2.0, 1280, 800), "Virtual-1": (640, 0, 1.0, 1280, 800)}
SURFACES = ("Virtual-2", "Virtual-1")
SURFACE_SIZES = {"Virtual-2": (640, 400), "Virtual-1": (1280, 800)}

# Places on both outputs, corners included: (layout x, y, button, surface,
# the probe's x, y). KWin takes a moment to set a new device up: 4 s before
# the first click.
CLICKS = [(320, 200, "left", 0, 320, 200), (639, 399, "right", 0, 639, 399),
          (1280, 400, "middle", 1, 640, 400), (1919, 799, "left", 1, 1279, 799)]


GUEST = r"""
wl=wayland-quillimo
kwin_pid=
outputs=$QUILLIMO_KDE_OUTPUT_CONFIG
# Does KWin still answer a client after STEP? The answer goes to the file
# answers; when it does not, what KWin's and Xwayland's threads wait in.
answers() {
  if timeout 90 setpriv --reuid=$user --regid=$user --clear-groups env XDG_RUNTIME_DIR=$run_dir \
      WAYLAND_DISPLAY=$wl $outputs >$out/answers-$1.txt 2>&1; then
    echo "$1 yes" >>$out/answers
  else
    echo "$1 no" >>$out/answers
    local p t
    for p in $kwin_pid $(pgrep -x Xwayland); do
      { echo "== $p $(tr '\0' ' ' </proc/$p/cmdline)"
        for t in /proc/$p/task/*; do echo "$(cat $t/comm) $(cat $t/wchan)"; done
        timeout 120 gdb -batch -p $p -ex 'thread apply all bt 20' 2>&1 | grep -E '^(Thread|#)'
      } >>$out/hang-$1.txt 2>&1
    done
  fi
}

phase_kwin() {
  # KWin looks each new client up in KDE's service database (ksycoca), and
  # the first time builds it in the compositor's own thread: minutes on the
  # emulated CPU, no client answered meanwhile (the earlier "hang with
  # XWayland"). The database of an earlier boot, from the host's cache
  # (read-only here), saves that; KWin rebuilds one that no longer fits.
  mkdir -p /tmp/home/.cache
  for f in $QUILLIMO_KWIN_CACHE/ksycoca5_*; do
    [ -f "$f" ] && [ $(stat -c %s "$f") -lt 67108864 ] && cp "$f" /tmp/home/.cache/
  done
  chown -R $user:$user /tmp/home/.cache
  # kwin_wayland carries a file capability (cap_sys_resource) that the VM's
  # 9p root cannot grant: a copy without it runs the same.
  cp /usr/bin/kwin_wayland /tmp/kwin_wayland
  # The seat's user in the video group, as logind's uaccess ACL would have
  # it: KWin opens the card itself too (DRM leases).
  # The user's config folder, the window's too: a mouse that KWin sets up
  # left-handed with natural scrolling (kcminputrc, read as KWin starts).
  mkdir -p /tmp/win/config
  printf '[Libinput][4660][22136][Test left-handed mouse]\nLeftHanded=true\nNaturalScroll=true\n' \
    >/tmp/win/config/kcminputrc
  chown -R $user:$user /tmp/win
  setpriv --reuid=$user --regid=$user --groups=$(getent group video | cut -d: -f3) \
    env HOME=/tmp/home XDG_CONFIG_HOME=/tmp/win/config XDG_RUNTIME_DIR=$run_dir XDG_SESSION_ID=1 \
    XDG_SESSION_TYPE=wayland \
    XDG_SEAT=seat0 DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS LANG=C.UTF-8 \
    KWIN_COMPOSE=Q /tmp/kwin_wayland --drm --xwayland --no-lockscreen --no-global-shortcuts \
    --no-kactivities --socket $wl >$out/kwin_wayland.log 2>&1 &
  kwin_pid=$!
  upto "[ -S $run_dir/$wl ]" 300
  upto "ls /tmp/.X11-unix/X*" 120
  stamp kwin up
  # Its first start on the emulated CPU keeps clients waiting for minutes:
  # the first answer is waited for, and what KWin does meanwhile is kept.
  (sleep 60; [ -e /tmp/kwin-answered ] ||
    timeout 120 gdb -batch -p $kwin_pid -ex 'thread apply all bt 30' >$out/kwin-starting.txt 2>&1) &
  upto "as_user WAYLAND_DISPLAY=$wl timeout 30 $outputs" 400
  touch /tmp/kwin-answered
  stamp kwin answers
  ls -la /tmp/home/.cache >$out/kwin-home.txt 2>&1
  mkdir -p $out/kwin-cache && cp /tmp/home/.cache/ksycoca5_* $out/kwin-cache/ 2>/dev/null
  answers started
  as_user WAYLAND_DISPLAY=$wl timeout 150 $outputs Virtual-2=2@0,0 Virtual-1=1@640,0 \
    >$out/layout.txt 2>$out/layout.err
  echo $? >$out/layout.status
  answers scaled
  as_user WAYLAND_DISPLAY=$wl timeout 60 wayland-info >$out/wayland-info.txt 2>&1
  mkfifo /tmp/probe-in
  as_user WAYLAND_DISPLAY=$wl $probe --output Virtual-2 --output Virtual-1 --timeout 1500 \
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
  # (What KWin read before the device went is still on its way.)
  sleep 2
  synced 1
  answers replayed
}

phase_window() {
  mkdir -p /tmp/win/scripts /tmp/win/config/quillimo
  cp $out/run.txt /tmp/win/scripts/0101_0800.txt
  printf 'record_key=F9\nall_buttons=1\n' >/tmp/win/config/quillimo/quillimo.conf
  chown -R $user:$user /tmp/win
  xdisplay=:$(ls /tmp/.X11-unix/ | sed -n 's/^X//p' | head -1)
  xauth=$(ls $run_dir/xauth_* 2>/dev/null | head -1)
  echo "$xdisplay $xauth" >$out/xdisplay.txt
  input_gid=$(getent group input | cut -d: -f3)
  (cd /tmp/win && setpriv --reuid=$user --regid=$user --groups=$input_gid \
    env HOME=/tmp/home XDG_RUNTIME_DIR=$run_dir WAYLAND_DISPLAY=$wl DISPLAY=$xdisplay \
    XAUTHORITY=$xauth DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS \
    XDG_CONFIG_HOME=/tmp/win/config XDG_CURRENT_DESKTOP=KDE QUILLIMO_UI_REPORT=/tmp/win/ui.json \
    QUILLIMO_STARTUP_TRACE=1 QUILLIMO_POINTER_TRACE=1 ASAN_OPTIONS=detect_leaks=0 "$bin" \
    >$out/win.out 2>$out/win.err) &
  win_pid=$!
  upto "grep -q 'startup shown' $out/win.err || ! kill -0 $win_pid" 300
  stamp window shown
  answers window
  as_user DISPLAY=$xdisplay XAUTHORITY=$xauth timeout 30 xwininfo -root -tree >$out/x-windows.txt 2>&1
  window=$(pgrep -u $user -f "^$bin\$" | head -1)
  # The window took the focus: a click gives it to the probe again, on the
  # scaled output.
  XDG_RUNTIME_DIR=$run_dir WAYLAND_DISPLAY=$wl "$bin" --backend uinput focus.txt \
    >$out/focus.out 2>&1
  sleep 1
  synced 2
  python3 $user_device "$window" F8 wait3000 F12 >$out/win-device.out 2>&1
  echo $? >$out/win-device.status
  upto 'grep -q "\"finished\"" /tmp/win/ui.json' 60
  cp /tmp/win/ui.json $out/win-ui.json
  synced 3
  answers run
}

phase_record() {
  # The mouse at the unscaled output's far corner, clear of the window,
  # then a click near the scaled output's corner; it stays plugged in until
  # the recording has ended (events not read yet go with it).
  python3 $user_device --mouse "$window" waitowned:$out/win.err move:3000,3000 wait200 \
    move:-150,-120 wait300 left wait300 right wait300 middle wait300 wheel:-1 wait300 \
    down:left wait200 move:40,30 wait200 up:left wait300 left left wait300 \
    move:-3000,-3000 wait200 move:10,10 wait300 left wait300 \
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
  answers recorded
  recorded=$(ls /tmp/win/scripts | grep -v '^0101_0800.txt$' | head -1)
  XDG_RUNTIME_DIR=$run_dir WAYLAND_DISPLAY=$wl "$bin" --backend uinput --all-buttons \
    "/tmp/win/scripts/$recorded" >$out/rec-replay.out 2>$out/rec-replay.err
  echo $? >$out/rec-replay.status
  sleep 2
  synced 5
}

phase_lefty() {
  # The left-handed mouse: KWin's left click is a right one and its wheel
  # turns the other way; owned by a recording, the same. (At the unscaled
  # output's far corner first, clear of the window.)
  lefty="Test left-handed mouse"
  python3 $user_device --mouse --name "$lefty" $kwin_pid wait1000 move:3000,3000 wait200 \
    move:-150,-120 wait300 left wait300 wheel:-1 wait300 >$out/lefty-desktop.out 2>&1
  echo $? >$out/lefty-desktop.status
  sleep 1
  synced 6
  python3 $user_device --mouse --name "$lefty" "$window" waitowned:$out/win.err \
    move:3000,3000 wait200 move:-150,-120 wait300 left wait300 wheel:-1 wait300 \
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
  answers lefty
  kill -TERM $window
  upto "! kill -0 $win_pid" 30
  exec 3>&-
  stop $probe_pid
  stop $kwin_pid
}
"""


def layout_place(surface, x, y):
    left, top, _, _, _ = LAYOUT[SURFACES[surface]]
    return round(left + float(x)), round(top + float(y))


def clicks_in(block):
    return layout_clicks(block, layout_place)


def near(a, b):
    """Places the same but for a rounding of the pointer's fractions."""
    return a[:3] == b[:3] and abs(a[3] - b[3]) <= 1 and abs(a[4] - b[4]) <= 1


def surface_of(x):
    return 0 if x < LAYOUT["Virtual-1"][0] else 1


@unittest.skipIf(shutil.which("qemu-system-x86_64") is None or shutil.which("kwin_wayland") is None,
                 "qemu-system-x86_64 or kwin_wayland is not installed (tools/deps.sh --vm installs them)")
class KwinInAVmTest(DesktopVm, unittest.TestCase):
    PHASES = ("kwin", "replay", "window", "record", "lefty")
    GUEST = GUEST
    DEVICES = ("virtio-gpu-pci,xres=1280,yres=800", "bochs-display,xres=1280,yres=800")
    FILES = {
        "replay.txt": replay_script(CLICKS),
        # The window's run: B, then a pause that F12 cuts short before C.
        "run.txt": [*tap(66, 500), *tap(67, 60000)],
        # A click on the probe to give it the focus (after the device is set up).
        "focus.txt": click(320, 200, delay=4000),
    }

    @classmethod
    def setUpClass(cls):
        # The guest gets QUILLIMO_* variables: the layout tool by its path,
        # and where KWin's service database of an earlier boot is kept.
        os.environ["QUILLIMO_KDE_OUTPUT_CONFIG"] = binary("QUILLIMO_KDE_OUTPUT_CONFIG")
        cache = os.path.join(os.environ.get("QUILLIMO_CACHE") or os.path.expanduser(
            "~/.cache/quillimo"), "kwin-vm")
        os.environ["QUILLIMO_KWIN_CACHE"] = cache
        super().setUpClass()
        built = os.path.join(cls.out, "kwin-cache")
        names = [n for n in os.listdir(built) if n.startswith("ksycoca5_")] if os.path.isdir(
            built) else []
        if names:
            shutil.rmtree(cache, ignore_errors=True)
            os.makedirs(cache, exist_ok=True)
            for name in names:
                shutil.copy(os.path.join(built, name), cache)

    def test_kwin_answers_after_every_step_with_xwayland(self):
        self.ran("record")
        stamps = dict(line.split(" ", 1)[::-1] for line in self.read("timeline").splitlines())
        if "kwin up" in stamps and "kwin answers" in stamps:
            print(f"KWin's first answer: {float(stamps['kwin answers']) - float(stamps['kwin up']):.0f} s "
                  "after its socket", file=sys.stderr)
        steps = self.read("answers").split("\n")
        hangs = "".join(self.read(f"hang-{s.split()[0]}.txt") for s in steps if s.endswith(" no"))
        self.assertEqual(steps, ["started yes", "scaled yes", "replayed yes", "window yes", "run yes",
                                 "recorded yes", "lefty yes", ""], hangs + self.read("kwin_wayland.log")[-3000:])

    def test_the_outputs_are_laid_out_one_at_scale_2_and_the_probe_fills_each(self):
        self.ran("kwin")
        self.assertEqual(self.read("layout.status").strip(), "0",
                         self.read("layout.txt") + self.read("layout.err"))
        after = self.read("layout.txt").split("applied\n")[-1].splitlines()
        self.assertEqual(sorted(after), sorted(
            f"output {name} {w}x{h} scale {scale:g} at {x},{y} enabled 1"
            for name, (x, y, scale, w, h) in LAYOUT.items()), self.read("layout.txt"))
        surfaces = [line for line in self.read("probe.events").splitlines()
                    if line.startswith("surface ")]
        self.assertEqual(surfaces, [f"surface {i} {name} {w} {h}" for i, (name, (w, h)) in
                                    enumerate((n, SURFACE_SIZES[n]) for n in SURFACES)])
        # On the real backends: the cards and the input nodes came from logind.
        taken = self.read("logind.log")
        self.assertIn("/dev/dri/card0", taken)
        self.assertIn("/dev/dri/card1", taken)
        self.assertIn("/dev/input/event", taken)

    def test_a_windowless_replay_clicks_where_the_script_says_on_both_outputs(self):
        self.ran("replay")
        self.assertEqual(self.read("replay.status").strip(), "0", self.read("replay.err"))
        block = self.assertBlocks(1)[0]
        gaps = self.assertReplayedClicks(block, CLICKS, clicks_in)
        print(f"KWin replay: {PAUSE_MS + 250} ms between presses in the script, "
              f"{gaps} ms at the probe", file=sys.stderr)

    def recorded_clicks(self, buttons):
        """The recording's buttons as clicks_in gives the probe's."""
        result = []
        for kind, message, data, _ in buttons:
            words = message.split()
            if kind == "EM" and words[1] in BUTTON_CODES:
                result.append((words[2].replace("down", "press").replace("up", "release"),
                               BUTTON_CODES[words[1]], surface_of(data[0]), *data[:2]))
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
            ["EM", "mouse left down"], ["EM", "mouse left up"],  # on the scaled output
            ["EK", "key down"], ["EK", "key up"]], buttons)
        self.assertEqual([buttons[15][2], buttons[16][2]], [[65, "A"], [65, "A"]])
        place = buttons[0][2][:2]
        # The clicks and the wheel in one place on the unscaled output, the
        # drag's end down and right of it, the double click there; the last
        # click near the scaled output's top left corner.
        self.assertTrue(640 < place[0] < 1920 and 0 < place[1] < 800, place)
        self.assertTrue(all(e[2][:2] == place for e in buttons[:8]), buttons)
        end = buttons[8][2][:2]
        self.assertTrue(end[0] > place[0] and end[1] > place[1], buttons)
        self.assertTrue(all(e[2][:2] == end for e in buttons[9:13]), buttons)
        corner = buttons[13][2][:2]
        self.assertTrue(0 < corner[0] < 100 and 0 < corner[1] < 100, buttons)
        # The double click's second press came soon after the first release.
        self.assertLess(buttons[11][3], 400, buttons)
        self.assertEqual(buttons[6][2][2], -120, buttons)  # a notch toward the user

    def test_while_recording_the_clicks_reach_the_probe_under_the_pointer(self):
        _, buttons = self.recording()
        block = self.assertBlocks(4)[3]
        seen, want = clicks_in(block), self.recorded_clicks(buttons)
        self.assertEqual(len(seen), len(want), (seen, want))
        self.assertTrue(all(near(a, b) for a, b in zip(seen, want)), (seen, want))
        axes = [line for line in block if line.startswith("axis 1 vertical")]
        self.assertEqual(len(axes), 1, block)
        self.assertGreater(float(axes[0].split()[3]), 0, axes)
        self.assertIn("key_press 30 a", [line.rsplit(" ", 1)[0] for line in block])

    def test_the_recording_replayed_clicks_at_the_same_places(self):
        _, buttons = self.recording()
        self.assertEqual(self.read("rec-replay.status").strip(), "0", self.read("rec-replay.err"))
        block = self.assertBlocks(5)[4]
        seen, want = clicks_in(block), self.recorded_clicks(buttons)
        self.assertEqual(len(seen), len(want), (seen, want))
        self.assertTrue(all(near(a, b) for a, b in zip(seen, want)), (seen, want))
        axes = [line for line in block if line.startswith("axis 1 vertical")]
        self.assertEqual(len(axes), 1, block)
        keys = [line.rsplit(" ", 1)[0] for line in block if line.startswith("key_")]
        self.assertEqual(keys, ["key_press 30 a", "key_release 30 a"], block)

    def test_a_recordings_owned_mouse_keeps_the_settings_kwin_gave_it(self):
        self.ran("lefty")
        err = self.read("win.err")
        for name in ("lefty-desktop", "lefty-mouse", "lefty-record"):
            self.assertEqual(self.read(f"{name}.status").strip(), "0", self.read(f"{name}.out") + err)
        self.assertIn("pointer: Test left-handed mouse with KDE's settings", err)
        found = self.assertBlocks(6)
        seen = buttons_and_wheel
        # KWin's setting of this device took: its left button is the right
        # one, its wheel toward the user scrolls up; and the same owned.
        desktop = seen(found[5])
        self.assertEqual(desktop, ["button_press 273", "button_release 273", "vertical up"], found[5])
        self.assertEqual(seen(found[6]), desktop, found[6])
        # ...and the recording says so: a right click, then the wheel as
        # KWin would have turned it.
        self.assertLeftyRecorded()



if __name__ == "__main__":
    unittest.main()
