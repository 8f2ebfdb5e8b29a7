#pragma once
// The web browser control: an embedded browser (Qt WebEngine) with the few
// operations the program uses. Nothing else in the program includes the engine.
//
// Browsers made with the same storage folder share one persistent profile
// there (cookies, cache, site data), so a login survives the window that made
// it and the next run. Every cookie the profile holds is mirrored into the
// transfer control's shared cookie jar (Inet::SharedCookieJar), so the
// program's own page fetches carry the browser's login.
#include <QList>
#include <QString>
#include <QWidget>

class QWebEngineNewWindowRequest;
class QWebEngineView;

namespace platform {

// Called before the application object is made, when the engine reads its
// switches: the engine's sandbox cannot run as root, so a root user runs the
// browser without it; the pages are drawn in software; the engine gets the
// switches of EngineFlags. What the user's environment already says wins.
void PrepareWebBrowserEngine();

// The engine's switches (QTWEBENGINE_CHROMIUM_FLAGS) the program runs with,
// given the user's own: the program's first, each left out when the user's
// name it, then the user's.
QByteArray EngineFlags(const QByteArray& userFlags);

class WebBrowser : public QWidget {
    Q_OBJECT
public:
    explicit WebBrowser(const QString& storageFolder, QWidget* parent = nullptr);
    ~WebBrowser() override;

    // Silent: the page's script dialogs (alert, confirm, prompt, the question
    // before leaving a page) never show; confirm and leaving count as "OK",
    // a prompt as cancelled. Off by default.
    void setSilent(bool silent);
    bool Silent() const { return m_silent; }

    // How many pages that asked for a new window are kept, in the order they
    // asked, as the way back from the windows they opened (Back, and a page
    // that closes itself); beyond it the oldest goes. No limit by default, so
    // Back leads all the way home; a browser that lives for the whole run and
    // is never stepped back in keeps few, or a page that keeps opening
    // windows would pile up pages without end.
    void setOpenersKept(qsizetype most);

    void Navigate2(const QString& url);
    // One page back in the history; from the first page of a new window (a
    // link, form or script that asked for one), the page that asked for it;
    // nothing without an earlier page.
    void GoBack();
    // The address the browser shows now (empty before the first navigation).
    QString LocationURL() const;

    // The engine's view, for tests that look at the page, run script in it or
    // read its history.
    QWebEngineView* view() const { return m_view; }

signals:
    // The browser arrived at an address or finished loading a page.
    void NavigateComplete2();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Page;
    void ShowPage(Page* page);
    void OpenNewWindow(QWebEngineNewWindowRequest& request);
    void ClosePage(Page* page);
    void ReturnToOpener();

    QWebEngineView* m_view = nullptr;
    Page* m_page = nullptr;   // the page the view shows
    QList<Page*> m_openers;   // the pages new windows opened in front of, the latest last: Back's way home
    qsizetype m_openersKept = -1;  // at most this many in m_openers; -1: no limit
    QString m_storageFolder;
    bool m_silent = false;
};

}  // namespace platform
