#include "platform/remote_desktop/remote_desktop_calls.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace quillimo {

namespace {

// The kernel's values (linux/input-event-codes.h) of the events UinputEvents
// makes that are read here; the kernel's header stays in platform/evdev.
constexpr uint16_t kEvKey = 0x01;
constexpr uint16_t kEvRel = 0x02;
constexpr uint16_t kRelHWheel = 0x06;
constexpr uint16_t kRelWheel = 0x08;

constexpr size_t kMostMonitors = 16;
constexpr size_t kLongestConnector = 64;
constexpr int kLargestMode = 32768;

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

std::vector<RemoteDesktopMonitor> MonitorsFromDisplayState(
    const std::vector<DisplayMonitorState>& state, uint32_t layout_mode) {
  if (layout_mode != 1 && layout_mode != 2) {
    throw std::runtime_error("layout-mode " + std::to_string(layout_mode) +
                             " is neither logical (1) nor physical (2)");
  }
  if (state.empty()) throw std::runtime_error("no monitor");
  if (state.size() > kMostMonitors) {
    throw std::runtime_error(std::to_string(state.size()) + " monitors, more than " +
                             std::to_string(kMostMonitors));
  }
  std::vector<RemoteDesktopMonitor> monitors;
  for (const DisplayMonitorState& m : state) {
    bool printable = !m.connector.empty() && m.connector.size() <= kLongestConnector;
    for (char c : m.connector) printable = printable && c > ' ' && c < 0x7f;
    if (!printable) throw std::runtime_error("a monitor's connector name is not a name");
    const std::string where = "monitor " + m.connector + ": ";
    if (m.mode_width <= 0 || m.mode_height <= 0 || m.mode_width > kLargestMode ||
        m.mode_height > kLargestMode) {
      throw std::runtime_error(where + "mode " + std::to_string(m.mode_width) + "x" +
                               std::to_string(m.mode_height) + " out of range");
    }
    if (!(m.scale >= 0.25 && m.scale <= 8)) {
      throw std::runtime_error(where + "scale " + Number(m.scale) + " out of range");
    }
    if (m.transform > 7) {
      throw std::runtime_error(where + "transform " + std::to_string(m.transform) +
                               " out of range");
    }
    if (std::abs(m.x) > 8 * kLargestMode || std::abs(m.y) > 8 * kLargestMode) {
      throw std::runtime_error(where + "placed out of range");
    }
    // A quarter turn (odd transforms) stands the mode on its side.
    const bool turned = (m.transform % 2) == 1;
    int width = turned ? m.mode_height : m.mode_width;
    int height = turned ? m.mode_width : m.mode_height;
    const double stream_scale = layout_mode == 1 ? m.scale : 1.0;
    width = static_cast<int>(std::lround(width / stream_scale));
    height = static_cast<int>(std::lround(height / stream_scale));
    monitors.push_back(
        {{m.x, m.y, std::max(width, 1), std::max(height, 1)}, m.connector, stream_scale});
  }
  return monitors;
}

const char* RemoteDesktopCall::Method() const {
  switch (kind) {
    case Kind::kMotionAbsolute:
      return "NotifyPointerMotionAbsolute";
    case Kind::kMotionRelative:
      return "NotifyPointerMotionRelative";
    case Kind::kButton:
      return "NotifyPointerButton";
    case Kind::kAxisDiscrete:
      return "NotifyPointerAxisDiscrete";
    case Kind::kKeycode:
      return "NotifyKeyboardKeycode";
  }
  return "";
}

std::string RemoteDesktopCall::Describe(const std::vector<RemoteDesktopMonitor>& monitors) const {
  std::string text = Method();
  switch (kind) {
    case Kind::kMotionAbsolute:
      text += " " + (monitor < monitors.size() ? monitors[monitor].connector : "?") + " " +
              Number(x) + " " + Number(y);
      break;
    case Kind::kMotionRelative:
      text += " " + Number(x) + " " + Number(y);
      break;
    case Kind::kButton:
    case Kind::kKeycode:
      text += " " + std::to_string(code) + (pressed ? " true" : " false");
      break;
    case Kind::kAxisDiscrete:
      text += " " + std::to_string(axis) + " " + std::to_string(steps);
      break;
  }
  return text;
}

OutputLayout RemoteDesktopCalls::LayoutOf(const std::vector<RemoteDesktopMonitor>& monitors) {
  OutputLayout layout;
  for (const RemoteDesktopMonitor& m : monitors) layout.outputs.push_back(m.rect);
  return layout;
}

RemoteDesktopCalls::RemoteDesktopCalls(std::vector<RemoteDesktopMonitor> monitors,
                                       const std::array<uint16_t, 256>& evdev_codes)
    : monitors_(std::move(monitors)), events_(LayoutOf(monitors_), evdev_codes) {}

std::vector<RemoteDesktopCall> RemoteDesktopCalls::Move(Point p) {
  events_.Move(p);
  const Point at = events_.cursor();
  for (size_t i = 0; i < monitors_.size(); ++i) {
    const RemoteDesktopMonitor& m = monitors_[i];
    if (!m.rect.Contains(at)) continue;
    RemoteDesktopCall call;
    call.kind = RemoteDesktopCall::Kind::kMotionAbsolute;
    call.monitor = i;
    call.x = (at.x - m.rect.x) * m.stream_scale;
    call.y = (at.y - m.rect.y) * m.stream_scale;
    return {call};
  }
  return {};  // no monitor at all: nothing to move onto
}

std::vector<RemoteDesktopCall> RemoteDesktopCalls::Mouse(uint32_t flags, int dx, int dy,
                                                         uint32_t data) {
  std::vector<RemoteDesktopCall> calls;
  if ((flags & MOUSEEVENTF_MOVE) && (dx != 0 || dy != 0)) {
    RemoteDesktopCall call;
    call.kind = RemoteDesktopCall::Kind::kMotionRelative;
    call.x = dx;
    call.y = dy;
    calls.push_back(call);
  }
  for (const EvdevEvent& e : events_.Mouse(flags, data)) {
    RemoteDesktopCall call;
    if (e.type == kEvKey) {
      call.kind = RemoteDesktopCall::Kind::kButton;
      call.code = e.code;
      call.pressed = e.value != 0;
    } else if (e.type == kEvRel && (e.code == kRelWheel || e.code == kRelHWheel)) {
      // The kernel counts the wheel away from the user, mutter's steps
      // toward the user (down); both count to the right.
      call.kind = RemoteDesktopCall::Kind::kAxisDiscrete;
      call.axis = e.code == kRelWheel ? 0 : 1;
      call.steps = e.code == kRelWheel ? -e.value : e.value;
    } else {
      continue;  // the high-resolution amounts and the reports
    }
    calls.push_back(call);
  }
  return calls;
}

std::vector<RemoteDesktopCall> RemoteDesktopCalls::Key(uint8_t vk, bool release, int scan) const {
  std::vector<RemoteDesktopCall> calls;
  for (const EvdevEvent& e : events_.Key(vk, release, scan)) {
    if (e.type != kEvKey) continue;
    RemoteDesktopCall call;
    call.kind = RemoteDesktopCall::Kind::kKeycode;
    call.code = e.code;
    call.pressed = e.value != 0;
    calls.push_back(call);
  }
  return calls;
}

}  // namespace quillimo
