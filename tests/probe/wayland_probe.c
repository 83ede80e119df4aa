// A native Wayland client that reports, one line per event, what really
// arrived from the compositor: the end-to-end tests read it to see where
// pointer events landed and which keys were typed, with their times.
//
//   wayland_probe [--output NAME]... [--devices LAYOUT] [--no-window]
//                 [--timeout SECONDS]
//       One toplevel per --output, fullscreen on the output of that
//       xdg-output name (surface 0 the first); without --output one toplevel
//       where the compositor puts it, with --no-window none. --devices: the
//       probe also holds a virtual pointer and a keyboard with LAYOUT's
//       keymap that send nothing, as a desktop's own mouse and keyboard:
//       the seat has both from the start, its keymap is LAYOUT's, and the
//       probe has its wl_pointer and wl_keyboard before anyone injects. Per surface, once it has
//       been configured to a size and drawn: "surface I NAME WIDTH HEIGHT"; then "ready" when all
//       are. Then per event (I the surface, X Y surface coordinates in logical pixels, TIME the
//       event's milliseconds):
//         enter I X Y / leave I
//         motion I X Y TIME
//         button_press I BUTTON TIME / button_release I BUTTON TIME
//                      BUTTON a Linux input code (272 BTN_LEFT ...)
//         axis I vertical|horizontal VALUE TIME
//         axis_source SOURCE / axis_stop vertical|horizontal TIME
//         axis_discrete vertical|horizontal STEPS / axis_value120 ... AMOUNT
//         frame
//         keyboard_enter I / keyboard_leave I
//         keymap LAYOUT          the keymap the keys below are read with
//         key_press CODE KEYSYM TIME / key_release CODE KEYSYM TIME
//                      CODE the evdev code, KEYSYM the keysym's name that
//                      the key gives with the modifiers the compositor sent
//         modifiers DEPRESSED LATCHED LOCKED GROUP
//   A line "sync" on standard input: "synced" once every event the
//   compositor sent before it has been printed (a wl_display.sync).
#define _GNU_SOURCE
#include <errno.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#define MAX_OUTPUTS 8
#define MAX_SURFACES 8

struct output {
  struct wl_output* wl;
  struct zxdg_output_v1* xdg;
  char name[64];
};

struct surface {
  struct wl_surface* wl;
  struct xdg_surface* xdg;
  struct xdg_toplevel* toplevel;
  struct wl_buffer* buffer;
  const char* output_name;
  int width, height;  // the last configure's (0: the client's choice)
  int drawn_width, drawn_height;
  int ready;  // drawn at a size the compositor chose
};

static struct {
  struct wl_display* display;
  struct wl_registry* registry;
  struct wl_compositor* compositor;
  struct wl_shm* shm;
  struct xdg_wm_base* wm_base;
  struct zxdg_output_manager_v1* output_manager;
  struct zwlr_virtual_pointer_manager_v1* pointer_manager;
  struct zwp_virtual_keyboard_manager_v1* keyboard_manager;
  struct wl_seat* seat;
  struct wl_pointer* pointer;
  struct wl_keyboard* keyboard;
  struct output outputs[MAX_OUTPUTS];
  int output_count;
  struct surface surfaces[MAX_SURFACES];
  int surface_count;
  struct xkb_context* xkb;
  struct xkb_keymap* keymap;
  struct xkb_state* state;
  int synced;
} probe;

static void fail(const char* what) {
  fprintf(stderr, "wayland_probe: %s\n", what);
  exit(1);
}

static int surface_index(struct wl_surface* wl) {
  for (int i = 0; i < probe.surface_count; ++i) {
    if (probe.surfaces[i].wl == wl) return i;
  }
  return -1;
}

static const char* axis_name(uint32_t axis) {
  return axis == WL_POINTER_AXIS_VERTICAL_SCROLL ? "vertical" : "horizontal";
}

// Whole numbers plainly ("320"), others with what wl_fixed holds.
static void print_fixed(wl_fixed_t value) { printf(" %.8g", wl_fixed_to_double(value)); }

