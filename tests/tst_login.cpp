// The login window and the hidden browser with the real browser engine under
// Xvfb: a login through the demo service's own form, the member word from the
// browser's address, the cookies shared with the program's page fetches (and
// dropped with the browser's), the persistent profile, back, fitting, silent
// pages, and a service that is down or never answers.
#include "core/Folders.h"
#include "core/Shared.h"
#include "core/modIniEdit.h"
#include "mainwindow/Form1.h"
#include "player/Form2.h"
#include "platform/BrowserCookieFile.h"
#include "platform/Inet.h"
#include "platform/WebBrowser.h"
#include "settings/frmBrowser.h"
#include "settings/frmHiddenBrowser.h"
#include "support/DemoService.h"
#include "support/PageScript.h"
#include "support/PageServer.h"
#include "support/RealInput.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QListWidget>
#include <QLineEdit>
#include <QNetworkCookie>
#include <QPushButton>
#include <QRadioButton>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtTest>
#include <algorithm>
#include <memory>

#include <X11/keysym.h>

namespace {

constexpr int kLoadTimeoutMs = 60000;
const QString kNoHit = QStringLiteral("見つかりませんでした");

QStringList JarCookieNames() {
    QStringList names;
    for (const QNetworkCookie& c : platform::Inet::SharedCookieJar()->cookiesForUrl(QUrl(QStringLiteral("http://127.0.0.1/"))))
        names << QString::fromLatin1(c.name());
    names.sort();
    return names;
}

QStringList StoredCookieNames() {
    QStringList names;
    for (const QNetworkCookie& c :
         platform::ReadStoredCookies(BrowserStorageFolder() + QStringLiteral("/Cookies"), QDateTime::currentDateTimeUtc()))
        names << QString::fromLatin1(c.name());
    return names;
}

// The value of a script expression in the browser's page, waiting for it.
QVariant Evaluate(platform::WebBrowser* browser, const QString& script) {
    return RunPageScript(browser->view()->page(), script, kLoadTimeoutMs);
}

// True once the page's document has loaded and `selector` matches in it.
bool PageHas(platform::WebBrowser* browser, const QString& selector) {
    return Evaluate(browser, QStringLiteral("document.readyState === 'complete' && !!document.querySelector('%1')")
                                 .arg(selector))
        .toBool();
}

// A script that fills the demo service's login form in the page as a user
// would (the demo account, member path "yahoo") and sends it, into `target`
// when one is given.
QString DemoLoginScript(const QString& target = QString()) {
    return QStringLiteral("var f = document.querySelector('form.login');"
                          "f.querySelector('input[name=user]').value = 'demo';"
                          "f.querySelector('input[name=password]').value = 'demo';"
                          "f.querySelector('select[name=member]').value = 'yahoo';"
                          "f.target = '%1';"
                          "f.submit();")
        .arg(target);
}

void SubmitDemoLogin(platform::WebBrowser* browser) {
    browser->view()->page()->runJavaScript(DemoLoginScript());
}

// Counts the releases of one key that reach a widget itself.
struct KeySeen : QObject {
    KeySeen(QWidget* widget, int key) : m_key(key) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(event)->key() == m_key) ++released;
        return false;
    }
    int released = 0;

private:
    int m_key;
};

}  // namespace

class TestLogin : public QObject {
    Q_OBJECT

    std::unique_ptr<DemoService> service;
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<Form1> form;
    std::unique_ptr<frmBrowser> login;
    QStringList modalsSeen;
    QTimer modalWatch;

