#include "platform/remote_desktop/mutter_remote_desktop.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/linux/windows_layouts.h"
#include "platform/remote_desktop/remote_desktop_calls.h"
#include "platform/scan_codes.h"

namespace quillimo {

namespace {

constexpr char kRemoteDesktop[] = "org.gnome.Mutter.RemoteDesktop";
constexpr char kRemoteDesktopSession[] = "org.gnome.Mutter.RemoteDesktop.Session";
constexpr char kScreenCast[] = "org.gnome.Mutter.ScreenCast";
constexpr char kScreenCastSession[] = "org.gnome.Mutter.ScreenCast.Session";
constexpr char kDisplayConfig[] = "org.gnome.Mutter.DisplayConfig";
// Setting up answers in well under a second on an idle desktop; an
// injection's answer is mutter queueing the event, within a frame or so.
// On an emulated CPU with three other machines beside it a click's answer
// took more than 3 s: longer than 10 s is a desktop that is stuck.
constexpr int kSetupTimeoutMs = 10000;
constexpr int kCallTimeoutMs = 10000;
constexpr size_t kLongestMessage = 200;

// Another process's words, bounded and on one line: control characters
// become spaces, text that is not UTF-8 keeps its ASCII alone, and a cut
// falls between characters.
std::string Bounded(const char* text) {
  if (text == nullptr) return "";
  const bool utf8 = g_utf8_validate(text, -1, nullptr);
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (out.size() >= kLongestMessage && (c & 0xC0) != 0x80) break;
    if (c >= 0x80) {
      out += utf8 ? static_cast<char>(c) : '?';
    } else {
      out += (c >= ' ' && c != 0x7f) ? static_cast<char>(c) : ' ';
    }
  }
  return out;
}

struct VariantRef {
  GVariant* v = nullptr;
  explicit VariantRef(GVariant* variant) : v(variant) {}
  VariantRef(const VariantRef&) = delete;
  VariantRef& operator=(const VariantRef&) = delete;
  ~VariantRef() {
    if (v != nullptr) g_variant_unref(v);
  }
};

// The session bus's address as a desktop session sets it, or the user's
// bus in XDG_RUNTIME_DIR; never GIO's last resort, which starts a bus of its
// own (dbus-launch) that no mutter is on.
std::string SessionBusAddress() {
  const char* set = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (set != nullptr && *set != '\0') return set;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat info {};
  if (runtime != nullptr && *runtime == '/') {
    const std::string path = std::string(runtime) + "/bus";
    if (::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
      gchar* escaped = g_dbus_address_escape_value(path.c_str());
      std::string address = std::string("unix:path=") + escaped;
      g_free(escaped);
      return address;
    }
  }
  throw std::runtime_error("no session bus (DBUS_SESSION_BUS_ADDRESS is not set)");
}

// A private connection: the session ends (mutter closes it) with this
// connection, whatever else in the process uses the session bus.
class Bus {
 public:
  Bus() {
    const std::string address = SessionBusAddress();
    GError* error = nullptr;
    connection_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (connection_ == nullptr) {
      const std::string why = Bounded(error != nullptr ? error->message : "");
      if (error != nullptr) g_error_free(error);
      throw std::runtime_error("no session bus: " + why);
    }
  }
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;
  ~Bus() {
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }

  // The reply, of `reply_type` (GIO refuses any other shape). Takes `args`
  // (floating) whether or not it succeeds.
  VariantRef Call(const char* destination, const char* path, const char* interface,
                  const char* method, GVariant* args, const char* reply_type,
                  int timeout_ms) const {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, destination, path, interface, method, args, G_VARIANT_TYPE(reply_type),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout_ms, nullptr, &error);
    if (reply == nullptr) {
      // The other side's own words, without GIO's "GDBus.Error:NAME: ".
      if (error != nullptr) g_dbus_error_strip_remote_error(error);
      std::string why = error != nullptr ? Bounded(error->message) : "no reply";
      // No owner: a bus that would start it and cannot, or one that does
      // not start services for this call.
      const bool unknown = error != nullptr &&
                           (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                            g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER));
      if (error != nullptr) g_error_free(error);
      if (unknown) {
        throw std::runtime_error(std::string(destination) +
                                 " is not on the session bus (mutter's, in a GNOME session)");
      }
      throw std::runtime_error(std::string(method) + ": " + why);
    }
    return VariantRef(reply);
  }

  // Sends without waiting for the answer (none is asked for): after the
  // calls sent before it, as every message on one connection. Takes `args`.
  void Post(const char* destination, const char* path, const char* interface, const char* method,
            GVariant* args) const {
    g_dbus_connection_call(connection_, destination, path, interface, method, args, nullptr,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
  }

 private:
  GDBusConnection* connection_ = nullptr;
};

