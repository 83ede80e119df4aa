// Lays out KWin's outputs through its own output-management protocol
// (kde_output_management_v2 / kde_output_device_v2), as the desktop's
// display settings do: the KWin end-to-end test puts one output at scale 2
// with it. kscreen-doctor would do the same, but crashes in the test VM.
//
//   kde_output_config [NAME=SCALE@X,Y]...
//       Prints "output NAME MODE_WxH scale S at X,Y enabled E" per output
//       device; with arguments, asks for each NAME's scale and position in
//       one configuration, prints "applied" or "failed", then the devices
//       again as KWin reports them after the change. Exits 0 when applied
//       (or nothing was asked), 1 when KWin refused, 2 on a usage or
//       connection error, 3 when a NAME is not an output.
#define _GNU_SOURCE
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wayland-client.h>

#include "kde-output-device-v2-client-protocol.h"
#include "kde-output-management-v2-client-protocol.h"

#define MAX_DEVICES 8
#define MAX_MODES 64
#define MAX_CHANGES 8

struct mode {
  struct kde_output_device_mode_v2* wl;
  int width, height;
};

struct device {
  struct kde_output_device_v2* wl;
  char name[64];
  int x, y, enabled;
  double scale;
  struct mode* current;
  struct mode modes[MAX_MODES];
  int mode_count;
};

struct change {
  const char* name;
  double scale;
  int x, y;
};

static struct {
  struct wl_display* display;
  struct kde_output_management_v2* management;
  struct device devices[MAX_DEVICES];
  int device_count;
  int result;  // 0 waiting, 1 applied, -1 failed
} app;

// Strings from the compositor are copied bounded and stripped of anything
// that would break the one-line-per-output report.
static void copy_name(char* to, size_t size, const char* from) {
  size_t i = 0;
  for (; from && from[i] && i + 1 < size; ++i) {
    unsigned char c = (unsigned char)from[i];
    to[i] = (c > ' ' && c < 0x7f) ? (char)c : '_';
  }
  to[i] = '\0';
}

static void mode_size(void* data, struct kde_output_device_mode_v2* m, int32_t width,
                      int32_t height) {
  (void)m;
  struct mode* mode = data;
  mode->width = width;
  mode->height = height;
}
static void mode_refresh(void* data, struct kde_output_device_mode_v2* m, int32_t refresh) {
  (void)data, (void)m, (void)refresh;
}
static void mode_preferred(void* data, struct kde_output_device_mode_v2* m) { (void)data, (void)m; }
static void mode_removed(void* data, struct kde_output_device_mode_v2* m) {
  (void)m;
  struct mode* mode = data;
  mode->width = mode->height = 0;
}
static const struct kde_output_device_mode_v2_listener mode_listener = {
    mode_size, mode_refresh, mode_preferred, mode_removed};

