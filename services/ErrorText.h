#pragma once
// The text of an error that leaves a handler or a tick: a serial error's
// message with its reason beneath it, any other exception's own message.
// No widgets; the panel shows the text (ui/common/ErrorReport) and the tick's
// gate compares it with the last one shown.

#include "link/SerialIo.h"

#include <QString>

#include <exception>
#include <optional>

namespace ErrorText {

// The message of a serial error with its reason beneath it, if it has one.
QString fullMessage(const SerialError &error);

// Runs f; returns the message of an exception leaving it (a serial error's
// with its reason beneath), nothing when f ran to its end.
template <class F>
std::optional<QString> capture(F &&f)
{
    try {
        f();
        return std::nullopt;
    } catch (const SerialError &e) {
        return fullMessage(e);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace ErrorText
