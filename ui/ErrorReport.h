#pragma once
// The one place where an error that leaves a handler is shown: a modal error
// box with the error's message, after which the program goes on.
// A box runs a nested event loop in which timers keep firing; isOpen() lets
// the acquisition tick stay idle meanwhile so boxes never pile up.

#include "link/SerialIo.h"

#include <QString>

#include <functional>
#include <optional>
#include <utility>

class QWidget;

namespace ErrorReport {

// Shows the message in a modal error box and returns when the user closes it.
void show(const QString &message, QWidget *parent = nullptr);

// Whether an error box of ours is on screen now.
bool isOpen();

// Replaces the modal box (tests): the presenter is called with the message
// while isOpen() is true. An empty function restores the box.
void setPresenter(std::function<void(const QString &)> presenter);

// The message of a serial error with its reason beneath it, if it has one.
QString fullMessage(const SerialError &error);

// Runs f; returns the message of an exception leaving it (a serial error's
// with its reason beneath), nothing when f ran to its end.
template <class F>
std::optional<QString> capture(F &&f);

// Runs f; an exception leaving it is shown with show() instead of going on.
// Returns true when f ran to its end.
template <class F>
bool guarded(F &&f, QWidget *parent = nullptr);

} // namespace ErrorReport

#include <exception>

template <class F>
std::optional<QString> ErrorReport::capture(F &&f)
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

template <class F>
bool ErrorReport::guarded(F &&f, QWidget *parent)
{
    const std::optional<QString> error = capture(std::forward<F>(f));
    if (error)
        show(*error, parent);
    return !error;
}
