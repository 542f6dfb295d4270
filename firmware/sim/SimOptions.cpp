/*
 * Fills SimOptions from the command line and stops at the first bad argument with a message in
 * error. Arguments are consumed in pairs of option and value, except --help, which returns as soon
 * as it is reached. Checks on the directory, name and firmware run after the loop, so options may
 * come in any order and the last of a repeated option counts.
 */
#include "SimOptions.h"

#include <cerrno>
#include <cstdlib>
#include <random>

SimParse parseSimOptions(int argc, char **argv, SimOptions &options, std::string &error)
{
    // Drawn first so that a later --seed overrides it.
    options.seed = std::random_device{}();
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help")
            return SimParse::Help;
        // Reached by any last argument without a value, known or not, which is why the message
        // names both causes.
        if (i + 1 >= argc) {
            error = "unknown option or missing value: " + option;
            return SimParse::Error;
        }
        // The next argument is taken as the value whatever it looks like: "--name --seed" names
        // the link "--seed".
        const std::string value = argv[++i];
        if (option == "--port-dir") {
            options.portDir = value;
        } else if (option == "--name") {
            options.name = value;
        } else if (option == "--record") {
            options.recordPath = value;
        } else if (option == "--firmware") {
            options.firmwarePath = value;
        } else if (option == "--circuit") {
            const auto circuit = parseCircuit(value, error);
            if (!circuit)
                return SimParse::Error;
            options.circuit = *circuit;
        } else if (option == "--model") {
            if (value != "3") {
                error = "the firmware is model 3, not " + value;
                return SimParse::Error;
            }
        } else if (option == "--seed") {
            char *end = nullptr;
            // strtoul sets errno on overflow but does not clear it on success, so an old error
            // would otherwise reject a good number.
            errno = 0;
            const unsigned long seed = std::strtoul(value.c_str(), &end, 10);
            // end stops at the first character not converted, so "12x" fails. The bound matters
            // where unsigned long has 64 bits and 4294967296 converts without error.
            if (value.empty() || *end != '\0' || errno != 0 || seed > 0xFFFFFFFFul) {
                error = "--seed takes a number from 0 to 4294967295, not " + value;
                return SimParse::Error;
            }
            options.seed = static_cast<std::uint32_t>(seed);
        } else {
            error = "unknown option: " + option;
            return SimParse::Error;
        }
    }
    // "ports//" becomes "ports", while a lone "/" stays, as it is the root directory.
    while (options.portDir.size() > 1 && options.portDir.back() == '/')
        options.portDir.pop_back();
    if (options.portDir.empty()) {
        error = "--port-dir is required";
        return SimParse::Error;
    }
    // The name becomes one entry inside the port directory; a slash or a dot name would lead
    // elsewhere.
    if (options.name.empty() || options.name.find('/') != std::string::npos || options.name == "."
        || options.name == "..") {
        error = "--name must be a plain file name";
        return SimParse::Error;
    }
#ifdef SCOPELET_FIRMWARE_ELF
    // The built-in path only fills a gap, so --firmware takes precedence.
    if (options.firmwarePath.empty())
        options.firmwarePath = SCOPELET_FIRMWARE_ELF;
#endif
    if (options.firmwarePath.empty()) {
        error = "--firmware is required";
        return SimParse::Error;
    }
    return SimParse::Run;
}

std::string simUsage(const char *program)
{
    // Starting from a std::string makes + join text; two plain char pointers cannot be added.
    return std::string("Usage: ") + program
        + " --port-dir DIR [options]\n"
          "The board's firmware in an emulated ATmega328P, published as DIR/NAME.\n"
          "  --port-dir DIR     directory to publish the port in (must exist)\n"
          "  --name NAME        name of the link (default scope)\n"
          "  --firmware ELF     the firmware to run (default: the one built with it)\n"
          "  --circuit KIND     through, lowpass:FC, highpass:FC or bandpass:F0:Q between\n"
          "                     the generator pin and the input (default through)\n"
          "  --record FILE      append a record of opens, closes and bytes received\n"
          "  --model 3          accepted (the firmware is model 3)\n"
          "  --seed N           seed for the ADC's noise (default random)\n";
}
