/*
 * Turns response points into CSV text and back, and carries that text to and from disk. Writing
 * sorts and formats a copy of the points in memory, then hands the finished text to QSaveFile in
 * one piece. Reading loads a bounded number of bytes and walks them line by line, giving each data
 * row to parseRow, which checks the fields singly and then against the flags. Failures travel as
 * texts in the results: parseRow gives the reason, parseResponseCsv adds the line number and drops
 * the points gathered so far.
 */
#include "response/ResponseCsv.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>

namespace response {

namespace {

constexpr int kColumns = 5;
constexpr int kMaxSetFrequencyHz = 10'000'000;
// A field quoted in an error is cut to this many characters.
constexpr std::size_t kMaxQuotedChars = 32;

// Room for any finite double with three decimals (309 digits, a sign, the
// point and the decimals).
void appendNumber(std::string &out, std::optional<double> value)
{
    // An absent value and an infinity or NaN both leave the field empty; the caller writes the
    // commas, so the columns stay in place.
    if (!value || !std::isfinite(*value))
        return;
    std::array<char, 400> buffer{};
    // std::to_chars ignores the locale: a decimal comma would split the field in two. It writes no
    // terminating zero, so result.ptr marks the end.
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), *value, std::chars_format::fixed, 3);
    if (result.ec == std::errc())
        out.append(buffer.data(), result.ptr);
}

// A field as an error quotes it: at most kMaxQuotedChars of it.
std::string quoted(std::string_view s)
{
    if (s.size() <= kMaxQuotedChars)
        return "'" + std::string(s) + "'";
    return "'" + std::string(s.substr(0, kMaxQuotedChars)) + "…' (" + std::to_string(s.size())
        + " characters)";
}

// Returns a view into the same characters, valid only as long as the text it came from. Taking off
// '\r' is what makes CRLF line ends work, since lines are split at '\n' alone.
std::string_view trimmed(std::string_view s)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::optional<double> number(std::string_view field)
{
    double value = 0;
    const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
    // The whole field has to be used up, so "1.5dB" is refused, and so is an empty field.
    // from_chars also reads "inf" and "nan", hence the test for a finite value.
    if (result.ec != std::errc() || result.ptr != field.data() + field.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// One row, or an error text without the line number.
struct Row {
    ResponsePoint point;
    std::string error;
};

Row parseRow(std::string_view line)
{
    std::array<std::string_view, kColumns> fields;
    int count = 0;
    std::size_t pos = 0;
    // Runs once more after the last comma, so a trailing comma gives an empty last field:
    // "1000,1000.412,-3.021,0.046," has five fields, the fifth empty.
    while (true) {
        const std::size_t comma = line.find(',', pos);
        const std::string_view field =
            trimmed(line.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
        // Fields past the fifth are counted but not stored, so the array keeps its bounds and the
        // error still gives the true number.
        if (count < kColumns)
            fields[count] = field;
        ++count;
        if (comma == std::string_view::npos)
            break;
        pos = comma + 1;
    }
    Row row;
    if (count != kColumns) {
        row.error = std::to_string(count) + " fields where a row has " + std::to_string(kColumns);
        return row;
    }
    ResponsePoint &p = row.point;

    int set = 0;
    // Parsed as an integer, so "1000.0" stops at the point and is refused; a number too large for
    // int fails through ec.
    const auto setResult = std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), set);
    if (setResult.ec != std::errc() || setResult.ptr != fields[0].data() + fields[0].size() || set <= 0
        || set > kMaxSetFrequencyHz) {
        row.error = "the set frequency " + quoted(fields[0]) + " is not a whole number of hertz from 1 to "
            + std::to_string(kMaxSetFrequencyHz);
        return row;
    }
    p.setFrequencyHz = set;

    // The order follows columns 1 to 3, since the loop below takes fields[i + 1] for entry i.
    const std::array<std::pair<std::optional<double> *, const char *>, 3> numbers{{
        {&p.measuredFrequencyHz, "measured frequency"},
        {&p.gainDb, "gain"},
        {&p.uncertaintyDb, "uncertainty"},
    }};
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const std::string_view field = fields[i + 1];
        // Empty leaves the value unset without an error; whether it may be missing depends on the
        // flags, checked further down.
        if (field.empty())
            continue;
        *numbers[i].first = number(field);
        if (!*numbers[i].first) {
            row.error = std::string("the ") + numbers[i].second + " " + quoted(field) + " is not a number";
            return row;
        }
    }
    if (p.measuredFrequencyHz
        && !(*p.measuredFrequencyHz > 0 && *p.measuredFrequencyHz <= kMaxSetFrequencyHz)) {
        row.error = "the measured frequency is not from 0 to " + std::to_string(kMaxSetFrequencyHz)
            + " Hz";
        return row;
    }
    if (p.gainDb && std::abs(*p.gainDb) > kMaxGainMagnitudeDb) {
        row.error = "the gain " + quoted(fields[2]) + " is beyond ±"
            + std::to_string(int(kMaxGainMagnitudeDb)) + " dB: no measurement gives it";
        return row;
    }
    if (p.uncertaintyDb && !(*p.uncertaintyDb >= 0 && *p.uncertaintyDb <= kMaxUncertaintyDb)) {
        row.error = "the uncertainty " + quoted(fields[3]) + " is not from 0 to "
            + std::to_string(int(kMaxUncertaintyDb)) + " dB";
        return row;
    }
    const std::optional<unsigned> flags = flagsFromWords(fields[4]);
    if (!flags) {
        row.error = "unknown flag in " + quoted(fields[4]);
        return row;
    }
    p.flags = *flags;

    const bool measured = (p.flags & kNotMeasured) == 0;
    if (measured != p.gainDb.has_value()) {
        row.error = measured ? "no gain, yet the point is not marked no-sweep or no-fit"
                             : "a gain for a point marked not measured";
        return row;
    }
    // An upper bound has a gain but no uncertainty, and a point not measured has neither. A
    // measured frequency is not tied to the flags here.
    const bool needsUncertainty = measured && !p.has(kUpperBound);
    if (needsUncertainty != p.uncertaintyDb.has_value()) {
        row.error = needsUncertainty ? "no uncertainty for a measured gain"
                                     : "an uncertainty for a point without a measured gain";
        return row;
    }
    return row;
}

} // namespace