// The monitors GetCurrentState tells, in layout pixels. The reply's shape
// is checked by GIO; its values by MonitorsFromDisplayState.
std::vector<RemoteDesktopMonitor> ReadMonitors(const Bus& bus) {
  const VariantRef state = bus.Call(
      kDisplayConfig, "/org/gnome/Mutter/DisplayConfig", kDisplayConfig, "GetCurrentState", nullptr,
      "(ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv})", kSetupTimeoutMs);
  VariantRef monitors(g_variant_get_child_value(state.v, 1));
  VariantRef logical(g_variant_get_child_value(state.v, 2));
  VariantRef properties(g_variant_get_child_value(state.v, 3));
  uint32_t layout_mode = 1;  // logical, where mutter does not say
  g_variant_lookup(properties.v, "layout-mode", "u", &layout_mode);

  // A monitor's current mode by connector.
  auto current_mode = [&monitors](const char* connector, int* width, int* height) {
    const size_t n = g_variant_n_children(monitors.v);
    for (size_t i = 0; i < n; ++i) {
      VariantRef monitor(g_variant_get_child_value(monitors.v, i));
      VariantRef spec(g_variant_get_child_value(monitor.v, 0));
      const char* name = nullptr;
      g_variant_get_child(spec.v, 0, "&s", &name);
      if (g_strcmp0(name, connector) != 0) continue;
      VariantRef modes(g_variant_get_child_value(monitor.v, 1));
      const size_t m = g_variant_n_children(modes.v);
      for (size_t j = 0; j < m; ++j) {
        VariantRef mode(g_variant_get_child_value(modes.v, j));
        VariantRef mode_properties(g_variant_get_child_value(mode.v, 6));
        gboolean current = FALSE;
        g_variant_lookup(mode_properties.v, "is-current", "b", &current);
        if (!current) continue;
        g_variant_get_child(mode.v, 1, "i", width);
        g_variant_get_child(mode.v, 2, "i", height);
        return true;
      }
    }
    return false;
  };

  std::vector<DisplayMonitorState> found;
  const size_t n = g_variant_n_children(logical.v);
  for (size_t i = 0; i < n && i <= 16; ++i) {
    VariantRef one(g_variant_get_child_value(logical.v, i));
    DisplayMonitorState m;
    gint32 x = 0, y = 0;
    g_variant_get_child(one.v, 0, "i", &x);
    g_variant_get_child(one.v, 1, "i", &y);
    g_variant_get_child(one.v, 2, "d", &m.scale);
    g_variant_get_child(one.v, 3, "u", &m.transform);
    m.x = x;
    m.y = y;
    VariantRef specs(g_variant_get_child_value(one.v, 5));
    if (g_variant_n_children(specs.v) == 0) continue;
    VariantRef spec(g_variant_get_child_value(specs.v, 0));
    const char* connector = nullptr;
    g_variant_get_child(spec.v, 0, "&s", &connector);
    m.connector = connector != nullptr ? connector : "";
    if (!current_mode(connector, &m.mode_width, &m.mode_height)) continue;
    found.push_back(std::move(m));
  }
  try {
    return MonitorsFromDisplayState(found, layout_mode);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(std::string(kDisplayConfig) + ": " + e.what());
  }
}

std::string ObjectPath(const VariantRef& reply) {
  const char* path = nullptr;
  g_variant_get(reply.v, "(&o)", &path);
  return path;
}

