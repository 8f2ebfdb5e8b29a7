#pragma once
// The service login window: the service's own pages in an embedded browser.
// While the user browses, the member path word is taken from the browser's
// address; closing the window hands the page to the hidden browser.
#include <QDialog>
#include <QString>

class QPushButton;
namespace platform {
class WebBrowser;
}

// The member path word the address carries ("nifty" before "yahoo" before
// "biglobe" before "so-net" before "free", case-sensitive, anywhere in the
// address), or empty when it carries none.
QString MemberWordInAddress(const QString& address);

class frmBrowser : public QDialog {
    Q_OBJECT
public:
    explicit frmBrowser(QWidget* parent = nullptr);

    void Form_Load();
    void WebBrowser1_NavigateComplete2();
    void Command1_Click();
    void Form_Resize();
    void Form_QueryUnload();

    QPushButton* Command1 = nullptr;            // "←戻る"
    platform::WebBrowser* WebBrowser1 = nullptr;

    void done(int result) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_Unloaded = false;
};