std::string responseCsv(std::vector<ResponsePoint> points, const std::vector<std::string> &notes)
{
    std::stable_sort(points.begin(), points.end(), [](const ResponsePoint &a, const ResponsePoint &b) {
        return a.setFrequencyHz < b.setFrequencyHz;
    });
    std::string out;
    for (std::string note : notes) {
        // A line end inside a note would start a line without "#", which the reader would take for
        // the header or a row.
        std::replace_if(note.begin(), note.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
        out += "# " + note + '\n';
    }
    out += kCsvHeader;
    out += '\n';
    for (const ResponsePoint &p : points) {
        out += std::to_string(p.setFrequencyHz);
        out += ',';
        appendNumber(out, p.measuredFrequencyHz);
        out += ',';
        appendNumber(out, p.gainDb);
        out += ',';
        appendNumber(out, p.uncertaintyDb);
        out += ',';
        out += flagWords(p.flags);
        out += '\n';
    }
    return out;
}

CsvRead parseResponseCsv(std::string_view text)
{
    CsvRead read;
    const auto fail = [&](int line, const std::string &why) {
        read.points.clear();
        read.error = line > 0 ? "line " + std::to_string(line) + ": " + why : why;
        return read;
    };
    if (text.size() > kMaxCsvBytes)
        return fail(0, "the file is larger than " + std::to_string(kMaxCsvBytes) + " bytes");
    // Removed before the first line is compared, as the header has to match to the byte.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    if (text.find('\0') != std::string_view::npos)
        return fail(0, "the file holds a NUL byte: it is not a CSV text");

    bool header = false;
    int lineNumber = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Without a final '\n', find gives npos and min turns it into the text's end; pos then
        // passes the size and the loop stops.
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        const std::string_view line = trimmed(text.substr(pos, end - pos));
        pos = end + 1;
        // Counted before notes and blank lines are skipped, so the number in an error is the one
        // an editor shows.
        ++lineNumber;
        if (line.empty() || line.front() == '#')
            continue;
        if (!header) {
            if (line != kCsvHeader)
                return fail(lineNumber, "the header is not '" + std::string(kCsvHeader) + "'");
            header = true;
            continue;
        }
        const Row row = parseRow(line);
        if (!row.error.empty())
            return fail(lineNumber, row.error);
        // Searches all earlier rows, so the work grows with the square of the row count;
        // kMaxCsvBytes bounds it. Checking here, before sorting, lets the error name the later of
        // the two lines.
        const auto twice = std::find_if(read.points.begin(), read.points.end(), [&](const ResponsePoint &p) {
            return p.setFrequencyHz == row.point.setFrequencyHz;
        });
        if (twice != read.points.end())
            return fail(lineNumber, "the set frequency " + std::to_string(row.point.setFrequencyHz)
                                        + " Hz comes a second time");
        read.points.push_back(row.point);
    }
    // Reached also by a text of only notes and blank lines. A header without rows is no error and
    // gives an empty list of points.
    if (!header)
        return fail(0, "the file is empty: no header line");
    std::sort(read.points.begin(), read.points.end(), [](const ResponsePoint &a, const ResponsePoint &b) {
        return a.setFrequencyHz < b.setFrequencyHz;
    });
    return read;
}

std::string writeResponseCsv(const QString &path, const std::vector<ResponsePoint> &points,
                             const std::vector<std::string> &notes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return "cannot write " + path.toStdString() + ": " + file.errorString().toStdString();
    const std::string text = responseCsv(points, notes);
    // The result is not tested here because QSaveFile remembers a failed write and commit() then
    // returns false, leaving the old file in place.
    file.write(text.data(), static_cast<qint64>(text.size()));
    if (!file.commit())
        return "cannot write " + path.toStdString() + ": " + file.errorString().toStdString();
    return {};
}

CsvRead readResponseCsv(const QString &path)
{
    QFile file(path);
    CsvRead read;
    // A pipe or a device would block the reader for as long as its writer
    // pleases (the window with it): only a regular file is read.
    if (QFileInfo::exists(path) && !QFileInfo(path).isFile()) {
        read.error = "cannot read " + path.toStdString() + ": not a regular file";
        return read;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        read.error = "cannot read " + path.toStdString() + ": " + file.errorString().toStdString();
        return read;
    }
    // One byte past the limit is enough for parseResponseCsv to see that the file is too large,
    // without loading the rest.
    const QByteArray bytes = file.read(static_cast<qint64>(kMaxCsvBytes) + 1);
    return parseResponseCsv(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

} // namespace response