// --- the surfaces ----------------------------------------------------------

static void draw(struct surface* s) {
  const int width = s->width > 0 ? s->width : 320;
  const int height = s->height > 0 ? s->height : 240;
  if (s->buffer == NULL || width != s->drawn_width || height != s->drawn_height) {
    if (s->buffer != NULL) wl_buffer_destroy(s->buffer);
    const int stride = width * 4, size = stride * height;
    const int fd = memfd_create("wayland-probe", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, size) != 0) fail("cannot make a buffer");
    uint32_t* pixels = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) fail("cannot map a buffer");
    for (int i = 0; i < width * height; ++i) pixels[i] = 0xff336699;
    munmap(pixels, size);
    struct wl_shm_pool* pool = wl_shm_create_pool(probe.shm, fd, size);
    s->buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    s->drawn_width = width;
    s->drawn_height = height;
  }
  wl_surface_attach(s->wl, s->buffer, 0, 0);
  wl_surface_damage(s->wl, 0, 0, width, height);
  wl_surface_commit(s->wl);
  if (s->width > 0 && s->height > 0 && !s->ready) {
    s->ready = 1;
    printf("surface %d %s %d %d\n", (int)(s - probe.surfaces),
           s->output_name != NULL ? s->output_name : "-", width, height);
  }
}

static void on_xdg_surface_configure(void* data, struct xdg_surface* xdg, uint32_t serial) {
  xdg_surface_ack_configure(xdg, serial);
  draw(data);
}

static const struct xdg_surface_listener xdg_surface_listener = {on_xdg_surface_configure};

static void on_toplevel_configure(void* data, struct xdg_toplevel* toplevel, int32_t width,
                                  int32_t height, struct wl_array* states) {
  (void)toplevel;
  (void)states;
  struct surface* s = data;
  s->width = width;
  s->height = height;
}

static void on_toplevel_close(void* data, struct xdg_toplevel* toplevel) {
  (void)data;
  (void)toplevel;
}

static void on_toplevel_bounds(void* data, struct xdg_toplevel* toplevel, int32_t width,
                               int32_t height) {
  (void)data;
  (void)toplevel;
  (void)width;
  (void)height;
}

static void on_toplevel_capabilities(void* data, struct xdg_toplevel* toplevel,
                                     struct wl_array* capabilities) {
  (void)data;
  (void)toplevel;
  (void)capabilities;
}

static const struct xdg_toplevel_listener toplevel_listener = {
    on_toplevel_configure, on_toplevel_close, on_toplevel_bounds, on_toplevel_capabilities};

static void on_ping(void* data, struct xdg_wm_base* wm_base, uint32_t serial) {
  (void)data;
  xdg_wm_base_pong(wm_base, serial);
}

static const struct xdg_wm_base_listener wm_base_listener = {on_ping};

// --- the pointer -------------------------------------------------------------

static int pointer_surface = -1;  // the surface the pointer is on

static void on_enter(void* data, struct wl_pointer* pointer, uint32_t serial,
                     struct wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
  (void)data;
  (void)pointer;
  (void)serial;
  pointer_surface = surface_index(surface);
  printf("enter %d", pointer_surface);
  print_fixed(x);
  print_fixed(y);
  printf("\n");
}

static void on_leave(void* data, struct wl_pointer* pointer, uint32_t serial,
                     struct wl_surface* surface) {
  (void)data;
  (void)pointer;
  (void)serial;
  printf("leave %d\n", surface_index(surface));
}

static void on_motion(void* data, struct wl_pointer* pointer, uint32_t time, wl_fixed_t x,
                      wl_fixed_t y) {
  (void)data;
  (void)pointer;
  printf("motion %d", pointer_surface);
  print_fixed(x);
  print_fixed(y);
  printf(" %u\n", time);
}

