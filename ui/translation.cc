#include "ui/translation.h"

#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/translation.h>

namespace quillimo {
namespace {

constexpr char kDomain[] = "quillimo";

#ifndef __WXMSW__
void AddLookupPrefixes() {
  static bool added = false;
  if (added) return;
  added = true;
  // Beside the program in the build tree (the build puts the catalogs
  // there), and the installed tree's share/locale.
  const wxFileName exe(wxStandardPaths::Get().GetExecutablePath());
  wxFileTranslationsLoader::AddCatalogLookupPathPrefix(exe.GetPath() + "/locale");
  wxFileTranslationsLoader::AddCatalogLookupPathPrefix(exe.GetPath() + "/../share/locale");
}
#endif

}  // namespace

std::string UseLanguage(const std::string& language) {
  auto* translations = new wxTranslations;
  // Replaces (and deletes) the one in use: texts asked for from now on
  // come from this one.
  wxTranslations::Set(translations);
  if (language == "zh") return "";
#ifdef __WXMSW__
  // Compiled into the program, so that it stays one file.
  translations->SetLoader(new wxResourceTranslationsLoader);
#else
  AddLookupPrefixes();
#endif
  translations->SetLanguage(wxString::FromUTF8(language));
  if (!translations->AddCatalog(kDomain, wxLANGUAGE_CHINESE_SIMPLIFIED)) {
    wxTranslations::Set(new wxTranslations);
    return "no " + language + " catalog (" + kDomain + ".mo) was found";
  }
  return "";
}

wxString Tr(const char* source) { return wxGetTranslation(wxString::FromUTF8(source)); }

}  // namespace quillimo
