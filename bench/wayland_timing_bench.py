#!/usr/bin/env python3
"""Replay timing through the wlroots virtual keyboard and the uinput device
beside X11, in one run: N key events 10 ms apart (presses and releases of A,
in turn), replayed by quillimo into headless sway (--backend wlroots; the
Wayland probe reports each key event with the time quillimo stamped it with,
milliseconds on CLOCK_MONOTONIC taken as it injects), into Xvfb (the X11
probe reports the server's times, the same clock) and, with --vm-run, into
Debian's kernel under QEMU (--backend uinput; our evdev reader reports the
kernel's time stamp of each event, in microseconds, taken as the device
hands it on). Each event's schedule error is its time minus its ideal time
(the first event's time plus 10 ms per event before it); the end drift is the
last event's error. Prints figures; never passes or fails.

  wayland_timing_bench.py --quillimo BIN --probe BIN --wayland-probe BIN
                          [--vm-run tools/vm-run.sh --evdev-probe BIN]
                          [--events N] [--rounds R]

As root it runs sway as the tests' system user (tests/e2e/test_wayland.py).
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import test_wayland  # noqa: E402
import xsession  # noqa: E402

INTERVAL_MS = 10
VK_A = 65


def script_entries(count):
    return [["EK", "key down" if i % 2 == 0 else "key up", [VK_A, "A"], INTERVAL_MS]
            for i in range(count)]


def errors(times):
    return [t - (times[0] + i * INTERVAL_MS) for i, t in enumerate(times)]


def figures(errs):
    ordered = sorted(errs)
    p99 = ordered[min(len(ordered) - 1, int(len(ordered) * 0.99))]
    median = statistics.median(errs)
    # The first event late by as much as the median of the rest is early
    # (+ 0.0: no "-0.0"); the end's drift past the rest is the drift less
    # the median.
    return {"median": median, "p99": p99, "max": max(errs, key=abs), "drift": errs[-1],
            "first": -median + 0.0, "drift_after": errs[-1] - median + 0.0}


def wayland_round(sway, probe, script_path, count):
    done = sway.run([sway.quillimo, "--backend", "wlroots", script_path], timeout=600)
    if done.returncode != 0:
        raise RuntimeError(f"quillimo failed on Wayland: {done.stderr}")
    times = [int(line.rsplit(" ", 1)[1]) for line in probe.events(timeout=60)
             if line.startswith(("key_press 30 ", "key_release 30 "))]
    if len(times) != count:
        raise RuntimeError(f"the Wayland probe saw {len(times)} of {count} events")
    return errors(times)


def x11_round(server, probe, workdir, script_name, count, quillimo):
    done = subprocess.run([quillimo, script_name], cwd=workdir, env=server.env(),
                          capture_output=True, text=True, timeout=600)
    if done.returncode != 0:
        raise RuntimeError(f"quillimo failed on X11: {done.stderr}")
    times = [int(line.rsplit(" ", 1)[1]) for line in probe.events(timeout=60)
             if line.startswith(("key_press a ", "key_release a "))]
    if len(times) != count:
        raise RuntimeError(f"the X11 probe saw {len(times)} of {count} events")
    return errors(times)


# In the VM: each round a fresh device (one per run), read from its start to
# its end by the evdev reader.
GUEST = r"""
set -u
out=$1 bin=$2 probe=$3 rounds=$4
for round in $(seq "$rounds"); do
  "$probe" "Quillimo virtual input" 300 >"$out/$round.events" 2>"$out/$round.probe-err" &
  pid=$!
  until grep -q watching "$out/$round.probe-err" 2>/dev/null; do sleep 0.05; done
  QUILLIMO_UINPUT_LAYOUT=1280x1024+0+0 "$bin" --backend uinput "$out/timing.txt" \
    >/dev/null 2>"$out/$round.err" || echo "round $round: quillimo failed" >>"$out/failures"
  wait $pid
