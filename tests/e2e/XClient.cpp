/*
 * Talks to the X server directly through Xlib to list a process's windows, copy screen pixels and
 * ask a window to close. open() must succeed first; without a connection the calls return an empty
 * or false result. Windows belong to other programs and may vanish between two requests, so the
 * code relies on an error handler that ignores errors and on checking each call's status. Memory
 * that Xlib hands out is released with Xlib's own functions.
 */
#include "XClient.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace {

// Xlib's default handler ends the process on an error reply; with this one the failing call just
// reports failure to its caller.
int ignoreError(Display *, XErrorEvent *) { return 0; }

struct XFreeDeleter {
    void operator()(void *p) const
    {
        if (p)
            XFree(p);
    }
};

// A window property of 32-bit items (format 32), empty when absent.
QList<unsigned long> cardinals(Display *display, Window window, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    QList<unsigned long> values;
    // The length counts 32-bit units, so at most 16 items are read.
    if (XGetWindowProperty(display, window, property, 0, 16, False, AnyPropertyType, &type, &format,
                           &count, &after, &data)
        != Success)
        return values;
    std::unique_ptr<unsigned char, XFreeDeleter> owner(data);
    if (format == 32 && data) {
        // Xlib delivers format 32 items as C longs, which take eight bytes each on 64-bit Linux;
        // reading them as 32-bit integers would give wrong values.
        const auto *items = reinterpret_cast<const unsigned long *>(data);
        for (unsigned long i = 0; i < count; ++i)
            values.append(items[i]);
    }
    return values;
}

QString utf8Property(Display *display, Window window, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    // 1024 units of 32 bits are 4096 bytes; a longer text is cut there.
    if (XGetWindowProperty(display, window, property, 0, 1024, False, AnyPropertyType, &type,
                           &format, &count, &after, &data)
        != Success)
        return {};
    std::unique_ptr<unsigned char, XFreeDeleter> owner(data);
    // An absent property is still reported as Success, but with format 0, and so ends here as an
    // empty string.
    if (format != 8 || !data)
        return {};
    return QString::fromUtf8(reinterpret_cast<const char *>(data), int(count));
}

} // namespace

XClient::~XClient() { close(); }

void XClient::close()
{
    if (m_display)
        XCloseDisplay(m_display);
    // Cleared so that the destructor does not close the connection a second time after an explicit
    // close().
    m_display = nullptr;
}

bool XClient::open(const QString &display)
{
    // The handler applies to the whole process, not just to this connection.
    XSetErrorHandler(ignoreError);
    m_display = XOpenDisplay(display.toLocal8Bit().constData());
    return m_display != nullptr;
}

QList<TopWindow> XClient::windowsOf(qint64 pid)
{
    QList<TopWindow> windows;
    if (!m_display)
        return windows;
    const Atom pidAtom = XInternAtom(m_display, "_NET_WM_PID", False);
    const Atom nameAtom = XInternAtom(m_display, "_NET_WM_NAME", False);
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count))
        return windows;
    std::unique_ptr<Window, XFreeDeleter> owner(children);
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        // Fails for a window that has gone since XQueryTree; it is skipped like an unmapped one.
        if (!XGetWindowAttributes(m_display, children[i], &attributes)
            || attributes.map_state != IsViewable)
            continue;
        const QList<unsigned long> owners = cardinals(m_display, children[i], pidAtom);
        if (owners.isEmpty() || qint64(owners.first()) != pid)
            continue;
        // Attributes give the position relative to the parent, which is the root here, so x and y
        // are screen coordinates.
        windows.append({children[i], utf8Property(m_display, children[i], nameAtom),
                        QRect(attributes.x, attributes.y, attributes.width, attributes.height)});
    }
    return windows;
}

QImage XClient::grab(const QRect &rect)
{
    if (!m_display)
        return {};
    // Reads the root window, so whatever covers a window is in the picture too. A rect reaching
    // beyond the screen makes the request fail and gives a null image.
    XImage *raw = XGetImage(m_display, DefaultRootWindow(m_display), rect.x(), rect.y(),
                            unsigned(rect.width()), unsigned(rect.height()), AllPlanes, ZPixmap);
    if (!raw)
        return {};
    QImage image(rect.size(), QImage::Format_RGB32);
    for (int y = 0; y < rect.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < rect.width(); ++x) {
            // For pixel 0x336699 the masks and shifts below give red 0x33, green 0x66 and blue
            // 0x99.
            const unsigned long pixel = XGetPixel(raw, x, y);
            // Xvfb's 24-bit visual: eight bits each, red highest.
            line[x] = qRgb(int((pixel & raw->red_mask) >> 16), int((pixel & raw->green_mask) >> 8),
                           int(pixel & raw->blue_mask));
        }
    }
    // Frees the pixel data along with the structure; image holds its own copy.
    XDestroyImage(raw);
    return image;
}

bool XClient::requestClose(unsigned long window)
{
    if (!m_display)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window. True means
    // that it was sent, not that the window closed.
    const bool sent = XSendEvent(m_display, window, False, NoEventMask, &event) != 0;
    // Without this the event could stay in Xlib's output buffer while the test waits for the
    // window to go.
    XSync(m_display, False);
    return sent;
}