static void on_button(void* data, struct wl_pointer* pointer, uint32_t serial, uint32_t time,
                      uint32_t button, uint32_t state) {
  (void)data;
  (void)pointer;
  (void)serial;
  printf("%s %d %u %u\n",
         state == WL_POINTER_BUTTON_STATE_PRESSED ? "button_press" : "button_release",
         pointer_surface, button, time);
}

static void on_axis(void* data, struct wl_pointer* pointer, uint32_t time, uint32_t axis,
                    wl_fixed_t value) {
  (void)data;
  (void)pointer;
  printf("axis %d %s", pointer_surface, axis_name(axis));
  print_fixed(value);
  printf(" %u\n", time);
}

static void on_frame(void* data, struct wl_pointer* pointer) {
  (void)data;
  (void)pointer;
  printf("frame\n");
}

static void on_axis_source(void* data, struct wl_pointer* pointer, uint32_t source) {
  (void)data;
  (void)pointer;
  printf("axis_source %u\n", source);
}

static void on_axis_stop(void* data, struct wl_pointer* pointer, uint32_t time, uint32_t axis) {
  (void)data;
  (void)pointer;
  printf("axis_stop %s %u\n", axis_name(axis), time);
}

static void on_axis_discrete(void* data, struct wl_pointer* pointer, uint32_t axis,
                             int32_t discrete) {
  (void)data;
  (void)pointer;
  printf("axis_discrete %s %d\n", axis_name(axis), discrete);
}

static void on_axis_value120(void* data, struct wl_pointer* pointer, uint32_t axis,
                             int32_t value120) {
  (void)data;
  (void)pointer;
  printf("axis_value120 %s %d\n", axis_name(axis), value120);
}

static const struct wl_pointer_listener pointer_listener = {
    on_enter, on_leave,       on_motion,    on_button,        on_axis,
    on_frame, on_axis_source, on_axis_stop, on_axis_discrete, on_axis_value120};

// --- the keyboard ------------------------------------------------------------

static void on_keymap(void* data, struct wl_keyboard* keyboard, uint32_t format, int32_t fd,
                      uint32_t size) {
  (void)data;
  (void)keyboard;
  if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
    close(fd);
    return;
  }
  char* text = mmap(NULL, size, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (text == MAP_FAILED) fail("cannot map the keymap");
  struct xkb_keymap* keymap = xkb_keymap_new_from_buffer(
      probe.xkb, text, strnlen(text, size), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
  munmap(text, size);
  if (keymap == NULL) fail("cannot read the keymap");
  xkb_state_unref(probe.state);
  xkb_keymap_unref(probe.keymap);
  probe.keymap = keymap;
  probe.state = xkb_state_new(keymap);
  const char* layout = xkb_keymap_layout_get_name(keymap, 0);
  printf("keymap %s\n", layout != NULL ? layout : "-");
}

static void on_keyboard_enter(void* data, struct wl_keyboard* keyboard, uint32_t serial,
                              struct wl_surface* surface, struct wl_array* keys) {
  (void)data;
  (void)keyboard;
  (void)serial;
  (void)keys;
  printf("keyboard_enter %d\n", surface_index(surface));
}

static void on_keyboard_leave(void* data, struct wl_keyboard* keyboard, uint32_t serial,
                              struct wl_surface* surface) {
  (void)data;
  (void)keyboard;
  (void)serial;
  printf("keyboard_leave %d\n", surface_index(surface));
}

static void on_key(void* data, struct wl_keyboard* keyboard, uint32_t serial, uint32_t time,
                   uint32_t key, uint32_t state) {
  (void)data;
  (void)keyboard;
  (void)serial;
  char name[64] = "-";
  if (probe.state != NULL) {
    const xkb_keysym_t sym = xkb_state_key_get_one_sym(probe.state, key + 8);
    if (sym == XKB_KEY_NoSymbol || xkb_keysym_get_name(sym, name, sizeof name) < 0) {
      strcpy(name, "NoSymbol");
    }
  }
  printf("%s %u %s %u\n", state == WL_KEYBOARD_KEY_STATE_PRESSED ? "key_press" : "key_release", key,
         name, time);
}

static void on_modifiers(void* data, struct wl_keyboard* keyboard, uint32_t serial,
                         uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group) {
  (void)data;
  (void)keyboard;
  (void)serial;
  if (probe.state != NULL)
    xkb_state_update_mask(probe.state, depressed, latched, locked, 0, 0, group);
  printf("modifiers %u %u %u %u\n", depressed, latched, locked, group);
}

static void on_repeat_info(void* data, struct wl_keyboard* keyboard, int32_t rate, int32_t delay) {
  (void)data;
  (void)keyboard;
  (void)rate;
  (void)delay;
}

static const struct wl_keyboard_listener keyboard_listener = {
    on_keymap, on_keyboard_enter, on_keyboard_leave, on_key, on_modifiers, on_repeat_info};

// --- the seat, the outputs, the globals -------------------------------------

// A seat's devices come and go (a virtual keyboard lives as long as the
// client that made it): take each one while the seat has it.
static void on_capabilities(void* data, struct wl_seat* seat, uint32_t caps) {
  (void)data;
  if ((caps & WL_SEAT_CAPABILITY_POINTER) && probe.pointer == NULL) {
    probe.pointer = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(probe.pointer, &pointer_listener, NULL);
  } else if (!(caps & WL_SEAT_CAPABILITY_POINTER) && probe.pointer != NULL) {
    wl_pointer_release(probe.pointer);
    probe.pointer = NULL;
  }
  if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) && probe.keyboard == NULL) {
    probe.keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(probe.keyboard, &keyboard_listener, NULL);
  } else if (!(caps & WL_SEAT_CAPABILITY_KEYBOARD) && probe.keyboard != NULL) {
    wl_keyboard_release(probe.keyboard);
    probe.keyboard = NULL;
  }
}

