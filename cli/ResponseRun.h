#pragma once
// The `response` command: a frequency-response run on the session, driven
// by the response library's sequencer, its CSV written a row at a time as
// the points are recorded (each row whole), so that a stop or an unplug
// keeps every point measured.
//
// Main thread, after StopRequest::install().

#include "cli/CliOptions.h"
#include "response/Gain.h"

#include <QString>

#include <optional>

namespace cli {

class Output;
class Session;

// The calibration named on the command line, read and checked before any
// port is opened. On a file that cannot serve, nullopt and *error says why
// in one line naming the file.
std::optional<response::Calibration> readCalibration(const QString &path, QString *error);

// Runs the plan the options describe on a session whose instrument was found
// and started, until the last point (and those added to locate the curve), a
// stop request, the line's end or kNoFrameMs without a whole frame
// (kExitNoFrame). Progress goes to standard error while it is a terminal;
// one line saying the points measured and the run's duration (beside the
// least time of its points for a whole run; "stopped after N of M points"
// otherwise) ends the run there in any case, and for a whole run one more
// with the curve's −3 dB frequencies, slopes, peak and Q. Returns the exit
// status; the caller sends the close's reset (endRun).
int runResponse(Session &session, const CliOptions &options,
                const std::optional<response::Calibration> &calibration, Output &output);

// The progress line: "point 12 of 29, 1000 Hz: -3.021 dB; 4.1 s, about 6 s left".
QString progressText(std::size_t done, std::size_t total, const response::ResponsePoint *last,
                     double elapsedSeconds, double leftSeconds);

} // namespace cli
