#include "ui/assert_log.h"

#include <wx/debug.h>
#include <wx/string.h>

#include <iostream>
#include <mutex>
#include <set>
#include <string>

namespace quillimo {
namespace {

// Any thread may assert (wx checks its own calls from the run's thread too).
std::mutex reported_mutex;

void LogAssertion(const wxString& file, int line, const wxString& function,
                  const wxString& condition, const wxString& message) {
  const std::string text = "quillimo: toolkit assertion failed: " + file.utf8_string() + "(" +
                           std::to_string(line) + ") in " + function.utf8_string() + "(): \"" +
                           condition.utf8_string() + "\"" +
                           (message.empty() ? "" : ": " + message.utf8_string());
  // The same assertion in a loop or a repeated action would flood the log.
  static std::set<std::string> reported;
  std::lock_guard<std::mutex> lock(reported_mutex);
  if (reported.insert(text).second) std::cerr << text << std::endl;
}

}  // namespace

void LogToolkitAssertions() { wxSetAssertHandler(LogAssertion); }

}  // namespace quillimo
