// A private folder for one test: made fresh under the temporary folder and
// removed with everything in it when the object goes (write permission a test
// took away is given back first).
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

class ScratchFolder {
  public:
    // /tmp/keldap-<tag>-XXXXXX (under TMPDIR when it is set).
    explicit ScratchFolder(const std::string &tag);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    const std::string path;  // absolute, without a trailing "/"
    std::string operator/(const std::string &name) const { return path + "/" + name; }
};

// A scratch folder that is the program's home while the object lives: the
// current folder and USERPROFILE (and XDG_CONFIG_HOME when asked), so that its
// settings go there; the current folder is given back at the end.
class ScratchHome : public ScratchFolder {
  public:
    ScratchHome(const std::string &tag, bool configHome);
    ~ScratchHome();

  private:
    std::filesystem::path savedCwd_;
};

}  // namespace testsupport
