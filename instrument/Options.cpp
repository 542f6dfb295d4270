/*
 * Turns the command line into an Options value. getopt_long splits the arguments, each value is
 * checked as it is met, and the first bad one ends parsing with a message in error. What depends
 * on the whole command line, such as stray arguments and the required directory, is checked after
 * the loop. Options are written as they are read, so after an Error the structure may be partly
 * filled and should not be used.
 */
#include "Options.h"

#include <charconv>
#include <cstring>
#include <getopt.h>
#include <system_error>

namespace {
// These limits are repeated as plain numbers in the error messages and in usageText, so a change
// here has to be made there too.
inline constexpr int kMaxAnnounceDelayMs = 10000;
inline constexpr std::size_t kMaxNoiseBytes = 4096;

// Numbering from 1000 keeps the ids clear of character values such as the '?' that getopt_long
// returns for an option it can't accept. A new option needs an id here, a row in kLongOptions, a
// case in the switch and a line in usageText.
enum OptionId {
    kOptPortDir = 1000,
    kOptName,
    kOptModel,
    kOptSilent,
    kOptAnnounceDelay,
    kOptNoise,
    kOptFlood,
    kOptGarbage,
    kOptCut,
    kOptRearm,
    kOptHoldAfterTrigger,
    kOptHangupAfter,
    kOptRandomBytes,
    kOptRecord,
    kOptFrames,
    kOptSeed,
    kOptCircuit,
    kOptHelp,
};

// Accepts the text only if the whole of it is a decimal number within the limits: "12x", " 12",
// "+12" and an empty text all fail. A number that fits T but breaks a limit has already been
// stored in value when false is returned, so callers must give up on false.
template <typename T>
bool parseNumber(const char *text, T minimum, T maximum, T &value)
{
    const char *end = text + std::strlen(text);
    const auto [rest, status] = std::from_chars(text, end, value);
    return status == std::errc() && rest == end && rest != text && value >= minimum
        && value <= maximum;
}

// The name is appended to the directory to form the link's path, so a slash, "." or ".." would
// lead somewhere other than a new entry of that directory.
bool validName(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}
} // namespace

ParseResult parseOptions(int argc, char **argv, Options &options, std::string &error)
{
    // The all-zero last row marks the end of the table for getopt_long and must stay last.
    static const option kLongOptions[] = {
        {"port-dir", required_argument, nullptr, kOptPortDir},
        {"name", required_argument, nullptr, kOptName},
        {"model", required_argument, nullptr, kOptModel},
        {"silent", no_argument, nullptr, kOptSilent},
        {"announce-delay", required_argument, nullptr, kOptAnnounceDelay},
        {"noise", required_argument, nullptr, kOptNoise},
        {"flood", no_argument, nullptr, kOptFlood},
        {"garbage", no_argument, nullptr, kOptGarbage},
        {"cut", no_argument, nullptr, kOptCut},
        {"rearm", no_argument, nullptr, kOptRearm},
        {"hold-after-trigger", no_argument, nullptr, kOptHoldAfterTrigger},
        {"hangup-after", required_argument, nullptr, kOptHangupAfter},
        {"random-bytes", no_argument, nullptr, kOptRandomBytes},
        {"record", required_argument, nullptr, kOptRecord},
        {"frames", required_argument, nullptr, kOptFrames},
        {"seed", required_argument, nullptr, kOptSeed},
        {"circuit", required_argument, nullptr, kOptCircuit},
        {"help", no_argument, nullptr, kOptHelp},
        {nullptr, 0, nullptr, 0},
    };

    // Silences getopt's own messages, so that the caller hears of a mistake only through error.
    // Setting optind to 1 starts the scan just after the program name.
    opterr = 0;
    optind = 1;
    int id = 0;
    // The empty short-option string means that something like -x falls to the default case.
    // Unambiguous beginnings of long names are accepted, so --see works as --seed; adding an
    // option can make such a shortening ambiguous.
    while ((id = ::getopt_long(argc, argv, "", kLongOptions, nullptr)) != -1) {
        // parseNumber needs a plain integer to write to, while the matching fields are optionals.
        // They are assigned from these only once the number has passed.
        std::uint64_t count = 0;
        std::uint32_t seed = 0;
        switch (id) {
        case kOptPortDir:
            options.portDir = optarg;
            break;
        case kOptName:
            options.name = optarg;
            if (!validName(options.name)) {
                error = "--name must be a plain file name";
                return ParseResult::Error;
            }
            break;
        case kOptModel:
            // The length test refuses both an empty value and "12". The digit is kept as a
            // character, '3' and not 3.
            if (std::strlen(optarg) != 1 || optarg[0] < '0' || optarg[0] > '9') {
                error = "--model takes one digit";
                return ParseResult::Error;
            }
            options.modelDigit = optarg[0];
            break;
        case kOptSilent:
            options.silent = true;
            break;
        case kOptAnnounceDelay:
            if (!parseNumber(optarg, 0, kMaxAnnounceDelayMs, options.announceDelayMs)) {
                error = "--announce-delay takes milliseconds, 0 to 10000";
                return ParseResult::Error;
            }
            break;
        case kOptNoise:
            // The lower limit is spelled std::size_t{0} because all of parseNumber's arguments
            // must agree on one type T; a bare 0 would be an int and would not compile.
            if (!parseNumber(optarg, std::size_t{0}, kMaxNoiseBytes, options.noiseBytes)) {
                error = "--noise takes a byte count, 0 to 4096";
                return ParseResult::Error;
            }
            break;
        case kOptFlood:
            options.flood = true;
            break;
        case kOptGarbage:
            options.garbage = true;
            break;
        case kOptCut:
            options.cut = true;
            break;
        case kOptRearm:
            options.rearm = true;
            break;
        case kOptHoldAfterTrigger:
            options.holdAfterTrigger = true;
            break;
        case kOptRandomBytes:
            options.randomBytes = true;
            break;
        case kOptHangupAfter:
        case kOptFrames:
            // Zero is refused; having no count is expressed by leaving the option out, which keeps
            // its optional empty.
            if (!parseNumber(optarg, std::uint64_t{1}, UINT64_MAX, count)) {
                error = std::string(id == kOptFrames ? "--frames" : "--hangup-after")
                    + " takes a count of at least 1";
                return ParseResult::Error;
            }
            (id == kOptFrames ? options.frames : options.hangupAfter) = count;
            break;
        case kOptRecord:
            options.recordPath = optarg;
            break;
        case kOptSeed:
            if (!parseNumber(optarg, std::uint32_t{0}, UINT32_MAX, seed)) {
                error = "--seed takes a number, 0 to 4294967295";
                return ParseResult::Error;
            }
            options.seed = seed;
            break;
        case kOptCircuit:
            // error goes to parseCircuit, so no message is set here when it returns nothing.
            if (const auto circuit = parseCircuit(optarg, error))
                options.circuit = *circuit;
            else
                return ParseResult::Error;
            break;
        case kOptHelp:
            // Returns at once, so --help works without --port-dir, and arguments after it are not
            // looked at.
            return ParseResult::Help;
        default:
            // For an unknown long option in argv[1], getopt_long has already moved optind to 2, so
            // argv[optind - 1] is the option itself. The range test guards the array access.
            error = std::string("unknown or incomplete option ")
                + (optind > 0 && optind <= argc ? argv[optind - 1] : "");
            return ParseResult::Error;
        }
    }
    // The GNU getopt_long moves plain arguments behind the options, so whatever is left from
    // optind on belongs to no option.
    if (optind < argc) {
        error = std::string("unexpected argument ") + argv[optind];
        return ParseResult::Error;
    }
    // "/tmp/ports//" becomes "/tmp/ports", which keeps doubled slashes out of the published path.
    // The size test leaves the root directory "/" as it is.
    while (options.portDir.size() > 1 && options.portDir.back() == '/')
        options.portDir.pop_back();
    // Catches a missing --port-dir as well as one given with an empty value.
    if (options.portDir.empty()) {
        error = "--port-dir is required";
        return ParseResult::Error;
    }
    return ParseResult::Run;
}