static void dev_geometry(void* data, struct kde_output_device_v2* d, int32_t x, int32_t y,
                         int32_t pw, int32_t ph, int32_t subpixel, const char* make,
                         const char* model, int32_t transform) {
  (void)d, (void)pw, (void)ph, (void)subpixel, (void)make, (void)model, (void)transform;
  struct device* dev = data;
  dev->x = x;
  dev->y = y;
}
static void dev_current_mode(void* data, struct kde_output_device_v2* d,
                             struct kde_output_device_mode_v2* m) {
  (void)d;
  struct device* dev = data;
  dev->current = m ? wl_proxy_get_user_data((struct wl_proxy*)m) : NULL;
}
static void dev_mode(void* data, struct kde_output_device_v2* d,
                     struct kde_output_device_mode_v2* m) {
  (void)d;
  struct device* dev = data;
  if (dev->mode_count == MAX_MODES) {
    // More modes than any test output has: keep the proxy quiet.
    kde_output_device_mode_v2_destroy(m);
    return;
  }
  struct mode* mode = &dev->modes[dev->mode_count++];
  mode->wl = m;
  kde_output_device_mode_v2_add_listener(m, &mode_listener, mode);
}
static void dev_done(void* data, struct kde_output_device_v2* d) { (void)data, (void)d; }
static void dev_scale(void* data, struct kde_output_device_v2* d, wl_fixed_t factor) {
  (void)d;
  ((struct device*)data)->scale = wl_fixed_to_double(factor);
}
static void dev_string(void* data, struct kde_output_device_v2* d, const char* s) {
  (void)data, (void)d, (void)s;
}
static void dev_enabled(void* data, struct kde_output_device_v2* d, int32_t enabled) {
  (void)d;
  ((struct device*)data)->enabled = enabled;
}
static void dev_uint(void* data, struct kde_output_device_v2* d, uint32_t v) {
  (void)data, (void)d, (void)v;
}
static void dev_name(void* data, struct kde_output_device_v2* d, const char* name) {
  (void)d;
  struct device* dev = data;
  copy_name(dev->name, sizeof dev->name, name);
}
static const struct kde_output_device_v2_listener device_listener = {
    .geometry = dev_geometry,
    .current_mode = dev_current_mode,
    .mode = dev_mode,
    .done = dev_done,
    .scale = dev_scale,
    .edid = dev_string,
    .enabled = dev_enabled,
    .uuid = dev_string,
    .serial_number = dev_string,
    .eisa_id = dev_string,
    .capabilities = dev_uint,
    .overscan = dev_uint,
    .vrr_policy = dev_uint,
    .rgb_range = dev_uint,
    .name = dev_name,
};

static void global(void* data, struct wl_registry* registry, uint32_t id, const char* interface,
                   uint32_t version) {
  (void)data;
  if (strcmp(interface, kde_output_management_v2_interface.name) == 0 && !app.management) {
    app.management = wl_registry_bind(registry, id, &kde_output_management_v2_interface, 1);
  } else if (strcmp(interface, kde_output_device_v2_interface.name) == 0 &&
             app.device_count < MAX_DEVICES) {
    // Version 2 brings the connector name (Virtual-1), which the
    // arguments use; with version 1 the name stays "?".
    struct device* dev = &app.devices[app.device_count++];
    strcpy(dev->name, "?");
    dev->wl =
        wl_registry_bind(registry, id, &kde_output_device_v2_interface, version < 2 ? version : 2);
    kde_output_device_v2_add_listener(dev->wl, &device_listener, dev);
  }
}
static void global_remove(void* data, struct wl_registry* registry, uint32_t id) {
  (void)data, (void)registry, (void)id;
}
static const struct wl_registry_listener registry_listener = {global, global_remove};

static void applied(void* data, struct kde_output_configuration_v2* c) {
  (void)data, (void)c;
  app.result = 1;
}
static void failed(void* data, struct kde_output_configuration_v2* c) {
  (void)data, (void)c;
  app.result = -1;
}
static const struct kde_output_configuration_v2_listener config_listener = {applied, failed};

static void print_devices(void) {
  for (int i = 0; i < app.device_count; ++i) {
    const struct device* d = &app.devices[i];
    int w = d->current ? d->current->width : 0, h = d->current ? d->current->height : 0;
    printf("output %s %dx%d scale %g at %d,%d enabled %d\n", d->name, w, h, d->scale, d->x, d->y,
           d->enabled);
  }
  fflush(stdout);
}

// Every proxy let go before the connection, so that the sanitizers' leak
// check speaks only of our own faults.
static int finish(int status, struct wl_registry* registry,
                  struct kde_output_configuration_v2* config) {
  if (config) kde_output_configuration_v2_destroy(config);
  for (int i = 0; i < app.device_count; ++i) {
    struct device* d = &app.devices[i];
    for (int j = 0; j < d->mode_count; ++j) kde_output_device_mode_v2_destroy(d->modes[j].wl);
    kde_output_device_v2_destroy(d->wl);
  }
  if (app.management) kde_output_management_v2_destroy(app.management);
  wl_registry_destroy(registry);
  wl_display_disconnect(app.display);
  return status;
}

