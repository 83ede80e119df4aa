"""The uinput backend on a real kernel: `quillimo --backend uinput` replays in
Debian's own kernel under QEMU (tools/vm-run.sh), while our evdev reader logs
what the kernel delivers from the new device and `libinput debug-events`
shows what a compositor's input stack makes of it. One boot for the class:
each boot costs tens of seconds under TCG."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

import same_script
from xsession import binary, click, key, mouse, tap

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
VM_RUN = os.path.join(SOURCE, "tools", "vm-run.sh")
DEVICE = "Quillimo virtual input"

# The script replayed in the VM, on one output of 1280x1024 at 0,0, with what
# the kernel delivers for each entry (a move to where the pointer already is
# brings no event: the kernel drops values that did not change).
MAIN = [
    (click(100, 150),
     ["ABS_X 100", "ABS_Y 150", "SYN_REPORT 0", "BTN_LEFT 1", "SYN_REPORT 0",
      "BTN_LEFT 0", "SYN_REPORT 0"]),
    ([mouse("mouse right down", 700, 550, 120), mouse("mouse right up", 700, 550)],
     ["ABS_X 700", "ABS_Y 550", "SYN_REPORT 0", "BTN_RIGHT 1", "SYN_REPORT 0",
      "BTN_RIGHT 0", "SYN_REPORT 0"]),
    (click(640, 550, "middle"),
     ["ABS_X 640", "SYN_REPORT 0", "BTN_MIDDLE 1", "SYN_REPORT 0", "BTN_MIDDLE 0",
      "SYN_REPORT 0"]),
    # Whole notches and parts of one: the high-resolution amount each step,
    # the notch when the parts make one.
    ([["EM", "mouse wheel", [640, 550, 120], 50]],
     ["REL_WHEEL_HI_RES 120", "REL_WHEEL 1", "SYN_REPORT 0"]),
    ([["EM", "mouse wheel", [640, 550, 30], 0]] * 4,
     ["REL_WHEEL_HI_RES 30", "SYN_REPORT 0"] * 3 +
     ["REL_WHEEL_HI_RES 30", "REL_WHEEL 1", "SYN_REPORT 0"]),
    ([["EM", "mouse wheel", [640, 550, -240], 0]],
     ["REL_WHEEL_HI_RES -240", "REL_WHEEL -2", "SYN_REPORT 0"]),
    ([["EM", "mouse hwheel", [640, 550, 60], 0]] * 2,
     ["REL_HWHEEL_HI_RES 60", "SYN_REPORT 0", "REL_HWHEEL_HI_RES 60", "REL_HWHEEL 1",
      "SYN_REPORT 0"]),
    # Off the output: clamped to its edges. The side buttons.
    (click(5000, -30, "x1"),
     ["ABS_X 1279", "ABS_Y 0", "SYN_REPORT 0", "BTN_SIDE 1", "SYN_REPORT 0", "BTN_SIDE 0",
      "SYN_REPORT 0"]),
    (click(-7, 99999, "x2"),
     ["ABS_X 0", "ABS_Y 1023", "SYN_REPORT 0", "BTN_EXTRA 1", "SYN_REPORT 0", "BTN_EXTRA 0",
      "SYN_REPORT 0"]),
    # Keys (on the US map the guest's libinput has no say in): Shift+A,
    # then a key of each kind; the right Shift folds onto the left one.
    ([key("key down", 161, 100), *tap(65), key("key up", 161)],
     ["KEY_42 1", "SYN_REPORT 0", "KEY_30 1", "SYN_REPORT 0", "KEY_30 0", "SYN_REPORT 0",
      "KEY_42 0", "SYN_REPORT 0"]),
    ([*tap(90), *tap(48), *tap(112), *tap(13), *tap(188), *tap(165)],
     [f"KEY_{code} {v}" if i % 2 == 0 else "SYN_REPORT 0"
      for code in (44, 11, 59, 28, 51, 100) for v in (1, 0) for i in (0, 1)]),
]

# Two outputs, the second left of the origin and lower: the axes span the
# box round both, and a point on neither comes onto the nearest.
TWO_LAYOUT = "1920x1080+0+0,1280x720-1280+200"
TWO = [*click(-1280, 919), *click(-600, 10), *click(1919, 0)]


def scan_tap(vk, name, scan=None):
    """A key's press and release, with its scan code as data element 2."""
    data = [vk, name] if scan is None else [vk, name, scan]
    return [["EK", "key down", data, 0], ["EK", "key up", data, 0]]


# Replayed with --physical and without: W, Right (in the extended block), A
# without a scan code, and Q with the scan code of A's place; the mouse's own
# motion in between. With --physical the kernel delivers each key's physical
# code, and the motion on the relative mouse; without, each code's key. (The
# lead gives libinput time to open the new devices.)
PHYSICAL = [["ER", "mouse move relative", [7, -3], 1000], *scan_tap(87, "W", 17),
            ["ER", "mouse move relative", [7, -3], 0], *scan_tap(39, "Right", 57421),
            ["ER", "mouse move relative", [-20, 5], 0], *scan_tap(65, "A"),
            *scan_tap(81, "Q", 30)]
MOUSE = "Quillimo virtual mouse"


# Into sway, which tells the replay its layout: HEADLESS-1 800x600 at the
# origin, HEADLESS-2 1280x960 at scale 2 (640x480 logical) left of it.
# sway on an emulated CPU takes about a second to set up a new device after
# it has opened it, which no reader can see from outside: the script gives
# it 4 s before the first click. Then 250 ms between entries: libinput takes
# a release and a press of one button within a few milliseconds for a
# bouncing switch, and drops them, and an emulated CPU under load hands the
# guest events in bursts (30 ms apart, a release came after the next move
# and the next click was lost, under ctest -j2).
SWAY = [mouse("mouse left down", 100, 150, 4000), *[
    [kind, message, place, 250] for kind, message, place, _ in [
        mouse("mouse left up", 100, 150), *click(-320, 240), *click(799, 599, "right"),
        ["EM", "mouse wheel", [400, 300, 120], 0], ["EM", "mouse wheel", [400, 300, 60], 0],
        ["EM", "mouse wheel", [400, 300, 60], 0], ["EM", "mouse hwheel", [400, 300, -120], 0],
        *tap(72), *tap(73)]]]

