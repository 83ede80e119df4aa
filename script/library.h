// The scripts folder: which scripts it lists, newest first, and the name of a
// new recording. The window keeps the list and the selection; this is the
// part of it that needs no window.
#ifndef QUILLIMO_SCRIPT_LIBRARY_H_
#define QUILLIMO_SCRIPT_LIBRARY_H_

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quillimo {

inline constexpr const char kScriptsFolder[] = "scripts";

// Makes `folder` when nothing of that name exists, then lists the names in
// it that end in ".txt" (case-sensitive; folders too), as UTF-8 (on POSIX
// the names' bytes, whatever they are), newest first: sorted by name, byte
// order, then reversed, so that time-stamped names come newest first
// whatever order the file system returns. A Windows name with no UTF-8 form
// is left out. Throws std::filesystem::filesystem_error when the folder
// cannot be made or read.
std::vector<std::string> LoadScriptNames(const std::filesystem::path& folder);

// Why the window must not list, run or recover from `folder`, as a message
// that names it (its absolute path) and says what is wrong, or "" when it
// may: it is a folder (made when nothing of that name exists), and it is
// the user's own (OwnershipProblem). Never throws.
std::string ScriptsFolderProblem(const std::filesystem::path& folder);

// The same for a script in it, read for the window.
std::string ScriptFileProblem(const std::filesystem::path& file);

// The name for a recording made at `local` time: "%m%d_%H%M.txt"; when that
// is listed or exists on disk, "%m%d_%H%M%S.txt"; when that is taken too,
// "%m%d_%H%M%S_2.txt", "_3" and so on, which sort after the names they
// extend, so the listing stays newest first. Never a name that is taken.
std::string NewScriptName(const std::tm& local, const std::vector<std::string>& listed,
                          const std::function<bool(const std::string&)>& exists_on_disk);

}  // namespace quillimo

#endif  // QUILLIMO_SCRIPT_LIBRARY_H_
