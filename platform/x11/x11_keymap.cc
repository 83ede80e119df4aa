// The shared keysym table holds plain numbers; Xlib's names must agree with
// every one of them, or a key would inject as another on X11.
#include "platform/x11/x11_keymap.h"

#include <X11/X.h>
#include <X11/XF86keysym.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstring>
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

namespace {

// Main-block keys named in the map: with fewer, the server has no XKB names
// and the letters and punctuation go by keysym.
constexpr int kNamedKeysNeeded = 40;

bool IsMainBlockName(const std::string& name) { return LayoutKeys().VirtualKeyFor(name) != 0; }

}  // namespace

X11KeyboardMap::X11KeyboardMap(std::span<const X11Key> keys, std::string group_name) {
  std::vector<LayoutKey> layout_keys;
  std::vector<MapKey> named;
  for (const X11Key& key : keys) {
    const KeySym level0 = key.levels.empty() ? 0 : key.levels[0];
    const KeySym level1 = key.levels.size() > 1 ? key.levels[1] : 0;
    if (IsMainBlockName(key.name)) layout_keys.push_back({key.name, level0, level1});
    named.push_back({key.keycode, key.name, level0});
  }
  const bool by_name = static_cast<int>(layout_keys.size()) >= kNamedKeysNeeded;
  layout_ = LayoutKeys::Recognise(layout_keys, std::move(group_name));

  // A keysym is made by the first key that has it on the lowest level, as
  // XKeysymToKeycode searches.
  const auto key_with = [&keys](KeySym keysym) {
    for (size_t level = 0; level < 4; ++level) {
      for (const X11Key& key : keys) {
        if (level < key.levels.size() && key.levels[level] == keysym) return key.keycode;
      }
    }
    return 0;
  };
  for (int vk = 0; vk < 256; ++vk) {
    int& keycode = keycode_by_vk_[vk];
    if (by_name && LayoutKeys::DependsOnLayout(vk)) {
      const std::string_view name = layout_.KeyFor(vk);
      for (const X11Key& key : keys) {
        if (!name.empty() && key.name == name) keycode = key.keycode;
      }
      continue;
    }
    keycode = PhysicalKeycode(vk, named);
    for (KeySym keysym : KeysymsForVirtualKey(vk)) {
      if (keycode == 0) keycode = key_with(keysym);
    }
  }
  for (const X11Key& key : keys) {
    if (key.keycode < 0 || key.keycode >= 256) continue;
    const int by_layout = by_name ? layout_.VirtualKeyFor(key.name) : 0;
    for (bool num_lock : {false, true}) {
      vk_by_keycode_[num_lock][key.keycode] =
          by_layout != 0 ? by_layout : VirtualKeyForKeysyms(key.levels, num_lock);
    }
  }
}

X11KeyboardMap X11KeyboardMap::Read(Display* display, int group) {
  std::vector<X11Key> keys;
  std::string group_name;
  XkbDescPtr xkb = XkbGetMap(display, XkbKeySymsMask | XkbKeyTypesMask, XkbUseCoreKbd);
  if (xkb == nullptr) return X11KeyboardMap();
  const bool named = XkbGetNames(display, XkbKeyNamesMask | XkbGroupNamesMask, xkb) == Success &&
                     xkb->names != nullptr && xkb->names->keys != nullptr;
  if (named && group >= 0 && group < XkbNumKbdGroups && xkb->names->groups[group] != None) {
    if (char* name = XGetAtomName(display, xkb->names->groups[group])) {
      group_name = name;
      XFree(name);
    }
  }
  for (int code = xkb->min_key_code; code <= xkb->max_key_code; ++code) {
    X11Key key;
    key.keycode = code;
    if (named) {
      const char* name = xkb->names->keys[code].name;
      key.name.assign(name, strnlen(name, XkbKeyNameLength));
    }
    // A key with fewer groups than the keyboard wraps the group round, as
    // the server does by default.
    if (const int groups = XkbKeyNumGroups(xkb, code); groups > 0) {
      const int g = group % groups;
      for (int level = 0; level < XkbKeyGroupWidth(xkb, code, g); ++level) {
        key.levels.push_back(XkbKeySymEntry(xkb, code, level, g));
      }
    }
    keys.push_back(std::move(key));
  }
  XkbFreeKeyboard(xkb, 0, True);
  return X11KeyboardMap(keys, std::move(group_name));
}

X11KeyboardState ReadKeyboardState(Display* display) {
  XkbStateRec state{};
  if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) return {};
  const unsigned mask = NumLockMask(display);
  return {state.group, mask != 0 && (state.locked_mods & mask) != 0};
}

unsigned NumLockMask(Display* display) { return XkbKeysymToModifiers(display, XK_Num_Lock); }

}  // namespace quillimo
