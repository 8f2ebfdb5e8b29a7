// Velmora Player: a desktop karaoke player. The main window is the start-up
// object; its load handler runs the whole start-up.
#include "mainwindow/Form1.h"
#include "core/DesignFont.h"
#include "platform/CloseRequests.h"
#include "platform/WebBrowser.h"

#include <QApplication>
#include <QFont>
#include <clocale>

int main(int argc, char* argv[]) {
    platform::PrepareWebBrowserEngine();
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");  // libmpv parses numbers with a "."

    // The window's design font, with a Japanese Gothic that is really installed behind it.
    QFont::insertSubstitutions(DesignFontFamily(),
                               {QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAPGothic"),
                                QStringLiteral("VL PGothic")});
    QApplication::setFont(QFont(DesignFontFamily(), 9));

    Form1 form1(nullptr, 88);  // the remote control's port
    // A signal, a log-out or a quit closes the program as the close box does.
    platform::OnCloseRequest(&form1, [&form1] { form1.Form_QueryUnload(); });
    form1.Form_Load();
    return app.exec();
}
