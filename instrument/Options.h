#pragma once
// The instrument's command line.

#include "Circuit.h"

#include <cstdint>
#include <optional>
#include <string>

struct Options {
    std::string portDir;
    std::string name = "scope";
    // Sent after the marker of the announcement; also picks the time-base
    // table. Any ASCII digit.
    char modelDigit = '3';
    bool silent = false;
    int announceDelayMs = 200;
    std::size_t noiseBytes = 0;
    bool flood = false;
    bool garbage = false;
    bool cut = false;
    bool rearm = false;
    // After a triggered frame, send nothing until the next settings command.
    bool holdAfterTrigger = false;
    bool randomBytes = false;
    std::optional<std::uint64_t> hangupAfter;
    std::optional<std::uint64_t> frames;
    std::string recordPath;
    std::optional<std::uint32_t> seed;
    // Between the generator and the input; a wire by default.
    CircuitDesign circuit;
};

enum class ParseResult { Run, Help, Error };

// Parses argv into options. On Error, error says what is wrong.
ParseResult parseOptions(int argc, char **argv, Options &options, std::string &error);

std::string usageText(const char *program);
