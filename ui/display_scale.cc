#include "ui/display_scale.h"

#include <wx/choice.h>
#include <wx/window.h>

#include <cmath>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

#include "ui/window_layout.h"

namespace quillimo {

double DisplayScale(const wxWindow& window) {
#ifdef __WXGTK__
  (void)window;
  // -1 when nothing sets it: GTK then uses 96.
  GdkScreen* screen = gdk_screen_get_default();
  const double resolution = screen != nullptr ? gdk_screen_get_resolution(screen) : -1.0;
  return resolution > 0 ? UsableScale(resolution / 96.0) : 1.0;
#else
  return UsableScale(window.GetDPIScaleFactor());
#endif
}

// The frame, the padding and the arrow, as the themes draw them at 100 %.
int ChoiceFrameWidth(double scale) { return static_cast<int>(std::lround(44 * scale)); }
int ChoiceFrameHeight(double scale) { return static_cast<int>(std::lround(8 * scale)); }

void FitChoicePadding(wxChoice& choice) {
  (void)choice;
#ifdef __WXGTK__
  // The theme's closed list is a button with 4 px above and below and a
  // minimum height for a 34 px control; at 25 px that pushes the text's
  // descenders out. Two pixels keep it a button and the text whole. For the
  // whole screen, once: every list of ours is this kind.
  static const bool applied = [] {
    GdkScreen* screen = gdk_screen_get_default();
    if (screen == nullptr) return false;
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(
        css, "combobox button.combo { padding-top: 2px; padding-bottom: 2px; min-height: 0; }", -1,
        nullptr);
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    return true;
  }();
  (void)applied;
#endif
}

}  // namespace quillimo
