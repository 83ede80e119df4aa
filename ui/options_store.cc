#include "ui/options_store.h"

#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/log.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "script/utf8_path.h"

namespace quillimo {
namespace {

// While it lives, takes what the toolkit would have shown as error boxes
// (about the store), counts it and keeps the first for the report.
class CapturedLog : public wxLog {
 public:
  CapturedLog() : before_(wxLog::SetActiveTarget(this)) {}
  ~CapturedLog() override { wxLog::SetActiveTarget(before_); }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  int count = 0;
  wxString first;

 protected:
  void DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo&) override {
    if (level > wxLOG_Warning) return;
    if (count++ == 0) first = message;
  }

 private:
  wxLog* before_;
};

wxString StoreName() {
#ifdef __WXMSW__
  return "HKEY_CURRENT_USER\\Software\\quillimo";
#else
  // The XDG place: $XDG_CONFIG_HOME (an absolute path), else ~/.config.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  std::filesystem::path folder;
  if (config != nullptr && config[0] == '/') {
    folder = config;
  } else {
    folder = std::filesystem::path(home != nullptr ? home : "/") / ".config";
  }
  return wxString::FromUTF8(PathToUtf8(folder / "quillimo" / "quillimo.conf"));
#endif
}

std::unique_ptr<wxConfigBase> OpenStore() {
#ifdef __WXMSW__
  return std::make_unique<wxConfig>("quillimo", "", "", "", wxCONFIG_USE_LOCAL_FILE);
#else
  return std::make_unique<wxFileConfig>("quillimo", "", StoreName(), "", wxCONFIG_USE_LOCAL_FILE);
#endif
}

void Write(wxConfigBase& store, const Options& options) {
#ifndef __WXMSW__
  // The toolkit writes the file but does not make its folder.
  std::error_code ec;
  std::filesystem::create_directories(Utf8ToPath(StoreName().utf8_string()).parent_path(), ec);
#endif
  const std::map<std::string, std::string> values = OptionsToValues(options);
  for (const char* name : kOptionNames) {
    const auto it = values.find(name);
    // A value written only when it is not the default goes with the default.
    if (it == values.end()) {
      store.DeleteEntry(name, false);
    } else {
      store.Write(name, wxString::FromUTF8(it->second.c_str()));
    }
  }
  store.Flush();
}

}  // namespace

Options LoadOptions() {
  CapturedLog log;
  std::unique_ptr<wxConfigBase> store = OpenStore();
  std::map<std::string, std::string> values;
  for (const char* name : kOptionNames) {
    wxString value;
    if (store->Read(name, &value)) values[name] = value.utf8_string();
  }
  Options options;
  std::vector<std::string> bad;
  const bool valid = OptionsFromValues(values, &options, &bad);
  if (log.count > 0) {
    // What was read of a file the toolkit cannot read is not to be trusted.
    std::cerr << "options: " << StoreName().utf8_string() << " is damaged ("
              << log.first.utf8_string() << "); using the defaults" << std::endl;
    options = Options{};
    store->DeleteAll();
    store = OpenStore();
    Write(*store, options);
  } else if (!valid) {
    // One value a hand (or another version) wrote wrongly costs that value
    // alone, not the others.
    std::string names;
    for (const std::string& name : bad) names += (names.empty() ? "" : ", ") + name;
    std::cerr << "options: " << StoreName().utf8_string()
              << " is damaged (not one of its forms: " << names << "); "
              << (bad.size() == 1 ? "that one takes its default" : "those take their defaults")
              << std::endl;
    Write(*store, options);
  }
  return options;
}

std::string SaveOptionsFile(const Options& options) {
  CapturedLog log;
  Write(*OpenStore(), options);
  if (log.count == 0) return "";
  const std::string failure = "options: not saved: " + log.first.utf8_string();
  std::cerr << failure << std::endl;
  return failure;
}

}  // namespace quillimo
