// A build without the window: only the windowless replay is there.
#include <iostream>

#include "ui/gui_main.h"

namespace quillimo {

int gui_main(int, char** argv) {
  std::cerr << "usage: " << argv[0] << " SCRIPT [TIMES]\n";
  return 2;
}

void request_window_close(int) {}

std::string set_window_language(const std::string&) { return ""; }

}  // namespace quillimo
