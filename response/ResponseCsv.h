#pragma once
// A response as CSV: one header line, then one row a point, written in
// increasing set frequency:
//
//   set_frequency_hz,measured_frequency_hz,gain_db,gain_uncertainty_db,flags
//   1000,1000.412,-3.021,0.046,
//   20000,,-41.310,,upper-bound few-samples
//
// The set frequency in whole hertz; the measured frequency, the gain and its
// expanded uncertainty with three decimals, in the C locale whatever the
// user's; an empty field where the point has no such number (no measured
// frequency for an upper bound or a point not measured, no uncertainty for
// an upper bound, no gain for a point not measured); the flags' words (see
// Gain.h) joined by single blanks. A calibration is such a file, measured on
// a through connection, and is read back with the same code.
//
// The reader takes what the writer writes (notes, lines that begin with
// "#", are passed over), with CRLF line ends, a UTF-8 byte order mark,
// blanks around fields and blank lines, and rows in any order
// (the command line writes a run's rows as they are measured: the points
// added to locate the curve follow the plan's), giving the points in
// increasing set frequency; anything else (a set frequency twice, a number
// no measurement gives) is refused with one error naming the line and what
// is wrong, quoting at most a few dozen characters of it, and no points. It
// reads only a regular file, and never more than kMaxCsvBytes of it.

#include "response/Gain.h"

#include <QString>

#include <string>
#include <string_view>
#include <vector>

namespace response {

inline constexpr std::string_view kCsvHeader =
    "set_frequency_hz,measured_frequency_hz,gain_db,gain_uncertainty_db,flags";
inline constexpr std::size_t kMaxCsvBytes = 1 << 20;

// `notes` go first, each a line of its own after "# " (what the window
// knows of the run: its date, its calibration, its curve's summary); a
// note's line ends are taken as blanks.
std::string responseCsv(std::vector<ResponsePoint> points, const std::vector<std::string> &notes = {});

struct CsvRead {
    std::vector<ResponsePoint> points;
    std::string error; // empty when the text was read
    bool ok() const { return error.empty(); }
};
CsvRead parseResponseCsv(std::string_view text);

// Writes the CSV to path, replacing the file whole or not at all. Returns an
// error text, empty on success.
std::string writeResponseCsv(const QString &path, const std::vector<ResponsePoint> &points,
                             const std::vector<std::string> &notes = {});
CsvRead readResponseCsv(const QString &path);

} // namespace response