static void on_seat_name(void* data, struct wl_seat* seat, const char* name) {
  (void)data;
  (void)seat;
  (void)name;
}

static const struct wl_seat_listener seat_listener = {on_capabilities, on_seat_name};

static void on_xdg_output_position(void* data, struct zxdg_output_v1* xdg, int32_t x, int32_t y) {
  (void)data;
  (void)xdg;
  (void)x;
  (void)y;
}

static void on_xdg_output_size(void* data, struct zxdg_output_v1* xdg, int32_t w, int32_t h) {
  (void)data;
  (void)xdg;
  (void)w;
  (void)h;
}

static void on_xdg_output_done(void* data, struct zxdg_output_v1* xdg) {
  (void)data;
  (void)xdg;
}

static void on_xdg_output_name(void* data, struct zxdg_output_v1* xdg, const char* name) {
  (void)xdg;
  struct output* o = data;
  snprintf(o->name, sizeof o->name, "%s", name);
}

static void on_xdg_output_description(void* data, struct zxdg_output_v1* xdg, const char* d) {
  (void)data;
  (void)xdg;
  (void)d;
}

static const struct zxdg_output_v1_listener xdg_output_listener = {
    on_xdg_output_position, on_xdg_output_size, on_xdg_output_done, on_xdg_output_name,
    on_xdg_output_description};

static uint32_t lower(uint32_t a, uint32_t b) { return a < b ? a : b; }

static void on_global(void* data, struct wl_registry* registry, uint32_t name,
                      const char* interface, uint32_t version) {
  (void)data;
  if (strcmp(interface, wl_compositor_interface.name) == 0) {
    probe.compositor =
        wl_registry_bind(registry, name, &wl_compositor_interface, lower(version, 4));
  } else if (strcmp(interface, wl_shm_interface.name) == 0) {
    probe.shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
  } else if (strcmp(interface, xdg_wm_base_interface.name) == 0) {
    probe.wm_base = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
    xdg_wm_base_add_listener(probe.wm_base, &wm_base_listener, NULL);
  } else if (strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
    probe.output_manager =
        wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, lower(version, 3));
  } else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
    probe.pointer_manager =
        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
  } else if (strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
    probe.keyboard_manager =
        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
  } else if (strcmp(interface, wl_seat_interface.name) == 0 && probe.seat == NULL) {
    // Up to 8: axis_value120 where the compositor has it, else axis_discrete.
    probe.seat = wl_registry_bind(registry, name, &wl_seat_interface, lower(version, 8));
    wl_seat_add_listener(probe.seat, &seat_listener, NULL);
  } else if (strcmp(interface, wl_output_interface.name) == 0 && probe.output_count < MAX_OUTPUTS) {
    probe.outputs[probe.output_count++].wl =
        wl_registry_bind(registry, name, &wl_output_interface, lower(version, 3));
  }
}

