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

from xsession import binary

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
