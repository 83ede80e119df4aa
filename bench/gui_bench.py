#!/usr/bin/env python3
"""The window's figures on Xvfb: start-up (exec to window mapped, median of
several runs) beside a minimal wx frame started the same way, with the
window's own phases (QUILLIMO_STARTUP_TRACE: exec to main, to the toolkit
up, to the hotkeys live, to shown, to the tray icon), peak memory, CPU while
idle for 5 s, and a burst of 10,000 key events recorded through the real
window (none may be lost).

Both programs run with GDK_GL=disable, which quillimo sets for itself (GDK
would otherwise start a GL renderer it never uses): the comparison is of
the two programs' own work.

  gui_bench.py --quillimo BIN --wait-mapped BIN [--baseline BIN] [--runs N]
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from xsession import XServer  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def peak_rss_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return float("nan")


def start_once(args, server, workdir, idle_seconds=0, program=None, title="Quillimo"):
    watcher = subprocess.Popen([args.wait_mapped, title], env=server.env(),
                               stdout=subprocess.PIPE, text=True)
    assert watcher.stdout.readline().strip() == "ready"
    began = time.monotonic_ns()
    proc = subprocess.Popen([program or args.quillimo], cwd=workdir,
                            env=server.env(GDK_GL="disable", QUILLIMO_STARTUP_TRACE="1"),
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    mapped = int(watcher.stdout.readline())
    watcher.wait()
    result = {"startup_ms": (mapped - began) / 1e6, "proc": proc, "began": began}
    if idle_seconds:
        time.sleep(1)
        before = cpu_seconds(proc.pid)
        time.sleep(idle_seconds)
        result["idle_cpu_s"] = cpu_seconds(proc.pid) - before
        result["peak_mib"] = peak_rss_mib(proc.pid)
    return result


def stop(run):
    """Ends the program; returns its start-up phases in ms after exec."""
    proc = run["proc"]
    # The tray icon comes after the first paint.
    time.sleep(0.3)
    proc.terminate()
    _, err = proc.communicate(timeout=10)
    phases = {}
    for line in err.splitlines():
        if line.startswith("quillimo startup "):
            words = line.split()
            phases[" ".join(words[2:-1])] = (int(words[-1]) - run["began"]) / 1e6
    return phases


def xdotool(server, *args):
    subprocess.run(["xdotool", *args], env=server.env(), check=True, capture_output=True)


def window_origin(server):
    wid = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Quillimo$"],
                         env=server.env(), capture_output=True, text=True).stdout.split()[-1]
    info = subprocess.run(["xwininfo", "-id", wid], env=server.env(), capture_output=True,
                          text=True).stdout
    x = int(info.split("Absolute upper-left X:")[1].split()[0])
    y = int(info.split("Absolute upper-left Y:")[1].split()[0])
    return x, y


def burst(args, server, workdir, events):
    run = start_once(args, server, workdir)
    try:
        time.sleep(0.5)
        x, y = window_origin(server)
        record = (str(x + 230), str(y + 28))
        xdotool(server, "mousemove", "--sync", *record)
        xdotool(server, "click", "1")
        time.sleep(0.3)
        began = time.monotonic()
        xdotool(server, "key", "--delay", "0", *(["a"] * (events // 2)))
        injected = time.monotonic()
        xdotool(server, "click", "1")
        scripts = os.path.join(workdir, "scripts")

        def saved_script():
            # The recording's journal lives in the folder too, hidden.
            names = [n for n in os.listdir(scripts) if n.endswith(".txt")]
            return os.path.join(scripts, names[0]) if names else None
        deadline = time.monotonic() + 60
        while saved_script() is None and time.monotonic() < deadline:
            time.sleep(0.01)
        saved = time.monotonic()
        # Written whole once the journal is gone (a stop removes it).
        while (os.path.exists(os.path.join(scripts, ".recording.journal"))
               and time.monotonic() < deadline):
            time.sleep(0.01)
        with open(saved_script()) as f:
            got = len(json.load(f))
        return {"events": events, "recorded": got, "inject_s": injected - began,
                "saved_s": saved - injected}
    finally:
        stop(run)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quillimo", required=True)
    parser.add_argument("--wait-mapped", required=True)
    parser.add_argument("--baseline", help="a minimal wx frame, started the same way")
    parser.add_argument("--runs", type=int, default=15)
    args = parser.parse_args()
    server = XServer().start()
    try:
        programs = [("quillimo", args.quillimo, "Quillimo")]
        if args.baseline:
            programs.append(("minimal wx frame (baseline)", args.baseline, "baseline"))
        results = {}
        phases = []
        with tempfile.TemporaryDirectory() as workdir:
            # Interleaved, each first in turn, so that load on the machine
            # and the order hit both alike.
            for i in range(args.runs):
                for label, program, title in programs[i % 2:] + programs[:i % 2]:
                    r = start_once(args, server, workdir, idle_seconds=5 if i == 0 else 0,
                                   program=program, title=title)
                    traced = stop(r)
                    if program == args.quillimo:
                        traced["mapped"] = r["startup_ms"]
                        phases.append(traced)
                    results.setdefault(label, []).append(r)
        print(f"{'':30} {'start-up median':>16} {'min':>8} {'max':>8} {'peak MiB':>9} {'idle CPU 5 s':>13}")
        for label, runs in results.items():
            times = sorted(r["startup_ms"] for r in runs)
            print(f"{label:30} {statistics.median(times):13.1f} ms {times[0]:8.1f} {times[-1]:8.1f} "
                  f"{runs[0]['peak_mib']:9.1f} {runs[0]['idle_cpu_s']:11.3f} s")
        if args.baseline:
            q = statistics.median(r["startup_ms"] for r in results["quillimo"])
            b = statistics.median(r["startup_ms"] for r in results["minimal wx frame (baseline)"])
            qm = results["quillimo"][0]["peak_mib"]
            bm = results["minimal wx frame (baseline)"][0]["peak_mib"]
            print(f"ratio quillimo / baseline: start-up {q / b:.2f}, peak memory {qm / bm:.2f} "
                  f"({args.runs} runs each; goals: start-up <= 1.1x the baseline, no CPU when "
                  f"idle)")
        names = [n for n in phases[0]]
        names.sort(key=lambda n: statistics.median(p[n] for p in phases if n in p))
        print("quillimo's start-up phases, ms after exec (medians; the hotkeys are live before "
              "the window is shown):")
        for name in names:
            print(f"  {name:16} {statistics.median(p[name] for p in phases if name in p):7.1f}")
        with tempfile.TemporaryDirectory() as workdir:
            b = burst(args, server, workdir, 10000)
            print(f"recording burst: {b['events']} key events from xdotool in {b['inject_s']:.2f} s, "
                  f"{b['recorded']} recorded ({b['events'] - b['recorded']} lost), saved "
                  f"{b['saved_s'] * 1000:.0f} ms after the last event")
    finally:
        server.stop()


if __name__ == "__main__":
    main()
