/*
 * Writes timestamped text lines to a file, flushing each as soon as it is complete. Without a
 * successful open() both writing calls return at once, so callers need no check of their own.
 */
#include "Recorder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

Recorder::~Recorder()
{
    if (m_file)
        std::fclose(m_file);
}

bool Recorder::open(const std::string &path, std::string &error)
{
    // O_APPEND puts each write at the file's current end, so an earlier record is kept.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0 || !(m_file = ::fdopen(fd, "a"))) {
        // Built before the close below, which could change errno.
        error = "cannot open record file " + path + ": " + std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    return true;
}

void Recorder::bytes(double seconds, std::span<const std::uint8_t> received)
{
    if (!m_file || received.empty())
        return;
    std::fprintf(m_file, "%.6f", seconds);
    for (std::uint8_t b : received)
        std::fprintf(m_file, " %02X", b);
    std::fputc('\n', m_file);
    std::fflush(m_file);
}

void Recorder::event(double seconds, std::string_view what)
{
    if (!m_file)
        return;
    // The precision bounds the print, as a string_view need not end in a null byte.
    std::fprintf(m_file, "%.6f %.*s\n", seconds, static_cast<int>(what.size()), what.data());
    std::fflush(m_file);
}
