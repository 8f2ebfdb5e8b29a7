// The floors of src/, checked on every #include of every file:
//
//  - platform/ is the ground: it includes only platform/.
//  - core/ stands on it: core/ and platform/.
//  - a subsystem folder (mainwindow, search, player, playback, remote,
//    settings) includes itself, core/ and platform/, the windows it names, and
//    the few modules one subsystem offers the others (listed below);
//  - only the main window's and the player window's member files (Form1*,
//    Form2*) include mainwindow/Form1.h and the controls the two windows hold;
//  - app/ is the top and may include anything.
//
// Both include forms are read: src/ is on the include path, so
// <playback/Ranking.h> names our file as "playback/Ranking.h" does. An angle
// include whose first segment is no folder of src/ is a system or Qt header.
//
// A new arrow is either a mistake or a change of plan; the plan is this file
// and the layout table of the README.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

namespace {

const QString kSource = QStringLiteral(VELMORA_SOURCE_DIR);

const QStringList kGround = {QStringLiteral("platform"), QStringLiteral("core")};
const QStringList kSubsystems = {QStringLiteral("mainwindow"), QStringLiteral("search"),   QStringLiteral("player"),
                                 QStringLiteral("playback"),   QStringLiteral("remote"),   QStringLiteral("settings")};

// Windows any subsystem may name.
const QStringList kWindows = {QStringLiteral("player/Form2.h"), QStringLiteral("settings/frmSetting.h"),
                              QStringLiteral("settings/frmBrowser.h"), QStringLiteral("settings/frmHiddenBrowser.h")};
// The main window itself and the controls the two windows hold: for their member files.
const QStringList kForMemberFiles = {QStringLiteral("mainwindow/Form1.h"), QStringLiteral("mainwindow/ClickLabel.h"),
                                     QStringLiteral("mainwindow/SearchBox.h"), QStringLiteral("mainwindow/PlainLineEdit.h"),
                                     QStringLiteral("player/Slider.h")};
// What one subsystem offers the others: the one way of fetching a service page
// and the result list's no-hit line (search), the pictures of the main
// window's buttons (player), the address shown at start-up and the server's
// record per connection (remote).
const QStringList kOffered = {QStringLiteral("search/FetchServicePage.h"), QStringLiteral("search/ResultPage.h"),
                              QStringLiteral("player/Pictures.h"), QStringLiteral("remote/modGetIP.h"),
                              QStringLiteral("remote/Connection.h")};

// The folders of src/: an angle include that starts with one of them is ours.
const QStringList& SourceFolders() {
    static const QStringList folders = QDir(kSource).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return folders;
}

// The files of src/ that `text` includes, in either form.
QStringList OurIncludes(const QString& text) {
    static const QRegularExpression includeLine(QStringLiteral("^\\s*#\\s*include\\s*(?:\"([^\"]+)\"|<([^>]+)>)"),
                                                QRegularExpression::MultilineOption);
    QStringList included;
    for (auto match = includeLine.globalMatch(text); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        const QString angled = m.captured(2);
        if (m.hasCaptured(1)) included << m.captured(1);
        else if (SourceFolders().contains(angled.section(QLatin1Char('/'), 0, 0))) included << angled;
    }
    return included;
}

bool IsWindowMemberFile(const QString& fileName) {
    return fileName.startsWith(QLatin1String("Form1")) || fileName.startsWith(QLatin1String("Form2"));
}

// Empty when `included` may be included by `file` (a path below src/).
QString Breach(const QString& file, const QString& included) {
    const QString from = file.section(QLatin1Char('/'), 0, 0);
    const QString to = included.section(QLatin1Char('/'), 0, 0);
    const QString fileName = file.section(QLatin1Char('/'), -1);
    if (from == QLatin1String("app")) return {};
    if (from == QLatin1String("platform"))
        return to == QLatin1String("platform") ? QString() : QStringLiteral("the ground includes nothing above it");
    if (from == QLatin1String("core"))
        return kGround.contains(to) ? QString() : QStringLiteral("core stands on platform alone");
    if (!kSubsystems.contains(from)) return QStringLiteral("a folder the plan does not know");
    // A control's own files and its window's folder include it, of course.
    if (kForMemberFiles.contains(included) && to != from)
        return IsWindowMemberFile(fileName) ? QString()
                                            : QStringLiteral("only the two windows' member files include this");
    if (included == QLatin1String("mainwindow/Form1.h") && !IsWindowMemberFile(fileName))
        return QStringLiteral("only the two windows' member files include the main window");
    if (to == from || kGround.contains(to) || kWindows.contains(included) || kOffered.contains(included)) return {};
    return QStringLiteral("not in the plan");
}

}  // namespace

