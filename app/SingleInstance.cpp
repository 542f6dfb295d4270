#include "app/SingleInstance.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool usableDirectory(const std::string &dir)
{
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // Only a directory of our own that nobody else may write into.
    return st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string lockDirectory(const char *name)
{
    if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        if (usableDirectory(runtime))
            return runtime;
    }
    const char *tmp = std::getenv("TMPDIR");
    std::string dir = (tmp && *tmp) ? tmp : "/tmp";
    dir += "/";
    dir += name;
    dir += "-";
    dir += std::to_string(geteuid());
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    return usableDirectory(dir) ? dir : std::string();
}

} // namespace

bool SingleInstance::alreadyRunning(const char *name)
{
    const std::string dir = lockDirectory(name);
    if (dir.empty())
        return false;
    const std::string path = dir + "/" + name + ".lock";
    // Held open for the life of the process; the descriptor is never closed.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        return false;
    const bool held = (errno == EWOULDBLOCK);
    close(fd);
    return held;
}
