#pragma once
// Where rows go: standard output, or the file the user named with --output.
// Each write() hands a whole block of rows to the system before it returns
// (no buffering in the program), so whatever stops the program later, the
// rows written are whole.

#include <QByteArray>
#include <QString>

namespace cli {

class Output {
public:
    Output() = default;
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;
    ~Output();

    // path empty: standard output. Otherwise the file is created, or
    // emptied when it is a regular file; anything else (a directory, a
    // device) is refused without being opened. Returns an error text, empty
    // on success.
    QString open(const QString &path);
    // Writes all of bytes; false (see error()) when the system refused.
    bool write(const QByteArray &bytes);
    // What failed, naming the output: "cannot write to FILE: REASON".
    QString error() const { return m_error; }

private:
    int m_fd = 1;
    bool m_owned = false;
    QString m_name = QStringLiteral("standard output");
    QString m_error;
};

} // namespace cli
