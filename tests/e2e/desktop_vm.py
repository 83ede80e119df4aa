"""The frame for a desktop compositor on DRM + libinput in the test VM
(tools/vm-run.sh), shared by the GNOME and KDE tests: one boot per test
class. There is no systemd in the VM, so the guest starts a system bus with
a stand-in logind (vm/fake_logind.py) that hands the compositor its DRM and
input nodes, a session bus for the user (nobody: compositors refuse root),
and then runs the class's phases in order, each a shell function
phase_NAME in the class's GUEST text, with its output in NAME.log and its
times in the file phases. The test methods then read what the phases left.

What a phase has: $out (the shared results folder), $bin (quillimo), $probe
(wayland_probe), $user_device (uinput_user_device.py), $vm (the frame's
folder), $user and $run_dir (the session's user and runtime folder), and
the helpers as_user CMD (as that user, in the session), upto CONDITION
[SECONDS], stop PID, stamp WHAT (into the file timeline), synced N (a sync
to the probe on fd 3, waited for until it has answered N times).
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile

from xsession import binary, click, tap

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
VM_RUN = os.path.join(SOURCE, "tools", "vm-run.sh")
FRAME = os.path.join(os.path.dirname(os.path.abspath(__file__)), "vm")

PRELUDE = r"""
set -u
out=$1 bin=$2 probe=$3 user_device=$4 vm=$5
shift 5
cd "$out"
user=65534 run_dir=/run/user/65534
mkdir -p $run_dir /tmp/home /run/dbus /run/systemd/sessions
chown $user:$user $run_dir /tmp/home && chmod 700 $run_dir
mkdir -p -m 1777 /tmp/.X11-unix
export DBUS_SESSION_BUS_ADDRESS=unix:path=$run_dir/bus
as_user() {
  setpriv --reuid=$user --regid=$user --clear-groups env HOME=/tmp/home XDG_RUNTIME_DIR=$run_dir \
    XDG_SESSION_ID=1 XDG_SESSION_TYPE=wayland XDG_SEAT=seat0 GSETTINGS_BACKEND=memory \
    DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS LANG=C.UTF-8 "$@"
}
upto() {  # waits (at most $2 s, default 120) until the command succeeds
  local tries=0 limit=$(( ${2:-120} * 10 ))
  until eval "$1" >/dev/null 2>&1; do
    tries=$((tries + 1))
    if [ $tries -gt $limit ]; then echo "gave up waiting: $1" >>"$out/waits"; return 1; fi
    sleep 0.1
  done
}
stop() {  # TERM to a process started here and its children, KILL after 10 s
  local pids="$1 $(cat /proc/$1/task/*/children 2>/dev/null)" p
  for p in $pids; do pids="$pids $(cat /proc/$p/task/*/children 2>/dev/null)"; done
  kill $pids 2>/dev/null
  for i in $(seq 50); do kill -0 $pids 2>/dev/null || break; sleep 0.2; done
  kill -KILL $pids 2>/dev/null
  wait "$1" 2>/dev/null
}
stamp() { echo "$(cut -d' ' -f1 /proc/uptime) $*" >>"$out/timeline"; }
synced() {
  echo sync >&3
  upto "[ \$(grep -c ^synced $out/probe.events) -ge $1 ]" 60
}

dbus-daemon --config-file=$vm/system-bus.conf --nofork --nopidfile >$out/system-bus.log 2>&1 &
upto '[ -S /run/dbus/system_bus_socket ]'
printf 'UID=%s\nUSER=nobody\nACTIVE=1\nIS_DISPLAY=1\nSTATE=active\nREMOTE=0\nTYPE=wayland\nCLASS=user\nSEAT=seat0\n' \
  $user >/run/systemd/sessions/1
python3 $vm/fake_logind.py $user $out/logind.log >$out/logind.out 2>&1 &
upto "grep -q ready $out/logind.out"
as_user dbus-daemon --session --address=$DBUS_SESSION_BUS_ADDRESS --nofork --nopidfile \
  >$out/session-bus.log 2>&1 &
upto "[ -S $run_dir/bus ]"
# What logind's uaccess tag would give the seat's user on /dev/uinput.
chmod 666 /dev/uinput
stamp session
"""

RUNNER = r"""
for phase in "$@"; do
  start=$(cut -d' ' -f1 /proc/uptime)
  phase_$phase >"$out/$phase.log" 2>&1
  echo "$phase $start $(cut -d' ' -f1 /proc/uptime)" >>"$out/phases"
