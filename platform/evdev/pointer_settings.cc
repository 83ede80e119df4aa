#include "platform/evdev/pointer_settings.h"

#define G_SETTINGS_ENABLE_BACKEND
#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace quillimo {
namespace {

// Far more than any desktop's file or answer for a few dozen devices; a
// larger one is not read.
constexpr size_t kMaxSettingsBytes = 1 << 20;

std::optional<double> SpeedOf(double value, const std::string& where, const SettingsWarning& warn) {
  if (std::isfinite(value) && value >= -1 && value <= 1) return value;
  std::ostringstream line;
  line << where << ": the speed " << value << " is not between -1 and 1; left as it is";
  warn(line.str());
  return std::nullopt;
}

// ---- KDE: kcminputrc, as KConfig writes it.

std::string Trim(const std::string& s) {
  const size_t begin = s.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return {};
  return s.substr(begin, s.find_last_not_of(" \t\r") - begin + 1);
}

// KConfig's escapes in a value: \s \t \n \r \\ (others kept as they are).
std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    const char c = s[++i];
    out += c == 's' ? ' ' : c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return out;
}

std::optional<bool> KdeBool(const std::string& v) {
  std::string lower = v;
  std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
  if (lower == "true" || lower == "1" || lower == "on" || lower == "yes") return true;
  if (lower == "false" || lower == "0" || lower == "off" || lower == "no") return false;
  return std::nullopt;
}

