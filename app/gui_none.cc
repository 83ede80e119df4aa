// A build without the window: only the windowless replay is there.
#include <iostream>

#include "ui/gui_main.h"

namespace quillimo {

int GuiMain(int, char** argv) {
  std::cerr << "usage: " << argv[0] << " SCRIPT [TIMES]\n";
  return 2;
}

void RequestWindowClose(int) {}

std::string SetWindowLanguage(const std::string&) { return ""; }

}  // namespace quillimo
