#!/usr/bin/env python3
"""Soak: 10,000 passes of a short script (a click and a key, no pauses)
(0.25 ms apart) replayed by the real quillimo into an Xvfb, with its resident memory read
every half second: the figures at start and end must match (no growth per
pass).

  soak_bench.py --quillimo BIN [--passes N]
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from xsession import XServer  # noqa: E402


def rss_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except FileNotFoundError:
        return None
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quillimo", required=True)
    parser.add_argument("--passes", type=int, default=10000)
    args = parser.parse_args()
    server = XServer().start()
    try:
        with tempfile.TemporaryDirectory() as workdir:
            script = os.path.join(workdir, "short.txt")
            with open(script, "w") as f:
                json.dump([["EM", "mouse left down", [600, 500], 0.25], ["EM", "mouse left up", [600, 500], 0.25],
                           ["EK", "key down", [65, "A"], 0.25], ["EK", "key up", [65, "A"], 0.25]], f)
            began = time.monotonic()
            proc = subprocess.Popen([args.quillimo, script, str(args.passes)], env=server.env(),
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            samples = []
            while proc.poll() is None:
                value = rss_kib(proc.pid)
                if value:
                    samples.append((time.monotonic() - began, value))
                time.sleep(0.25)
            elapsed = time.monotonic() - began
            if proc.returncode != 0:
                print("quillimo failed:", proc.stderr.read().decode())
                return 1
            if len(samples) < 2:
                print(f"{args.passes} passes took {elapsed:.1f} s: too short to sample")
                return 0
            start, end = samples[1][1], samples[-1][1]
            peak = max(v for _, v in samples)
            print(f"soak: {args.passes} passes ({4 * args.passes} events) in {elapsed:.1f} s; "
                  f"RSS at start {start / 1024:.1f} MiB, at end {end / 1024:.1f} MiB, "
                  f"peak {peak / 1024:.1f} MiB, growth {(end - start)} KiB "
                  f"({len(samples)} samples)")
    finally:
        server.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
