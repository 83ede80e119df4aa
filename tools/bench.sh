#!/usr/bin/env bash
# Builds the benchmarks (release, `linux` preset) and runs every one of
# them, each beside its baseline in the same run, then writes all figures into
# bench/README.md. Takes about five minutes; best on an otherwise idle machine.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
"$src/tools/deps.sh" --test
cd "$src"
cmake --preset linux -DQUILLIMO_BENCH=ON >/dev/null
cmake --build --preset linux
build=$src/build/linux
out=$(mktemp)
trap 'rm -f "$out"' EXIT

section() {  # title, then the command
  local title=$1; shift
  echo "-- $title" >&2
  { echo; echo "## $title"; echo; echo '```'; "$@" 2>&1; echo '```'; } >>"$out"
}
with_x() { xvfb-run -a -s "-screen 0 1280x1024x24" "$@"; }

section "Script read/write (baseline: python3 json.load)" "$build/bench/script_io_bench"
section "Replay timing (baselines: naive relative-sleep player, xdotool)" \
  cmake --build "$build" --target replay_timing_bench
section "Hook delivery latency (baseline: a bare XInput2 reader)" \
  cmake --build "$build" --target run_hook_latency_bench
section "Stop latency (baseline: the stop looked at when the pause ends)" \
  with_x "$build/bench/stop_latency_bench"
section "Recorder cost and a burst of 10,000 events" with_x "$build/bench/recorder_bench"
section "Window start-up, memory, idle CPU (baseline: a minimal wx frame)" \
  cmake --build "$build" --target gui_bench
section "Soak: 10,000 passes" cmake --build "$build" --target soak_bench

{
  cat <<'HEAD'
# Benchmarks

Programs that print figures; none of them passes or fails. All of them, with
their baselines measured in the same run, are run and this file rewritten by:

    tools/bench.sh

HEAD
  echo "Last run: $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the end."
  echo "Goals: end drift <= 1 ms and worst event <= 2 ms (replay); stop <= 10 ms from the"
  echo "key release; <= 20 us per recorded event, none lost; start-up <= 150 ms, no CPU"
  echo "when idle; reading 10^6 entries in <= 1/3 of the time and <= 1/2 of the memory of"
  echo "python3's json.load."
  grep -v '^\[[0-9]*/[0-9]*\]\|^ninja: \|^-- ' "$out"
} >"$src/bench/README.md"
echo "wrote bench/README.md" >&2
