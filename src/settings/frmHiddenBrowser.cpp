#include "settings/frmHiddenBrowser.h"

#include "core/Folders.h"
#include "platform/FreeMemory.h"
#include "platform/WebBrowser.h"

#include <QPointer>

namespace {
QPointer<frmHiddenBrowser>& TheHiddenBrowser() {
    static QPointer<frmHiddenBrowser> window;
    return window;
}
}  // namespace

frmHiddenBrowser::frmHiddenBrowser(QWidget* owner) : QWidget(owner, Qt::Window) {
    setAttribute(Qt::WA_QuitOnClose, false);
    WebBrowser1 = new platform::WebBrowser(BrowserStorageFolder(), this);
    WebBrowser1->setSilent(true);
    // Nobody steps back here: only the page that opened the one shown is kept,
    // for a page that closes itself.
    WebBrowser1->setOpenersKept(1);
    // The page arrives here when the login window has gone: the start-up's
    // windows and pages have left their free memory behind by then.
    connect(WebBrowser1, &platform::WebBrowser::NavigateComplete2, this, [] { platform::ReturnFreeMemory(); });
}

frmHiddenBrowser* frmHiddenBrowser::Instance(QWidget* owner) {
    if (!TheHiddenBrowser()) TheHiddenBrowser() = new frmHiddenBrowser(owner);
    return TheHiddenBrowser();
}

frmHiddenBrowser* frmHiddenBrowser::Existing() {
    return TheHiddenBrowser();
}