done
"""


# The kernel's codes of the buttons a script names.
BUTTON_CODES = {"left": 272, "right": 273, "middle": 274}
PAUSE_MS = 600


def replay_script(clicks):
    """A click at each of `clicks` (layout x, y, button, ...), the first after
    4 s, then an H."""
    entries = []
    for i, (x, y, button, *_) in enumerate(clicks):
        down, up = click(x, y, button, 4000 if i == 0 else PAUSE_MS)
        up[3] = 250
        entries += [down, up]
    return entries + tap(72, PAUSE_MS)


def blocks(lines):
    """The probe's lines between its syncs: [before the first, ...]."""
    result, block = [], []
    for line in lines:
        if line == "synced":
            result.append(block)
            block = []
        else:
            block.append(line)
    return result + [block]


def layout_clicks(block, layout_place):
    """(press|release, button code, surface, layout x, y) of each button of
    the probe's `block`, where the pointer was then; `layout_place(surface,
    x, y)` maps the probe's surface coordinates onto the desktop's layout."""
    result, where = [], None
    for line in block:
        parts = line.split()
        if parts[0] in ("enter", "motion"):
            where = int(parts[1]), parts[2], parts[3]
        elif parts[0] in ("button_press", "button_release"):
            surface, x, y = where
            result.append((parts[0][7:], int(parts[2]), surface, *layout_place(surface, x, y)))
    return result


def buttons_and_wheel(block):
    """The probe's buttons (event and code) and wheel turns (axis and way)."""
    return [" ".join(line.split()[:1] + line.split()[2:3]) if line.startswith("button_")
            else " ".join(line.split()[2:3] + ["up" if float(line.split()[3]) < 0 else "down"])
            for line in block if line.startswith(("button_", "axis "))]


