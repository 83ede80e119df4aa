// The shared keysym table holds plain numbers; Xlib's names must agree with
// every one of them, or a key would inject as another on X11.
#include "platform/x11/x11_keymap.h"

#include <X11/X.h>
#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <type_traits>

namespace quillimo {

static_assert(std::is_same_v<KeySym, ::KeySym>, "KeySym differs from Xlib's");

namespace ks = keysym;
static_assert(ks::kBackSpace == XK_BackSpace && ks::kTab == XK_Tab && ks::kClear == XK_Clear);
static_assert(ks::kReturn == XK_Return && ks::kPause == XK_Pause);
static_assert(ks::kScrollLock == XK_Scroll_Lock && ks::kSysReq == XK_Sys_Req);
static_assert(ks::kEscape == XK_Escape && ks::kHome == XK_Home && ks::kLeft == XK_Left);
static_assert(ks::kUp == XK_Up && ks::kRight == XK_Right && ks::kDown == XK_Down);
static_assert(ks::kPrior == XK_Prior && ks::kNext == XK_Next && ks::kEnd == XK_End);
static_assert(ks::kPrint == XK_Print && ks::kInsert == XK_Insert && ks::kMenu == XK_Menu);
static_assert(ks::kBreak == XK_Break && ks::kNumLock == XK_Num_Lock);
static_assert(ks::kKpSpace == XK_KP_Space && ks::kKpEnter == XK_KP_Enter);
static_assert(ks::kKpBegin == XK_KP_Begin && ks::kKpMultiply == XK_KP_Multiply);
static_assert(ks::kKpAdd == XK_KP_Add && ks::kKpSeparator == XK_KP_Separator);
static_assert(ks::kKpSubtract == XK_KP_Subtract && ks::kKpDecimal == XK_KP_Decimal);
static_assert(ks::kKpDivide == XK_KP_Divide && ks::kKpEqual == XK_KP_Equal);
static_assert(ks::kKp0 == XK_KP_0 && ks::kKp0 + 9 == XK_KP_9);
static_assert(ks::kF1 == XK_F1 && ks::kF1 + 23 == XK_F24);
static_assert(ks::kShiftL == XK_Shift_L && ks::kShiftR == XK_Shift_R);
static_assert(ks::kControlL == XK_Control_L && ks::kControlR == XK_Control_R);
static_assert(ks::kCapsLock == XK_Caps_Lock && ks::kMetaL == XK_Meta_L);
static_assert(ks::kMetaR == XK_Meta_R && ks::kAltL == XK_Alt_L && ks::kAltR == XK_Alt_R);
static_assert(ks::kSuperL == XK_Super_L && ks::kSuperR == XK_Super_R);
static_assert(ks::kDelete == XK_Delete && ks::kIsoLevel3Shift == XK_ISO_Level3_Shift);
static_assert(ks::kIsoLeftTab == XK_ISO_Left_Tab && ks::kSpace == XK_space);
static_assert(ks::kApostrophe == XK_apostrophe && ks::kComma == XK_comma);
static_assert(ks::kMinus == XK_minus && ks::kPeriod == XK_period && ks::kSlash == XK_slash);
static_assert(ks::k0 == XK_0 && ks::k0 + 9 == XK_9 && ks::kSemicolon == XK_semicolon);
static_assert(ks::kLess == XK_less && ks::kEqual == XK_equal);
static_assert(ks::kUpperA == XK_A && ks::kUpperA + 25 == XK_Z);
static_assert(ks::kBracketLeft == XK_bracketleft && ks::kBackslash == XK_backslash);
static_assert(ks::kBracketRight == XK_bracketright && ks::kGrave == XK_grave);
static_assert(ks::kLowerA == XK_a && ks::kLowerA + 25 == XK_z);
static_assert(ks::kCancel == XK_Cancel && ks::kXf86Sleep == XF86XK_Sleep);
static_assert(ks::kXf86AudioLowerVolume == XF86XK_AudioLowerVolume);
static_assert(ks::kXf86AudioMute == XF86XK_AudioMute);
static_assert(ks::kXf86AudioRaiseVolume == XF86XK_AudioRaiseVolume);
static_assert(ks::kXf86AudioPlay == XF86XK_AudioPlay && ks::kXf86AudioPause == XF86XK_AudioPause);
static_assert(ks::kXf86AudioStop == XF86XK_AudioStop && ks::kXf86AudioPrev == XF86XK_AudioPrev);
static_assert(ks::kXf86AudioNext == XF86XK_AudioNext && ks::kXf86AudioMedia == XF86XK_AudioMedia);
static_assert(ks::kXf86HomePage == XF86XK_HomePage && ks::kXf86Mail == XF86XK_Mail);
static_assert(ks::kXf86Search == XF86XK_Search && ks::kXf86Calculator == XF86XK_Calculator);
static_assert(ks::kXf86Back == XF86XK_Back && ks::kXf86Forward == XF86XK_Forward);
static_assert(ks::kXf86Stop == XF86XK_Stop && ks::kXf86Refresh == XF86XK_Refresh);
static_assert(ks::kXf86Reload == XF86XK_Reload && ks::kXf86Favorites == XF86XK_Favorites);
static_assert(ks::kXf86MyComputer == XF86XK_MyComputer && ks::kXf86Explorer == XF86XK_Explorer);

}  // namespace quillimo
