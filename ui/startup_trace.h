// Where start-up spends its time: with QUILLIMO_STARTUP_TRACE set, each
// phase of the window's start prints "quillimo startup PHASE NS" on standard
// error, NS being CLOCK_MONOTONIC (steady_clock) in nanoseconds, so that a
// benchmark can set the phases beside the moment it started the program.
#ifndef QUILLIMO_UI_STARTUP_TRACE_H_
#define QUILLIMO_UI_STARTUP_TRACE_H_

namespace quillimo {

void StartupPhase(const char* phase);

}  // namespace quillimo

#endif  // QUILLIMO_UI_STARTUP_TRACE_H_
