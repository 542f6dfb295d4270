#include "app/SingleInstance.h"

#include "app/RuntimeDirectory.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

bool SingleInstance::alreadyRunning(const char *name)
{
    const std::string dir = RuntimeDirectory::path();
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
