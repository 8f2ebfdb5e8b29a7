#pragma once
// A browser window that is never shown: it keeps the page at which the user
// left the login window open for the rest of the run.
#include <QWidget>

namespace platform {
class WebBrowser;
}

class frmHiddenBrowser : public QWidget {
    Q_OBJECT
public:
    // The one hidden window, made on first use and owned by `owner` (the main
    // window), so it lives until the program ends.
    static frmHiddenBrowser* Instance(QWidget* owner = nullptr);
    // The hidden window when it has been made, else null.
    static frmHiddenBrowser* Existing();

    platform::WebBrowser* WebBrowser1 = nullptr;

private:
    explicit frmHiddenBrowser(QWidget* owner);
};
