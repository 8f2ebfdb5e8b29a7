#pragma once
// Mouse and key input through the display server (the XTest extension), the
// way a user's hand gives it: the events pass through X like real ones, with the
// server's own timestamps, pointer grabs and window stacking, and reach every
// client on the display, also another process's windows.
#include <QPoint>
#include <QRect>
#include <QString>

struct _XDisplay;

class RealInput {
public:
    RealInput();  // connects to $DISPLAY
    ~RealInput();
    RealInput(const RealInput&) = delete;
    RealInput& operator=(const RealInput&) = delete;

    bool isOpen() const;

    // Positions are on the screen (global). Each call returns once the server
    // has taken the events.
    void moveTo(QPoint at);
    void press(int button = 1);
    void release(int button = 1);
    void click(QPoint at, int button = 1);
    // Two clicks handed over together, so that every client sees a double-click
    // however busy the machine is.
    void doubleClick(QPoint at);
    // Presses and releases the key of an X key symbol (XK_Escape ...); it goes
    // to the window that has the display's input focus.
    void key(unsigned long keysym);

    // The screen rectangle of the first viewable top-level window whose title
    // is `title`, of any client; empty when there is none.
    QRect windowNamed(const QString& title) const;
    // Asks that window to close, as a window manager's close box does; false
    // when there is none.
    bool closeWindowNamed(const QString& title);

private:
    void flush();
    unsigned long findWindow(const QString& title) const;  // 0 when there is none
    _XDisplay* m_display = nullptr;
};
