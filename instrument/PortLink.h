#pragma once
// The entry that shows the instrument in a port directory: a symbolic link
// DIR/NAME to the slave side of its pseudo-terminal. The front panel lists
// the directory's entries as its ports.

#include <string>

class PortLink {
public:
    PortLink() = default;
    ~PortLink();
    PortLink(const PortLink &) = delete;
    PortLink &operator=(const PortLink &) = delete;

    // Makes dir/name a symbolic link to target. An existing symbolic link of
    // that name (left by an earlier run) is replaced atomically, so a reader
    // of the directory never sees the name missing or dangling half-way; any
    // other kind of file there is left alone and publishing fails. Returns
    // false and sets error on failure.
    bool publish(const std::string &dir, const std::string &name, const std::string &target,
                 std::string &error);

    // Removes the link if it still points where this object put it; a link
    // that someone else has replaced since stays.
    void remove();

    // DIR/NAME as published, empty when nothing is published.
    const std::string &path() const { return m_path; }

private:
    // Replaces the existing symbolic link dir/name; errno holds the reason
    // the plain creation failed.
    bool replace(const std::string &dir, const std::string &name, const std::string &target,
                 std::string &error);

    std::string m_path;
    std::string m_target;
};