GUEST = r"""
set -u
out=$1 bin=$2 probe=$3 wayland_probe=${4:-} hook_probe=${5:-} user_device=${6:-}
cd "$out"
# Starts the evdev reader and waits until it watches /dev/input.
watch() {
  "$probe" "Quillimo virtual input" 120 >"$out/$1.events" 2>"$out/$1.probe-err" &
  probe_pid=$!
  until grep -q watching "$out/$1.probe-err" 2>/dev/null; do sleep 0.05; done
}
run() {
  local name=$1; shift
  "$@" >"$out/$name.out" 2>"$out/$name.err"; echo $? >"$out/$name.status"
}

# (i) and (ii): the kernel's stream and libinput's view of one replay.
watch main
libinput debug-events --udev seat0 --show-keycodes >"$out/libinput.txt" 2>&1 &
libinput_pid=$!
# libinput lists the devices there are before it hears of new ones.
until grep -q DEVICE_ADDED "$out/libinput.txt" 2>/dev/null; do sleep 0.05; done
QUILLIMO_UINPUT_LAYOUT=1280x1024+0+0 run main "$bin" --backend uinput --all-buttons main.txt
wait $probe_pid
until grep -q "DEVICE_REMOVED.*Quillimo" "$out/libinput.txt" 2>/dev/null; do sleep 0.05; done
kill $libinput_pid

watch two
QUILLIMO_UINPUT_LAYOUT='""" + TWO_LAYOUT + r"""' run two "$bin" --backend uinput two.txt
wait $probe_pid

# Keys by their scan codes and the mouse's own motion, with --physical and
# without: the run's device and its relative mouse, each read by a probe,
# and libinput's view of the mouse.
libinput debug-events --udev seat0 >"$out/libinput-physical.txt" 2>&1 &
libinput_pid=$!
until grep -q DEVICE_ADDED "$out/libinput-physical.txt" 2>/dev/null; do sleep 0.05; done
for mode in physical plain; do
  "$probe" "Quillimo virtual mouse" 120 >"$out/$mode-mouse.events" 2>"$out/$mode-mouse.probe-err" &
  mouse_probe=$!
  until grep -q watching "$out/$mode-mouse.probe-err" 2>/dev/null; do sleep 0.05; done
  watch $mode
  flag=; [ $mode = physical ] && flag=--physical
  QUILLIMO_UINPUT_LAYOUT=1280x1024+0+0 run $mode "$bin" $flag --backend uinput physical.txt
  wait $probe_pid $mouse_probe
done
mice_gone() { grep -c "DEVICE_REMOVED.*Quillimo virtual mouse" "$out/libinput-physical.txt"; }
until [ "$(mice_gone)" -ge 2 ]; do sleep 0.05; done
kill $libinput_pid

# A run killed while it holds Shift: what does the kernel do with the key?
watch held
QUILLIMO_UINPUT_LAYOUT=1280x1024+0+0 "$bin" --backend uinput held.txt >/dev/null 2>&1 &
held_pid=$!
until grep -q "KEY_42 1" "$out/held.events" 2>/dev/null; do sleep 0.05; done
kill -KILL $held_pid
wait $probe_pid

# Without write access: the message names the device and the fix.
install -m 644 held.txt /run/held.txt
QUILLIMO_UINPUT_LAYOUT=1280x1024+0+0 run denied \
  setpriv --reuid=65534 --regid=65534 --clear-groups "$bin" --backend uinput /run/held.txt

# The hook facility on the kernel's devices: a user's keyboard and mouse
# plugged in while it runs, then a replay's device, whose events are marked
# injected; without read access, the message that names the group.
if [ -n "$hook_probe" ]; then
  mkfifo /tmp/hooks-in
  "$hook_probe" --evdev </tmp/hooks-in >"$out/hooks.events" 2>"$out/hooks.err" &
  hooks_pid=$!
  exec 4>/tmp/hooks-in
  printf 'new\nhook 1 keyboard\nhook 1 mouse\n' >&4
  until grep -q "ok hook 1 mouse" "$out/hooks.events" 2>/dev/null; do sleep 0.05; done
  python3 "$user_device" $hooks_pid >"$out/user-device.out" 2>&1
  echo $? >"$out/user-device.status"
  QUILLIMO_UINPUT_LAYOUT=1280x1024+0+0 run hooks-replay "$bin" --backend uinput hooks.txt
  echo now >&4
  until grep -q "^now " "$out/hooks.events" 2>/dev/null; do sleep 0.05; done
  exec 4>&-
  wait $hooks_pid
  setpriv --reuid=65534 --regid=65534 --clear-groups "$hook_probe" --evdev </dev/null \
    >"$out/hooks-denied.out" 2>"$out/hooks-denied.err"
  echo $? >"$out/hooks-denied.status"

  # The pointer owned while the mouse is hooked: a mouse alone, there
  # before, is taken (another reader of it sees nothing meanwhile), the
  # cursor moves through our injector, and each event says where it was;
  # unhooked, the mouse is the desktop's again.
  "$probe" "Quillimo virtual input" 120 >"$out/owner-injector.events" 2>"$out/owner-injector.err" &
  injector_probe=$!
  until grep -q watching "$out/owner-injector.err" 2>/dev/null; do sleep 0.05; done
  mkfifo /tmp/owner-in
  QUILLIMO_UINPUT_LAYOUT=1280x1024+0+0 QUILLIMO_POINTER_TRACE=1 "$hook_probe" --owner </tmp/owner-in \
    >"$out/owner.events" 2>"$out/owner.err" &
  owner_pid=$!
  exec 5>/tmp/owner-in
  python3 "$user_device" --mouse $owner_pid waitowned:"$out/owner.err" move:10,5 left wheel:-1 move:3000,0 right \
    waitfile:/tmp/released wait300 move:1,1 left >"$out/owner-device.out" 2>&1 &
  device_pid=$!
  until grep -q "Test user mouse" /proc/bus/input/devices; do sleep 0.05; done
  "$probe" "Test user mouse" 120 >"$out/owner-mouse.events" 2>"$out/owner-mouse.err" &
  mouse_probe=$!
  until grep -q watching "$out/owner-mouse.err" 2>/dev/null; do sleep 0.05; done
  until grep -q "^device" "$out/owner-mouse.events" 2>/dev/null; do sleep 0.05; done
  printf 'new\nhook 1 mouse\n' >&5
  until grep -q "mouse right up" "$out/owner.events" 2>/dev/null; do sleep 0.05; done
  # A second mouse plugged in while owned is taken too.
  python3 "$user_device" --mouse $owner_pid waitowned:"$out/owner.err" move:-3000,-3000 left \
    >"$out/owner-plugged.out" 2>&1
  echo $? >"$out/owner-plugged.status"
  until grep -q "mouse left up @0,0" "$out/owner.events" 2>/dev/null; do sleep 0.05; done
  echo 'unhook 1 mouse' >&5
  until grep -q "ok unhook 1 mouse" "$out/owner.events" 2>/dev/null; do sleep 0.05; done
  touch /tmp/released
  wait $device_pid
  echo $? >"$out/owner-device.status"
  wait $mouse_probe
  # Owned while the GUI thread is stuck (its tasks held back): the mouse
  # goes back to the desktop after a while, rather than stay dead with it.
  echo 'hook 1 mouse' >&5
  until grep -q "ok hook 1 mouse" "$out/owner.events" 2>/dev/null; do sleep 0.05; done
  echo 'hold on' >&5
  python3 "$user_device" --mouse $owner_pid waitowned:"$out/owner.err" move:5,0 \
    waitfile:/tmp/gave-up move:7,0 right >"$out/owner-stuck.out" 2>&1 &
  device_pid=$!
  until grep -q "Test user mouse" /proc/bus/input/devices; do sleep 0.05; done
  "$probe" "Test user mouse" 120 >"$out/stuck-mouse.events" 2>"$out/stuck-mouse.err" &
  mouse_probe=$!
  until grep -q "^device" "$out/stuck-mouse.events" 2>/dev/null; do sleep 0.05; done
  until grep -q "has not taken" "$out/owner.err" 2>/dev/null; do sleep 0.05; done
  touch /tmp/gave-up
  wait $device_pid
  echo $? >"$out/owner-stuck.status"
  echo 'hold off' >&5
  echo 'unhook 1 mouse' >&5
  until grep -q "ok unhook 1 mouse" "$out/owner.events" 2>/dev/null; do sleep 0.05; done
  # A set that wants the mouse's own motion too (a recording with
  # --physical): its counts before acceleration, beside the moves.
  printf 'new\nhook 2 relative\nhook 2 mouse\n' >&5
  until grep -q "ok hook 2 mouse" "$out/owner.events" 2>/dev/null; do sleep 0.05; done
  python3 "$user_device" --mouse $owner_pid waitowned:"$out/owner.err" move:10,5 move:-3,7 left \
    >"$out/owner-relative.out" 2>&1
  echo $? >"$out/owner-relative.status"
  until grep -q "^event 2 .*mouse left up" "$out/owner.events" 2>/dev/null; do sleep 0.05; done
  echo 'unhook 2 mouse' >&5
  until grep -q "ok unhook 2 mouse" "$out/owner.events" 2>/dev/null; do sleep 0.05; done
  # Told that the process stops (what SIGTSTP runs), the owner lets go of
  # the mouse and of the button it holds through the injector; told that it
  # goes on, it owns the mouse again. (A second grab shows who holds it.)
  printf 'new\nhook 3 mouse\n' >&5
  until grep -q "ok hook 3 mouse" "$out/owner.events" 2>/dev/null; do sleep 0.05; done
  python3 "$user_device" --mouse $owner_pid waitowned:"$out/owner.err" down:left touch:/tmp/held \
    waitfile:/tmp/told >"$out/owner-told.out" 2>&1 &
  device_pid=$!
  until grep -q "^event 3 .*mouse left down" "$out/owner.events" 2>/dev/null; do sleep 0.05; done
  "$probe" --grab "Test user mouse" >"$out/told-grab.txt" 2>&1
  echo stop >&5
  until grep -q "^ok stop" "$out/owner.events" 2>/dev/null; do sleep 0.05; done
  "$probe" --grab "Test user mouse" >>"$out/told-grab.txt" 2>&1
  echo cont >&5
  until grep -q "^ok cont" "$out/owner.events" 2>/dev/null; do sleep 0.05; done
  "$probe" --grab "Test user mouse" >>"$out/told-grab.txt" 2>&1
  touch /tmp/told
  wait $device_pid
  echo $? >"$out/owner-told.status"
  echo 'unhook 3 mouse' >&5
  until grep -q "ok unhook 3 mouse" "$out/owner.events" 2>/dev/null; do sleep 0.05; done
  exec 5>&-
  wait $owner_pid $injector_probe $mouse_probe
fi

# (iii) sway on its libinput backend (through seatd, as nobody: sway will
# not run as root), two outputs, one at scale 2 left of the origin; the
# replay asks sway for the layout, and the probe client sees what landed.
upto() {  # waits (at most a minute) until the command succeeds
  local tries=0
  until eval "$1" >/dev/null 2>&1; do
    tries=$((tries + 1))
    if [ $tries -gt 600 ]; then echo "gave up waiting: $1" >>"$out/waits"; return 1; fi
    sleep 0.1
  done
}
if [ -n "$wayland_probe" ] && command -v sway >/dev/null && command -v seatd >/dev/null; then
  user=65534 run_dir=/run/user/65534
  mkdir -p $run_dir /tmp/home && chown $user:$user $run_dir /tmp/home && chmod 700 $run_dir
  as_user() {
    setpriv --reuid=$user --regid=$user --clear-groups env HOME=/tmp/home XDG_RUNTIME_DIR=$run_dir "$@"
  }
  seatd -u nobody -g nogroup >"$out/seatd.log" 2>&1 &
  upto '[ -S /run/seatd.sock ]'
  cat >/tmp/sway.cfg <<'CONFIG'
output HEADLESS-1 mode 800x600 pos 0 0
output HEADLESS-2 mode 1280x960 scale 2 pos -640 0
default_border none
xwayland enable
input "4660:22136:Test_left-handed_mouse" {
  left_handed enabled
  natural_scroll enabled
}
CONFIG
  as_user LIBSEAT_BACKEND=seatd WLR_BACKENDS=headless,libinput WLR_RENDERER=pixman \
    WLR_HEADLESS_OUTPUTS=2 sway -d -c /tmp/sway.cfg >"$out/sway.log" 2>&1 &
  upto 'ls $run_dir/wayland-? && ls $run_dir/sway-ipc.*'
  display=$(basename "$(ls $run_dir/wayland-? | head -1)")
  mkfifo /tmp/probe-in
  as_user WAYLAND_DISPLAY=$display "$wayland_probe" --output HEADLESS-1 --output HEADLESS-2 \
    --devices us </tmp/probe-in >"$out/sway.events" 2>"$out/sway.probe-err" &
  exec 3>/tmp/probe-in
  upto 'grep -q ^ready "$out/sway.events"'
  XDG_RUNTIME_DIR=$run_dir WAYLAND_DISPLAY=$display run sway-replay \
    "$bin" --backend uinput --all-buttons sway.txt
  upto 'grep -q "Removing Quillimo virtual input" "$out/sway.log"'
  echo sync >&3
  upto 'grep -q ^synced "$out/sway.events"'
  # The script every desktop gets (tests/e2e/same_script.py).
  XDG_RUNTIME_DIR=$run_dir WAYLAND_DISPLAY=$display run sway-same \
    "$bin" --backend uinput --all-buttons same.txt
  upto '[ "$(grep -c "Removing Quillimo virtual input" "$out/sway.log")" -ge 2 ]'
  echo sync >&3
  upto '[ "$(grep -c ^synced "$out/sway.events")" -ge 2 ]'

  # The window through XWayland, as a user of the input group, the focus on
  # the probe (a native window): a keyboard's F8 starts a run, which types
  # into the probe through wlroots, and F12 stops it in its long pause.
  if [ -n "$hook_probe" ] && command -v Xwayland >/dev/null; then
    sock=$(ls $run_dir/sway-ipc.* | head -1)
    mkdir -p /tmp/win/scripts /tmp/win/config/quillimo
    cp "$out/win.txt" /tmp/win/scripts/0101_0800.txt
    printf 'record_key=F9\n' >/tmp/win/config/quillimo/quillimo.conf
    chown -R $user:$user /tmp/win
    as_user SWAYSOCK=$sock swaymsg exec 'echo $DISPLAY > /tmp/win/display' >/dev/null
    upto '[ -s /tmp/win/display ]'
    input_gid=$(getent group input | cut -d: -f3)
    (cd /tmp/win && setpriv --reuid=$user --regid=$user --groups=$input_gid \
      env HOME=/tmp/home XDG_RUNTIME_DIR=$run_dir WAYLAND_DISPLAY=$display \
      XDG_CONFIG_HOME=/tmp/win/config SWAYSOCK=$sock \
      DISPLAY=$(cat /tmp/win/display) QUILLIMO_UI_REPORT=/tmp/win/ui.json \
      QUILLIMO_STARTUP_TRACE=1 QUILLIMO_POINTER_TRACE=1 ASAN_OPTIONS=detect_leaks=0 "$bin" \
      >"$out/win.out" 2>"$out/win.err") &
    win_pid=$!
    upto 'grep -q "startup tray icon" "$out/win.err"' || upto 'grep -q "startup tray icon" "$out/win.err"'
    window=$(pgrep -u $user -f "^$bin\$" | head -1)
    as_user SWAYSOCK=$sock swaymsg '[app_id="quillimo-probe"] focus' >"$out/win-focus.txt" 2>&1
    python3 "$user_device" "$window" F8 wait3000 F12 >"$out/win-device.out" 2>&1
    echo $? >"$out/win-device.status"
    upto 'grep -q "\"finished\"" /tmp/win/ui.json'
    cp /tmp/win/ui.json "$out/win-ui.json"
    # The record key (F9, from the options file) records what is typed into
    # the native window and is not in the recording itself, and a mouse's
    # clicks there, each where the cursor was: the recording owns the
    # pointer. The window goes to the second output, out of the clicks' way.
    as_user SWAYSOCK=$sock swaymsg '[title="^Quillimo$"] move to output HEADLESS-2' \
      >>"$out/win-focus.txt" 2>&1
    as_user SWAYSOCK=$sock swaymsg '[app_id="quillimo-probe"] focus' >>"$out/win-focus.txt" 2>&1
    # (The mouse stays plugged in until the recording has ended: a device's
    # events not read yet are gone with it.)
    python3 "$user_device" --mouse "$window" waitowned:"$out/win.err" move:3000,3000 \
      wait200 move:-150,-120 wait200 left wait300 right wait300 middle wait300 wheel:-1 \
      wait300 left left wait300 down:left wait200 move:-100,-50 wait200 up:left wait300 \
      move:-3000,-3000 wait200 left wait300 \
      touch:/tmp/mouse-done waitfile:/tmp/keys-done >"$out/win-mouse.out" 2>&1 &
    mouse_pid=$!
    until grep -q "Test user mouse" /proc/bus/input/devices; do sleep 0.05; done
    python3 "$user_device" "$window" F9 waitfile:/tmp/mouse-done \
      wait500 A wait500 F9 touch:/tmp/keys-done >"$out/win-record.out" 2>&1
    echo $? >"$out/win-record.status"
    wait $mouse_pid
    echo $? >"$out/win-mouse.status"
    upto '[ "$(ls /tmp/win/scripts | wc -l)" -ge 2 ]'
    upto 'grep -q "\"recording\":\"0\"" /tmp/win/ui.json'
    cp -r /tmp/win/scripts "$out/win-scripts"
    echo sync >&3
    upto '[ "$(grep -c ^synced "$out/sway.events")" -ge 3 ]'
    # The recording replayed windowless, through the session's own
    # injector, into the probe: the same clicks at the same places.
    recorded=$(ls /tmp/win/scripts | grep -v '^0101_0800.txt$' | head -1)
    XDG_RUNTIME_DIR=$run_dir WAYLAND_DISPLAY=$display run win-replay \
      "$bin" "/tmp/win/scripts/$recorded"
    echo sync >&3
    upto '[ "$(grep -c ^synced "$out/sway.events")" -ge 4 ]'
    # A recording that owns the mouse, its left button held, and the window
    # stopped (SIGSTOP, which it cannot see coming): once the watchdog's
    # time has passed without the window, the mouse is no longer grabbed;
    # continued, the window says that it lost the mouse, lets go of the
    # button it pressed, and goes on: F9 ends and saves the recording.
    presses=$(grep -c "pointer: mouse left down" "$out/win.err")
    python3 "$user_device" --mouse "$window" waitowned:"$out/win.err" down:left \
      waitfile:/tmp/stop-synced >"$out/stop-mouse.out" 2>&1 &
    mouse_pid=$!
    until grep -q "Test user mouse" /proc/bus/input/devices; do sleep 0.05; done
    python3 "$user_device" "$window" F9 waitfile:/tmp/continued F9 >"$out/stop-keys.out" 2>&1 &
    keys_pid=$!
    upto '[ "$(grep -c "pointer: mouse left down" "$out/win.err")" -gt $presses ]'
    kill -STOP $window
    stopped_at=$(cut -d' ' -f1 /proc/uptime)
    "$probe" --grab "Test user mouse" 60 >"$out/stop-grab.txt" 2>&1
    echo "$stopped_at $(cut -d' ' -f1 /proc/uptime)" >"$out/stop-times.txt"
    kill -CONT $window
    upto 'grep -q "did not run for" "$out/win.err"'
    touch /tmp/continued
    wait $keys_pid
    echo $? >"$out/stop-keys.status"
    upto '[ "$(ls /tmp/win/scripts | wc -l)" -ge 3 ]'
    cp -r /tmp/win/scripts "$out/stop-scripts"
    echo sync >&3
    upto '[ "$(grep -c ^synced "$out/sway.events")" -ge 5 ]'
    touch /tmp/stop-synced
    wait $mouse_pid
    echo $? >"$out/stop-mouse.status"
    # A mouse that sway sets up left-handed, with natural scrolling (its
    # config): the desktop's left click is a right one and its wheel turns
    # the other way; owned by a recording, the same. (Onto the output at
    # the origin first, where the probe has the place to itself.)
    sway_pid=$(pgrep -x sway | head -1)
    lefty="Test left-handed mouse"
    python3 "$user_device" --mouse --name "$lefty" $sway_pid move:3000,3000 wait200 \
      move:-150,-120 wait300 left wait300 wheel:-1 wait300 >"$out/lefty-desktop.out" 2>&1
    echo $? >"$out/lefty-desktop.status"
    echo sync >&3
    upto '[ "$(grep -c ^synced "$out/sway.events")" -ge 6 ]'
    python3 "$user_device" --mouse --name "$lefty" "$window" waitowned:"$out/win.err" \
      move:3000,3000 wait200 move:-150,-120 wait300 left wait300 wheel:-1 wait300 \
      touch:/tmp/lefty-done waitfile:/tmp/lefty-keys-done >"$out/lefty-mouse.out" 2>&1 &
    mouse_pid=$!
    until grep -q "$lefty" /proc/bus/input/devices; do sleep 0.05; done
    python3 "$user_device" "$window" F9 waitfile:/tmp/lefty-done wait500 F9 \
      touch:/tmp/lefty-keys-done >"$out/lefty-record.out" 2>&1
    echo $? >"$out/lefty-record.status"
    wait $mouse_pid
    echo $? >"$out/lefty-mouse.status"
    upto '[ "$(ls /tmp/win/scripts | wc -l)" -ge 4 ]'
    upto 'grep -q "\"recording\":\"0\"" /tmp/win/ui.json'
    cp -r /tmp/win/scripts "$out/lefty-scripts"
    echo sync >&3
    upto '[ "$(grep -c ^synced "$out/sway.events")" -ge 7 ]'
    kill -TERM $window
    wait $win_pid
  fi
fi

# The packaged udev rule tags /dev/uinput for the seat's user.
mkdir -p /run/udev/rules.d
cp "$QUILLIMO_RULE" /run/udev/rules.d/
udevadm control --reload
udevadm trigger --action=change --settle --name-match=uinput
udevadm info --query=property --name=/dev/uinput >"$out/rule.txt"
"""


