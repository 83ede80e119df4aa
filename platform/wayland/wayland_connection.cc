#include "platform/wayland/wayland_connection.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "xdg-output-unstable-v1-client-protocol.h"

namespace quillimo {

namespace {

// wl_output.release and wl_seat.release tell the compositor it may forget
// the object; older versions only have the client side's destroy.
void EndOutput(wl_output* output) {
  if (wl_output_get_version(output) >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
    wl_output_release(output);
  } else {
    wl_output_destroy(output);
  }
}

void EndSeat(wl_seat* seat) {
  if (wl_seat_get_version(seat) >= WL_SEAT_RELEASE_SINCE_VERSION) {
    wl_seat_release(seat);
  } else {
    wl_seat_destroy(seat);
  }
}

void EndKeyboard(wl_keyboard* keyboard) {
  if (wl_keyboard_get_version(keyboard) >= WL_KEYBOARD_RELEASE_SINCE_VERSION) {
    wl_keyboard_release(keyboard);
  } else {
    wl_keyboard_destroy(keyboard);
  }
}

std::string DisplayName() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (name == nullptr || *name == '\0') return "\"wayland-0\" (WAYLAND_DISPLAY is not set)";
  return std::string("\"") + name + "\"";
}

}  // namespace

struct WaylandConnection::Output {
  uint32_t name = 0;
  Owned<wl_output> output{nullptr, EndOutput};
  Owned<zxdg_output_v1> xdg{nullptr, zxdg_output_v1_destroy};
  OutputReport report;

  static void OnGeometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t,
                         const char*, const char*, int32_t transform) {
    auto* self = static_cast<Output*>(data);
    self->report.x = x;
    self->report.y = y;
    self->report.transform = transform;
  }
  static void OnMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height,
                     int32_t) {
    if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
    auto* self = static_cast<Output*>(data);
    self->report.mode_width = width;
    self->report.mode_height = height;
  }
  static void OnScale(void* data, wl_output*, int32_t factor) {
    static_cast<Output*>(data)->report.scale = factor;
  }
  static void OnLogicalPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
    auto* self = static_cast<Output*>(data);
    if (!self->report.logical) self->report.logical.emplace();
    self->report.logical->x = x;
    self->report.logical->y = y;
  }
  static void OnLogicalSize(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
    auto* self = static_cast<Output*>(data);
    if (!self->report.logical) self->report.logical.emplace();
    self->report.logical->width = width;
    self->report.logical->height = height;
  }
};

WaylandConnection::WaylandConnection()
    : display_(wl_display_connect(nullptr), wl_display_disconnect),
      name_(DisplayName()),
      xdg_outputs_(nullptr, zxdg_output_manager_v1_destroy),
      seat_(nullptr, EndSeat) {
  if (!display_) {
    throw std::runtime_error("cannot connect to the Wayland display " + name_ + ": " +
                             std::strerror(errno));
  }
  registry_.reset(wl_display_get_registry(display()));
  static const wl_registry_listener kRegistry = {OnGlobal, OnGlobalRemove};
  wl_registry_add_listener(registry_.get(), &kRegistry, this);
  Roundtrip();  // the globals

  if (void* manager = Bind(&zxdg_output_manager_v1_interface, 3)) {
    xdg_outputs_.reset(static_cast<zxdg_output_manager_v1*>(manager));
  }
  for (const Offered& offered : globals_) {
    if (offered.interface == wl_output_interface.name) {
      AddOutput(offered.global.name, offered.global.version);
    }
  }
  outputs_bound_ = true;
  if (void* seat = Bind(&wl_seat_interface, 5)) {
    seat_.reset(static_cast<wl_seat*>(seat));
    static const wl_seat_listener kSeat = {
        [](void* data, wl_seat*, uint32_t caps) {
          static_cast<WaylandConnection*>(data)->seat_capabilities_ = caps;
        },
        [](void*, wl_seat*, const char*) {}};
    wl_seat_add_listener(seat_.get(), &kSeat, this);
  }
  Roundtrip();  // the outputs' geometry, modes, logical sizes; the seat's capabilities
  ReadSeatKeymap();
}

WaylandConnection::~WaylandConnection() {
  // Every object goes before the display, and the compositor hears of it.
  outputs_.clear();
  seat_.reset();
  xdg_outputs_.reset();
  registry_.reset();
  wl_display_flush(display());
}

std::optional<WaylandConnection::Global> WaylandConnection::Find(std::string_view interface) const {
  for (const Offered& offered : globals_) {
    if (offered.interface == interface) return offered.global;
  }
  return std::nullopt;
}

void* WaylandConnection::Bind(const wl_interface* interface, uint32_t max_version) {
  const std::optional<Global> global = Find(interface->name);
  if (!global) return nullptr;
  const uint32_t version =
      std::min({global->version, max_version, static_cast<uint32_t>(interface->version)});
  return wl_registry_bind(registry_.get(), global->name, interface, version);
}

