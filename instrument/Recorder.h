#pragma once
// The record of what the front panel did to the port, one line per event,
// appended and flushed at once so a test can follow it while the instrument
// runs:
//
//   <seconds> <byte> <byte> ...   one read of bytes from the front panel,
//                                 each byte as two upper-case hex digits
//   <seconds> OPEN                the front panel opened the port
//   <seconds> CLOSE               the front panel closed the port
//   <seconds> HANGUP              the instrument hung up the port
//
// <seconds> is the monotonic clock (CLOCK_MONOTONIC) in seconds with six
// decimals, e.g. "12.345678 24 31 00 03 E8 32 6E 52".

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

class Recorder {
public:
    Recorder() = default;
    ~Recorder();
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;

    // Opens path for appending (created if missing). Without a successful
    // open the recorder records nothing. Returns false and sets error on
    // failure.
    bool open(const std::string &path, std::string &error);

    void bytes(double seconds, std::span<const std::uint8_t> received);
    void event(double seconds, std::string_view what);

private:
    std::FILE *m_file = nullptr;
};