class MutterRemoteDesktopInput : public InputServices {
 public:
  MutterRemoteDesktopInput(const std::array<uint16_t, 256>& evdev_codes, std::string layout_name)
      : layout_name_(std::move(layout_name)), calls_(ReadMonitors(bus_), evdev_codes) {
    session_ =
        ObjectPath(bus_.Call(kRemoteDesktop, "/org/gnome/Mutter/RemoteDesktop", kRemoteDesktop,
                             "CreateSession", nullptr, "(o)", kSetupTimeoutMs));
    const VariantRef id = bus_.Call(
        kRemoteDesktop, session_.c_str(), "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", kRemoteDesktopSession, "SessionId"), "(v)", kSetupTimeoutMs);
    VariantRef boxed(g_variant_get_child_value(id.v, 0));
    VariantRef value(g_variant_get_variant(boxed.v));
    if (!g_variant_is_of_type(value.v, G_VARIANT_TYPE_STRING)) {
      throw std::runtime_error(std::string(kRemoteDesktopSession) + ".SessionId is not a string");
    }
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "remote-desktop-session-id",
                          g_variant_new_string(g_variant_get_string(value.v, nullptr)));
    const std::string cast = ObjectPath(
        bus_.Call(kScreenCast, "/org/gnome/Mutter/ScreenCast", kScreenCast, "CreateSession",
                  g_variant_new("(a{sv})", &options), "(o)", kSetupTimeoutMs));
    for (const RemoteDesktopMonitor& m : calls_.monitors()) {
      GVariantBuilder none;
      g_variant_builder_init(&none, G_VARIANT_TYPE_VARDICT);
      streams_.push_back(ObjectPath(bus_.Call(
          kScreenCast, cast.c_str(), kScreenCastSession, "RecordMonitor",
          g_variant_new("(sa{sv})", m.connector.c_str(), &none), "(o)", kSetupTimeoutMs)));
    }
    try {
      bus_.Call(kRemoteDesktop, session_.c_str(), kRemoteDesktopSession, "Start", nullptr, "()",
                kSetupTimeoutMs);
    } catch (const std::runtime_error& e) {
      // mutter starts the streams with the session; each needs PipeWire.
      throw std::runtime_error(std::string(kRemoteDesktop) + ": " + e.what() +
                               " (is PipeWire running? mutter places the pointer through a "
                               "screen-cast stream)");
    }
    // mutter makes its virtual pointer at the first pointer call; a seat
    // that had no pointer (no mouse plugged in) then gains one, and its
    // clients bind it only after that first event has gone by. A motion by
    // nothing makes the device now, before the script's first click.
    RemoteDesktopCall nothing;
    nothing.kind = RemoteDesktopCall::Kind::kMotionRelative;
    Send({nothing});
  }

  ~MutterRemoteDesktopInput() override {
    try {
      bus_.Call(kRemoteDesktop, session_.c_str(), kRemoteDesktopSession, "Stop", nullptr, "()",
                kCallTimeoutMs);
    } catch (const std::runtime_error&) {
      // Closing the connection ends the session all the same.
    }
  }

  void SetCursorPos(int x, int y) override {
    std::lock_guard lock(mutex_);
    Send(calls_.Move({x, y}));
  }

  Point GetCursorPos() override {
    std::lock_guard lock(mutex_);
    return calls_.cursor();
  }

  void mouse_event(uint32_t flags, int dx, int dy, uint32_t data, uintptr_t) override {
    std::lock_guard lock(mutex_);
    Send(calls_.Mouse(flags, dx, dy, data));
  }

  void keybd_event(uint8_t vk, uint8_t scan, uint32_t flags, uintptr_t) override {
    std::lock_guard lock(mutex_);
    const int physical = (flags & KEYEVENTF_SCANCODE) && scan != 0
                             ? scan | ((flags & KEYEVENTF_EXTENDEDKEY) ? kExtendedScan : 0)
                             : 0;
    const auto calls = calls_.Key(vk, (flags & KEYEVENTF_KEYUP) != 0, physical);
    if (calls.empty()) {
      if (!warned_[vk]) {
        warned_[vk] = true;
        std::fprintf(stderr, "%s\n", MissingKeyMessage(vk, layout_name_).c_str());
      }
      return;
    }
    Send(calls);
  }

  bool DistinguishesRightAlt() const override { return true; }

 private:
  void Send(const std::vector<RemoteDesktopCall>& calls) {
    for (const RemoteDesktopCall& call : calls) {
      GVariant* args = nullptr;
      switch (call.kind) {
        case RemoteDesktopCall::Kind::kMotionAbsolute:
          args = g_variant_new("(sdd)", streams_[call.monitor].c_str(), call.x, call.y);
          break;
        case RemoteDesktopCall::Kind::kMotionRelative:
          args = g_variant_new("(dd)", call.x, call.y);
          break;
        case RemoteDesktopCall::Kind::kButton:
          args = g_variant_new("(ib)", static_cast<gint32>(call.code), call.pressed);
          break;
        case RemoteDesktopCall::Kind::kAxisDiscrete:
          args = g_variant_new("(ui)", call.axis, call.steps);
          break;
        case RemoteDesktopCall::Kind::kKeycode:
          args = g_variant_new("(ub)", call.code, call.pressed);
          break;
      }
      // Motion comes in runs a few milliseconds apart: it does not wait for
      // mutter's main loop to answer each. A button or key does, so that a
      // session mutter has closed (the user ended the sharing) ends the run
      // at the next click or key.
      if (call.kind == RemoteDesktopCall::Kind::kMotionAbsolute ||
          call.kind == RemoteDesktopCall::Kind::kMotionRelative) {
        bus_.Post(kRemoteDesktop, session_.c_str(), kRemoteDesktopSession, call.Method(), args);
        continue;
      }
      try {
        bus_.Call(kRemoteDesktop, session_.c_str(), kRemoteDesktopSession, call.Method(), args,
                  "()", kCallTimeoutMs);
      } catch (const std::runtime_error& e) {
        throw std::runtime_error(std::string(kRemoteDesktop) + ": " +
                                 call.Describe(calls_.monitors()) + ": " + e.what());
      }
    }
  }

  // The GUI thread reads the cursor while a playback worker injects.
  std::mutex mutex_;
  Bus bus_;
  std::string layout_name_;
  RemoteDesktopCalls calls_;
  std::string session_;
  std::vector<std::string> streams_;  // by monitor
  std::array<bool, 256> warned_{};
};

}  // namespace

std::unique_ptr<InputServices> CreateMutterRemoteDesktopInput(
    const std::array<uint16_t, 256>& evdev_codes, const std::string& layout_name) {
  return std::make_unique<MutterRemoteDesktopInput>(evdev_codes, layout_name);
}

}  // namespace quillimo
