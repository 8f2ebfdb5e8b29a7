// The remote page in a real browser engine, used as a phone would: the page is
// loaded from the running server of the real main window, and only the page's
// own buttons, radio buttons and hit list are used. The effects are read from
// the main window, the player window and the demo service's request log.
#include "core/Shared.h"
#include "mainwindow/Form1.h"
#include "platform/Inet.h"
#include "platform/MoviePlayer.h"
#include "player/Form2.h"
#include "remote/SocketArray.h"
#include "support/DemoService.h"
#include "support/PageScript.h"
#include "support/TestWindows.h"
#include "support/RawClient.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QtTest>
#include <memory>

namespace {

constexpr int kWait = 120000;

// A JavaScript string literal.
QString Js(const QString& text) {
    QString out = QStringLiteral("'");
    for (QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('\''))
            out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('\'');
}

}  // namespace

class TestRemoteBrowser : public QObject {
    Q_OBJECT

    std::unique_ptr<DemoService> service;
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<Form1> form;
    Form2* player = nullptr;
    std::unique_ptr<QWebEnginePage> page;
    int loads = 0;
    bool lastLoadOk = false;

    QString url(const QString& path = QString()) const {
        return QStringLiteral("http://127.0.0.1:%1/").arg(form->RemotePort()) + path;
    }

    // Runs a script in the page and gives its result.
    QVariant run(const QString& script) { return RunPageScript(page.get(), script, kWait); }

    // Runs a script that submits the form, and waits for the next page.
    bool submit(const QString& script) {
        const int before = loads;
        run(script);
        return QTest::qWaitFor([&] { return loads > before; }, kWait) && lastLoadOk;
    }

    bool press(const QString& value) {
        return submit(QStringLiteral("Array.from(document.querySelectorAll('input[name=B3]'))"
                                     ".find(b => b.value === %1).click()")
                          .arg(Js(value)));
    }

    bool open(const QString& address) {
        const int before = loads;
        page->load(QUrl(address));
        return QTest::qWaitFor([&] { return loads > before; }, kWait) && lastLoadOk;
    }

