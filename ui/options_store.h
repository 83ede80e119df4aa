// Keeps the options between starts, where the platform keeps a user's
// settings: the toolkit's config (an XDG file on Linux,
// $XDG_CONFIG_HOME/quillimo/quillimo.conf; the user's registry key on
// Windows, HKEY_CURRENT_USER\Software\quillimo).
#ifndef QUILLIMO_UI_OPTIONS_STORE_H_
#define QUILLIMO_UI_OPTIONS_STORE_H_

#include <string>

#include "options/options.h"

namespace quillimo {

// Reads the saved options. A damaged store (a value that is not one of its
// forms, a file the toolkit cannot read as a config) is reported once on
// standard error and replaced by the defaults. Never throws.
Options LoadOptions();
// Saves them. A failure is reported on standard error and returned, as that
// one line ("options: not saved: ..."), for the window to show; "" when
// saved.
std::string SaveOptionsFile(const Options& options);

}  // namespace quillimo

#endif  // QUILLIMO_UI_OPTIONS_STORE_H_