def events_of(path):
    """The reader's lines: (time in s, "CODE VALUE") for each event."""
    with open(path) as f:
        lines = f.read().splitlines()
    events = []
    for line in lines:
        parts = line.split()
        if parts and parts[0][0].isdigit():
            events.append((float(parts[0]), " ".join(parts[2:])))
    return lines, events


@unittest.skipIf(shutil.which("qemu-system-x86_64") is None,
                 "qemu-system-x86_64 is not installed (tools/deps.sh --vm installs it)")
class UinputInAVmTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.out = tempfile.mkdtemp(prefix="quillimo-uinput-vm-")
        if not os.environ.get("QUILLIMO_VM_KEEP"):
            cls.addClassCleanup(shutil.rmtree, cls.out, True)
        def write(name, entries):
            with open(os.path.join(cls.out, name), "w") as f:
                json.dump(entries, f)
        write("main.txt", [e for entries, _ in MAIN for e in entries])
        write("same.txt", same_script.SCRIPT)
        # A replay the hook facility sees marked injected; the lead gives it
        # time to open the new device.
        write("hooks.txt", [key("key down", 66, 1500), key("key up", 66, 50)])
        # The window's run: B, then a pause that F12 cuts short before C.
        write("win.txt", [*tap(66, 500), *tap(67, 60000)])
        write("two.txt", TWO)
        write("physical.txt", PHYSICAL)
        write("sway.txt", SWAY)
        write("held.txt", [key("key down", 160), mouse("mouse left down", 10, 10, 600000)])
        with open(os.path.join(cls.out, "guest.sh"), "w") as f:
            f.write(GUEST)
        # vm-run passes on QUILLIMO_* variables (and no others).
        env = dict(os.environ,
                   QUILLIMO_RULE=os.path.join(SOURCE, "packaging", "60-quillimo-uinput.rules"))
        cls.vm = subprocess.run(
            # The window takes a minute to start on the emulated CPU.
            [VM_RUN, "-v", "--timeout", "600", "--share", cls.out, "bash", os.path.join(cls.out, "guest.sh"),
             cls.out, binary("QUILLIMO_BIN"), binary("QUILLIMO_EVDEV_PROBE"),
             os.environ.get("QUILLIMO_WAYLAND_PROBE", ""), binary("QUILLIMO_HOOK_PROBE"),
             os.path.join(SOURCE, "tests", "e2e", "uinput_user_device.py")],
            env=env, capture_output=True, text=True, timeout=900)
        print(cls.vm.stderr.strip().splitlines()[-1:], flush=True)

    def setUp(self):
        self.assertEqual(self.vm.returncode, 0, self.vm.stdout + self.vm.stderr)

    def read(self, name):
        with open(os.path.join(self.out, name)) as f:
            return f.read()

    def test_the_kernel_delivers_the_script_whole_in_order(self):
        self.assertEqual(self.read("main.status").strip(), "0", self.read("main.err"))
        lines, events = events_of(os.path.join(self.out, "main.events"))
        self.assertEqual(lines[0], f"device {DEVICE} abs_x 0 1279 abs_y 0 1023")
        self.assertEqual(lines[-1], "gone")
        self.assertEqual([e for _, e in events], [e for _, expected in MAIN for e in expected])
        # The pauses are there, roughly: each paused group comes at least
        # half its pause after the event before it (kernel time stamps; the
        # VM runs on a shared, emulated CPU, so nothing closer is asserted).
        for first, pause in (("ABS_X 700", 0.120), ("REL_WHEEL_HI_RES 120", 0.050),
                             ("KEY_42 1", 0.100)):
            at = next(i for i, (_, e) in enumerate(events) if e == first)
            self.assertGreaterEqual(events[at][0] - events[at - 1][0], pause / 2, first)

    def test_the_axes_span_every_output_and_clamp_onto_one(self):
        self.assertEqual(self.read("two.status").strip(), "0", self.read("two.err"))
        lines, events = events_of(os.path.join(self.out, "two.events"))
        self.assertEqual(lines[0], f"device {DEVICE} abs_x -1280 1919 abs_y 0 1079")
        moves = [e for _, e in events if e.startswith("ABS")]
        # The axes start at the box's top left corner, -1280 across: the
        # first move changes only the height.
        self.assertEqual(moves, ["ABS_Y 919", "ABS_X -600", "ABS_Y 200",
                                 "ABS_X 1919", "ABS_Y 0"])

    def test_libinput_sees_an_absolute_pointer_with_keys_and_wheels(self):
        lines = self.read("libinput.txt").splitlines()
        ours = [line for line in lines if DEVICE in line]
        added = [line for line in ours if "DEVICE_ADDED" in line]
        self.assertEqual(len(added), 1, lines)
        node = added[0].split()[0].lstrip("-")
        # Keyboard and pointer; not a touch screen (t), tablet (T) or gesture
        # device (g); calibratable as absolute devices are.
        caps = next(w for w in added[0].split() if w.startswith("cap:"))
        self.assertEqual(caps, "cap:kp", added[0])
        self.assertIn("calib", added[0])

        def percent(x, y):
            return f"{x * 100 / 1280:6.2f}/{y * 100 / 1024:6.2f}"

        def wheel(vertical=0, horizontal=0):
            return (f"vert {-vertical / 8:.2f}/{-vertical:.1f}{'*' if vertical else ''} "
                    f"horiz {horizontal / 8:.2f}/{horizontal:.1f}{'*' if horizontal else ''} "
                    f"(wheel)")

        def button(name, code, down):
            return f"{name} ({code}) {'pressed' if down else 'released'}, seat count: {int(down)}"

        def keys(*names):
            return [("KEYBOARD_KEY", f"{n} {'pressed' if down else 'released'}")
                    for n in names for down in (True, False)]
        seen = []
        for line in lines:
            parts = line.split()
            # (A "-" before the node: the line before was another device's.
            # Only events: libinput's own warnings on a loaded machine, such
            # as "event processing lagging behind", carry the node too.)
            if (len(parts) > 3 and parts[0].lstrip("-") == node
                    and parts[1].replace("_", "").isalpha() and parts[1].isupper()
                    and parts[1] not in ("DEVICE_ADDED", "DEVICE_REMOVED")):
                seen.append((parts[1], " ".join(line.split("\t", 1)[1].split())
                             if "\t" in line else " ".join(parts[3:])))
        squash = lambda s: " ".join(s.split())  # noqa: E731
        expected = [
            ("POINTER_MOTION_ABSOLUTE", squash(percent(100, 150))),
            ("POINTER_BUTTON", button("BTN_LEFT", 272, True)),
            ("POINTER_BUTTON", button("BTN_LEFT", 272, False)),
            ("POINTER_MOTION_ABSOLUTE", squash(percent(700, 550))),
            ("POINTER_BUTTON", button("BTN_RIGHT", 273, True)),
            ("POINTER_BUTTON", button("BTN_RIGHT", 273, False)),
            ("POINTER_MOTION_ABSOLUTE", squash(percent(640, 550))),
            ("POINTER_BUTTON", button("BTN_MIDDLE", 274, True)),
            ("POINTER_BUTTON", button("BTN_MIDDLE", 274, False)),
            ("POINTER_SCROLL_WHEEL", wheel(120)),
            *[("POINTER_SCROLL_WHEEL", wheel(30))] * 4,
            ("POINTER_SCROLL_WHEEL", wheel(-240)),
            *[("POINTER_SCROLL_WHEEL", wheel(horizontal=60))] * 2,
            ("POINTER_MOTION_ABSOLUTE", squash(percent(1279, 0))),
            ("POINTER_BUTTON", button("BTN_SIDE", 275, True)),
            ("POINTER_BUTTON", button("BTN_SIDE", 275, False)),
            ("POINTER_MOTION_ABSOLUTE", squash(percent(0, 1023))),
            ("POINTER_BUTTON", button("BTN_EXTRA", 276, True)),
            ("POINTER_BUTTON", button("BTN_EXTRA", 276, False)),
            ("KEYBOARD_KEY", "KEY_LEFTSHIFT (42) pressed"),
            *keys("KEY_A (30)"),
            ("KEYBOARD_KEY", "KEY_LEFTSHIFT (42) released"),
            *keys("KEY_Z (44)", "KEY_0 (11)", "KEY_F1 (59)", "KEY_ENTER (28)", "KEY_COMMA (51)",
                  "KEY_RIGHTALT (100)"),
        ]
        # libinput may hand a button's release on after a motion that
        # followed it within a few milliseconds (seen here: the release of
        # the right and the side button after the next move): the motions
        # and the rest are each asserted whole, and each press after the
        # motion to its place.
        self.maxDiff = None
        motion = "POINTER_MOTION_ABSOLUTE"
        self.assertEqual([e for e in seen if e[0] == motion], [e for e in expected if e[0] == motion])
        self.assertEqual([e for e in seen if e[0] != motion], [e for e in expected if e[0] != motion])
        for i, event in enumerate(expected):
            if event[0] == motion:
                press = expected[i + 1]
                self.assertLess(seen.index(event), seen.index(press), press)

    def test_physical_keys_and_the_mouses_own_motion_reach_the_kernel(self):
        keys = {}
        for mode in ("physical", "plain"):
            self.assertEqual(self.read(f"{mode}.status").strip(), "0", self.read(f"{mode}.err"))
            lines, events = events_of(os.path.join(self.out, f"{mode}.events"))
            self.assertEqual(lines[-1], "gone")
            keys[mode] = [e for _, e in events if e.startswith("KEY_")]
        press = lambda *codes: [f"KEY_{c} {v}" for c in codes for v in (1, 0)]  # noqa: E731
        self.assertEqual(keys["physical"], press(17, 106, 30, 30))
        self.assertEqual(keys["plain"], press(17, 106, 30, 16))
        # The motion, on the relative mouse: each entry one report, summing
        # to the script's; without --physical the mouse is there, unmoved.
        lines, events = events_of(os.path.join(self.out, "physical-mouse.events"))
        self.assertEqual(lines[0], f"device {MOUSE} abs_x 0 0 abs_y 0 0")
        self.assertEqual([e for _, e in events],
                         ["REL_X 7", "REL_Y -3", "SYN_REPORT 0"] * 2 +
                         ["REL_X -20", "REL_Y 5", "SYN_REPORT 0"])
        lines, events = events_of(os.path.join(self.out, "plain-mouse.events"))
        self.assertEqual((events, lines[-1]), ([], "gone"))

    def test_libinput_takes_the_relative_mouse_for_a_mouse_and_its_counts_as_they_are(self):
        lines = self.read("libinput-physical.txt").splitlines()
        added = [line for line in lines if "DEVICE_ADDED" in line and MOUSE in line]
        self.assertEqual(len(added), 2, lines)
        # A pointer alone, relative (not calibratable as absolute ones are).
        self.assertTrue(all(next(w for w in line.split() if w.startswith("cap:")) == "cap:p"
                            and "calib" not in line for line in added), added)
        # Each run's motion on its node, before acceleration (in brackets).
        runs, node = [], None
        for line in lines:
            parts = line.split()
            if "DEVICE_ADDED" in line and MOUSE in line:
                node = parts[0].lstrip("-")
                runs.append([])
            elif "DEVICE_REMOVED" in line and MOUSE in line:
                node = None
            elif node and parts and parts[0].lstrip("-") == node and len(parts) > 1:
                if parts[1] == "POINTER_MOTION":
                    runs[-1].append(" ".join(line.split("(", 1)[1].rstrip(")").split()))
                else:
                    runs[-1].append(parts[1])
        self.assertEqual(runs, [["+7.00/ -3.00", "+7.00/ -3.00", "-20.00/ +5.00"], []])

    def test_sway_on_libinput_puts_every_event_where_the_script_says(self):
        if not os.path.exists(os.path.join(self.out, "sway.events")):
            self.skipTest("sway, seatd or the Wayland probe is missing (tools/deps.sh --vm)")
        self.assertEqual(self.read("sway-replay.status").strip(), "0",
                         self.read("sway-replay.err"))
        lines = self.read("sway.events").splitlines()
        self.assertIn("ready", lines, self.read("sway.probe-err"))
        timed = ("motion", "button_", "axis ", "key_")
        seen = []
        # Up to the first sync: the same script's replay comes after it.
        for line in lines[lines.index("ready") + 1:lines.index("synced")]:
            if line.startswith(("keymap", "modifiers", "frame", "keyboard_", "axis_source",
                                "synced")):
                continue
            seen.append(line.rsplit(" ", 1)[0] if line.startswith(timed) else line)
        # Surface 0 is HEADLESS-1, surface 1 HEADLESS-2 (at scale 2: its
        # surface pixels are the layout's). The wheel's two half notches
        # come as one notch with the second: this sway reads whole notches.
        self.assertEqual(seen, [
            "motion 0 100 150", "button_press 0 272", "button_release 0 272",
            "leave 0", "enter 1 320 240", "button_press 1 272", "button_release 1 272",
            "leave 1", "enter 0 799 599", "button_press 0 273", "button_release 0 273",
            "motion 0 400 300",
            "axis_discrete vertical -1", "axis 0 vertical -15",
            "axis_discrete vertical -1", "axis 0 vertical -15",
            "axis_discrete horizontal -1", "axis 0 horizontal -15",
            "key_press 35 h", "key_release 35 h", "key_press 23 i", "key_release 23 i",
        ])

    def test_the_script_every_desktop_gets(self):
        if not os.path.exists(os.path.join(self.out, "sway.events")):
            self.skipTest("sway, seatd or the Wayland probe is missing (tools/deps.sh --vm)")
        self.assertEqual(self.read("sway-same.status").strip(), "0", self.read("sway-same.err"))
        lines = self.read("sway.events").splitlines()
        synced = [i for i, line in enumerate(lines) if line == "synced"]
        self.assertGreaterEqual(len(synced), 2, lines[-20:])
        self.assertEqual(same_script.from_wayland(lines[synced[0] + 1:synced[1]]),
                         same_script.SEEN)

    def test_the_hooks_see_a_device_plugged_in_and_mark_a_replays_events(self):
        self.assertEqual(self.read("user-device.status").strip(), "0",
                         self.read("user-device.out"))
        self.assertEqual(self.read("hooks-replay.status").strip(), "0",
                         self.read("hooks-replay.err"))
        lines = self.read("hooks.events").splitlines()
        events = [line.split(" ", 3)[3] for line in lines if line.startswith("event 1 ")]
        # INJECTED VK NAME MESSAGE: the user's, then the replay's.
        self.assertEqual(events, [
            "0 160 Lshift key down", "0 65 A key down", "0 65 A key up", "0 160 Lshift key up",
            "0 0 - mouse move", "0 0 - mouse left down", "0 0 - mouse left up",
            "0 0 - mouse wheel", "0 0 - mouse wheel",
            "0 123 F12 key down", "0 123 F12 key up",
            "1 66 B key down", "1 66 B key up"], self.read("hooks.err"))
        self.assertNotIn("wrong thread", lines)
        # Times are the monotonic clock's milliseconds, as Sync's answer.
        times = [int(line.split()[2]) for line in lines if line.startswith("event 1 ")]
        now = int(next(line for line in lines if line.startswith("now ")).split()[1])
        self.assertEqual(times, sorted(times))
        self.assertLessEqual(times[-1], now)
        self.assertGreater(times[-1], now - 30000)

    def test_the_hooks_without_read_access_name_the_group(self):
        self.assertEqual(self.read("hooks-denied.status").strip(), "1")
        self.assertEqual(self.read("hooks-denied.err").strip(),
                         "cannot read the input devices in /dev/input: reading them needs the "
                         "input group: sudo usermod -aG input $USER, then log in again")

    def test_the_windows_hotkeys_work_with_a_native_window_focused(self):
        if not os.path.exists(os.path.join(self.out, "win-device.status")):
            self.skipTest("sway, seatd, Xwayland or the probes are missing (tools/deps.sh --vm)")
        err = self.read("win.err")
        self.assertEqual(self.read("win-device.status").strip(), "0",
                         self.read("win-device.out") + err)
        self.assertNotIn("are not seen", err)
        with open(os.path.join(self.out, "win-ui.json")) as f:
            self.assertEqual(json.load(f)["controls"]["tnumrd"]["label"], "finished")
        lines = self.read("sway.events").splitlines()
        synced = [i for i, line in enumerate(lines) if line == "synced"]
        self.assertEqual(len(synced), 7, lines[-20:])
        keys = [line.rsplit(" ", 1)[0] for line in lines[synced[1] + 1:synced[2]]
                if line.startswith(("key_press", "key_release"))]
        # The run's B, and no C: F12 ended it. (The test keyboard's own keys
        # reach the probe too once sway has set the keyboard up.)
        self.assertEqual([k for k in keys if k.split()[1] in ("48", "46")],
                         ["key_press 48 b", "key_release 48 b"], err)
        # The record key's recording: the clicks on the native window, each
        # where the probe saw it, and the A typed into it.
        self.assertEqual(self.read("win-record.status").strip(), "0",
                         self.read("win-record.out") + err)
        self.assertEqual(self.read("win-mouse.status").strip(), "0", self.read("win-mouse.out"))
        names = sorted(n for n in os.listdir(os.path.join(self.out, "win-scripts"))
                       if n != "0101_0800.txt")
        self.assertEqual(len(names), 1, names)
        with open(os.path.join(self.out, "win-scripts", names[0])) as f:
            entries = json.load(f)
        # A left, a right and a middle click, a wheel's notch, a double
        # click, a drag, all on the output at the origin, then a click on
        # the scaled one; the A.
        left = [["EM", "mouse left down"], ["EM", "mouse left up"]]
        self.assertEqual([e[:2] for e in entries],
                         [*left, ["EM", "mouse right down"], ["EM", "mouse right up"],
                          ["EM", "mouse middle down"], ["EM", "mouse middle up"],
                          ["EM", "mouse wheel"], *left, *left, *left, *left,
                          ["EK", "key down"], ["EK", "key up"]], err)
        self.assertEqual(entries[15][2], [65, "A"])
        place = entries[0][2]
        self.assertTrue(all(e[2][:2] == place for e in entries[:12]), entries)
        dragged_to = entries[12][2]
        self.assertTrue(dragged_to[0] < place[0] and dragged_to[1] < place[1], entries)
        # The last click up and left past the corner of the scaled output,
        # left of the origin: its top left corner in layout pixels.
        self.assertEqual([entries[13][2], entries[14][2]], [[-640, 0], [-640, 0]], entries)
        seen = [line.rsplit(" ", 1)[0] if line.startswith(("motion", "button_")) else line
                for line in lines[synced[1] + 1:synced[2]]
                if line.startswith(("motion", "enter", "button_"))]
        # Every button the mouse pressed while recording reached the window
        # under the cursor, in order: none merged or lost on the way (the
        # double click's two, the right and the middle one).
        buttons = [line for line in seen if line.startswith("button_")]
        def click(surface, button):
            return [f"button_press {surface} {button}", f"button_release {surface} {button}"]
        self.assertEqual(buttons, [*click(0, 272), *click(0, 273), *click(0, 274),
                                   *click(0, 272), *click(0, 272), *click(0, 272),
                                   *click(1, 272)], seen)
        presses = [i for i, line in enumerate(seen) if line.startswith("button_press 0")]
        before = [line for line in seen[:presses[0]] if line.startswith(("motion 0", "enter 0"))]
        self.assertTrue(before, seen)
        self.assertEqual([round(float(v)) for v in before[-1].split()[2:4]], place, seen)
        # ...and the probe's surface there saw that click at its own corner.
        press = seen.index("button_press 1 272")
        there = [line for line in seen[:press] if line.startswith(("motion 1", "enter 1"))]
        self.assertTrue(there, seen)
        self.assertEqual([round(float(v)) for v in there[-1].split()[2:4]], [0, 0], seen)
        # The pauses: the right click 300 ms after the left one's release.
        self.assertGreaterEqual(entries[2][3], 250)
        # Replayed, the probe sees the same clicks where they were recorded,
        # and the A.
        self.assertEqual(self.read("win-replay.status").strip(), "0", self.read("win-replay.err"))
        replayed = [line if line.startswith("enter") else line.rsplit(" ", 1)[0]
                    for line in lines[synced[2] + 1:synced[3]]
                    if line.startswith(("motion", "enter", "button_", "key_"))]
        clicks = []
        for i, line in enumerate(replayed):
            if line.startswith(("button_press", "button_release")):
                where = [w for w in replayed[:i] if w.startswith(("motion", "enter"))][-1]
                surface, x, y = where.split()[1:4]
                clicks.append((line, surface, round(float(x)), round(float(y))))
        # (The middle button waits for --all-buttons.)
        def at(button, surface, *where):
            return [(f"button_{kind} {surface} {button}", str(surface), *where)
                    for kind in ("press", "release")]
        self.assertEqual(clicks, [*at(272, 0, *place), *at(273, 0, *place), *at(272, 0, *place),
                                  *at(272, 0, *place),
                                  ("button_press 0 272", "0", *place),
                                  ("button_release 0 272", "0", *dragged_to),
                                  *at(272, 1, 0, 0)], replayed)
        # The wheel scrolled the window while owned (toward the user: down);
        # the replay, with every option at its default, turns no wheel.
        axes = [line.rsplit(" ", 1)[0] for line in lines if line.startswith("axis ")]
        self.assertEqual([line.rsplit(" ", 1)[0] for line in lines[synced[1] + 1:synced[2]]
                          if line.startswith("axis ")], ["axis 0 vertical 15"], axes)
        self.assertFalse([line for line in lines[synced[2] + 1:synced[3]]
                          if line.startswith("axis ")], axes)
        self.assertIn("key_press 30 a", replayed)

    def test_a_hooked_mouse_is_owned_and_every_event_says_where_the_cursor_was(self):
        self.assertEqual(self.read("owner-device.status").strip(), "0",
                         self.read("owner-device.out") + self.read("owner.err"))
        # "event SET TIME INJECTED VK - MESSAGE @X,Y"
        # (Up to the second hooking, the stuck GUI thread's test.)
        lines = self.read("owner.events").split("ok unhook 1 mouse\n")[0].splitlines()
        events = [line.split(" ", 6)[6] for line in lines if line.startswith("event 1 ")]
        kinds = [e.split(" @")[0] for e in events if not e.startswith("mouse move")]
        self.assertEqual(kinds, ["mouse left down", "mouse left up", "mouse wheel",
                                 "mouse right down", "mouse right up",
                                 "mouse left down", "mouse left up"], self.read("owner.err"))
        self.assertEqual(self.read("owner-plugged.status").strip(), "0",
                         self.read("owner-plugged.out"))
        # The plugged mouse's click, up and left past the corner.
        self.assertEqual(events[-1], "mouse left up @0,0")
        # (libinput may say that the emulated CPU is too slow for its timers.)
        self.assertNotIn("Invalid event type", self.read("owner.err"))
        # The first mouse's (the plugged one's click comes after them).
        first = events[:next(i for i, e in enumerate(events) if e.startswith("mouse right up"))]
        places = {e.split(" @")[0]: tuple(int(v) for v in e.split(" @")[1].split(","))
                  for e in first}
        # The cursor is where the events say: the injector put it there.
        _, injected = events_of(os.path.join(self.out, "owner-injector.events"))
        cursor, at_press = [None, None], {}
        for _, e in injected:
            name, value = e.split()
            if name in ("ABS_X", "ABS_Y"):
                cursor[name == "ABS_Y"] = int(value)
            elif name in ("BTN_LEFT", "BTN_RIGHT") and value == "1":
                at_press.setdefault(name, tuple(cursor))
        self.assertEqual(at_press["BTN_LEFT"], places["mouse left down"], injected)
        self.assertEqual(at_press["BTN_RIGHT"], places["mouse right down"], injected)
        # From the middle of 1280x1024, a little right and down; then past
        # the right edge, which holds it.
        left = places["mouse left down"]
        self.assertTrue(640 < left[0] < 700 and 512 < left[1] < 560, left)
        self.assertEqual(places["mouse right down"], (1279, left[1]))
        self.assertIn("REL_WHEEL_HI_RES -120", [e for _, e in injected])
        # While owned, no other reader saw the mouse; released, it does.
        _, mouse = events_of(os.path.join(self.out, "owner-mouse.events"))
        self.assertEqual([e for _, e in mouse if e != "SYN_REPORT 0"],
                         ["REL_X 1", "REL_Y 1", "BTN_LEFT 1", "BTN_LEFT 0"])

    def test_an_owned_mouse_gives_its_own_motion_to_a_set_that_wants_it(self):
        self.assertEqual(self.read("owner-relative.status").strip(), "0",
                         self.read("owner-relative.out") + self.read("owner.err"))
        events = [line.split(" ", 6)[6] for line in self.read("owner.events").splitlines()
                  if line.startswith("event 2 ")]
        kinds = [e.split(" @")[0] for e in events]
        # Each motion's counts, then the move it makes; then the click.
        self.assertEqual(kinds, ["mouse move relative", "mouse move"] * 2 +
                         ["mouse left down", "mouse left up"], events)
        self.assertEqual([e.rsplit(" d", 1)[1] for e in events
                          if e.startswith("mouse move relative")], ["10,5", "-3,7"])
        # Set 1 wanted none of it.
        self.assertFalse([line for line in self.read("owner.events").splitlines()
                          if line.startswith("event 1 ") and "relative" in line])

    def test_an_owned_mouse_goes_back_to_the_desktop_when_the_gui_thread_is_stuck(self):
        self.assertEqual(self.read("owner-stuck.status").strip(), "0",
                         self.read("owner-stuck.out") + self.read("owner.err"))
        self.assertIn("the mouse is the desktop's again", self.read("owner.err"))
        # The motion before the watchdog let go was the owner's; the rest the
        # desktop's.
        _, mouse = events_of(os.path.join(self.out, "stuck-mouse.events"))
        self.assertEqual([e for _, e in mouse if e != "SYN_REPORT 0"],
                         ["REL_X 7", "BTN_RIGHT 1", "BTN_RIGHT 0"])

    def test_a_stopped_window_gives_the_mouse_back_and_goes_on(self):
        if not os.path.exists(os.path.join(self.out, "stop-keys.status")):
            self.skipTest("sway, seatd, Xwayland or the probes are missing (tools/deps.sh --vm)")
        err = self.read("win.err")
        self.assertEqual(self.read("stop-keys.status").strip(), "0", self.read("stop-keys.out"))
        self.assertEqual(self.read("stop-mouse.status").strip(), "0", self.read("stop-mouse.out"))
        # Grabbed while the window was stopped, until the watchdog's time
        # had passed (5 s after its last beat, which comes about every
        # second; seconds late on a loaded emulated CPU); then free.
        grab = self.read("stop-grab.txt").splitlines()
        self.assertEqual(grab[0], "busy", grab)
        self.assertTrue(grab[1].startswith("grabbed after "), grab)
        self.assertGreaterEqual(float(grab[1].split()[2]), 2.0, grab)
        # Continued: said once, no crash, and the recording went on to its
        # end and was saved: the press, and the release the window made
        # when it let go of the mouse.
        self.assertEqual(err.count("did not run for"), 1, err)
        self.assertNotIn("AddressSanitizer", err)
        self.assertNotIn("runtime error", err)
        before = set(os.listdir(os.path.join(self.out, "win-scripts")))
        new = sorted(set(os.listdir(os.path.join(self.out, "stop-scripts"))) - before)
        self.assertEqual(len(new), 1, new)
        with open(os.path.join(self.out, "stop-scripts", new[0])) as f:
            entries = json.load(f)
        self.assertEqual([e[1] for e in entries if "move" not in e[1]],
                         ["mouse left down", "mouse left up"], entries)
        # sway saw the injected press and its release: nothing stays held.
        lines = self.read("sway.events").splitlines()
        synced = [i for i, line in enumerate(lines) if line == "synced"]
        buttons = [line.split()[0] for line in lines[synced[3] + 1:synced[4]]
                   if line.startswith("button_")]
        self.assertEqual(buttons, ["button_press", "button_release"], lines[synced[3]:])

    def test_a_recordings_owned_mouse_keeps_the_settings_sway_gave_it(self):
        if not os.path.exists(os.path.join(self.out, "lefty-record.status")):
            self.skipTest("sway, seatd, Xwayland or the probes are missing (tools/deps.sh --vm)")
        err = self.read("win.err")
        for name in ("lefty-desktop", "lefty-mouse", "lefty-record"):
            self.assertEqual(self.read(f"{name}.status").strip(), "0", self.read(f"{name}.out") + err)
        self.assertIn("pointer: Test left-handed mouse with sway's settings", err)
        # What the probe saw of the mouse: sway's, then the recording's.
        lines = self.read("sway.events").splitlines()
        synced = [i for i, line in enumerate(lines) if line == "synced"]

        def seen(part):
            return [" ".join(line.split()[:1] + line.split()[2:3]) if line.startswith("button_")
                    else " ".join(line.split()[2:4]) for line in part
                    if line.startswith(("button_", "axis "))]
        desktop = seen(lines[synced[4] + 1:synced[5]])
        # Its left button is the right one, its wheel toward the user scrolls
        # up: sway's setting of this device took.
        self.assertEqual(desktop, ["button_press 273", "button_release 273", "vertical -15"], lines)
        self.assertEqual(seen(lines[synced[5] + 1:synced[6]]), desktop, lines[synced[5]:])
        # ...and the recording says so: a right click, then the wheel (its
        # amount is kept only with the wheel option on: the probe above
        # shows which way it turned).
        new = sorted(set(os.listdir(os.path.join(self.out, "lefty-scripts"))) -
                     set(os.listdir(os.path.join(self.out, "stop-scripts"))))
        self.assertEqual(len(new), 1, new)
        with open(os.path.join(self.out, "lefty-scripts", new[0])) as f:
            entries = json.load(f)
        self.assertEqual([e[1] for e in entries if e[0] == "EM"],
                         ["mouse right down", "mouse right up", "mouse wheel"], entries)

    def test_a_pointer_that_is_also_a_keyboard_is_named_once(self):
        if not os.path.exists(os.path.join(self.out, "win-record.status")):
            self.skipTest("sway, seatd, Xwayland or the probes are missing (tools/deps.sh --vm)")
        # The test keyboard has a mouse's button too: not owned (its F9 and
        # A must go on reaching the desktop), and said so at the first
        # recording alone.
        err = self.read("win.err")
        self.assertEqual(err.count('"Test user keyboard and mouse" is a keyboard too: its clicks '
                                   "in Wayland windows are not recorded"), 1, err)

    def test_an_owner_told_of_a_stop_lets_go_and_owns_again_after(self):
        self.assertEqual(self.read("owner-told.status").strip(), "0",
                         self.read("owner-told.out") + self.read("owner.err"))
        # Owned, let go for the stop, owned again.
        grab = self.read("told-grab.txt").splitlines()
        self.assertEqual(len(grab), 5, grab)
        self.assertEqual(grab[:2] + grab[3:], ["busy", "still busy", "busy", "still busy"], grab)
        self.assertTrue(grab[2].startswith("grabbed after "), grab)
        # The held button's release reached the set as the owner let go.
        lines = self.read("owner.events").split("ok hook 3 mouse\n", 1)[1].splitlines()
        stop, cont = lines.index("ok stop"), lines.index("ok cont")
        kinds = [[line.split(" ", 6)[6].split(" @")[0] for line in part
                  if line.startswith("event 3 ") and "mouse move" not in line]
                 for part in (lines[:stop], lines[stop:cont])]
        self.assertEqual(kinds, [["mouse left down"], ["mouse left up"]], lines)

    def test_a_killed_run_still_lets_go_of_its_held_key(self):
        # The kernel releases what a device holds when it is destroyed, and
        # a killed process's /dev/uinput is closed, which destroys it: the
        # release (in a report marked 1) comes before the device goes.
        lines, events = events_of(os.path.join(self.out, "held.events"))
        self.assertEqual([e for _, e in events],
                         ["KEY_42 1", "SYN_REPORT 0", "KEY_42 0", "SYN_REPORT 1"])
        self.assertEqual(lines[-1], "gone")

    def test_without_access_the_error_names_the_device_and_the_fix(self):
        self.assertEqual(self.read("denied.status").strip(), "1")
        err = self.read("denied.err").strip().splitlines()
        self.assertEqual(len(err), 1, err)
        self.assertIn("/dev/uinput", err[0])
        self.assertIn("Permission denied", err[0])
        self.assertIn("60-quillimo-uinput.rules", err[0])

    def test_the_packaged_rule_tags_the_device_for_the_seat(self):
        properties = dict(line.split("=", 1) for line in self.read("rule.txt").splitlines()
                          if "=" in line)
        self.assertIn(":uaccess:", properties.get("TAGS", ""), properties)


class UinputWithoutTheModuleTest(unittest.TestCase):
    """On this machine's own kernel there is no /dev/uinput at all."""

    @unittest.skipIf(os.path.exists("/dev/uinput"), "this kernel has /dev/uinput")
    def test_the_error_says_to_load_the_module(self):
        with tempfile.TemporaryDirectory() as work:
            script = os.path.join(work, "s.txt")
            with open(script, "w") as f:
                json.dump(click(10, 10), f)
            done = subprocess.run([binary("QUILLIMO_BIN"), "--backend", "uinput", script],
                                  env=dict(os.environ, QUILLIMO_UINPUT_LAYOUT="800x600+0+0"),
                                  capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertEqual(done.stderr.strip(),
                         "--backend uinput: cannot open /dev/uinput for writing: No such file or directory; "
                         "load the kernel's uinput module: sudo modprobe uinput")


if __name__ == "__main__":
    unittest.main()
