#include <fontconfig/fontconfig.h>

#include <initializer_list>

#include "ui/fonts.h"

namespace quillimo {

void WarmFontCache() {
  if (!FcInit()) return;
  // The default face, and the fallback the Chinese labels need.
  for (const char* name : {"sans", "sans:lang=zh-cn"}) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name));
    if (pattern == nullptr) continue;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    if (FcFontSet* fonts = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result)) {
      FcFontSetDestroy(fonts);
    }
    FcPatternDestroy(pattern);
  }
}

}  // namespace quillimo
