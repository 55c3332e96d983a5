#include "engine/platform/DataDir.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace rr {

namespace fs = std::filesystem;

namespace {

fs::path absoluteFromEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return {};
    fs::path p(value);
    return p.is_absolute() ? p : fs::path{};
}

fs::path homeFromPasswd() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir)
        return {};
    fs::path p(found->pw_dir);
    return p.is_absolute() ? p : fs::path{};
}

}  // namespace

fs::path userDataHome() {
    if (fs::path xdg = absoluteFromEnv("XDG_DATA_HOME"); !xdg.empty()) return xdg;
    fs::path home = absoluteFromEnv("HOME");
    if (home.empty()) home = homeFromPasswd();
    if (home.empty())
        throw std::runtime_error(
            "cannot find the user's data folder: XDG_DATA_HOME and HOME are unset or relative "
            "and the user has no home in the password database");
    return home / ".local" / "share";
}

void makePrivateDirectories(const fs::path& dir) {
    if (dir.empty()) return;
    // Walk up to the first folder that exists, then create downwards, so each
    // new folder gets 0700 regardless of the umask.
    std::vector<fs::path> missing;
    for (fs::path p = dir.lexically_normal(); !p.empty(); p = p.parent_path()) {
        std::error_code ec;
        if (fs::exists(fs::symlink_status(p, ec)) || fs::is_directory(p, ec)) break;
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        const fs::path& p = *it;
        if (p.filename().empty()) continue;  // the trailing "/" of "a/b/"
        if (::mkdir(p.c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;  // made by someone else meanwhile: not ours to chmod
            throw fs::filesystem_error("cannot create folder", p,
                                       std::error_code(errno, std::generic_category()));
        }
        // mkdir's mode is masked by the umask; a umask like 0277 would leave
        // us a folder we cannot write into.
        ::chmod(p.c_str(), 0700);
        syncDirectory(p.parent_path().empty() ? fs::path(".") : p.parent_path());
    }
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        throw fs::filesystem_error("not a folder", dir,
                                   std::make_error_code(std::errc::not_a_directory));
}

bool syncDirectory(const fs::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

}  // namespace rr
