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
        static const QRegularExpression includeLine(QStringLiteral("^\\s*#\\s*include\\s*\"([^\"]+)\""),
                                                    QRegularExpression::MultilineOption);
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
            for (auto match = includeLine.globalMatch(text); match.hasNext();) {
                const QString included = match.next().captured(1);
                // Every include names its folder, so the arrow can be read off.
                QVERIFY2(included.contains(QLatin1Char('/')), qPrintable(file + QStringLiteral(": ") + included));
                if (const QString why = Breach(file, included); !why.isEmpty())
                    breaches << file + QStringLiteral(" -> ") + included + QStringLiteral(" (") + why + QLatin1Char(')');
            }
        }
        QVERIFY(files > 50);
        QVERIFY2(breaches.isEmpty(), qPrintable(breaches.join(QLatin1Char('\n'))));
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