    QString fieldValue(const QString& name) { return run(QStringLiteral("document.forms[0].%1.value").arg(name)).toString(); }
    bool hasKey(const QString& value) {
        return run(QStringLiteral("Array.from(document.querySelectorAll('input[name=B3]')).some(b => b.value === %1)")
                       .arg(Js(value)))
            .toBool();
    }
    QStringList hitOptions() {
        return run(QStringLiteral("Array.from(document.forms[0].S1.options).map(o => o.text)")).toStringList();
    }
    QStringList logTargets() const {
        QStringList out;
        for (const QString& block : service->requestBlocks()) out << block.section(QLatin1Char(' '), 1, 1);
        return out;
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void usedAsAPhoneWould();
    void peerLeavesDuringSongStart();
};

void TestRemoteBrowser::initTestCase() {
    DemoService::Options options;
    options.videoSeconds = 20;
    service = std::make_unique<DemoService>(options);
    QVERIFY2(service->isRunning(), qPrintable(service->errorString()));
}

void TestRemoteBrowser::init() {
    env = std::make_unique<TestEnv>();
    ResetSharedState();
    RemoteKanaMode = true;
    qputenv("VELMORA_SERVICE_URL", service->baseUrl().toUtf8());
    qputenv("VELMORA_DOWNLOAD_PREFIX", service->downloadPrefix().toUtf8());
    service->control(QStringLiteral("reset"));
    QVERIFY(service->login(platform::Inet::SharedCookieJar(), QStringLiteral("free")));
    MemberPath = QStringLiteral("free");
    SaveFolder = env->home() + QStringLiteral("/video");
    QVERIFY(QDir().mkpath(SaveFolder + QStringLiteral("/complete")));
    BufferMB = 1;

    form = std::make_unique<Form1>();
    form->timFocus->stop();
    player = AttachPlayerWindow(*form);
    // The key display would go back to its neutral picture 400 ms after a
    // change; here it keeps the last change until the check has seen it.
    player->Timer3->setInterval(600000);
    form->show();
    form->InitWebServer();
    QVERIFY(form->RemotePort() > 0);

    page = std::make_unique<QWebEnginePage>(new QWebEngineProfile(this));
    connect(page.get(), &QWebEnginePage::loadFinished, this, [this](bool ok) {
        ++loads;
        lastLoadOk = ok;
    });
    service->clearLog();
}

void TestRemoteBrowser::cleanup() {
    page.reset();
    player = nullptr;
    form.reset();
    env.reset();
}

void TestRemoteBrowser::usedAsAPhoneWould() {
    // First visit.
    QVERIFY(open(url()));
    QVERIFY(hasKey(QStringLiteral("あ")));
    QCOMPARE(hitOptions(), QStringList());

    // Kana keys type into T1 and the main window's search box.
    QVERIFY(press(QStringLiteral("か")));
    QVERIFY(press(QStringLiteral("い")));
    QCOMPARE(fieldValue(QStringLiteral("T1")), QStringLiteral("かい"));
    QCOMPARE(form->Text1->text(), QStringLiteral("かい"));
    QVERIFY(press(QStringLiteral("Clear")));
    QCOMPARE(form->Text1->text(), QString());
    QCOMPARE(fieldValue(QStringLiteral("T1")), QString());

    // The alphanumeric layout: the page has no key for it, so the phone opens
    // its address; its "かな" key comes back.
    QVERIFY(open(url(QStringLiteral("karaoke.asp?B3=%89p%8C%EA"))));
    QVERIFY(!hasKey(QStringLiteral("あ")));
    QVERIFY(hasKey(QStringLiteral("Ｑ")));
    QVERIFY(press(QStringLiteral("Ｑ")));
    QVERIFY(press(QStringLiteral("               ")));
    QCOMPARE(form->Text1->text(), QStringLiteral("Ｑ\u3000"));
    QVERIFY(press(QStringLiteral("かな")));
    QVERIFY(hasKey(QStringLiteral("あ")));
    QVERIFY(RemoteKanaMode);
    QVERIFY(press(QStringLiteral("Clear")));

    // A title search with prefix match for "あ"; the browser sends the form in
    // Shift_JIS and the search goes out with the search box's text.
    QVERIFY(press(QStringLiteral("あ")));
    QVERIFY(press(QStringLiteral(" 検索 ")));
    const QStringList targets = logTargets();
    QVERIFY(!targets.isEmpty());
    QCOMPARE(targets.first(), QStringLiteral("/free/search_result.php?&keybord_name=%82%A0&more_search_flg=m&ken_c=1&"
                                             "keybord_flg=b&year=-"));
    QVERIFY(form->List1->count() > 30);
    QStringList listed;
    for (int i = 0; i < form->List1->count(); ++i) listed << form->List1->item(i)->text();
    QCOMPARE(hitOptions(), listed);

    // Choose the second hit and press "追加/Play/Skip": it becomes the next song
    // and starts through the downloader and the player.
    service->clearLog();
    const QString first = listed.value(1);
    QVERIFY(submit(QStringLiteral("document.forms[0].S1.selectedIndex = 1;"
                                  "Array.from(document.querySelectorAll('input[name=B3]'))"
                                  ".find(b => b.value === '追加/Play/Skip').click()")));
    QCOMPARE(form->Text2->text(), first);
    QCOMPARE(fieldValue(QStringLiteral("T2")), first);
    QVERIFY(logTargets().join(QLatin1Char(' ')).contains(QStringLiteral("streaming.php")));
    QTRY_VERIFY_WITH_TIMEOUT(PlayBusy == 1, kWait);

    // While it plays, a further hit (one with markup characters in its line)
    // is queued and nothing is skipped.
    const QString marked = QStringLiteral("<b>\"歌\"</b>");
    form->List1->addItem(marked);
    ResultCodes[form->List1->count() - 1] = ResultCodes[0];
    QVERIFY(open(url()));
    QCOMPARE(hitOptions().value(form->List1->count() - 1), marked);
    QVERIFY(submit(QStringLiteral("document.forms[0].S1.selectedIndex = document.forms[0].S1.options.length - 1;"
                                  "Array.from(document.querySelectorAll('input[name=B3]'))"
                                  ".find(b => b.value === '追加/Play/Skip').click()")));
    QCOMPARE(form->List2->count(), 1);
    QCOMPARE(form->List2->item(0)->text(), marked);
    QCOMPARE(form->Text2->text(), first);
    QCOMPARE(fieldValue(QStringLiteral("S2")), marked + QStringLiteral("\n"));

    // The key: up twice, down once; the player window's key display shows it.
    QVERIFY(press(QStringLiteral("▲")));
    QVERIFY(press(QStringLiteral("▲")));
    QVERIFY(press(QStringLiteral("▼")));
    QCOMPARE(Pitch, 1);
    QCOMPARE(player->Command1[1]->icon().pixmap(player->Image1[13].size()).toImage(),
             player->Image1[13].toImage());
    QVERIFY(press(QStringLiteral("音程±0")));
    QCOMPARE(Pitch, 0);

    // The search options through the page's radio buttons.
    QVERIFY(submit(QStringLiteral("document.querySelector('input[name=R1][value=V2]').checked = true;"
                                  "document.querySelector('input[name=R2][value=V2]').checked = true;"
                                  "Array.from(document.querySelectorAll('input[name=B3]'))"
                                  ".find(b => b.value === 'Clear').click()")));
    QVERIFY(!form->Option1[0]->isChecked());
    QVERIFY(!form->Option2[0]->isChecked());
    QVERIFY(run(QStringLiteral("document.querySelector('input[name=R1][value=V2]').checked")).toBool());
}

void TestRemoteBrowser::peerLeavesDuringSongStart() {
    form->Text1->setText(QStringLiteral("あ"));
    form->Command18_Click(0);
    QVERIFY(form->List1->count() > 1);
    const QString hit = form->List1->item(1)->text();
    // The download holds still short of the buffer, so the song start waits
    // until the other peer has had its answer; then it goes on.
    QVERIFY(service->control(QStringLiteral("set?stall_after=200000")).contains("stall_after=200000"));

    auto leaving = std::make_unique<RawClient>(static_cast<quint16>(form->RemotePort()));
    std::unique_ptr<RawClient> other;
    bool otherDuringStart = false;
    // Inside the song start's wait: the peer that chose the hit leaves and
    // another one asks for the page.
    const auto starting = [&] { return form->Text2->text() == hit; };
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        if (!starting() || other) return;
        leaving->socket.abort();
        other = std::make_unique<RawClient>(static_cast<quint16>(form->RemotePort()));
        // Answered (and closed) before the start has handed the song to the player.
        connect(&other->socket, &QTcpSocket::disconnected, this,
                [&] { otherDuringStart = player->MoviePlayer1->FileName().isEmpty(); });
        other->send("GET / HTTP/1.1\r\n\r\n");
    });
    // Once the other peer has its answer, the download goes on as soon as it
    // has come to its halt.
    QTimer release;
    connect(&release, &QTimer::timeout, this, [&] {
        if (other && other->closed && service->control(QStringLiteral("release")).contains("downloads=1"))
            release.stop();
    });
    release.start(20);
    watch.start(20);
    leaving->send(RemotePost("B3=" + RemoteFormValue(QStringLiteral("追加/Play/Skip")) + "&S1=" + RemoteFormValue(hit)));

    // The song starts all the same; the other peer got its page meanwhile, and
    // no connection is left open.
    QTRY_VERIFY_WITH_TIMEOUT(PlayBusy == 1 && !Buffering, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(other && other->closed, kWait);
    QVERIFY(otherDuringStart);
    QVERIFY(other->received.startsWith("HTTP/1.1 200 OK\r\n"));
    QCOMPARE(form->Text2->text(), hit);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (int i = 1; i <= form->RemoteElementCount(); ++i)
                if (form->sckServer->State(i) != 0) return false;
            return true;
        }(),
        kWait);
    RawClient after(static_cast<quint16>(form->RemotePort()));
    after.send("GET / HTTP/1.1\r\n\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(after.closed, kWait);
    QVERIFY(after.received.startsWith("HTTP/1.1 200 OK\r\n"));
}

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestRemoteBrowser test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_remote_browser.moc"