done
"""


def uinput_rounds(vm_run, evdev_probe, quillimo, entries, rounds):
    out = tempfile.mkdtemp(prefix="quillimo-uinput-bench-")
    try:
        with open(os.path.join(out, "timing.txt"), "w") as f:
            json.dump(entries, f)
        with open(os.path.join(out, "guest.sh"), "w") as f:
            f.write(GUEST)
        done = subprocess.run([vm_run, "--share", out, "--timeout", "900", "bash",
                               os.path.join(out, "guest.sh"), out, quillimo, evdev_probe,
                               str(rounds)], capture_output=True, text=True, timeout=1000)
        if done.returncode != 0 or os.path.exists(os.path.join(out, "failures")):
            raise RuntimeError(f"the uinput rounds failed in the VM: {done.stdout} {done.stderr}")
        results = []
        for round_ in range(1, rounds + 1):
            with open(os.path.join(out, f"{round_}.events")) as f:
                times = [float(line.split()[0]) * 1000 for line in f
                         if line.split()[2:3] == ["KEY_30"]]
            if len(times) != len(entries):
                raise RuntimeError(f"the evdev reader saw {len(times)} of {len(entries)} events")
            results.append(figures(errors(times)))
        return results
    finally:
        shutil.rmtree(out, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quillimo", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--wayland-probe", required=True)
    parser.add_argument("--vm-run", help="tools/vm-run.sh: the uinput rounds in a VM")
    parser.add_argument("--evdev-probe")
    parser.add_argument("--events", type=int, default=1000)
    parser.add_argument("--rounds", type=int, default=1)
    args = parser.parse_args()
    for name in ("quillimo", "probe", "wayland_probe"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    os.environ["QUILLIMO_BIN"] = args.quillimo
    os.environ["QUILLIMO_PROBE"] = args.probe
    os.environ["QUILLIMO_WAYLAND_PROBE"] = args.wayland_probe
    entries = script_entries(args.events)

    sway = test_wayland.Sway().start()
    server = xsession.XServer().start()
    try:
        wayland_probe = test_wayland.WaylandProbe(sway, "us")
        script_path = os.path.join(sway.out, "timing.txt")
        with open(script_path, "w") as f:
            json.dump(entries, f)
        os.chmod(script_path, 0o644)
        x11_probe = xsession.Probe(server, timeout=300 * args.rounds)
        results = {"wlroots": [], "x11": []}
        for _ in range(args.rounds):
            results["wlroots"].append(figures(wayland_round(sway, wayland_probe, script_path,
                                                            args.events)))
            results["x11"].append(figures(x11_round(server, x11_probe, sway.out, script_path,
                                                    args.events, args.quillimo)))
        wayland_probe.stop()
        x11_probe.stop()
    finally:
        server.stop()
        sway.stop()
    if args.vm_run:
        results["uinput (VM)"] = uinput_rounds(args.vm_run, os.path.abspath(args.evdev_probe),
                                               args.quillimo, entries, args.rounds)

    print(f"{args.events} key events {INTERVAL_MS} ms apart, {args.rounds} round(s); "
          f"schedule error in ms (wlroots and x11 in whole ms, the events' own times; uinput "
          f"from the guest kernel's microsecond stamps, on an emulated CPU)")
    print("(first late: how much later the first event came than the rest say it was due; "
          "drift after: the end's drift past the rest)")
    print(f"{'backend':12} {'median':>7} {'p99':>7} {'worst':>7} {'drift':>7} {'first late':>11} "
          f"{'drift after':>12}")
    for name, rounds in results.items():
        for r in rounds:
            print(f"{name:12} {r['median']:7.1f} {r['p99']:7.1f} {r['max']:7.1f} "
                  f"{r['drift']:7.1f} {r['first']:11.1f} {r['drift_after']:12.1f}")


if __name__ == "__main__":
    main()
