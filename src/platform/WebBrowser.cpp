#include "platform/WebBrowser.h"

#include "platform/BrowserCookieFile.h"
#include "platform/Inet.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QQuickWindow>
#include <QResizeEvent>
#include <QSGRendererInterface>
#include <QStandardPaths>
#include <QWebEngineCookieStore>
#include <QWebEngineHistory>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <unistd.h>

namespace platform {
namespace {

struct ProfileUse {
    QWebEngineProfile* profile = nullptr;
    int browsers = 0;
};

// One profile per storage folder, alive while a browser uses it.
QHash<QString, ProfileUse>& Profiles() {
    static QHash<QString, ProfileUse> profiles;
    return profiles;
}

// The engine keys profiles by name; the folder is set apart from the name.
QString NewProfileName() {
    static int made = 0;
    return QStringLiteral("Velmora_player-%1").arg(++made);
}

// The engine makes a named profile's first folder (and keeps its preferences
// there) under the application's data location before any other folder can be
// set. For that moment the location is `folder` itself, so that nothing is
// written outside it.
QWebEngineProfile* MakeProfile(const QString& folder) {
    // The engine starts, and reads the application's name for its own
    // switches, with its first profile: one that keeps nothing starts it first.
    { const QWebEngineProfile engineStarts; }
    const QString organisation = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    const QString generic = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const bool inside = !generic.isEmpty() && folder.startsWith(generic + QLatin1Char('/'));
    if (inside) {
        QCoreApplication::setOrganizationName(QString());
        QCoreApplication::setApplicationName(QDir(generic).relativeFilePath(folder));
    }
    auto* profile = new QWebEngineProfile(NewProfileName());
    if (inside) {
        QCoreApplication::setOrganizationName(organisation);
        QCoreApplication::setApplicationName(application);
    }
    return profile;
}

QWebEngineProfile* UseProfile(const QString& folder) {
    ProfileUse& use = Profiles()[folder];
    if (!use.profile) {
        QWebEngineProfile* profile = MakeProfile(folder);
        profile->setPersistentStoragePath(folder);
        profile->setCachePath(folder + QStringLiteral("/Cache"));
        // The program's page fetches share the browser's cookies: those it kept
        // from an earlier run (the engine never reports what it loads from
        // disk), then every cookie it adds or drops.
        QNetworkCookieJar* jar = Inet::SharedCookieJar();
        for (const QNetworkCookie& cookie :
             ReadStoredCookies(folder + QStringLiteral("/Cookies"), QDateTime::currentDateTimeUtc()))
            jar->insertCookie(cookie);
        QWebEngineCookieStore* store = profile->cookieStore();
        QObject::connect(store, &QWebEngineCookieStore::cookieAdded, store,
                         [](const QNetworkCookie& cookie) { Inet::SharedCookieJar()->insertCookie(cookie); });
        QObject::connect(store, &QWebEngineCookieStore::cookieRemoved, store,
                         [](const QNetworkCookie& cookie) { Inet::SharedCookieJar()->deleteCookie(cookie); });
        use.profile = profile;
    }
    ++use.browsers;
    return use.profile;
}

void DropProfile(const QString& folder) {
    auto it = Profiles().find(folder);
    if (it == Profiles().end()) return;
    if (--it->browsers > 0) return;
    // Later, so that the engine has let go of the page that used it.
    it->profile->deleteLater();
    Profiles().erase(it);
}

}  // namespace

QByteArray EngineFlags(const QByteArray& userFlags) {
    // The engine starts a second, unsandboxed template process for helpers
    // that run outside the sandbox; this browser needs none (its graphics and
    // network run in the program itself), and one that ever does is started
    // on its own. The sandboxed template of the pages stays.
    static const QByteArray ours[] = {"--no-unsandboxed-zygote"};
    QList<QByteArray> named;
    for (const QByteArray& word : userFlags.simplified().split(' '))
        named << word.mid(word.startsWith("--") ? 2 : word.startsWith('-') ? 1 : 0).split('=').value(0);
    QList<QByteArray> flags;
    for (const QByteArray& flag : ours)
        if (!named.contains(flag.mid(2).split('=').value(0))) flags << flag;
    if (!userFlags.simplified().isEmpty()) flags << userFlags.simplified();
    return flags.join(' ');
}

void PrepareWebBrowserEngine() {
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The pages are drawn in software: a login page needs no graphics card,
    // and the engine then keeps no OpenGL compositor and contexts of its own
    // (about 30 MB). A scene graph or graphics interface the user chose wins.
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND") && !qEnvironmentVariableIsSet("QMLSCENE_DEVICE") &&
        !qEnvironmentVariableIsSet("QSG_RHI_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", EngineFlags(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")));
}

class WebBrowser::Page : public QWebEnginePage {
public:
    Page(QWebEngineProfile* profile, WebBrowser* owner) : QWebEnginePage(profile, owner), m_owner(owner) {
        connect(this, &QWebEnginePage::newWindowRequested, this,
                [owner](QWebEngineNewWindowRequest& request) { owner->OpenNewWindow(request); });
        connect(this, &QWebEnginePage::windowCloseRequested, this, [owner, this] { owner->ClosePage(this); });
    }

protected:
    void javaScriptAlert(const QUrl& origin, const QString& message) override {
        if (!m_owner->Silent()) QWebEnginePage::javaScriptAlert(origin, message);
    }
    // Also asked before the page is left ("leave this page?"): silent leaves.
    bool javaScriptConfirm(const QUrl& origin, const QString& message) override {
        return m_owner->Silent() ? true : QWebEnginePage::javaScriptConfirm(origin, message);
    }
    bool javaScriptPrompt(const QUrl& origin, const QString& message, const QString& defaultValue,
                          QString* result) override {
        return m_owner->Silent() ? false : QWebEnginePage::javaScriptPrompt(origin, message, defaultValue, result);
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override {
        if (!m_owner->Silent()) QWebEnginePage::javaScriptConsoleMessage(level, message, line, source);
    }

private:
    WebBrowser* m_owner;
};

WebBrowser::WebBrowser(const QString& storageFolder, QWidget* parent)
    : QWidget(parent), m_storageFolder(storageFolder) {
    m_view = new QWebEngineView(this);
    m_view->setGeometry(rect());
    ShowPage(new Page(UseProfile(m_storageFolder), this));
}

WebBrowser::~WebBrowser() {
    disconnect(m_page, nullptr, this, nullptr);
    // The pages go before their profile.
    delete m_view;
    delete m_page;
    qDeleteAll(m_openers);
    DropProfile(m_storageFolder);
}

void WebBrowser::ShowPage(Page* page) {
    if (m_page) disconnect(m_page, nullptr, this, nullptr);
    m_page = page;
    m_view->setPage(page);
    connect(page, &QWebEnginePage::urlChanged, this, &WebBrowser::NavigateComplete2);
    connect(page, &QWebEnginePage::loadFinished, this, &WebBrowser::NavigateComplete2);
}

// A link, form or script that asks for a new window opens in a new page of the
// same profile, shown in the one window in front of the page shown so far,
// which is kept for Back. The request itself is taken over, so a form's POST
// keeps its method and body.
void WebBrowser::OpenNewWindow(QWebEngineNewWindowRequest& request) {
    auto* page = new Page(m_page->profile(), this);
    request.openIn(page);
    m_openers.append(m_page);
    // Later: the oldest may be the page whose request is being answered.
    while (m_openersKept >= 0 && m_openers.size() > m_openersKept) m_openers.takeFirst()->deleteLater();
    ShowPage(page);
    emit NavigateComplete2();
}

// A page that asks to close itself (window.close()), as the window it would
// have had closes: the page shown gives way to the page that opened it, one
// kept for the way back leaves it. The browser's first page stays.
void WebBrowser::ClosePage(Page* page) {
    if (page == m_page) {
        ReturnToOpener();
        return;
    }
    if (m_openers.removeOne(page)) page->deleteLater();
}

void WebBrowser::ReturnToOpener() {
    if (m_openers.isEmpty()) return;
    Page* opened = m_page;
    ShowPage(m_openers.takeLast());
    // Later: the engine may still be delivering the page's own events.
    opened->deleteLater();
    emit NavigateComplete2();
}

void WebBrowser::setOpenersKept(qsizetype most) {
    m_openersKept = most;
}

void WebBrowser::setSilent(bool silent) {
    m_silent = silent;
}

void WebBrowser::Navigate2(const QString& url) {
    if (url.isEmpty()) return;
    m_page->load(QUrl::fromUserInput(url));
}

void WebBrowser::GoBack() {
    if (m_page->history()->canGoBack()) {
        m_page->history()->back();
        return;
    }
    // Back from a new window's first page: the page that asked for it again,
    // as it was left.
    ReturnToOpener();
}

QString WebBrowser::LocationURL() const {
    return m_page->url().toString();
}

void WebBrowser::resizeEvent(QResizeEvent* event) {
    m_view->setGeometry(QRect(QPoint(0, 0), event->size()));
    QWidget::resizeEvent(event);
}

}  // namespace platform
