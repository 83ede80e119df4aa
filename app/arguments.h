// The command line as the program's strings: UTF-8.
#ifndef QUILLIMO_APP_ARGUMENTS_H_
#define QUILLIMO_APP_ARGUMENTS_H_

#include <string>
#include <vector>

namespace quillimo {

// The program's arguments, argv[0] first, in UTF-8. On POSIX `argv` as it
// is. On Windows read again from the wide command line: the C runtime's
// `argv` is in the ANSI code page, where a name such as 测试.txt becomes
// "??.txt".
std::vector<std::string> Utf8Arguments(int argc, char** argv);

}  // namespace quillimo

#endif  // QUILLIMO_APP_ARGUMENTS_H_
