#!/usr/bin/env python3
"""Replay timing on Xvfb: 1,000 key events 10 ms apart (presses and releases
of A, in turn), replayed by quillimo, by a naive player (relative sleep, then
inject, over the same X11 backend) and by xdotool in one process; and by
quillimo at other speeds (--speed 4 with 40 ms pauses, --speed 0.25 with
2.5 ms pauses: 10 ms apart again; --speed 4 with 10 ms pauses: 2.5 ms apart)
beside its own 1x. The probe window reports each event's server time; each
event's schedule error is its time minus its ideal time (the first event's
time plus the interval per event before it), and the end drift is the last
event's error. Prints figures and ratios; never passes or fails.

  replay_timing_bench.py --quillimo BIN --probe BIN --naive BIN [--traced BIN]
                         [--events N] [--rounds R]

With --traced (bench/traced_replay.cc: the same player over the same
backend, taking each event's times on the way), the events more than 2 ms
off are split into where they lost their time: the wait's overshoot past
its deadline, the injection call (XTest and the flush), and the time until
the server stamped the event. The server stamps with CLOCK_MONOTONIC in whole
ms, the same clock the player's times are read from.

(`cmake --build DIR --target replay_timing_bench` runs it with the built
binaries; configure with -DQUILLIMO_BENCH=ON and a release build type.)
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
import xsession  # noqa: E402

INTERVAL_MS = 10
VK_A = 65
# quillimo at other speeds: (speed, the script's pause in ms); the events
# come pause / speed apart.
SPEEDS = [(4, 40), (0.25, 2.5), (4, 10)]


def script_entries(count, pause_ms=INTERVAL_MS):
    return [["EK", "key down" if i % 2 == 0 else "key up", [VK_A, "A"], pause_ms]
            for i in range(count)]


def server_times(lines, count):
    times = [int(line.rsplit(" ", 1)[1]) for line in lines
             if line.startswith(("key_press a ", "key_release a "))]
    if len(times) != count:
        raise RuntimeError(f"the probe saw {len(times)} of {count} events")
    return times


def schedule_errors(lines, count, interval_ms=INTERVAL_MS):
    times = server_times(lines, count)
    return [t - (times[0] + i * interval_ms) for i, t in enumerate(times)]


def run_traced(args, workdir, env, script, how=()):
    out = subprocess.run([args.traced, script, *how], cwd=workdir, env=env, check=True,
                         stdout=subprocess.PIPE, text=True).stdout
    lines = out.splitlines()
    cpu = float(lines[-1].split()[2])
    return [tuple(int(v) for v in line.split()) for line in lines[:-1]], cpu


def split_late(traces, stamps, interval_ms=INTERVAL_MS):
    """Each event's lateness against its own deadline, split into where the
    time went, in ms. Returns the events more than 2 ms late as (index,
    lateness, overshoot, injection, to the server stamp), the events whose
    deadline had passed (no wait: the schedule had restarted after a
    stall), and the three parts over all events."""
    if len(traces) != len(stamps):
        raise RuntimeError(f"{len(traces)} traced events, {len(stamps)} stamped")
    ms = 1e-6
    late, unwaited = [], []
    parts = {"overshoot": [], "inject": [], "server": []}
    for i, ((deadline, woke, sent), stamp) in enumerate(zip(traces, stamps)):
        if deadline == 0:
            unwaited.append(i)
            continue
        overshoot = (woke - deadline) * ms
        inject = (sent - woke) * ms
        # The stamp is the server's clock cut to whole ms: up to 1 ms less
        # than the moment it stands for.
        server = stamp - sent * ms
        for name, value in (("overshoot", overshoot), ("inject", inject), ("server", server)):
            parts[name].append(value)
        lateness = stamp - deadline * ms
        if lateness > 2:
            late.append((i, lateness, overshoot, inject, server))
    return late, unwaited, parts


# The player as it waits, and two other ways to wait measured beside it.
TRACED_WAYS = [("traced player (sleeps, spins 500 us)", []),
               ("  sleeping to the deadline", ["--spin-us", "0"]),
               ("  sleeping so, timer slack 1 ns", ["--spin-us", "0", "--slack", "1"]),
               ("  spinning 200 us", ["--spin-us", "200"]),
               ("  spinning 1000 us", ["--spin-us", "1000"])]


def print_split(traced):
    print("  where the late events lose their time: the same player, tracing each event "
          "(bench/traced_replay.cc), against its own deadlines (ms):")
    for name, _ in TRACED_WAYS:
        for r, (f, (late, unwaited, parts), cpu) in enumerate(traced[name], 1):
            print(f"  {name}, round {r}: max {f['max']:g}, {f['over2']} events > 2 ms off "
                  f"(as above); {len(late)} > 2 ms after their deadline, {len(unwaited)} "
                  f"injected without a wait (schedule restarted after a stall); "
                  f"CPU {cpu:.0f} ms")
            print(f"    wait overshoot   {quantiles(parts['overshoot'])}")
            print(f"    injection call   {quantiles(parts['inject'])}")
            print(f"    to server stamp  {quantiles(parts['server'])}  (stamp cut to whole ms)")
            if not late:
                continue
            totals = [sum(e[k] for e in late) for k in (2, 3, 4)]
            whole = sum(e[1] for e in late)
            print(f"    of the late events' {whole:.1f} ms: overshoot {totals[0]:.1f}, "
                  f"injection {totals[1]:.1f}, server {totals[2]:.1f}")
            if name != TRACED_WAYS[0][0]:
                continue
            for i, lateness, overshoot, inject, server in late[:12]:
                print(f"    event {i:4d}: {lateness:5.2f} late = overshoot {overshoot:6.3f} + "
                      f"injection {inject:6.3f} + server {server:6.3f}")
            if len(late) > 12:
                print(f"    ({len(late) - 12} more)")


def quantiles(values):
    v = sorted(values)
    if not v:
        return "-"
    pick = lambda q: v[min(len(v) - 1, int(q * (len(v) - 1) + 0.5))]  # noqa: E731
    return f"median {pick(0.5):6.3f}  p99 {pick(0.99):6.3f}  max {v[-1]:6.3f}"


def figures(errors):
    magnitudes = sorted(abs(e) for e in errors)
    p99 = magnitudes[min(len(magnitudes) - 1, int(0.99 * (len(magnitudes) - 1) + 0.5))]
    return {"median": statistics.median(magnitudes), "p99": p99, "max": magnitudes[-1],
            "drift": errors[-1], "over2": sum(1 for m in magnitudes if m > 2)}


def run_quillimo(args, workdir, env, script, speed=None):
    speed_args = ["--speed", f"{speed:g}"] if speed is not None else []
    subprocess.run([args.quillimo, *speed_args, script], cwd=workdir, env=env, check=True,
                   stdout=subprocess.DEVNULL)


def run_naive(args, workdir, env, script):
    subprocess.run([args.naive, script], cwd=workdir, env=env, check=True)


def run_xdotool(args, workdir, env, count):
    # xdotool waits half its --delay after a press and the other half after
    # the release, so --delay 20 puts the events 10 ms apart.
    taps = ["a"] * (count // 2)
    subprocess.run(["xdotool", "sleep", "0.01", "key", "--delay", str(2 * INTERVAL_MS), *taps],
                   cwd=workdir, env=env, check=True)


def speed_name(speed, pause):
    return f"quillimo --speed {speed:g}, {pause:g} ms"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--quillimo", default=os.environ.get("QUILLIMO_BIN"))
    parser.add_argument("--probe", default=os.environ.get("QUILLIMO_PROBE"))
    parser.add_argument("--naive", default=os.environ.get("QUILLIMO_NAIVE_PLAYER"))
    parser.add_argument("--traced")
    parser.add_argument("--events", type=int, default=1000)
    parser.add_argument("--rounds", type=int, default=1)
    args = parser.parse_args()
    for name in ("quillimo", "probe", "naive"):
        if not getattr(args, name):
            parser.error(f"--{name} is needed")
    os.environ["QUILLIMO_PROBE"] = args.probe
    count = args.events - args.events % 2

    load = os.getloadavg()
    server = xsession.XServer().start()
    workdir = tempfile.mkdtemp(prefix="quillimo-bench-")
    try:
        with open(os.path.join(workdir, "timing.txt"), "w") as f:
            json.dump(script_entries(count), f)
        for _, pause in SPEEDS:
            with open(os.path.join(workdir, f"timing-{pause:g}.txt"), "w") as f:
                json.dump(script_entries(count, pause), f)
        env = server.env()
        # The benchmark measures timing, not leaks, in a sanitizer build.
        env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
        # It ends itself after its timeout: long enough for every round.
        probe = xsession.Probe(server, timeout=300 * args.rounds)
        # (name, how to play, the interval the events should come at)
        players = [
            ("quillimo", lambda: run_quillimo(args, workdir, env, "timing.txt"), INTERVAL_MS),
            ("naive sleep player", lambda: run_naive(args, workdir, env, "timing.txt"),
             INTERVAL_MS),
            ("xdotool key --delay", lambda: run_xdotool(args, workdir, env, count), INTERVAL_MS),
        ]
        for speed, pause in SPEEDS:
            players.append((speed_name(speed, pause),
                            lambda speed=speed, pause=pause: run_quillimo(
                                args, workdir, env, f"timing-{pause:g}.txt", speed),
                            pause / speed))
        results = {name: [] for name, _, _ in players}
        traced = {name: [] for name, _ in TRACED_WAYS}  # per round: (figures, split)
        for _ in range(args.rounds):
            for name, play, interval in players:
                play()
                results[name].append(figures(schedule_errors(probe.events(), count, interval)))
            for name, how in TRACED_WAYS if args.traced else ():
                traces, cpu = run_traced(args, workdir, env, "timing.txt", how)
                lines = probe.events()
                traced[name].append((figures(schedule_errors(lines, count)),
                                     split_late(traces, server_times(lines, count)), cpu))
        probe.stop()
    finally:
        server.stop()
        shutil.rmtree(workdir, ignore_errors=True)

    print(f"replay timing: {count} key events {INTERVAL_MS} ms apart on Xvfb, "
          f"{args.rounds} round(s); schedule error in ms from the probe's server times "
          f"(whole ms)")
    print("  load average before: %.2f %.2f %.2f (the machine is shared)" % load)
    print(f"  {'':34} {'apart':>5} {'median':>7} {'p99':>5} {'max':>5} {'end drift':>10} "
          f"{'> 2 ms':>7}")
    for name, _, interval in players:
        for r in results[name]:
            print(f"  {name:34} {interval:5g} {r['median']:7.1f} {r['p99']:5g} {r['max']:5g} "
                  f"{r['drift']:+10g} {r['over2']:7d}")
    print("  ratios to quillimo (worst round each; a quillimo figure of 0 counts as 1 ms, "
          "the resolution):")
    worst = {name: {k: max(abs(r[k]) for r in rounds) for k in ("p99", "max", "drift")}
             for name, rounds in results.items()}
    q = worst["quillimo"]
    for name in ("naive sleep player", "xdotool key --delay"):
        w = worst[name]
        print(f"    {name:34} p99 x{w['p99'] / max(q['p99'], 1):.1f}   "
              f"max x{w['max'] / max(q['max'], 1):.1f}   "
              f"drift x{w['drift'] / max(q['drift'], 1):.1f}")
    print(f"  quillimo at other speeds (worst round each; the script's pauses divided by the "
          f"speed), beside 1x:\n"
          f"    {'quillimo (1x), 10 ms:':34} p99 {q['p99']:g}  max {q['max']:g}  "
          f"drift {q['drift']:g}")
    for speed, pause in SPEEDS:
        w = worst[speed_name(speed, pause)]
        print(f"    {speed_name(speed, pause) + ':':34} p99 {w['p99']:g}  max {w['max']:g}  "
              f"drift {w['drift']:g}")
    if args.traced:
        print_split(traced)
    print(f"  goal for quillimo at every speed: end drift <= 1 ms, worst event <= 2 ms; measured "
          f"at 1x: drift {q['drift']:g} ms, worst {q['max']:g} ms")


if __name__ == "__main__":
    main()
