/*
 * Creates the link directly when the name is free and falls back to replace when that fails. The
 * path and target are remembered only after success, and remove uses them to recognise its own
 * link, so an object holds at most one link and gives it up on destruction.
 */
#include "PortLink.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

PortLink::~PortLink() { remove(); }

bool PortLink::publish(const std::string &dir, const std::string &name, const std::string &target,
                       std::string &error)
{
    remove();
    const std::string path = dir + "/" + name;
    if (::symlink(target.c_str(), path.c_str()) != 0 && !replace(dir, name, target, error))
        return false;
    m_path = path;
    m_target = target;
    return true;
}

bool PortLink::replace(const std::string &dir, const std::string &name, const std::string &target,
                       std::string &error)
{
    // errno is saved before anything else, since building the path string may change it.
    const int reason = errno;
    const std::string path = dir + "/" + name;
    if (reason != EEXIST) {
        error = "cannot create " + path + ": " + std::strerror(reason);
        return false;
    }
    struct stat existing {};
    // lstat looks at the entry itself, so a link whose terminal is long gone still counts as a
    // link and can be replaced.
    if (::lstat(path.c_str(), &existing) != 0 || !S_ISLNK(existing.st_mode)) {
        error = path + " exists and is not a symbolic link; leaving it alone";
        return false;
    }

    // A temporary link beside the entry, renamed over it in one step. It is
    // a hidden entry of the directory for a moment.
    const std::string temporary = dir + "/." + name + ".instrument-" + std::to_string(::getpid());
    // A leftover temporary link with the same process id would make the symlink call below fail
    // with EEXIST.
    struct stat stale {};
    if (::lstat(temporary.c_str(), &stale) == 0 && S_ISLNK(stale.st_mode))
        ::unlink(temporary.c_str());
    if (::symlink(target.c_str(), temporary.c_str()) != 0) {
        error = "cannot create " + temporary + ": " + std::strerror(errno);
        return false;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot publish " + path + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

void PortLink::remove()
{
    if (m_path.empty())
        return;
    // readlink adds no terminating zero, so the comparison relies on the length it returns.
    std::array<char, 4096> current{};
    const ssize_t length = ::readlink(m_path.c_str(), current.data(), current.size() - 1);
    if (length >= 0 && m_target == std::string(current.data(), static_cast<std::size_t>(length)))
        ::unlink(m_path.c_str());
    m_path.clear();
    m_target.clear();
}
