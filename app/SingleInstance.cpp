#include "app/SingleInstance.h"

#include "app/RuntimeDirectory.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The lock held, and its path, for release().
int g_fd = -1;
std::string g_path;

// A copy ending removes its lock file while another opens it: the other
// tries again on the new file, a few times at most.
constexpr int kMaxTries = 5;

bool sameFile(int fd, const std::string &path)
{
    struct stat byFd {};
    struct stat byPath {};
    return fstat(fd, &byFd) == 0 && lstat(path.c_str(), &byPath) == 0
        && byFd.st_dev == byPath.st_dev && byFd.st_ino == byPath.st_ino;
}

void sayUnguarded(const std::string &path, int error)
{
    std::fprintf(stderr, "scopelet: no single-instance lock at %s (%s); running without it\n",
                 path.c_str(), std::strerror(error));
}

} // namespace

bool SingleInstance::alreadyRunning(const char *name)
{
    const std::string dir = RuntimeDirectory::path();
    if (dir.empty())
        return false;
    const std::string path = dir + "/" + name + ".lock";
    for (int attempt = 0; attempt < kMaxTries; ++attempt) {
        // Held open for the life of the process, never through a link.
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == ELOOP) {
            // A symbolic link where the lock file belongs (the directory is
            // the user's own): the link goes, the lock file takes its place.
            if (unlink(path.c_str()) != 0 && errno != ENOENT) {
                sayUnguarded(path, errno);
                return false;
            }
            continue;
        }
        if (fd < 0) {
            sayUnguarded(path, errno);
            return false;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            close(fd);
            if (error == EWOULDBLOCK)
                return true;
            sayUnguarded(path, error);
            return false;
        }
        // The file locked may have been removed by a copy that just ended.
        if (!sameFile(fd, path)) {
            close(fd);
            continue;
        }
        g_fd = fd;
        g_path = path;
        return false;
    }
    sayUnguarded(path, EAGAIN);
    return false;
}

void SingleInstance::release()
{
    if (g_fd < 0)
        return;
    if (sameFile(g_fd, g_path))
        unlink(g_path.c_str());
    close(g_fd);
    g_fd = -1;
}
