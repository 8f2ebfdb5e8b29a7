// The main window's frame: translucency that rises while the window is used,
// the focus keeper, key preview with the default button, and the settings and
// help buttons.
#include "core/Config.h"
#include "mainwindow/Form1.h"
#include "mainwindow/VirtualKeys.h"
#include "platform/Twips.h"
#include "platform/MouseCodes.h"
#include "platform/Shell.h"
#include "player/Slider.h"
#include "settings/frmSetting.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

namespace {
constexpr int kAlphaAtRest = 60;
constexpr int kAlphaRaised = 180;
}  // namespace

void Form1::ApplyOpacity(int alpha) {
    setWindowOpacity(alpha / 255.0);
}

void Form1::RaiseOpacity() {
    m_Opaque = true;
    ApplyOpacity(kAlphaRaised);
    Timer1->start();
}

void Form1::Timer1_Timer() {
    Timer1->stop();
    m_Opaque = false;
    ApplyOpacity(kAlphaAtRest);
}

void Form1::timFocus_Timer() {
    // While the window is hidden or under a modal dialog both steps fail and
    // the tick only switches the timer off.
    if (isVisible() && isEnabled() && !isMinimized()) {
        activateWindow();
        txtDummy->setFocus(Qt::OtherFocusReason);
    }
    timFocus->stop();
}

void Form1::Form_LostFocus() {
    timFocus->start();
}

void Form1::PlaceAtDesignSize() {
    move(0, 0);
    setFixedSize(TwipsToPixels(13980), TwipsToPixels(4440));
    raise();
    activateWindow();
}

std::unique_ptr<frmSetting> Form1::NewSettingsDialog() {
    auto dialog = std::make_unique<frmSetting>(this);
    connect(dialog.get(), &frmSetting::PlayerVolumeChanged, this, &Form1::SetPlayerVolume);
    // The slider follows without raising its change event.
    connect(dialog.get(), &frmSetting::MainVolumeSliderChanged, Slider1, &Slider::setValue);
    return dialog;
}

void Form1::cmdSetting_Click() {
    NewSettingsDialog()->exec();
    PlaceAtDesignSize();
}

void Form1::Command20_Click() {
    platform::ShellOpen(HelpPageUrl());
}

void Form1::mouseMoveEvent(QMouseEvent* event) {
    // Only the bare window surface: moves over labels and other controls
    // propagate here and are not the window's own.
    if (!childAt(event->position().toPoint()) && !m_Opaque) RaiseOpacity();
    QWidget::mouseMoveEvent(event);
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    // Every event of the program passes here, some sent to objects Qt is
    // still making or already taking apart (a browser view sends keys to its
    // inner window while it is destroyed). So the object is first found among
    // this window's own by its address alone; nothing is asked of any other.
    switch (event->type()) {
    case QEvent::KeyPress: {
        if (!KeyPreview || watched != QApplication::focusWidget()) break;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->window() != this) break;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Default button: Enter clicks the focused button, else the search key.
            auto* focusedButton = qobject_cast<QPushButton*>(widget);
            if (focusedButton && focusedButton != Command18)
                focusedButton->click();
            else if (!key->isAutoRepeat())
                Command18_Click(0);
            return true;
        }
        Form_KeyDown(virtualkeys::FromQt(key->key(), key->modifiers()), platform::ShiftCode(key->modifiers()));
        break;
    }
    case QEvent::KeyRelease: {
        if (!KeyPreview || watched != QApplication::focusWidget()) break;
        if (static_cast<QWidget*>(watched)->window() != this) break;
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter is the default button's alone. X's auto-repeat sends a release
        // before every repeated press: only the real release acts.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->isAutoRepeat()) break;
        Form_KeyUp(virtualkeys::FromQt(key->key(), key->modifiers()), platform::ShiftCode(key->modifiers()));
        break;
    }
    case QEvent::MouseMove:
        if (watched == List1->viewport() || IsKanaKey(watched)) {
            if (!m_Opaque) RaiseOpacity();
        } else if (watched == Frame1) {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            if (!Frame1->childAt(at) && !m_Opaque) RaiseOpacity();
        }
        break;
    case QEvent::MouseButtonRelease:
        if (watched == List2->viewport()) List2_MouseUp(platform::ButtonCode(static_cast<QMouseEvent*>(event)->button()));
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

bool Form1::IsKanaKey(const QObject* object) const {
    for (const QVector<QPushButton*>& column : KanaColumns)
        for (const QPushButton* key : column)
            if (object == key) return true;
    return object == Command14[0] || object == Command14[1];
}