class DesktopVm:
    """Mixed into a unittest.TestCase: setUpClass boots the VM once."""

    GUEST = ""  # the phase_NAME functions
    PHASES = ()
    DEVICES = ()  # QEMU devices (-device ...)
    FILES = {}  # file name -> text (or JSON-able entries), written for the guest
    TIMEOUT = 900
    MEMORY, CPUS = 3072, 4

    @classmethod
    def setUpClass(cls):
        cls.out = tempfile.mkdtemp(prefix="quillimo-desktop-vm-")
        if not os.environ.get("QUILLIMO_VM_KEEP"):
            cls.addClassCleanup(shutil.rmtree, cls.out, True)
        for name, content in cls.FILES.items():
            with open(os.path.join(cls.out, name), "w") as f:
                f.write(content if isinstance(content, str) else json.dumps(content))
        with open(os.path.join(cls.out, "guest.sh"), "w") as f:
            f.write(PRELUDE + cls.GUEST + RUNNER)
        command = [VM_RUN, "-v", "--timeout", str(cls.TIMEOUT), "--share", cls.out, "--drm"]
        for device in cls.DEVICES:
            command += ["--device", device]
        command += ["bash", os.path.join(cls.out, "guest.sh"), cls.out, binary("QUILLIMO_BIN"),
                    binary("QUILLIMO_WAYLAND_PROBE"),
                    os.path.join(SOURCE, "tests", "e2e", "uinput_user_device.py"), FRAME,
                    *cls.PHASES]
        env = dict(os.environ, QUILLIMO_VM_MEMORY=str(cls.MEMORY), QUILLIMO_VM_CPUS=str(cls.CPUS))
        cls.vm = subprocess.run(command, env=env, capture_output=True, text=True,
                                timeout=cls.TIMEOUT + 120)
        # The boot's and each phase's times (unittest -v shows them).
        print(cls.vm.stderr.strip().splitlines()[-1:], file=sys.stderr)
        for name, start, end in cls.phase_times():
            print(f"phase {name}: {end - start:.1f} s (from {start:.1f} s after boot)",
                  file=sys.stderr)

    @classmethod
    def phase_times(cls):
        try:
            with open(os.path.join(cls.out, "phases")) as f:
                return [(name, float(start), float(end))
                        for name, start, end in (line.split() for line in f)]
        except OSError:
            return []

    def setUp(self):
        self.assertEqual(self.vm.returncode, 0, self.vm.stdout + self.vm.stderr[-3000:])

    def read(self, name):
        try:
            with open(os.path.join(self.out, name), errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def ran(self, phase):
        """Asserts that PHASE ran to its end; its log otherwise."""
        self.assertIn(phase, [name for name, _, _ in self.phase_times()],
                      self.read(phase + ".log") + self.read("waits"))

    def probe_blocks(self):
        return blocks(self.read("probe.events").splitlines())

    def assertBlocks(self, count):
        found = self.probe_blocks()
        self.assertGreaterEqual(len(found), count + 1,
                                self.read("probe.err") + self.read("waits") + "".join(
                                    self.read(p + ".log") for p in self.PHASES))
        return found

    def assertReplayedClicks(self, block, clicks, clicks_in):
        """`block` holds each of `clicks` ((layout x, y, button, surface, ...),
        pressed and released) where the script put it, then an H; returns
        the gaps between the presses in ms (printed by the callers, not
        asserted: the emulated CPU is shared)."""
        expected = []
        for x, y, button, surface, *_ in clicks:
            expected += [("press", BUTTON_CODES[button], surface, x, y),
                         ("release", BUTTON_CODES[button], surface, x, y)]
        self.assertEqual(clicks_in(block), expected, block)
        keys = [line.rsplit(" ", 1)[0] for line in block if line.startswith("key_")]
        self.assertEqual(keys, ["key_press 35 h", "key_release 35 h"], block)
        presses = [int(line.split()[3]) for line in block if line.startswith("button_press")]
        return [b - a for a, b in zip(presses, presses[1:])]

    def recording(self):
        """The recording phase's script: all its entries, and those that
        are not moves."""
        self.ran("record")
        self.assertEqual(self.read("rec-keys.status").strip(), "0",
                         self.read("rec-keys.out") + self.read("win.err"))
        self.assertEqual(self.read("rec-mouse.status").strip(), "0", self.read("rec-mouse.out"))
        names = sorted(n for n in os.listdir(os.path.join(self.out, "rec-scripts"))
                       if n != "0101_0800.txt")
        self.assertEqual(len(names), 1, names)
        with open(os.path.join(self.out, "rec-scripts", names[0])) as f:
            entries = json.load(f)
        return entries, [e for e in entries if e[1] != "mouse move"]

    def assertLeftyRecorded(self):
        """The left-handed mouse's recording: a right click, then the wheel
        as the desktop would have turned it."""
        new = sorted(set(os.listdir(os.path.join(self.out, "lefty-scripts"))) -
                     set(os.listdir(os.path.join(self.out, "rec-scripts"))))
        self.assertEqual(len(new), 1, new)
        with open(os.path.join(self.out, "lefty-scripts", new[0])) as f:
            entries = [e for e in json.load(f) if e[0] == "EM" and e[1] != "mouse move"]
        self.assertEqual([e[1] for e in entries],
                         ["mouse right down", "mouse right up", "mouse wheel"], entries)
        self.assertEqual(entries[2][2][2], 120, entries)

    def test_the_windows_f8_and_f12_start_and_stop_a_run_with_the_probe_focused(self):
        self.ran("window")
        err = self.read("win.err")
        self.assertEqual(self.read("win-device.status").strip(), "0",
                         self.read("win-device.out") + err)
        self.assertNotIn("are not seen", err)
        with open(os.path.join(self.out, "win-ui.json")) as f:
            self.assertEqual(json.load(f)["controls"]["tnumrd"]["label"], "finished")
        block = self.assertBlocks(3)[2]
        # The run's B reached the focused probe, and no C: F12 ended it.
        keys = [line.rsplit(" ", 1)[0] for line in block
                if line.startswith("key_") and line.split()[1] in ("48", "46")]
        self.assertEqual(keys, ["key_press 48 b", "key_release 48 b"], block)
        self.assertNotIn("AddressSanitizer", err)
        self.assertNotIn("runtime error", err)

    def test_a_pointer_that_is_also_a_keyboard_is_named_once(self):
        self.ran("lefty")
        # The test keyboard has a mouse's button too: not owned (its F9 and
        # A must go on reaching the desktop), and said so once over two
        # recordings.
        err = self.read("win.err")
        self.assertEqual(err.count('"Test user keyboard and mouse" is a keyboard too: its clicks '
                                   "in Wayland windows are not recorded"), 1, err)