std::optional<long> KdeInt(const std::string& v) {
  if (v.empty() || v.size() > 10) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(v.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return std::nullopt;
  return n;
}

std::optional<uint32_t> DecimalId(const std::string& v) {
  if (v.empty() || v.size() > 5 || v.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const unsigned long n = std::stoul(v);
  if (n > 0xffff) return std::nullopt;
  return static_cast<uint32_t>(n);
}

using DeviceKey = std::tuple<uint32_t, uint32_t, std::string>;

// One key of a device's section into `s`; false when its value is not one
// of the key's.
bool KdeKey(const std::string& key, const std::string& value, PointerSettings& s,
            const std::string& where, const SettingsWarning& warn) {
  auto flag = [&](std::optional<bool>& into) {
    into = KdeBool(value);
    return into.has_value();
  };
  if (key == "LeftHanded") return flag(s.left_handed);
  if (key == "NaturalScroll") return flag(s.natural_scroll);
  if (key == "TapToClick") return flag(s.tap);
  if (key == "TapAndDrag") return flag(s.tap_drag);
  if (key == "TapDragLock") return flag(s.tap_drag_lock);
  if (key == "MiddleButtonEmulation") return flag(s.middle_emulation);
  if (key == "DisableWhileTyping") return flag(s.disable_while_typing);
  if (key == "LmrTapButtonMap") {
    const auto lmr = KdeBool(value);
    if (lmr)
      s.tap_button_map = *lmr ? TapButtonMap::kLeftMiddleRight : TapButtonMap::kLeftRightMiddle;
    return lmr.has_value();
  }
  if (key == "PointerAcceleration") {
    char* end = nullptr;
    const std::string v = Trim(value);
    const double speed = std::strtod(v.c_str(), &end);
    if (v.empty() || *end != '\0') return false;
    s.speed = SpeedOf(speed, where, warn);
    return true;  // said already when out of range
  }
  // The numbers are libinput's own (its enums' values, as KWin stores them).
  const std::optional<long> n = KdeInt(value);
  if (key == "PointerAccelerationProfile") {
    if (n == 1) s.accel_profile = AccelProfile::kFlat;
    if (n == 2) s.accel_profile = AccelProfile::kAdaptive;
    return n == 1 || n == 2;
  }
  if (key == "ScrollMethod") {
    if (n == 0) s.scroll_method = ScrollMethod::kNone;
    if (n == 1) s.scroll_method = ScrollMethod::kTwoFinger;
    if (n == 2) s.scroll_method = ScrollMethod::kEdge;
    if (n == 4) s.scroll_method = ScrollMethod::kOnButtonDown;
    return n == 0 || n == 1 || n == 2 || n == 4;
  }
  if (key == "ClickMethod") {
    if (n == 0) s.click_method = ClickMethod::kNone;
    if (n == 1) s.click_method = ClickMethod::kButtonAreas;
    if (n == 2) s.click_method = ClickMethod::kClickFinger;
    return n == 0 || n == 1 || n == 2;
  }
  if (key == "ScrollButton") {
    // 0 is KWin's "none set"; else a button's evdev code.
    if (n && *n >= BTN_MISC && *n <= KEY_MAX) s.scroll_button = static_cast<uint32_t>(*n);
    return n.has_value() && (*n == 0 || (*n >= BTN_MISC && *n <= KEY_MAX));
  }
  // Keys that are not libinput's settings (Enabled, ScrollFactor,
  // Orientation, ...): nothing of the pointer's motion or buttons.
  return true;
}

// ---- sway: get_inputs.

constexpr uint32_t kIpcGetInputs = 100;

std::string ReadSwayInputs(const std::string& socket_path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socket_path.empty() || socket_path.size() >= sizeof address.sun_path) {
    throw std::runtime_error("SWAYSOCK is not a socket's path");
  }
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error(socket_path + ": " + std::strerror(errno));
  }
  char request[14] = {'i', '3', '-', 'i', 'p', 'c'};
  const uint32_t header[2] = {0, kIpcGetInputs};
  std::memcpy(request + 6, header, sizeof header);
  if (send(fd, request, sizeof request, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof request)) {
    throw std::runtime_error(socket_path + ": cannot ask: " + std::strerror(errno));
  }
  // A compositor that does not answer within a second is not waited for:
  // owning the mouse goes on without its settings.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  std::string reply;
  size_t want = sizeof request;
  while (reply.size() < want) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) != 1) {
      throw std::runtime_error(socket_path + ": no answer within a second");
    }
    char buffer[65536];
    const ssize_t n = recv(fd, buffer, std::min(sizeof buffer, want - reply.size()), 0);
    if (n <= 0) throw std::runtime_error(socket_path + ": the answer was cut short");
    reply.append(buffer, n);
    if (want == sizeof request && reply.size() == want) {
      uint32_t length, type;
      std::memcpy(&length, reply.data() + 6, 4);
      std::memcpy(&type, reply.data() + 10, 4);
      if (reply.compare(0, 6, "i3-ipc") != 0 || type != kIpcGetInputs) {
        throw std::runtime_error(socket_path + ": not an answer to get_inputs");
      }
      if (length > kMaxSettingsBytes) {
        throw std::runtime_error(socket_path + ": an answer of " + std::to_string(length) +
                                 " bytes is too long");
      }
      want += length;
    }
  }
  return reply.substr(sizeof request);
}

std::optional<bool> SwayFlag(const nlohmann::json& value) {
  if (value == "enabled") return true;
  if (value == "disabled") return false;
  return std::nullopt;
}

