// What the kernel's devices of this room share: the name of Quillimo's own
// uinput device (whose events are a replay's, and which the recorder never
// takes), and the clock their events are stamped on.
#ifndef QUILLIMO_PLATFORM_EVDEV_DEVICE_NAMES_H_
#define QUILLIMO_PLATFORM_EVDEV_DEVICE_NAMES_H_

#include <cstdint>
#include <ctime>

namespace quillimo {

inline constexpr char kUinputDeviceName[] = "Quillimo virtual input";

// CLOCK_MONOTONIC in milliseconds, as the hook events' times (wrapping
// round after 2^32 ms).
inline uint32_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000 +
                               static_cast<uint64_t>(now.tv_nsec) / 1000000);
}

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_EVDEV_DEVICE_NAMES_H_
