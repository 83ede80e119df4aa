// A connection to the Wayland compositor with what the backends here read
// from it: the globals, the outputs and their layout (wl_output and
// xdg-output), the seat and its keymap. Every object it made is destroyed
// and the display disconnected when it goes, however that comes about.
#ifndef QUILLIMO_PLATFORM_WAYLAND_WAYLAND_CONNECTION_H_
#define QUILLIMO_PLATFORM_WAYLAND_WAYLAND_CONNECTION_H_

#include <wayland-client.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/layout.h"
#include "platform/wayland/wayland_translate.h"

struct zxdg_output_manager_v1;
struct zxdg_output_v1;

namespace quillimo {

// Owns a proxy: its deleter (the generated destroy or release call) ends it.
template <class T>
using Owned = std::unique_ptr<T, void (*)(T*)>;

// Threads: one at a time (the input services hold a lock round every use).
class WaylandConnection {
 public:
  // Connects to $WAYLAND_DISPLAY (wayland-0 when unset) and reads the
  // globals, the outputs' layout and the seat's keymap. Throws
  // std::runtime_error when there is no compositor to talk to.
  WaylandConnection();
  ~WaylandConnection();
  WaylandConnection(const WaylandConnection&) = delete;
  WaylandConnection& operator=(const WaylandConnection&) = delete;

  wl_display* display() const { return display_.get(); }
  // "\"wayland-1\"": for messages.
  const std::string& name() const { return name_; }

  struct Global {
    uint32_t name = 0;
    uint32_t version = 0;
  };
  // The global of `interface`, if the compositor offers one.
  std::optional<Global> Find(std::string_view interface) const;
  // Binds the global of `interface` at the lower of its version and
  // `max_version`; nullptr when not offered. The caller owns the proxy.
  void* Bind(const wl_interface* interface, uint32_t max_version);

  // The first seat; nullptr when the compositor offers none.
  wl_seat* seat() const { return seat_.get(); }
  // The seat keyboard's keymap in XKB's text format; empty when the seat
  // had no keyboard.
  const std::string& seat_keymap() const { return seat_keymap_; }

  // The outputs' layout as last reported (ReadEvents keeps it current).
  OutputLayout Layout() const;

  // Hands what was asked to the compositor, waiting while its socket is
  // full. Throws std::runtime_error when the connection is lost.
  void Flush();
  // Reads and handles what the compositor sent, without waiting.
  void ReadEvents();
  // Waits until the compositor has handled every request sent so far.
  void Roundtrip();
  // Throws std::runtime_error if the connection has failed.
  void CheckError() const;

 private:
  struct Output;
  static void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t version);
  static void OnGlobalRemove(void* data, wl_registry* registry, uint32_t name);
  void AddOutput(uint32_t name, uint32_t version);
  void ReadSeatKeymap();

  Owned<wl_display> display_;
  std::string name_;
  struct Offered {
    std::string interface;
    Global global;
  };
  std::vector<Offered> globals_;
  Owned<wl_registry> registry_{nullptr, wl_registry_destroy};
  Owned<zxdg_output_manager_v1> xdg_outputs_;
  std::vector<std::unique_ptr<Output>> outputs_;
  bool outputs_bound_ = false;  // later wl_output globals are bound as they come
  Owned<wl_seat> seat_;
  uint32_t seat_capabilities_ = 0;
  std::string seat_keymap_;
};

}  // namespace quillimo

#endif  // QUILLIMO_PLATFORM_WAYLAND_WAYLAND_CONNECTION_H_