class TestLayers : public QObject {
    Q_OBJECT

private slots:
    void everyIncludeFollowsThePlan() {
        // Without the folder list every angle include would pass unread.
        QVERIFY(SourceFolders().contains(QStringLiteral("playback")));
        QStringList breaches;
        int files = 0;
        QDirIterator it(kSource, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString file = QDir(kSource).relativeFilePath(path);
            QFile source(path);
            QVERIFY2(source.open(QIODevice::ReadOnly), qPrintable(path));
            ++files;
            const QString text = QString::fromUtf8(source.readAll());
            for (const QString& included : OurIncludes(text)) {
                // Every include names its folder, so the arrow can be read off.
                QVERIFY2(included.contains(QLatin1Char('/')), qPrintable(file + QStringLiteral(": ") + included));
                if (const QString why = Breach(file, included); !why.isEmpty())
                    breaches << file + QStringLiteral(" -> ") + included + QStringLiteral(" (") + why + QLatin1Char(')');
            }
        }
        QVERIFY(files > 50);
        QVERIFY2(breaches.isEmpty(), qPrintable(breaches.join(QLatin1Char('\n'))));
    }

    // Arrows the rule must refuse and arrows it must let pass, in both include forms.
    void breachRule_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("flagged");
        const auto both = [](const char* name, const QString& file, const QString& included, bool flagged) {
            QTest::addRow("%s, quoted", name) << file << QStringLiteral("#include \"%1\"").arg(included) << flagged;
            QTest::addRow("%s, angle", name) << file << QStringLiteral("#include <%1>").arg(included) << flagged;
        };
        both("core -> playback", QStringLiteral("core/Shared.cpp"), QStringLiteral("playback/Ranking.h"), true);
        both("platform -> core", QStringLiteral("platform/Inet.cpp"), QStringLiteral("core/Shared.h"), true);
        both("search -> main window, not a member file", QStringLiteral("search/ResultPage.cpp"),
             QStringLiteral("mainwindow/Form1.h"), true);
        both("playback -> the server's sockets", QStringLiteral("playback/Downloader.cpp"),
             QStringLiteral("remote/SocketArray.h"), true);
        both("settings -> a window's control", QStringLiteral("settings/frmSetting.cpp"),
             QStringLiteral("player/Slider.h"), true);
        both("a folder the plan does not know", QStringLiteral("extra/Thing.cpp"), QStringLiteral("core/Shared.h"),
             true);
        QTest::newRow("blanks in the line") << QStringLiteral("core/Shared.cpp")
                                            << QStringLiteral("  #  include   <playback/Ranking.h>") << true;

        both("search's member file -> main window", QStringLiteral("search/Form1_Search.cpp"),
             QStringLiteral("mainwindow/Form1.h"), false);
        both("playback -> the page fetch search offers", QStringLiteral("playback/StreamingPage.cpp"),
             QStringLiteral("search/FetchServicePage.h"), false);
        both("settings -> the player window", QStringLiteral("settings/frmSetting.cpp"),
             QStringLiteral("player/Form2.h"), false);
        both("core -> platform", QStringLiteral("core/Folders.cpp"), QStringLiteral("platform/Cp932.h"), false);
        both("app -> anything", QStringLiteral("app/main.cpp"), QStringLiteral("remote/SocketArray.h"), false);
        // Not ours: the first segment is no folder of src/.
        QTest::newRow("Qt header") << QStringLiteral("platform/Inet.cpp") << QStringLiteral("#include <QtCore/QString>")
                                   << false;
        QTest::newRow("C library header named like a folder")
            << QStringLiteral("core/Shared.cpp") << QStringLiteral("#include <search.h>") << false;
        QTest::newRow("system header") << QStringLiteral("core/Shared.cpp") << QStringLiteral("#include <sys/stat.h>")
                                       << false;
    }

    void breachRule() {
        QFETCH(QString, file);
        QFETCH(QString, line);
        QFETCH(bool, flagged);
        QStringList why;
        for (const QString& included : OurIncludes(line))
            if (const QString reason = Breach(file, included); !reason.isEmpty()) why << reason;
        QVERIFY2(why.isEmpty() != flagged, qPrintable(why.join(QStringLiteral("; "))));
    }

    // The plan names only headers that exist, so it stays true as files move.
    void thePlanNamesRealHeaders() {
        for (const QStringList* list : {&kWindows, &kForMemberFiles, &kOffered})
            for (const QString& header : *list)
                QVERIFY2(QFileInfo(kSource + QLatin1Char('/') + header).isFile(), qPrintable(header));
    }
};

QTEST_APPLESS_MAIN(TestLayers)
#include "tst_layers.moc"
