#pragma once
// The one place where an error that leaves a handler is shown: a modal error
// box with the error's message, after which the program goes on.
// A box runs a nested event loop in which timers keep firing; isOpen() lets
// the acquisition tick stay idle meanwhile so boxes never pile up.

#include "services/ErrorText.h"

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

// Runs f; an exception leaving it is shown with show() instead of going on.
// Returns true when f ran to its end.
template <class F>
bool guarded(F &&f, QWidget *parent = nullptr);

} // namespace ErrorReport

template <class F>
bool ErrorReport::guarded(F &&f, QWidget *parent)
{
    const std::optional<QString> error = ErrorText::capture(std::forward<F>(f));
    if (error)
        show(*error, parent);
    return !error;
}
