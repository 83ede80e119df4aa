// How much larger than at 100 % the display draws the window's texts, and
// the toolkit's drawing of the choice lists at their designed height.
#ifndef QUILLIMO_UI_DISPLAY_SCALE_H_
#define QUILLIMO_UI_DISPLAY_SCALE_H_

class wxChoice;
class wxWindow;

namespace quillimo {

// The factor to lay the window out by, in the window's own pixels: on
// Windows the monitor's DPI over 96 (the toolkit works in physical pixels
// there); with GTK the text resolution over 96 (Xft/DPI, GDK_DPI_SCALE, a
// Wayland text scale), as GTK applies a whole-number scale (GDK_SCALE, an
// output's scale) to every pixel itself.
double DisplayScale(const wxWindow& window);

// Frame and arrow of a choice list around its text, in the window's pixels
// at `scale`: what the layout adds to the text's extent.
int ChoiceFrameWidth(double scale);
int ChoiceFrameHeight(double scale);

// Lets the list draw its text within its frame at the designed height: GTK's
// theme pads a closed list for a taller control and clips the text's
// bottom (an underscore vanished). Nothing to do elsewhere.
void FitChoicePadding(wxChoice& choice);

}  // namespace quillimo

#endif  // QUILLIMO_UI_DISPLAY_SCALE_H_
