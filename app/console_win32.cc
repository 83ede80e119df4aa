#include "app/console.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace quillimo {

void ReleaseOwnConsole() {
  if (GetConsoleWindow() == nullptr) return;
  // Standard output into a file or pipe is someone's capture: keep it.
  if (GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) != FILE_TYPE_CHAR) return;
  // One process on the console is this one: Windows made it for us (a
  // start from Explorer or a shortcut). With cmd or PowerShell there are two.
  DWORD processes[2];
  if (GetConsoleProcessList(processes, 2) == 1) FreeConsole();
}

}  // namespace quillimo
