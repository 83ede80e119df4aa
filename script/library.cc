#include "script/library.h"

#include <algorithm>

#include "script/ownership.h"
#include "script/utf8_path.h"

namespace quillimo {

std::vector<std::string> LoadScriptNames(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // A dangling link or a file of that name counts as "exists": it is not
  // replaced, and the listing below reports what is wrong with it.
  if (!fs::exists(fs::symlink_status(folder, ec))) fs::create_directory(folder);
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    std::string name;
    try {
      name = PathToUtf8(entry.path().filename());
    } catch (const std::filesystem::filesystem_error&) {
      continue;  // Windows: a name no string of ours can hold, so none can open it
    }
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".txt") == 0) {
      names.push_back(std::move(name));
    }
  }
  std::sort(names.begin(), names.end());
  std::reverse(names.begin(), names.end());
  return names;
}

namespace {

std::string Named(const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  try {
    return PathToUtf8(ec ? path : absolute);
  } catch (const std::filesystem::filesystem_error&) {
    return "scripts";  // Windows: a name with no UTF-8 form (never ours)
  }
}

}  // namespace

std::string ScriptsFolderProblem(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(folder, ec))) fs::create_directory(folder, ec);
  if (ec) return Named(folder) + ": cannot be made: " + ec.message();
  const fs::file_type type = fs::status(folder, ec).type();
  if (type != fs::file_type::directory) {
    std::string what = "cannot be read: " + ec.message();
    if (type == fs::file_type::regular) {
      what = "is a file, not a folder";
    } else if (type == fs::file_type::not_found) {
      what = "is a link to nothing";
    } else if (!ec) {
      what = "is not a folder";
    }
    return Named(folder) + ": " + what + "; no script can be listed or saved there";
  }
  if (const std::string problem = OwnershipProblem(folder); !problem.empty()) {
    return Named(folder) + ": " + problem + "; its scripts are not listed, run or recovered";
  }
  return "";
}

std::string ScriptFileProblem(const std::filesystem::path& file) {
  const std::string problem = OwnershipProblem(file);
  return problem.empty() ? "" : Named(file) + ": " + problem + "; not run";
}

std::string NewScriptName(const std::tm& local, const std::vector<std::string>& listed,
                          const std::function<bool(const std::string&)>& exists_on_disk) {
  auto taken = [&](const std::string& name) {
    return std::find(listed.begin(), listed.end(), name) != listed.end() || exists_on_disk(name);
  };
  char buffer[64];
  std::strftime(buffer, sizeof buffer, "%m%d_%H%M", &local);
  std::string name = std::string(buffer) + ".txt";
  if (!taken(name)) return name;
  std::strftime(buffer, sizeof buffer, "%m%d_%H%M%S", &local);
  const std::string stem = buffer;
  name = stem + ".txt";
  // "_2" sorts after the name it extends ("-2" would sort before it), so the
  // listing stays newest first.
  for (int n = 2; taken(name); ++n) name = stem + "_" + std::to_string(n) + ".txt";
  return name;
}

}  // namespace quillimo