void WaylandConnection::OnGlobal(void* data, wl_registry*, uint32_t name, const char* interface,
                                 uint32_t version) {
  auto* self = static_cast<WaylandConnection*>(data);
  self->globals_.push_back({interface, {name, version}});
  // An output plugged in later joins the layout (the first ones are bound
  // once the xdg-output manager is known).
  if (self->outputs_bound_ && std::strcmp(interface, wl_output_interface.name) == 0) {
    self->AddOutput(name, version);
  }
}

void WaylandConnection::OnGlobalRemove(void* data, wl_registry*, uint32_t name) {
  auto* self = static_cast<WaylandConnection*>(data);
  std::erase_if(self->globals_, [name](const Offered& o) { return o.global.name == name; });
  std::erase_if(self->outputs_,
                [name](const std::unique_ptr<Output>& o) { return o->name == name; });
}

void WaylandConnection::AddOutput(uint32_t name, uint32_t version) {
  auto output = std::make_unique<Output>();
  output->name = name;
  output->output.reset(static_cast<wl_output*>(
      wl_registry_bind(registry_.get(), name, &wl_output_interface, std::min(version, 3u))));
  static const wl_output_listener kOutput = {
      Output::OnGeometry, Output::OnMode, [](void*, wl_output*) {}, Output::OnScale,
      // name and description come from version 4 on, which is not bound.
      nullptr, nullptr};
  wl_output_add_listener(output->output.get(), &kOutput, output.get());
  if (xdg_outputs_) {
    output->xdg.reset(
        zxdg_output_manager_v1_get_xdg_output(xdg_outputs_.get(), output->output.get()));
    static const zxdg_output_v1_listener kXdgOutput = {
        Output::OnLogicalPosition, Output::OnLogicalSize, [](void*, zxdg_output_v1*) {},
        [](void*, zxdg_output_v1*, const char*) {}, [](void*, zxdg_output_v1*, const char*) {}};
    zxdg_output_v1_add_listener(output->xdg.get(), &kXdgOutput, output.get());
  }
  outputs_.push_back(std::move(output));
}

void WaylandConnection::ReadSeatKeymap() {
  if (!seat_ || (seat_capabilities_ & WL_SEAT_CAPABILITY_KEYBOARD) == 0) return;
  Owned<wl_keyboard> keyboard(wl_seat_get_keyboard(seat_.get()), EndKeyboard);
  static const wl_keyboard_listener kKeyboard = {
      [](void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
        auto* self = static_cast<WaylandConnection*>(data);
        if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
          void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
          if (map != MAP_FAILED) {
            const char* text = static_cast<const char*>(map);
            self->seat_keymap_.assign(text, strnlen(text, size));
            munmap(map, size);
          }
        }
        close(fd);
      },
      [](void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {},
      [](void*, wl_keyboard*, uint32_t, wl_surface*) {},
      [](void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {},
      [](void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {},
      [](void*, wl_keyboard*, int32_t, int32_t) {}};
  wl_keyboard_add_listener(keyboard.get(), &kKeyboard, this);
  Roundtrip();  // the keymap comes first, at once
}

OutputLayout WaylandConnection::Layout() const {
  std::vector<OutputReport> reports;
  for (const auto& output : outputs_) reports.push_back(output->report);
  return LayoutFromOutputs(reports);
}

void WaylandConnection::CheckError() const {
  const int error = wl_display_get_error(display());
  if (error == 0) return;
  const wl_interface* interface = nullptr;
  uint32_t id = 0;
  const uint32_t code = wl_display_get_protocol_error(display(), &interface, &id);
  if (error == EPROTO && interface != nullptr) {
    throw std::runtime_error("the Wayland compositor " + name_ + " ended the connection: error " +
                             std::to_string(code) + " on " + interface->name);
  }
  throw std::runtime_error("lost the connection to the Wayland compositor " + name_ + ": " +
                           std::strerror(error));
}

void WaylandConnection::Flush() {
  while (wl_display_flush(display()) < 0) {
    if (errno != EAGAIN) {
      CheckError();
      throw std::runtime_error("lost the connection to the Wayland compositor " + name_ + ": " +
                               std::strerror(errno));
    }
    pollfd fd{wl_display_get_fd(display()), POLLOUT, 0};
    poll(&fd, 1, -1);
  }
}

void WaylandConnection::ReadEvents() {
  wl_display* d = display();
  while (wl_display_prepare_read(d) != 0) {
    if (wl_display_dispatch_pending(d) < 0) CheckError();
  }
  pollfd fd{wl_display_get_fd(d), POLLIN, 0};
  if (poll(&fd, 1, 0) > 0) {
    if (wl_display_read_events(d) < 0) CheckError();
  } else {
    wl_display_cancel_read(d);
  }
  if (wl_display_dispatch_pending(d) < 0) CheckError();
}

void WaylandConnection::Roundtrip() {
  if (wl_display_roundtrip(display()) < 0) {
    CheckError();
    throw std::runtime_error("lost the connection to the Wayland compositor " + name_);
  }
}

}  // namespace quillimo
