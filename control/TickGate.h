#pragma once
// The acquisition tick's gate: whether a tick may do its work now, and which
// of its errors the user is shown. No widgets; the window asks it and shows
// what it returns.
//
// - Pending events run inside the decoders and the device search, and timers
//   keep firing inside a modal error box: a tick that finds another tick, a
//   search or an error box under way does nothing.
// - A failure that repeats tick after tick (a port closed while Ready) is
//   shown once; the tick keeps trying, and a new failure, or the same one
//   after a tick that went well, is shown again.
//
// User-interface thread only.

#include "state/ScopeGuard.h"
#include "services/ErrorText.h"

#include <QString>

class TickGate {
public:
    bool mayRun(bool searchRunning, bool errorBoxOpen) const
    {
        return !m_running && !searchRunning && !errorBoxOpen;
    }
    // Whether a tick's work is under way (it may be letting events run).
    bool running() const { return m_running; }

    // Runs the tick's work with the gate closed; returns the message to show
    // for an error that left it, empty when there is none to show.
    template <class F>
    QString run(F &&work);

    // The next error is shown even if it repeats the last one (shutdown).
    void forgetError() { m_lastError.clear(); }

private:
    bool m_running = false;
    QString m_lastError;
};

template <class F>
QString TickGate::run(F &&work)
{
    std::optional<QString> error;
    {
        const ScopeGuard ticking(m_running);
        error = ErrorText::capture(std::forward<F>(work));
    }
    if (!error) {
        m_lastError.clear();
        return QString();
    }
    if (*error == m_lastError)
        return QString();
    m_lastError = *error;
    return *error;
}
