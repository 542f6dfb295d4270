#pragma once
// The emulated board's command line: the virtual instrument's options where
// a board has them.

#include "instrument/Circuit.h"

#include <cstdint>
#include <string>

struct SimOptions {
    std::string portDir;
    std::string name = "scope";
    std::string recordPath;
    std::string firmwarePath;
    // Between the generator pin and the input; a wire by default.
    CircuitDesign circuit;
    // Seed for the ADC's noise (random unless --seed gives one).
    std::uint32_t seed = 0;
};

enum class SimParse { Run, Help, Error };

// Parses argv. --model takes only 3 (the firmware's model), so a test's
// command line for the virtual instrument's model 3 serves the board too.
SimParse parseSimOptions(int argc, char **argv, SimOptions &options, std::string &error);

std::string simUsage(const char *program);