// NAME=SCALE@X,Y; the name is what the device's name event says.
static int parse_change(char* arg, struct change* c) {
  char* eq = strrchr(arg, '=');
  if (!eq || eq == arg) return 0;
  *eq = '\0';
  c->name = arg;
  char tail;
  if (sscanf(eq + 1, "%lf@%d,%d%c", &c->scale, &c->x, &c->y, &tail) != 3) return 0;
  return c->scale >= 0.25 && c->scale <= 8 && c->x >= -32768 && c->x <= 32767 && c->y >= -32768 &&
         c->y <= 32767;
}

int main(int argc, char** argv) {
  struct change changes[MAX_CHANGES];
  int change_count = argc - 1;
  if (change_count > MAX_CHANGES) {
    fprintf(stderr, "kde_output_config: at most %d outputs\n", MAX_CHANGES);
    return 2;
  }
  for (int i = 0; i < change_count; ++i) {
    if (!parse_change(argv[i + 1], &changes[i])) {
      fprintf(stderr, "kde_output_config: %s: want NAME=SCALE@X,Y\n", argv[i + 1]);
      return 2;
    }
  }
  app.display = wl_display_connect(NULL);
  if (!app.display) {
    fprintf(stderr, "kde_output_config: cannot connect to the Wayland display\n");
    return 2;
  }
  struct wl_registry* registry = wl_display_get_registry(app.display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  // Globals, then each device's (and mode's) first state.
  if (wl_display_roundtrip(app.display) < 0 || wl_display_roundtrip(app.display) < 0) {
    fprintf(stderr, "kde_output_config: the compositor closed the connection\n");
    return finish(2, registry, NULL);
  }
  if (!app.management || app.device_count == 0) {
    fprintf(stderr, "kde_output_config: no kde_output_management_v2 / kde_output_device_v2 here\n");
    return finish(2, registry, NULL);
  }
  print_devices();
  if (change_count == 0) return finish(0, registry, NULL);

  struct kde_output_configuration_v2* config =
      kde_output_management_v2_create_configuration(app.management);
  kde_output_configuration_v2_add_listener(config, &config_listener, NULL);
  for (int i = 0; i < change_count; ++i) {
    struct device* dev = NULL;
    for (int j = 0; j < app.device_count && !dev; ++j)
      if (strcmp(app.devices[j].name, changes[i].name) == 0) dev = &app.devices[j];
    if (!dev) {
      fprintf(stderr, "kde_output_config: no output %s\n", changes[i].name);
      return finish(3, registry, config);
    }
    kde_output_configuration_v2_scale(config, dev->wl, wl_fixed_from_double(changes[i].scale));
    kde_output_configuration_v2_position(config, dev->wl, changes[i].x, changes[i].y);
  }
  kde_output_configuration_v2_apply(config);
  // KWin answers once the outputs have been set up again (a modeset on
  // DRM): the poll's limit only keeps a dead compositor from hanging us.
  while (app.result == 0) {
    if (wl_display_flush(app.display) < 0) break;
    struct pollfd pfd = {wl_display_get_fd(app.display), POLLIN, 0};
    int ready = poll(&pfd, 1, 120 * 1000);
    if (ready <= 0) {
      fprintf(stderr, "kde_output_config: no answer from the compositor\n");
      return finish(2, registry, config);
    }
    if (wl_display_dispatch(app.display) < 0) break;
  }
  if (app.result == 0) {
    fprintf(stderr, "kde_output_config: the compositor closed the connection\n");
    return finish(2, registry, config);
  }
  puts(app.result > 0 ? "applied" : "failed");
  wl_display_roundtrip(app.display);
  print_devices();
  return finish(app.result > 0 ? 0 : 1, registry, config);
}