static void on_global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}

static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

static void on_sync_done(void* data, struct wl_callback* callback, uint32_t serial) {
  (void)data;
  (void)serial;
  wl_callback_destroy(callback);
  printf("synced\n");
}

static const struct wl_callback_listener sync_listener = {on_sync_done};

static void roundtrip(void) {
  if (wl_display_roundtrip(probe.display) < 0) fail("lost the compositor");
}

static struct wl_output* output_named(const char* name) {
  for (int i = 0; i < probe.output_count; ++i) {
    if (strcmp(probe.outputs[i].name, name) == 0) return probe.outputs[i].wl;
  }
  fprintf(stderr, "wayland_probe: no output named %s\n", name);
  exit(1);
}

static void make_surface(const char* output_name) {
  struct surface* s = &probe.surfaces[probe.surface_count++];
  s->output_name = output_name;
  s->wl = wl_compositor_create_surface(probe.compositor);
  s->xdg = xdg_wm_base_get_xdg_surface(probe.wm_base, s->wl);
  xdg_surface_add_listener(s->xdg, &xdg_surface_listener, s);
  s->toplevel = xdg_surface_get_toplevel(s->xdg);
  xdg_toplevel_add_listener(s->toplevel, &toplevel_listener, s);
  xdg_toplevel_set_app_id(s->toplevel, "quillimo-probe");
  xdg_toplevel_set_title(s->toplevel, "quillimo-probe");
  if (output_name != NULL) xdg_toplevel_set_fullscreen(s->toplevel, output_named(output_name));
  wl_surface_commit(s->wl);
}

static void hold_devices(const char* layout) {
  if (probe.pointer_manager == NULL || probe.keyboard_manager == NULL || probe.seat == NULL) {
    fail("--devices: the compositor lacks the virtual pointer or keyboard");
  }
  zwlr_virtual_pointer_manager_v1_create_virtual_pointer(probe.pointer_manager, probe.seat);
  struct zwp_virtual_keyboard_v1* keyboard =
      zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(probe.keyboard_manager, probe.seat);
  const struct xkb_rule_names names = {.layout = layout};
  struct xkb_keymap* keymap = xkb_keymap_new_from_names(probe.xkb, &names, 0);
  if (keymap == NULL) fail("--devices: no such layout");
  char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
  const size_t size = strlen(text) + 1;
  const int fd = memfd_create("wayland-probe-keymap", MFD_CLOEXEC);
  if (fd < 0 || write(fd, text, size) != (ssize_t)size) fail("cannot write a keymap");
  zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, (uint32_t)size);
  close(fd);
  free(text);
  xkb_keymap_unref(keymap);
  roundtrip();  // the devices are the seat's
  roundtrip();  // and the seat's new capabilities ours
}

static int all_ready(void) {
  for (int i = 0; i < probe.surface_count; ++i) {
    if (!probe.surfaces[i].ready) return 0;
  }
  return 1;
}

// Reads "sync" lines; returns 0 at the end of the input.
static int read_stdin(void) {
  static char line[256];
  static size_t used;
  const ssize_t n = read(0, line + used, sizeof line - 1 - used);
  if (n <= 0) return 0;
  used += (size_t)n;
  char* end;
  while ((end = memchr(line, '\n', used)) != NULL) {
    *end = '\0';
    if (strcmp(line, "sync") == 0) {
      wl_callback_add_listener(wl_display_sync(probe.display), &sync_listener, NULL);
    }
    used -= (size_t)(end + 1 - line);
    memmove(line, end + 1, used);
  }
  if (used == sizeof line - 1) used = 0;
  return 1;
}