// A device's "libinput" object into settings; each value not one of sway's
// is said and left out.
PointerSettings SwaySettingsOf(const nlohmann::json& li, const std::string& where,
                               const SettingsWarning& warn) {
  PointerSettings s;
  auto bad = [&](const char* key) {
    warn(where + ": " + key + " " + li[key].dump().substr(0, 40) +
         " is not one of sway's; left as it is");
  };
  auto flag = [&](const char* key, std::optional<bool>& into) {
    if (!li.contains(key)) return;
    into = SwayFlag(li[key]);
    if (!into) bad(key);
  };
  flag("natural_scroll", s.natural_scroll);
  flag("left_handed", s.left_handed);
  flag("middle_emulation", s.middle_emulation);
  flag("tap", s.tap);
  flag("tap_drag", s.tap_drag);
  flag("tap_drag_lock", s.tap_drag_lock);
  flag("dwt", s.disable_while_typing);
  if (li.contains("accel_speed")) {
    if (li["accel_speed"].is_number()) {
      s.speed = SpeedOf(li["accel_speed"].get<double>(), where, warn);
    } else {
      bad("accel_speed");
    }
  }
  auto choose = [&](const char* key, auto& into, auto table) {
    if (!li.contains(key)) return;
    for (const auto& [name, value] : table) {
      if (li[key] == name) {
        into = value;
        return;
      }
    }
    bad(key);
  };
  using Profile = std::pair<const char*, std::optional<AccelProfile>>;
  std::optional<std::optional<AccelProfile>> profile;
  choose("accel_profile", profile,
         std::vector<Profile>{{"flat", AccelProfile::kFlat},
                              {"adaptive", AccelProfile::kAdaptive},
                              {"none", std::nullopt}});
  if (profile) s.accel_profile = *profile;
  choose("tap_button_map", s.tap_button_map,
         std::vector<std::pair<const char*, TapButtonMap>>{
             {"lrm", TapButtonMap::kLeftRightMiddle}, {"lmr", TapButtonMap::kLeftMiddleRight}});
  choose("scroll_method", s.scroll_method,
         std::vector<std::pair<const char*, ScrollMethod>>{
             {"none", ScrollMethod::kNone},
             {"two_finger", ScrollMethod::kTwoFinger},
             {"edge", ScrollMethod::kEdge},
             {"on_button_down", ScrollMethod::kOnButtonDown}});
  choose(
      "click_method", s.click_method,
      std::vector<std::pair<const char*, ClickMethod>>{{"none", ClickMethod::kNone},
                                                       {"button_areas", ClickMethod::kButtonAreas},
                                                       {"clickfinger", ClickMethod::kClickFinger}});
  if (li.contains("scroll_button")) {
    const auto& b = li["scroll_button"];
    if (b.is_number_unsigned() && b.get<uint64_t>() >= BTN_MISC && b.get<uint64_t>() <= KEY_MAX) {
      s.scroll_button = b.get<uint32_t>();
    } else if (!(b.is_number_unsigned() && b.get<uint64_t>() == 0)) {
      bad("scroll_button");
    }
  }
  return s;
}

// ---- GNOME: GSettings.

