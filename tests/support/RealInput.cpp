#include "support/RealInput.h"

#include <QByteArray>
#include <functional>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

RealInput::RealInput() {
    m_display = XOpenDisplay(nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    if (m_display && !XTestQueryExtension(m_display, &event, &error, &major, &minor)) {
        XCloseDisplay(m_display);
        m_display = nullptr;
    }
}

RealInput::~RealInput() {
    if (m_display) XCloseDisplay(m_display);
}

bool RealInput::isOpen() const {
    return m_display != nullptr;
}

void RealInput::flush() {
    XSync(m_display, False);
}

void RealInput::moveTo(QPoint at) {
    if (!m_display) return;
    XTestFakeMotionEvent(m_display, -1, at.x(), at.y(), CurrentTime);
    flush();
}

void RealInput::press(int button) {
    if (!m_display) return;
    XTestFakeButtonEvent(m_display, static_cast<unsigned>(button), True, CurrentTime);
    flush();
}

void RealInput::release(int button) {
    if (!m_display) return;
    XTestFakeButtonEvent(m_display, static_cast<unsigned>(button), False, CurrentTime);
    flush();
}

void RealInput::click(QPoint at, int button) {
    moveTo(at);
    press(button);
    release(button);
}

void RealInput::doubleClick(QPoint at) {
    if (!m_display) return;
    moveTo(at);
    for (int i = 0; i < 2; ++i) {
        XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
        XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
    }
    flush();
}

void RealInput::key(unsigned long keysym) {
    if (!m_display) return;
    const KeyCode code = XKeysymToKeycode(m_display, keysym);
    if (code == 0) return;
    XTestFakeKeyEvent(m_display, code, True, CurrentTime);
    XTestFakeKeyEvent(m_display, code, False, CurrentTime);
    flush();
}

unsigned long RealInput::findWindow(const QString& title) const {
    if (!m_display) return 0;
    const QByteArray wanted = title.toUtf8();
    const Atom netName = XInternAtom(m_display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(m_display, "UTF8_STRING", False);
    const Window root = DefaultRootWindow(m_display);

    auto nameOf = [&](Window window) {
        QByteArray name;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after,
                               &data) == Success &&
            data) {
            name = QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(count));
            XFree(data);
        }
        if (name.isEmpty()) {
            char* plain = nullptr;
            if (XFetchName(m_display, window, &plain) && plain) {
                name = plain;
                XFree(plain);
            }
        }
        return name;
    };

    Window parent = 0, rootReturn = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (!XQueryTree(m_display, root, &rootReturn, &parent, &children, &count)) return 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        if (nameOf(children[i]) == wanted) found = children[i];
    }
    if (children) XFree(children);
    return found;
}

QRect RealInput::windowNamed(const QString& title) const {
    const Window window = findWindow(title);
    XWindowAttributes attributes;
    if (!window || !XGetWindowAttributes(m_display, window, &attributes)) return {};
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
    return QRect(x, y, attributes.width, attributes.height);
}

bool RealInput::closeWindowNamed(const QString& title) {
    const Window window = findWindow(title);
    if (!window) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(m_display, window, False, NoEventMask, &event);
    flush();
    return true;
}
