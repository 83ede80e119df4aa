#!/usr/bin/env python3
"""Replay timing through the wlroots virtual keyboard beside X11, in one run:
N key events 10 ms apart (presses and releases of A, in turn), replayed by
quillimo into headless sway (--backend wlroots; the Wayland probe reports
each key event with the time quillimo stamped it with, milliseconds on
CLOCK_MONOTONIC taken as it injects) and into Xvfb (the X11 probe reports the
server's times, the same clock). Each event's schedule error is its time
minus its ideal time (the first event's time plus 10 ms per event before
it); the end drift is the last event's error. Prints figures; never passes
or fails.

  wayland_timing_bench.py --quillimo BIN --probe BIN --wayland-probe BIN
                          [--events N] [--rounds R]

As root it runs sway as the tests' system user (tests/e2e/test_wayland.py).
"""

import argparse
import json
import os
import statistics
import subprocess
import sys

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
    return {"median": statistics.median(errs), "p99": p99, "max": max(errs, key=abs),
            "drift": errs[-1]}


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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quillimo", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--wayland-probe", required=True)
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

    print(f"{args.events} key events {INTERVAL_MS} ms apart, {args.rounds} round(s); "
          f"schedule error in ms (whole ms: the events' own times)")
    print(f"{'backend':10} {'median':>7} {'p99':>5} {'worst':>6} {'drift':>6}")
    for name, rounds in results.items():
        for r in rounds:
            print(f"{name:10} {r['median']:7.1f} {r['p99']:5} {r['max']:6} {r['drift']:6}")


if __name__ == "__main__":
    main()