int main(int argc, char** argv) {
  const char* names[MAX_SURFACES];
  int name_count = 0;
  int timeout_s = 300;
  const char* devices = NULL;
  int window = 1;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--output") == 0 && i + 1 < argc && name_count < MAX_SURFACES) {
      names[name_count++] = argv[++i];
    } else if (strcmp(argv[i], "--devices") == 0 && i + 1 < argc) {
      devices = argv[++i];
    } else if (strcmp(argv[i], "--no-window") == 0) {
      window = 0;
    } else if (strcmp(argv[i], "--timeout") == 0 && i + 1 < argc) {
      timeout_s = atoi(argv[++i]);
    } else {
      fprintf(stderr,
              "usage: wayland_probe [--output NAME]... [--devices LAYOUT] [--no-window] "
              "[--timeout SECONDS]\n");
      return 2;
    }
  }
  setvbuf(stdout, NULL, _IOLBF, 0);

  probe.xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  probe.display = wl_display_connect(NULL);
  if (probe.display == NULL) fail("cannot connect to the Wayland display");
  probe.registry = wl_display_get_registry(probe.display);
  wl_registry_add_listener(probe.registry, &registry_listener, NULL);
  roundtrip();
  if (probe.compositor == NULL || probe.shm == NULL || probe.wm_base == NULL) {
    fail("the compositor lacks wl_compositor, wl_shm or xdg_wm_base");
  }
  if (name_count > 0) {
    if (probe.output_manager == NULL) fail("the compositor lacks xdg-output to name outputs by");
    for (int i = 0; i < probe.output_count; ++i) {
      probe.outputs[i].xdg =
          zxdg_output_manager_v1_get_xdg_output(probe.output_manager, probe.outputs[i].wl);
      zxdg_output_v1_add_listener(probe.outputs[i].xdg, &xdg_output_listener, &probe.outputs[i]);
    }
    roundtrip();
  }
  if (devices != NULL) hold_devices(devices);
  if (name_count == 0 && window) make_surface(NULL);
  for (int i = 0; i < name_count; ++i) make_surface(names[i]);

  const time_t deadline = time(NULL) + timeout_s;
  int said_ready = 0;
  int stdin_open = 1;
  for (;;) {
    if (!said_ready) {
      // Without --output the compositor may never choose a size: drawn once
      // is ready then.
      if (name_count == 0 && window && probe.surfaces[0].drawn_width > 0) {
        probe.surfaces[0].ready = 1;
      }
      if (all_ready()) {
        roundtrip();  // the last commit handled
        printf("ready\n");
        said_ready = 1;
      }
    }
    while (wl_display_prepare_read(probe.display) != 0) wl_display_dispatch_pending(probe.display);
    if (wl_display_flush(probe.display) < 0 && errno != EAGAIN) fail("lost the compositor");
    struct pollfd fds[2] = {{wl_display_get_fd(probe.display), POLLIN, 0},
                            {stdin_open ? 0 : -1, POLLIN, 0}};
    const time_t left = deadline - time(NULL);
    if (left <= 0) {
      wl_display_cancel_read(probe.display);
      break;
    }
    if (poll(fds, 2, (int)(left * 1000)) < 0 && errno != EINTR) fail("poll failed");
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      if (wl_display_read_events(probe.display) < 0) fail("lost the compositor");
    } else {
      wl_display_cancel_read(probe.display);
    }
    if (wl_display_dispatch_pending(probe.display) < 0) fail("lost the compositor");
    if (fds[1].revents & (POLLIN | POLLHUP)) stdin_open = read_stdin();
  }
  wl_display_disconnect(probe.display);
  return 0;
}