struct GObjectFree {
  void operator()(gpointer p) const { g_object_unref(p); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectFree>;

std::string StringKey(GSettings* settings, const char* key) {
  gchar* value = g_settings_get_string(settings, key);
  std::string out = value ? value : "";
  g_free(value);
  return out;
}

// Each key the schema has (an older one may lack some).
struct GnomeSchema {
  GObjectPtr<GSettings> settings;
  GSettingsSchema* schema = nullptr;
  bool Has(const char* key) const { return g_settings_schema_has_key(schema, key); }
  bool Flag(const char* key) const { return g_settings_get_boolean(settings.get(), key); }
  std::string String(const char* key) const { return StringKey(settings.get(), key); }
};

PointerSettings GnomeCommon(const GnomeSchema& g, const std::string& where,
                            const SettingsWarning& warn) {
  PointerSettings s;
  if (g.Has("speed"))
    s.speed = SpeedOf(g_settings_get_double(g.settings.get(), "speed"), where, warn);
  if (g.Has("natural-scroll")) s.natural_scroll = g.Flag("natural-scroll");
  if (g.Has("middle-click-emulation")) s.middle_emulation = g.Flag("middle-click-emulation");
  if (g.Has("accel-profile")) {
    // "default": libinput's own choice for the device.
    const std::string profile = g.String("accel-profile");
    if (profile == "flat") s.accel_profile = AccelProfile::kFlat;
    if (profile == "adaptive") s.accel_profile = AccelProfile::kAdaptive;
    if (profile != "flat" && profile != "adaptive" && profile != "default") {
      warn(where + ": accel-profile '" + profile.substr(0, 40) + "' is not one of GNOME's");
    }
  }
  return s;
}

PointerSettings GnomeTouchpad(const GnomeSchema& g, bool mouse_left_handed,
                              const SettingsWarning& warn) {
  const std::string where = "org.gnome.desktop.peripherals.touchpad";
  PointerSettings s = GnomeCommon(g, where, warn);
  if (g.Has("tap-to-click")) s.tap = g.Flag("tap-to-click");
  if (g.Has("tap-and-drag")) s.tap_drag = g.Flag("tap-and-drag");
  if (g.Has("tap-and-drag-lock")) s.tap_drag_lock = g.Flag("tap-and-drag-lock");
  if (g.Has("disable-while-typing")) s.disable_while_typing = g.Flag("disable-while-typing");
  if (g.Has("left-handed")) {
    // "mouse": as the mice are.
    const std::string hand = g.String("left-handed");
    s.left_handed = hand == "left" || (hand == "mouse" && mouse_left_handed);
  }
  if (g.Has("tap-button-map")) {
    const std::string map = g.String("tap-button-map");
    if (map == "lrm") s.tap_button_map = TapButtonMap::kLeftRightMiddle;
    if (map == "lmr") s.tap_button_map = TapButtonMap::kLeftMiddleRight;
  }
  if (g.Has("click-method")) {
    const std::string method = g.String("click-method");
    if (method == "none") s.click_method = ClickMethod::kNone;
    if (method == "areas") s.click_method = ClickMethod::kButtonAreas;
    if (method == "fingers") s.click_method = ClickMethod::kClickFinger;
  }
  // Two fingers where the touchpad has them, else its edge, as mutter
  // chooses; neither, no scrolling.
  if (g.Has("two-finger-scrolling-enabled") && g.Has("edge-scrolling-enabled")) {
    const bool two = g.Flag("two-finger-scrolling-enabled");
    const bool edge = g.Flag("edge-scrolling-enabled");
    s.scroll_method = two    ? ScrollMethod::kTwoFinger
                      : edge ? ScrollMethod::kEdge
                             : ScrollMethod::kNone;
  }
  return s;
}

std::string ReadSmallFile(const std::string& path) {
  // Not blocking on open: a FIFO in its place would hold the recording's
  // start until something wrote to it.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) return {};
    throw std::runtime_error(path + ": " + std::strerror(errno));
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    throw std::runtime_error(path + " is not a regular file");
  }
  std::string text(kMaxSettingsBytes + 1, '\0');
  size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  text.resize(got);
  if (text.size() > kMaxSettingsBytes) {
    throw std::runtime_error(path + " is larger than " + std::to_string(kMaxSettingsBytes) +
                             " bytes");
  }
  return text;
}

void WarnOnStderr(const std::string& line) { std::cerr << "pointer settings: " << line << '\n'; }

}  // namespace

DesktopPointerSettings KdePointerSettings(const std::string& kcminputrc,
                                          const SettingsWarning& warn) {
  std::map<DeviceKey, PointerSettings> devices;
  PointerSettings* section = nullptr;
  std::string where;
  std::istringstream in(kcminputrc);
  std::string line;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      section = nullptr;
      // [Libinput][VENDOR][PRODUCT][NAME]: the name is the rest (it may
      // hold brackets of its own).
      const std::string prefix = "[Libinput][";
      if (line.rfind(prefix, 0) != 0 || line.back() != ']') continue;
      const std::string rest = line.substr(prefix.size(), line.size() - prefix.size() - 1);
      const size_t a = rest.find("][");
      const size_t b = a == std::string::npos ? a : rest.find("][", a + 2);
      if (b == std::string::npos) continue;
      const auto vendor = DecimalId(rest.substr(0, a));
      const auto product = DecimalId(rest.substr(a + 2, b - a - 2));
      if (!vendor || !product) continue;
      where = "kcminputrc " + line.substr(0, 120);
      section = &devices[{*vendor, *product, rest.substr(b + 2)}];
      continue;
    }
    const size_t equals = line.find('=');
    if (section == nullptr || equals == std::string::npos) continue;
    std::string key = Trim(line.substr(0, equals));
    // A key's options ("Key[$i]") are not its name.
    if (const size_t option = key.find('['); option != std::string::npos) key.resize(option);
    const std::string value = Unescape(Trim(line.substr(equals + 1)));
    if (!KdeKey(key, value, *section, where, warn)) {
      warn(where + ": " + key + "=" + value.substr(0, 40) +
           " is not one of KWin's values; left as it is");
    }
  }
  return {"KDE", [devices = std::move(devices)](const PointerDevice& d) {
            const auto it = devices.find({d.vendor, d.product, d.name});
            return it == devices.end() ? PointerSettings{} : it->second;
          }};
}

