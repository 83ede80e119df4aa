#!/usr/bin/env bash
# Builds the benchmarks (release, `linux` preset) and runs every one of
# them, each beside its baseline in the same run, then writes all figures into
# bench/README.md. Takes about eight minutes; best on an otherwise idle machine.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
"$src/tools/deps.sh" --test --vm
cd "$src"
cmake --preset linux -DQUILLIMO_BENCH=ON >/dev/null
cmake --build --preset linux
build=$src/build/linux
out=$(mktemp)
trap 'rm -f "$out"' EXIT

section() {  # title, [--note TEXT: what the figures show], then the command
  local title=$1 note=; shift
  if [ "$1" = --note ]; then note=$2; shift 2; fi
  echo "-- $title" >&2
  {
    echo; echo "## $title"; echo
    if [ -n "$note" ]; then echo "$note" | fold -s -w 80 | sed 's/ *$//'; echo; fi
    echo '```'; "$@" 2>&1; echo '```'
  } >>"$out"
}
with_x() { xvfb-run -a -s "-screen 0 1280x1024x24" "$@"; }

section "Script read/write (baseline: python3 json.load)" "$build/bench/script_io_bench"
section "Telling the guardian of held keys (baseline: no guardian)" "$build/bench/guardian_bench"
section "Replay timing at 1x, 4x and 0.25x (baselines: naive sleep player, xdotool; 1x)" \
  --note "How close to its schedule each event of a replay comes, and how far the end drifts. \
The speeds divide the script's pauses: --speed 4 over 40 ms pauses and --speed 0.25 over 2.5 ms \
pauses put the events 10 ms apart as at 1x, so their rows beside the 1x rows of the same rounds \
show what the division adds; --speed 4 over 10 ms pauses puts them 2.5 ms apart (the probe's \
whole-ms times make 0.5 ms the least error there). Then the same player traced \
(bench/traced_replay.cc) splits each late event into the wait's overshoot past its deadline, the \
injection call and the time to the server's stamp, beside other ways to wait: sleeping to the \
deadline (the player before it spun), with 1 ns timer slack, and spinning 200 or 1000 us." \
  cmake --build "$build" --target replay_timing_bench
section "Hook delivery latency (baseline: a bare XInput2 reader)" \
  cmake --build "$build" --target run_hook_latency_bench
section "Stop latency (baseline: the stop looked at when the pause ends)" \
  --note "F12 released in a pause of each length, timed to the run's end. Then an endless run \
with no pauses (clicks at 0 ms), stopped by F12 typed with xdotool, as a test or a user's tool \
types it: from xdotool's start to its key at the server and to the last click the server took, \
beside xdotool alone with no run. Before the injection let the server catch up every 4 events \
sent back to back (measured 2026-12-17, same machine), the key came 85.6 ms after xdotool's \
start (max 107.9) against 9.1 ms with no run: the run's flood held every other client up; \
the run then made 74,000 clicks a second, the price of the round trips is the lower rate here." \
  with_x "$build/bench/stop_latency_bench"
section "Recorder cost and a burst of 10,000 events" with_x "$build/bench/recorder_bench"
section "An hour of recording with mouse movement (baselines: movement off, every move kept)" \
  --note "What recording an hour with mouse movement on costs when the mouse reports at \
1000 Hz: the moves thinned to one sample in 10 ms, beside the same hour without movement, with \
every move kept, and as one entry for each of the 3.6 million move events, in entries a second, \
file size, save and read time and memory; the GUI thread's time per event and its slowest \
event; whether anything was lost; and what the real X11 cursor read, made once a sample, adds." \
  with_x "$build/bench/recording_hour_bench"
section "Window start-up, memory, idle CPU (baseline: a minimal wx frame)" \
  --note "Exec to the window mapped, both programs started alike and in turn, with GDK_GL=disable \
(which quillimo sets for itself); then quillimo's own phases from QUILLIMO_STARTUP_TRACE." \
  cmake --build "$build" --target gui_bench
section "Replay timing on Wayland: wlroots and uinput beside X11" \
  --note "The same 1000 key events 10 ms apart through each Linux injector in one run: the \
wlroots virtual keyboard into headless sway (times quillimo stamped on each event), XTest into \
Xvfb (the server's times) and the uinput device in Debian's kernel under QEMU (the kernel's \
stamps, read by our evdev reader; the guest runs on an emulated CPU, so its figures show the \
injector's schedule under emulation, not a real machine's)." \
  cmake --build "$build" --target wayland_timing_bench
section "Hooks on the kernel's devices (Wayland) under an 8000 Hz mouse" \
  --note "The evdev hook facility's own path without a kernel (translation, the queue, delivery \
on a GUI-thread stand-in), natively; then the whole facility in Debian's kernel under QEMU with \
a uinput mouse of the bench's own at 8000 and 1000 Hz: events lost, CPU per event, and the \
delay from the kernel's stamp to the callback. The VM's CPU is emulated: its figures are far \
above a real machine's. The X11 facility's figures are in the hook latency section above." \
  cmake --build "$build" --target run_evdev_hook_bench
section "Soak: 10,000 passes" cmake --build "$build" --target soak_bench

{
  cat <<'HEAD'
# Benchmarks

Programs that print figures; none of them passes or fails. All of them, with
their baselines measured in the same run, are run and this file rewritten by:

    tools/bench.sh

HEAD
  echo "Last run: $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the end."
  echo "Goals: end drift <= 1 ms and worst event <= 2 ms (replay, at every speed); stop"
  echo "<= 10 ms from the key release; <= 20 us per recorded event, none lost (also with"
  echo "mouse movement at 1000 Hz); start-up <= 150 ms, no CPU when idle; reading 10^6"
  echo "entries in <= 1/3 of the time and <= 1/2 of the memory of python3's json.load."
  grep -v '^\[[0-9]*/[0-9]*\]\|^ninja: \|^-- ' "$out"
} >"$src/bench/README.md"
echo "wrote bench/README.md" >&2