    frmBrowser* openLogin() {
        login = std::make_unique<frmBrowser>(form.get());
        login->open();
        if (!QTest::qWaitForWindowExposed(login.get())) return nullptr;
        return login.get();
    }
    void search(const QString& text) {
        form->Text1->setText(text);
        form->Option1[0]->setChecked(true);
        form->Option2[0]->setChecked(true);
        QTest::mouseClick(form->Command18, Qt::LeftButton);  // returns when the search has ended
    }
    QStringList listed() const {
        QStringList lines;
        for (int i = 0; i < form->List1->count(); ++i) lines << form->List1->item(i)->text();
        return lines;
    }

private slots:
    void initTestCase() {
        service = std::make_unique<DemoService>();
        QVERIFY2(service->isRunning(), qPrintable(service->errorString()));
        // Any window other than the ones under test that turns up (a script
        // dialog, a message box, a second browser window) is recorded.
        connect(&modalWatch, &QTimer::timeout, this, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (!w->isVisible() || w == form.get() || w == login.get() || (form && w == static_cast<QWidget*>(form->form2()))) continue;
                const QString name = QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->windowTitle();
                if (!modalsSeen.contains(name)) modalsSeen << name;
            }
        });
        modalWatch.start(10);
    }

    void init() {
        env = std::make_unique<TestEnv>();
        ResetSharedState();
        qputenv("VELMORA_SERVICE_URL", service->baseUrl().toUtf8());
        service->control(QStringLiteral("reset"));
        service->control(QStringLiteral("sessions/clear"));
        ClearCookieJar();
        modalsSeen.clear();
        form = std::make_unique<Form1>();
        form->timFocus->stop();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    void cleanup() {
        login.reset();
        form.reset();
        env.reset();
    }

    void memberWordInAddress_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("word");
        QTest::newRow("yahoo") << QStringLiteral("http://127.0.0.1:8931/yahoo/") << QStringLiteral("yahoo");
        QTest::newRow("nifty before free") << QStringLiteral("http://x/free/?from=nifty") << QStringLiteral("nifty");
        QTest::newRow("free after nifty in the address") << QStringLiteral("http://nifty.x/free/") << QStringLiteral("nifty");
        QTest::newRow("capital Yahoo") << QStringLiteral("http://x/Yahoo/") << QString();
        QTest::newRow("so-net") << QStringLiteral("https://x/so-net/member.php") << QStringLiteral("so-net");
        QTest::newRow("biglobe before free") << QStringLiteral("http://freebie.biglobe.x/") << QStringLiteral("biglobe");
        QTest::newRow("inside a word") << QStringLiteral("http://x/?freely") << QStringLiteral("free");
        QTest::newRow("none") << QStringLiteral("http://127.0.0.1:8931/") << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    void memberWordInAddress() {
        QFETCH(QString, address);
        QFETCH(QString, word);
        QCOMPARE(MemberWordInAddress(address), word);
    }

    // The engine's switches: the program's own, unless the user's name them;
    // the user's kept as they are, after the program's.
    void engineFlags_data() {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QByteArray>("flags");
        QTest::newRow("none") << QByteArray() << QByteArray("--no-unsandboxed-zygote");
        QTest::newRow("blank") << QByteArray("  ") << QByteArray("--no-unsandboxed-zygote");
        QTest::newRow("others") << QByteArray("--js-flags=--max-old-space-size=64  --lang=ja")
                                << QByteArray("--no-unsandboxed-zygote --js-flags=--max-old-space-size=64 --lang=ja");
        QTest::newRow("the user's own") << QByteArray("--lang=ja --no-unsandboxed-zygote")
                                        << QByteArray("--lang=ja --no-unsandboxed-zygote");
        QTest::newRow("one dash, with a value") << QByteArray("-no-unsandboxed-zygote=1")
                                                << QByteArray("-no-unsandboxed-zygote=1");
        QTest::newRow("a longer name") << QByteArray("--no-unsandboxed-zygote-x")
                                       << QByteArray("--no-unsandboxed-zygote --no-unsandboxed-zygote-x");
    }

    void engineFlags() {
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, flags);
        QCOMPARE(platform::EngineFlags(user), flags);
        // Applied again (a second set-up) it adds nothing.
        QCOMPARE(platform::EngineFlags(flags), flags);
    }

    void windowAtOpening() {
        frmBrowser* w = openLogin();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(),
                 QStringLiteral("ヴェルモラにログインしてください　（ログイン完了後、この画面をとじるとプレーヤーが起動します）"));
        QVERIFY(w->isModal());
        QCOMPARE(w->Command1->text(), QStringLiteral("←戻る"));
        QCOMPARE(w->Command1->pos(), QPoint(0, 0));
        QVERIFY(w->WebBrowser1->Silent());
        QTRY_COMPARE_WITH_TIMEOUT(w->WebBrowser1->LocationURL(), service->baseUrl(), kLoadTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(PageHas(w->WebBrowser1, QStringLiteral("form.login")), kLoadTimeoutMs);
        // The top page shows the demo account.
        QVERIFY(Evaluate(w->WebBrowser1, QStringLiteral("document.body.innerText")).toString().contains(
            QStringLiteral("demo")));
        QCOMPARE(MemberPath, QString());
        QVERIFY(modalsSeen.isEmpty());
    }

    // The whole way of a user: the top page, the login form filled in the
    // page, the member page, the window closed, a search from the main window.
    void loginSharesCookiesWithSearch() {
        frmBrowser* w = openLogin();
        QVERIFY(w);
        QTRY_VERIFY_WITH_TIMEOUT(PageHas(w->WebBrowser1, QStringLiteral("form.login")), kLoadTimeoutMs);
        SubmitDemoLogin(w->WebBrowser1);

        QTRY_COMPARE_WITH_TIMEOUT(MemberPath, QStringLiteral("yahoo"), kLoadTimeoutMs);
        QCOMPARE(ReadIni(QStringLiteral("Payment"), QStringLiteral("Member")), QStringLiteral("yahoo"));
        QCOMPARE(w->WebBrowser1->LocationURL(), service->baseUrl() + QStringLiteral("yahoo/"));
        QTRY_VERIFY_WITH_TIMEOUT(PageHas(w->WebBrowser1, QStringLiteral("p.welcome")), kLoadTimeoutMs);
        QCOMPARE(JarCookieNames(), QStringList{QStringLiteral("VELMORA_SID")});

        w->close();
        QVERIFY(!w->isVisible());
        frmHiddenBrowser* hidden = frmHiddenBrowser::Existing();
        QVERIFY(hidden);
        QTRY_COMPARE_WITH_TIMEOUT(hidden->WebBrowser1->LocationURL(), service->baseUrl() + QStringLiteral("yahoo/"),
                                  kLoadTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(PageHas(hidden->WebBrowser1, QStringLiteral("p.welcome")), kLoadTimeoutMs);
        QVERIFY(!hidden->isVisible());
        login.reset();  // the hidden browser outlives the login window

        service->clearLog();
        search(QStringLiteral("あ"));
        QVERIFY(form->List1->count() > 30);
        QVERIFY(!listed().contains(kNoHit));
        const QStringList blocks = service->requestBlocks();
        QVERIFY(!blocks.isEmpty());
        QVERIFY2(blocks[0].startsWith(QStringLiteral("GET /yahoo/search_result.php?")), qPrintable(blocks[0]));
        QVERIFY2(blocks[0].contains(QStringLiteral("Cookie: VELMORA_SID=")), qPrintable(blocks[0]));

        // Logging out in the browser drops the cookie from the page fetches too.
        hidden->WebBrowser1->Navigate2(service->baseUrl() + QStringLiteral("logout"));
        QTRY_VERIFY_WITH_TIMEOUT(JarCookieNames().isEmpty(), kLoadTimeoutMs);
        search(QStringLiteral("あ"));
        QCOMPARE(listed(), QStringList{kNoHit});
        QVERIFY(modalsSeen.isEmpty());
    }

    // The address the browser arrives at decides; with no word in it nothing changes.
    void memberWordFromBrowserAddress_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("word");
        QTest::newRow("yahoo") << QStringLiteral("yahoo/index.html") << QStringLiteral("yahoo");
        QTest::newRow("free and nifty") << QStringLiteral("free/nifty.html") << QStringLiteral("nifty");
        QTest::newRow("Yahoo") << QStringLiteral("Yahoo/") << QStringLiteral("biglobe");
        QTest::newRow("none") << QStringLiteral("other/page.html") << QStringLiteral("biglobe");
    }

    void memberWordFromBrowserAddress() {
        QFETCH(QString, path);
        QFETCH(QString, word);
        PageServer pages;
        pages.setHtml("/" + path.toLatin1(), QStringLiteral("<html><body><p id=\"here\">page</p></body></html>"));
        qputenv("VELMORA_SERVICE_URL", pages.baseUrl().toUtf8());
        MemberPath = QStringLiteral("biglobe");
        WriteIni(QStringLiteral("Payment"), QStringLiteral("Member"), QStringLiteral("biglobe"));
        frmBrowser* w = openLogin();
        QVERIFY(w);
        QTRY_COMPARE_WITH_TIMEOUT(w->WebBrowser1->LocationURL(), pages.baseUrl(), kLoadTimeoutMs);

        w->WebBrowser1->Navigate2(pages.baseUrl() + path);

        QTRY_COMPARE_WITH_TIMEOUT(w->WebBrowser1->LocationURL(), pages.baseUrl() + path, kLoadTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(PageHas(w->WebBrowser1, QStringLiteral("#here")), kLoadTimeoutMs);
        QCOMPARE(MemberPath, word);
        QCOMPARE(ReadIni(QStringLiteral("Payment"), QStringLiteral("Member")), word);
        w->close();
    }

    // A link, a form or a script that asks for a new window: the request
    // reaches the service with its method (the login form's POST with its
    // fields, so the login succeeds and its cookie is shared), and Back,
    // clicked as a user does, leads from the page it opened to the page that
    // asked, with that page's own history; closing then hands the page shown
    // to the hidden browser.
    void backFromANewWindow_data() {
        QTest::addColumn<QString>("request");      // script run in the page that asks
        QTest::addColumn<QString>("arrives");      // the request line's start as the service sees it
        QTest::addColumn<QString>("opened");       // the opened page's path ...
        QTest::addColumn<QString>("shows");        // ... and what it shows
        QTest::addColumn<QStringList>("cookies");  // in the shared jar then
        QTest::newRow("target=_blank link")
            << QStringLiteral("var a = document.createElement('a');"
                              "a.href = '/nifty/'; a.target = '_blank';"
                              "document.body.appendChild(a); a.click();")
            << QStringLiteral("GET /nifty/ ") << QStringLiteral("nifty/") << QStringLiteral("form.login")
            << QStringList();
        QTest::newRow("target=_blank form (POST)")
            << DemoLoginScript(QStringLiteral("_blank")) << QStringLiteral("POST /login ") << QStringLiteral("yahoo/")
            << QStringLiteral("p.welcome") << QStringList{QStringLiteral("VELMORA_SID")};
        QTest::newRow("window.open") << QStringLiteral("window.open('/so-net/', '_blank');")
                                     << QStringLiteral("GET /so-net/ ") << QStringLiteral("so-net/")
                                     << QStringLiteral("form.login") << QStringList();
    }
    void backFromANewWindow() {
        QFETCH(QString, request);
        QFETCH(QString, arrives);
        QFETCH(QString, opened);
        QFETCH(QString, shows);
        QFETCH(QStringList, cookies);
        RealInput input;
        QVERIFY(input.isOpen());
        frmBrowser* w = openLogin();
        QVERIFY(w);
        QTRY_VERIFY_WITH_TIMEOUT(PageHas(w->WebBrowser1, QStringLiteral("form.login")), kLoadTimeoutMs);
        // The page that asks is the second of its history, with no member word.
        const QString opener = service->baseUrl() + QStringLiteral("index.html");
        w->WebBrowser1->Navigate2(opener);
        QTRY_COMPARE_WITH_TIMEOUT(w->WebBrowser1->LocationURL(), opener, kLoadTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(PageHas(w->WebBrowser1, QStringLiteral("form.login")), kLoadTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(input.windowNamed(w->windowTitle()), w->geometry(), kLoadTimeoutMs);
        service->clearLog();

        w->WebBrowser1->view()->page()->runJavaScript(request);

        QTRY_COMPARE_WITH_TIMEOUT(w->WebBrowser1->LocationURL(), service->baseUrl() + opened, kLoadTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(PageHas(w->WebBrowser1, shows), kLoadTimeoutMs);
        const QStringList blocks = service->requestBlocks();
        QVERIFY2(std::any_of(blocks.begin(), blocks.end(), [&](const QString& b) { return b.startsWith(arrives); }),
                 qPrintable(blocks.join(QLatin1Char('\n'))));
        QCOMPARE(MemberPath, MemberWordInAddress(opened));
        QTRY_COMPARE_WITH_TIMEOUT(JarCookieNames(), cookies, kLoadTimeoutMs);

        input.click(w->Command1->mapToGlobal(w->Command1->rect().center()));

        QTRY_COMPARE_WITH_TIMEOUT(w->WebBrowser1->LocationURL(), opener, kLoadTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(PageHas(w->WebBrowser1, QStringLiteral("form.login")), kLoadTimeoutMs);
        QVERIFY(w->WebBrowser1->view()->history()->canGoBack());
        QCOMPARE(MemberPath, MemberWordInAddress(opened));  // the opener's address has no word
        QVERIFY2(modalsSeen.isEmpty(), qPrintable(modalsSeen.join(QLatin1Char(','))));

        w->close();
        QTRY_COMPARE_WITH_TIMEOUT(frmHiddenBrowser::Existing()->WebBrowser1->LocationURL(), opener, kLoadTimeoutMs);
    }

    // A service page that keeps opening windows: the hidden browser, which
    // lives for the whole run and is never stepped back in, keeps a bounded
    // number of pages; the login window keeps every page that opened one, so
    // Back leads all the way home.
    void pageThatKeepsOpeningWindows_data() {
        QTest::addColumn<bool>("hidden");
        QTest::newRow("hidden browser") << true;
        QTest::newRow("login window") << false;
    }
    void pageThatKeepsOpeningWindows() {
        QFETCH(bool, hidden);
        constexpr int kWindows = 8;
        PageServer pages;
        pages.setHtml("/hop", QStringLiteral("<html><body><p id=\"hop\">hop</p><script>"
                                             "var n = +location.search.slice(1);"
                                             "if (n < %1) window.open('/hop?' + (n + 1), '_blank');"
                                             "</script></body></html>")
                                  .arg(kWindows));
        frmBrowser* w = hidden ? nullptr : openLogin();
        platform::WebBrowser* browser = w ? w->WebBrowser1 : frmHiddenBrowser::Instance(form.get())->WebBrowser1;
        const auto pagesHeld = [browser] {
            return browser->findChildren<QWebEnginePage*>(Qt::FindDirectChildrenOnly).size();
        };

        browser->Navigate2(pages.baseUrl() + QStringLiteral("hop?0"));

        const QString last = pages.baseUrl() + QStringLiteral("hop?%1").arg(kWindows);
        QTRY_COMPARE_WITH_TIMEOUT(browser->LocationURL(), last, kLoadTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(PageHas(browser, QStringLiteral("#hop")), kLoadTimeoutMs);
        if (hidden) {
            // The page shown and the one that opened it, for a page that closes itself.
            QTRY_COMPARE_WITH_TIMEOUT(pagesHeld(), 2, kLoadTimeoutMs);
            return;
        }
        QCOMPARE(pagesHeld(), kWindows + 1);
        for (int n = kWindows - 1; n >= 0; --n) {
            QTest::mouseClick(w->Command1, Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(browser->LocationURL(), pages.baseUrl() + QStringLiteral("hop?%1").arg(n),
                                      kLoadTimeoutMs);
        }
        QTRY_COMPARE_WITH_TIMEOUT(pagesHeld(), 1, kLoadTimeoutMs);
        w->close();
    }

    // A page opened for a new window that closes itself (window.close())
    // gives way to the page that opened it, as its window would have closed.
    void newWindowThatClosesItself_data() {
        QTest::addColumn<bool>("hidden");
        QTest::newRow("hidden browser") << true;
        QTest::newRow("login window") << false;
    }
    void newWindowThatClosesItself() {
        QFETCH(bool, hidden);
        PageServer pages;
        pages.setHtml("/opener", QStringLiteral("<html><body><p id=\"opener\">opener</p></body></html>"));
        pages.setHtml("/popup", QStringLiteral("<html><body><p id=\"popup\">popup</p></body></html>"));
        frmBrowser* w = hidden ? nullptr : openLogin();
        platform::WebBrowser* browser = w ? w->WebBrowser1 : frmHiddenBrowser::Instance(form.get())->WebBrowser1;
        const QString opener = pages.baseUrl() + QStringLiteral("opener");
        browser->Navigate2(opener);
        QTRY_COMPARE_WITH_TIMEOUT(browser->LocationURL(), opener, kLoadTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(PageHas(browser, QStringLiteral("#opener")), kLoadTimeoutMs);
        browser->view()->page()->runJavaScript(QStringLiteral("window.open('/popup', '_blank');"));
        QTRY_COMPARE_WITH_TIMEOUT(browser->LocationURL(), pages.baseUrl() + QStringLiteral("popup"), kLoadTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(PageHas(browser, QStringLiteral("#popup")), kLoadTimeoutMs);

        browser->view()->page()->runJavaScript(QStringLiteral("window.close();"));

        QTRY_COMPARE_WITH_TIMEOUT(browser->LocationURL(), opener, kLoadTimeoutMs);
        QVERIFY(PageHas(browser, QStringLiteral("#opener")));
        QTRY_COMPARE_WITH_TIMEOUT(browser->findChildren<QWebEnginePage*>(Qt::FindDirectChildrenOnly).size(), 1,
                                  kLoadTimeoutMs);
        if (w) w->close();
    }

    // Escape pressed anywhere in the window, the page included, leaves the
    // run's only login open.
    void escapeKeepsTheWindowOpen_data() {
        QTest::addColumn<bool>("inPage");
        QTest::newRow("in the page") << true;
        QTest::newRow("on the back button") << false;
    }
    void escapeKeepsTheWindowOpen() {
        QFETCH(bool, inPage);
        RealInput input;
        QVERIFY(input.isOpen());
        frmBrowser* w = openLogin();
        QVERIFY(w);
        QTRY_VERIFY_WITH_TIMEOUT(PageHas(w->WebBrowser1, QStringLiteral("form.login")), kLoadTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(input.windowNamed(w->windowTitle()), w->geometry(), kLoadTimeoutMs);
        QWidget* target = inPage ? static_cast<QWidget*>(w->WebBrowser1->view()) : w->Command1;
        input.click(target->mapToGlobal(QPoint(target->width() / 2, target->height() - 10)));
        QTRY_VERIFY_WITH_TIMEOUT(w->isActiveWindow() && target->hasFocus() == !inPage, kLoadTimeoutMs);

        // The key has been dealt with once its release has reached the window
        // itself: the page hands on, in order, what it leaves unhandled.
        KeySeen seen(w, Qt::Key_Escape);
        QSignalSpy finished(w, &QDialog::finished);
        input.key(XK_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(seen.released > 0, kLoadTimeoutMs);

        QVERIFY(w->isVisible());
        QCOMPARE(finished.count(), 0);
        w->close();
    }

    void backButton() {
        frmBrowser* w = openLogin();
        QVERIFY(w);
        QTRY_VERIFY_WITH_TIMEOUT(PageHas(w->WebBrowser1, QStringLiteral("form.login")), kLoadTimeoutMs);
        // Nothing earlier: nothing happens.
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        QVERIFY(!w->WebBrowser1->view()->history()->canGoBack());
        QCOMPARE(w->WebBrowser1->LocationURL(), service->baseUrl());
        QVERIFY(PageHas(w->WebBrowser1, QStringLiteral("form.login")));

        w->WebBrowser1->view()->page()->runJavaScript(QStringLiteral("location.href = '/free/';"));
        QTRY_COMPARE_WITH_TIMEOUT(w->WebBrowser1->LocationURL(), service->baseUrl() + QStringLiteral("free/"),
                                  kLoadTimeoutMs);
        QCOMPARE(MemberPath, QStringLiteral("free"));
        QTRY_VERIFY_WITH_TIMEOUT(w->WebBrowser1->view()->history()->canGoBack(), kLoadTimeoutMs);
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w->WebBrowser1->LocationURL(), service->baseUrl(), kLoadTimeoutMs);
        // The word found last stays when the address carries none.
        QCOMPARE(MemberPath, QStringLiteral("free"));
    }

    void browserFollowsWindowSize_data() {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QSize>("browser");
        QTest::newRow("large") << QSize(900, 600) << QSize(900 - 17, 600 - 40);
        QTest::newRow("small") << QSize(300, 200) << QSize(300 - 17, 200 - 40);
        QTest::newRow("too small: unchanged") << QSize(15, 30) << QSize(1024 - 17, 720 - 40);
    }

    void browserFollowsWindowSize() {
        QFETCH(QSize, window);
        QFETCH(QSize, browser);
        frmBrowser* w = openLogin();
        QVERIFY(w);
        QCOMPARE(w->WebBrowser1->size(), QSize(1024 - 17, 720 - 40));
        w->resize(window);
        QTRY_COMPARE(w->size(), window);
        QCOMPARE(w->WebBrowser1->size(), browser);
        QCOMPARE(w->WebBrowser1->view()->size(), browser);
    }

    // Script dialogs of every kind and new windows never show; the page goes on.
    void silentPages() {
        PageServer pages;
        pages.setHtml("/", QStringLiteral(
            "<html><head><title>start</title></head><body><p>page</p><script>"
            "window.onbeforeunload = function (e) { e.preventDefault(); e.returnValue = 'stay'; return 'stay'; };"
            "alert('alert');"
            "var c = confirm('confirm');"
            "var p = prompt('prompt', 'default');"
            "document.title = 'done ' + c + ' ' + p;"
            "</script></body></html>"));
        pages.setHtml("/second", QStringLiteral(
            "<html><body><p id=\"second\">second</p><script>"
            "window.open('/third', '_blank');"
            "</script></body></html>"));
        pages.setHtml("/third", QStringLiteral("<html><body><p id=\"third\">third</p></body></html>"));
        qputenv("VELMORA_SERVICE_URL", pages.baseUrl().toUtf8());
        frmBrowser* w = openLogin();
        QVERIFY(w);
        QTRY_COMPARE_WITH_TIMEOUT(Evaluate(w->WebBrowser1, QStringLiteral("document.title")).toString(),
                                  QStringLiteral("done true null"), kLoadTimeoutMs);
        // A click gives the page the user's attention, so leaving it asks first.
        QWidget* surface = w->WebBrowser1->view()->focusProxy();
        QVERIFY(surface);
        QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(50, 50));

        w->WebBrowser1->Navigate2(pages.baseUrl() + QStringLiteral("second"));

        // The new window's address opens in the one window.
        QTRY_COMPARE_WITH_TIMEOUT(w->WebBrowser1->LocationURL(), pages.baseUrl() + QStringLiteral("third"),
                                  kLoadTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(PageHas(w->WebBrowser1, QStringLiteral("#third")), kLoadTimeoutMs);
        QCOMPARE(QApplication::activeModalWidget(), w);
        QVERIFY2(modalsSeen.isEmpty(), qPrintable(modalsSeen.join(QLatin1Char(','))));
        w->close();
        QVERIFY(!w->isVisible());
    }

    void serviceDown() {
        QString address;
        {
            PageServer gone;
            address = gone.baseUrl();
        }
        qputenv("VELMORA_SERVICE_URL", address.toUtf8());
        WriteIni(QStringLiteral("Payment"), QStringLiteral("Member"), QStringLiteral("so-net"));
        frmBrowser* w = openLogin();
        QVERIFY(w);
        QSignalSpy arrived(w->WebBrowser1, &platform::WebBrowser::NavigateComplete2);
        QTRY_VERIFY_WITH_TIMEOUT(arrived.count() > 0, kLoadTimeoutMs);

        w->close();

        QVERIFY(!w->isVisible());
        QCOMPARE(MemberPath, QString());
        QCOMPARE(ReadIni(QStringLiteral("Payment"), QStringLiteral("Member")), QStringLiteral("so-net"));
        QVERIFY(modalsSeen.isEmpty());
    }

    void serviceNeverAnswers() {
        PageServer pages;
        PageServer::Page never;
        never.body = "<html><body>late</body></html>";
        never.delayMs = 24 * 3600 * 1000;
        pages.setPage("/", never);
        qputenv("VELMORA_SERVICE_URL", pages.baseUrl().toUtf8());
        frmBrowser* w = openLogin();
        QVERIFY(w);
        QTRY_VERIFY_WITH_TIMEOUT(!pages.heads.isEmpty(), kLoadTimeoutMs);

        w->close();

        QVERIFY(!w->isVisible());
        QCOMPARE(MemberPath, QString());
        QVERIFY(frmHiddenBrowser::Existing());
    }

    // Everything the browser writes in the data folder stays in the program's own folder.
    void browserWritesOnlyInItsFolder() {
        PageServer pages;
        pages.setHtml("/", QStringLiteral("<html><body><p id=\"here\">here</p></body></html>"));
        QPointer<QWebEngineProfile> profile;
        {
            platform::WebBrowser browser(BrowserStorageFolder());
            profile = browser.view()->page()->profile();
            browser.resize(400, 300);
            browser.show();
            QVERIFY(QTest::qWaitForWindowExposed(&browser));
            browser.Navigate2(pages.baseUrl());
            QTRY_VERIFY_WITH_TIMEOUT(PageHas(&browser, QStringLiteral("#here")), kLoadTimeoutMs);
        }
        // The engine writes its last files when the profile is let go of.
        QTRY_VERIFY_WITH_TIMEOUT(profile.isNull(), kLoadTimeoutMs);
        QCOMPARE(QDir(env->dataHome()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("Velmora_player")});
        QCOMPARE(QDir(env->appDataFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("browser")});
    }

    // The profile lives in the application-data folder and keeps its cookies
    // for the next browser (the next run).
    void profileKeepsCookies() {
        PageServer pages;
        PageServer::Page page;
        page.body = "<html><body><p id=\"set\">set</p></body></html>";
        page.headers = {{"Set-Cookie", "KEEP=kept; Path=/; Max-Age=86400"}};
        pages.setPage("/", page);
        qputenv("VELMORA_SERVICE_URL", pages.baseUrl().toUtf8());
        QPointer<QWebEngineProfile> first;
        {
            auto browser = std::make_unique<platform::WebBrowser>(BrowserStorageFolder());
            first = browser->view()->page()->profile();
            browser->resize(400, 300);
            browser->show();
            QVERIFY(QTest::qWaitForWindowExposed(browser.get()));
            browser->Navigate2(pages.baseUrl());
            QTRY_VERIFY_WITH_TIMEOUT(PageHas(browser.get(), QStringLiteral("#set")), kLoadTimeoutMs);
            QTRY_COMPARE_WITH_TIMEOUT(JarCookieNames(), QStringList{QStringLiteral("KEEP")}, kLoadTimeoutMs);
        }
        // The profile is let go of once its last browser is gone (as at the end of a run).
        QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), kLoadTimeoutMs);
        QVERIFY(QFileInfo(BrowserStorageFolder()).isDir());
        QVERIFY(BrowserStorageFolder().startsWith(env->appDataFolder() + QLatin1Char('/')));
        // The engine writes its cookies to disk in its own time.
        QTRY_VERIFY_WITH_TIMEOUT(StoredCookieNames().contains(QStringLiteral("KEEP")), kLoadTimeoutMs);
        ClearCookieJar();

        // The next browser with the same folder (as in the next run) still has
        // the cookie, and so do the program's own page fetches.
        pages.setHtml("/plain", QStringLiteral("<html><body><p id=\"plain\">plain</p></body></html>"));
        platform::WebBrowser again(BrowserStorageFolder());
        QCOMPARE(JarCookieNames(), QStringList{QStringLiteral("KEEP")});
        again.resize(400, 300);
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        again.Navigate2(pages.baseUrl() + QStringLiteral("plain"));
        QTRY_VERIFY_WITH_TIMEOUT(PageHas(&again, QStringLiteral("#plain")), kLoadTimeoutMs);
        const QByteArray plainHead = pages.heads.at(pages.targets().indexOf("/plain"));
        QVERIFY2(plainHead.contains("\r\nCookie: KEEP=kept"), plainHead.constData());
    }
};

// The browser engine set up as the program sets it up, before the application
// object is made.
using platform::PrepareWebBrowserEngine;
Q_CONSTRUCTOR_FUNCTION(PrepareWebBrowserEngine)

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
