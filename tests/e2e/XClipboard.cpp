// Reading the clipboard as another client would: ask its owner to convert
// the CLIPBOARD selection to UTF8_STRING onto a property of a window of our
// own, wait (bounded) for its SelectionNotify, read the property.

#include "XClient.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <QElapsedTimer>

#include <poll.h>

namespace {

constexpr int kPollMs = 20;
constexpr long kMaxLongs = 1 << 20; // 4 MiB of text, far above any readout

} // namespace

QString XClient::clipboardText(int timeoutMs)
{
    if (!m_display)
        return {};
    Display *display = m_display;
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom target = XInternAtom(display, "SCOPELET_E2E_CLIPBOARD", False);
    // Without an owner there is nothing to convert, so the call returns at once instead of using
    // up the timeout.
    if (XGetSelectionOwner(display, clipboard) == None)
        return {};
    // Never mapped: it only receives the property and the reply. Being new for each call, it also
    // tells this answer from a late one to an earlier call.
    const Window requestor =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XConvertSelection(display, clipboard, utf8, target, requestor, CurrentTime);
    XFlush(display);

    QString text;
    bool answered = false;
    QElapsedTimer clock;
    clock.start();
    while (!answered && clock.elapsed() < timeoutMs) {
        // Empties Xlib's own queue before polling, because events already read from the socket
        // would not wake poll(). Events other than our answer are dropped.
        while (!answered && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != SelectionNotify || event.xselection.requestor != requestor)
                continue;
            answered = true;
            // The owner refused the conversion; this counts as an answer, so the wait ends with
            // empty text.
            if (event.xselection.property == None)
                break;
            Atom type = None;
            int format = 0;
            unsigned long count = 0;
            unsigned long after = 0;
            unsigned char *data = nullptr;
            if (XGetWindowProperty(display, requestor, target, 0, kMaxLongs, True, AnyPropertyType,
                                   &type, &format, &count, &after, &data)
                    == Success
                && data) {
                // Only 8-bit data is taken as text; a property of another format is just freed.
                if (format == 8)
                    text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(count));
                XFree(data);
            }
        }
        if (!answered) {
            // Sleeps until the server sends something, but at most 20 ms, so the timeout is
            // overrun by little more than that.
            pollfd connection{ConnectionNumber(display), POLLIN, 0};
            ::poll(&connection, 1, kPollMs);
        }
    }
    // Destroying the window also removes any property still on it.
    XDestroyWindow(display, requestor);
    XSync(display, False);
    return text;
}