// The defaults quoted here are typed by hand and must be kept equal to the initial values in
// Options.
std::string usageText(const char *program)
{
    return std::string("Usage: ") + program
        + " --port-dir DIR [options]\n"
          "Plays the oscilloscope on a pseudo-terminal published as the link DIR/NAME.\n"
          "Prints \"READY DIR/NAME\" once the link is in place (again after each\n"
          "re-publication) and runs until SIGTERM or SIGINT.\n"
          "\n"
          "  --port-dir DIR        directory to publish the port link in (required)\n"
          "  --name NAME           name of the link (default scope)\n"
          "  --model D             model digit announced after the marker, 0-9\n"
          "                        (default 3); 2 and 3 have the fast time-base table\n"
          "  --silent              never send anything (a stranger's device)\n"
          "  --announce-delay MS   pause between an open and the announcement\n"
          "                        (default 200, at most 10000)\n"
          "  --noise N             N noise bytes before the announcement's marker\n"
          "                        (never 0xFF; default 0, at most 4096)\n"
          "  --flood               send frames back to back, without the sweep time\n"
          "  --garbage             junk with marker pieces between frames\n"
          "  --cut                 cut about one frame in four short\n"
          "  --rearm               eight 0xA0 bytes before the trigger sample of\n"
          "                        triggered frames\n"
          "  --hold-after-trigger  after a triggered frame send nothing until the\n"
          "                        next settings command\n"
          "  --random-bytes        after the announcement, only junk with marker\n"
          "                        pieces instead of frames\n"
          "  --hangup-after N      after N frames hang up, remove the link, and about\n"
          "                        1 s later publish a fresh pseudo-terminal under the\n"
          "                        same name (once)\n"
          "  --frames N            stop after N frames; exit once the port is closed\n"
          "  --record FILE         append what the front panel does to FILE\n"
          "  --seed N              seed for noise and faults (default: random)\n"
          "  --circuit KIND        what the generator drives the input through:\n"
          "                        through (default), lowpass:FC, highpass:FC (RC,\n"
          "                        corner FC in Hz) or bandpass:F0:Q (RLC, unity gain\n"
          "                        at F0 Hz); high- and band-pass rest at 5 V\n"
          "  --help                show this text\n";
}
