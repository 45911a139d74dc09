/*
 * Makes a uniquely named folder for each object and deletes it in the destructor; ScratchHome
 * moves the process into that folder and back out before the base destructor removes it.
 */
#include "support/scratch.h"

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace testsupport {

namespace fs = std::filesystem;

static std::string MakeFresh(const std::string &tag) {
    std::string pattern = (fs::temp_directory_path() / ("keldap-" + tag + "-XXXXXX")).string();
    // mkdtemp writes the chosen name over the X's in place, so it needs a writable,
    // zero-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) throw std::runtime_error("cannot make a scratch folder from " + pattern);
    return name.data();
}

ScratchFolder::ScratchFolder(const std::string &tag) : path(MakeFresh(tag)) {}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    for (auto &e : fs::recursive_directory_iterator(path, ec))
        fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
}

// The base is built first, so the folder exists by the time the body enters it, and the old
// current folder is saved before that.
ScratchHome::ScratchHome(const std::string &tag, bool configHome) : ScratchFolder(tag), savedCwd_(fs::current_path()) {
    fs::current_path(path);
    setenv("USERPROFILE", path.c_str(), 1);
    if (configHome) setenv("XDG_CONFIG_HOME", path.c_str(), 1);
}

ScratchHome::~ScratchHome() {
    std::error_code ec;
    fs::current_path(savedCwd_, ec);
}

}  // namespace testsupport