DesktopPointerSettings SwayPointerSettings(const std::string& get_inputs_json,
                                           const SettingsWarning& warn) {
  struct Entry {
    uint32_t vendor, product;
    std::string name;
    PointerSettings settings;
  };
  std::vector<Entry> entries;
  nlohmann::json inputs;
  try {
    inputs = nlohmann::json::parse(get_inputs_json);
  } catch (const nlohmann::json::exception&) {
    warn("sway's get_inputs: the answer is not JSON");
  }
  if (inputs.is_array()) {
    for (const auto& input : inputs) {
      if (!input.is_object() || !input.contains("libinput") || !input["libinput"].is_object())
        continue;
      const auto id = [&](const char* key) -> std::optional<uint32_t> {
        if (!input.contains(key) || !input[key].is_number_unsigned()) return std::nullopt;
        const uint64_t v = input[key].get<uint64_t>();
        return v <= 0xffff ? std::optional<uint32_t>(static_cast<uint32_t>(v)) : std::nullopt;
      };
      const auto vendor = id("vendor"), product = id("product");
      if (!vendor || !product || !input.contains("name") || !input["name"].is_string()) continue;
      const std::string name = input["name"].get<std::string>();
      entries.push_back({*vendor, *product, name,
                         SwaySettingsOf(input["libinput"], "sway " + name.substr(0, 80), warn)});
    }
  } else if (!inputs.is_null()) {
    warn("sway's get_inputs: the answer is not a list of devices");
  }
  return {"sway", [entries = std::move(entries)](const PointerDevice& d) {
            for (const Entry& e : entries) {
              if (e.vendor == d.vendor && e.product == d.product && e.name == d.name) {
                return e.settings;
              }
            }
            return PointerSettings{};
          }};
}

DesktopPointerSettings GnomePointerSettings(const SettingsWarning& warn, const char* keyfile) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GObjectPtr<GSettingsBackend> backend(
      keyfile ? g_keyfile_settings_backend_new(keyfile, "/", nullptr) : nullptr);
  auto open = [&](const char* id) -> std::optional<GnomeSchema> {
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, id, TRUE) : nullptr;
    if (schema == nullptr) return std::nullopt;
    GnomeSchema g{GObjectPtr<GSettings>(g_settings_new_full(schema, backend.get(), nullptr)),
                  schema};
    return g;
  };
  auto mouse = open("org.gnome.desktop.peripherals.mouse");
  auto touchpad = open("org.gnome.desktop.peripherals.touchpad");
  if (!mouse || !touchpad) {
    if (mouse) g_settings_schema_unref(mouse->schema);
    if (touchpad) g_settings_schema_unref(touchpad->schema);
    return {"GNOME", nullptr};
  }
  PointerSettings mice = GnomeCommon(*mouse, "org.gnome.desktop.peripherals.mouse", warn);
  if (mouse->Has("left-handed")) mice.left_handed = mouse->Flag("left-handed");
  PointerSettings pads = GnomeTouchpad(*touchpad, mice.left_handed.value_or(false), warn);
  g_settings_schema_unref(mouse->schema);
  g_settings_schema_unref(touchpad->schema);
  return {"GNOME", [mice, pads](const PointerDevice& d) { return d.touchpad ? pads : mice; }};
}

