#include "app/RuntimeDirectory.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only a directory of our own that nobody else may write into.
bool usableDirectory(const std::string &dir)
{
    struct stat st {};
    return lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid()
        && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

std::string RuntimeDirectory::privateDefault()
{
    const char *tmp = std::getenv("TMPDIR");
    std::string dir = (tmp && *tmp) ? tmp : "/tmp";
    dir += "/runtime-";
    dir += std::to_string(geteuid());
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    // Checked and narrowed through one descriptor, so that what is checked is
    // what is changed; O_NOFOLLOW refuses a symbolic link planted there.
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat st {};
    // Qt accepts a runtime directory only with exactly these permissions.
    const bool ok = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid()
        && ((st.st_mode & 07777) == 0700 || fchmod(fd, 0700) == 0);
    close(fd);
    return ok ? dir : std::string();
}

std::string RuntimeDirectory::path()
{
    if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        if (usableDirectory(runtime))
            return runtime;
    }
    return privateDefault();
}

void RuntimeDirectory::supplyDefault()
{
    if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return;
    const std::string dir = privateDefault();
    if (!dir.empty())
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
}
