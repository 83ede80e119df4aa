// One kernel input event as the evdev files carry it, without its time: what
// the readers translate and the uinput injector writes.
#ifndef QUILLIMO_PLATFORM_EVDEV_EVDEV_EVENT_H_
#define QUILLIMO_PLATFORM_EVDEV_EVDEV_EVENT_H_

#include <cstdint>

namespace quillimo {

struct EvdevEvent {
  uint16_t type = 0;
  uint16_t code = 0;
  int32_t value = 0;
  bool operator==(const EvdevEvent&) const = default;
};

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_EVDEV_EVDEV_EVENT_H_