DesktopPointerSettings ReadDesktopPointerSettings() {
  const char* sway = std::getenv("SWAYSOCK");
  const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
  // "ubuntu:GNOME", "KDE": a list, by colons.
  auto in_desktops = [desktops](const std::string& name) {
    if (desktops == nullptr) return false;
    std::istringstream list(desktops);
    std::string item;
    while (std::getline(list, item, ':')) {
      if (item == name) return true;
    }
    return false;
  };
  try {
    if (sway != nullptr && *sway != '\0') {
      return SwayPointerSettings(ReadSwayInputs(sway), WarnOnStderr);
    }
    if (in_desktops("KDE")) {
      const char* config = std::getenv("XDG_CONFIG_HOME");
      const char* home = std::getenv("HOME");
      std::string folder = config != nullptr && *config == '/' ? config
                           : home != nullptr                   ? std::string(home) + "/.config"
                                                               : "";
      if (folder.empty()) return {"KDE", nullptr};
      // No file: nothing set, every device as libinput has it.
      return KdePointerSettings(ReadSmallFile(folder + "/kcminputrc"), WarnOnStderr);
    }
    if (in_desktops("GNOME")) return GnomePointerSettings(WarnOnStderr);
  } catch (const std::exception& e) {
    WarnOnStderr(std::string("the desktop's are not read, libinput's defaults apply: ") + e.what());
  }
  return {};
}

uint32_t InjectorUndo::Button(uint32_t code) const {
  constexpr uint32_t kLeft = 0x110, kRight = 0x111;  // BTN_LEFT, BTN_RIGHT
  if (!swap_buttons) return code;
  return code == kLeft ? kRight : code == kRight ? kLeft : code;
}

int InjectorUndo::Wheel(int delta) const { return reverse_wheel ? -delta : delta; }

InjectorUndo UndoOnInjector(const DesktopPointerSettings& desktop, const PointerDevice& injector) {
  if (!desktop.of) return {};
  const PointerSettings s = desktop.of(injector);
  return {s.left_handed.value_or(false), s.natural_scroll.value_or(false)};
}

std::string ApplyPointerSettings(const PointerSettings& s, PointerConfigTarget& t) {
  std::string refused;
  auto apply = [&refused](const char* name, const auto& value, auto set) {
    if (value.has_value() && !set(*value))
      refused += std::string(refused.empty() ? "" : " ") + name;
  };
  // The profile before the speed: a speed is the profile's.
  apply("accel-profile", s.accel_profile, [&](AccelProfile v) { return t.SetAccelProfile(v); });
  apply("speed", s.speed, [&](double v) { return t.SetSpeed(v); });
  apply("natural-scroll", s.natural_scroll, [&](bool v) { return t.SetNaturalScroll(v); });
  apply("left-handed", s.left_handed, [&](bool v) { return t.SetLeftHanded(v); });
  apply("middle-emulation", s.middle_emulation, [&](bool v) { return t.SetMiddleEmulation(v); });
  apply("tap", s.tap, [&](bool v) { return t.SetTap(v); });
  apply("tap-drag", s.tap_drag, [&](bool v) { return t.SetTapDrag(v); });
  apply("tap-drag-lock", s.tap_drag_lock, [&](bool v) { return t.SetTapDragLock(v); });
  apply("tap-button-map", s.tap_button_map, [&](TapButtonMap v) { return t.SetTapButtonMap(v); });
  // The button before the method that uses it.
  apply("scroll-button", s.scroll_button, [&](uint32_t v) { return t.SetScrollButton(v); });
  apply("scroll-method", s.scroll_method, [&](ScrollMethod v) { return t.SetScrollMethod(v); });
  apply("click-method", s.click_method, [&](ClickMethod v) { return t.SetClickMethod(v); });
  apply("disable-while-typing", s.disable_while_typing,
        [&](bool v) { return t.SetDisableWhileTyping(v); });
  return refused;
}

}  // namespace quillimo
