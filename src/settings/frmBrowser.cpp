#include "settings/frmBrowser.h"

#include "core/Config.h"
#include "core/Shared.h"
#include "platform/Twips.h"
#include "core/modIniEdit.h"
#include "platform/WebBrowser.h"
#include "core/Folders.h"
#include "settings/frmHiddenBrowser.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QResizeEvent>

namespace {
// The browser leaves these margins of the window free (the back button above it).
constexpr int kHeightMarginTwips = 600;
constexpr int kWidthMarginTwips = 250;
constexpr int kBrowserTopTwips = 420;
}  // namespace

QString MemberWordInAddress(const QString& address) {
    static const char* const words[] = {"nifty", "yahoo", "biglobe", "so-net", "free"};
    for (const char* word : words)
        if (address.contains(QLatin1String(word), Qt::CaseSensitive)) return QString::fromLatin1(word);
    return {};
}

frmBrowser::frmBrowser(QWidget* parent) : QDialog(parent) {
    setWindowTitle(
        QStringLiteral("ヴェルモラにログインしてください　（ログイン完了後、この画面をとじるとプレーヤーが起動します）"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);

    Command1 = new QPushButton(QStringLiteral("←戻る"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setAutoDefault(false);
    Command1->setGeometry(0, 0, TwipsToPixels(1215), TwipsToPixels(375));
    connect(Command1, &QPushButton::clicked, this, &frmBrowser::Command1_Click);

    WebBrowser1 = new platform::WebBrowser(BrowserStorageFolder(), this);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    WebBrowser1->move(0, TwipsToPixels(kBrowserTopTwips));
    connect(WebBrowser1, &platform::WebBrowser::NavigateComplete2, this, &frmBrowser::WebBrowser1_NavigateComplete2);

    resize(1024, 720);
    Form_Load();
}

void frmBrowser::Form_Load() {
    WebBrowser1->setSilent(true);
    WebBrowser1->Navigate2(ServiceBaseUrl());
}

void frmBrowser::WebBrowser1_NavigateComplete2() {
    const QString word = MemberWordInAddress(WebBrowser1->LocationURL());
    if (word.isEmpty()) return;
    MemberPath = word;
    WriteIni(QStringLiteral("Payment"), QStringLiteral("Member"), word);
}

void frmBrowser::Command1_Click() {
    WebBrowser1->GoBack();
}

void frmBrowser::Form_Resize() {
    const int height = this->height() - TwipsToPixels(kHeightMarginTwips);
    const int width = this->width() - TwipsToPixels(kWidthMarginTwips);
    if (height <= 0 || width <= 0) return;
    WebBrowser1->resize(width, height);
}

void frmBrowser::Form_QueryUnload() {
    const QString address = WebBrowser1->LocationURL();
    frmHiddenBrowser::Instance(parentWidget())->WebBrowser1->Navigate2(address);
}

// Every way of closing (the close box, the window system) ends here.
void frmBrowser::done(int result) {
    if (!m_Unloaded) {
        m_Unloaded = true;
        Form_QueryUnload();
    }
    QDialog::done(result);
}

void frmBrowser::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    Form_Resize();
}

// A dialog closes on Escape, also one the page leaves unhandled; this window is
// the run's only login and closes only by its own close.
void frmBrowser::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
