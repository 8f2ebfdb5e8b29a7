// The numeric keypad: the main window can be run from it without the mouse.
// A key going down only wakes the window; the bound action runs when the key
// is released, so a held key acts once. Bindings can run nested inside one
// another, since a song start lets events run while it waits.
#include "mainwindow/Form1.h"
#include "mainwindow/VirtualKeys.h"

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

using namespace virtualkeys;

void Form1::Form_KeyDown(int KeyCode, int /*Shift*/) {
    // The key-shift keys are pressed while singing: they leave the window as it is.
    if (KeyCode == kAdd || KeyCode == kSubtract || KeyCode == kDecimal) return;
    if (!m_Opaque) RaiseOpacity();
}

void Form1::ResetSearchBoxInputMethod() {
    // Off, then hiragana, whether or not the box has the focus.
    Text1_LostFocus();
    Text1_GotFocus();
}

void Form1::MoveResultLine(int step) {
    m_KeypadMoving = true;
    // Read before the focus moves: a list view makes its first line current as
    // it gains the focus, which is not a move the user asked for.
    const int index = List1->currentRow();
    List1->setFocus(Qt::OtherFocusReason);
    if (List1->currentRow() != index)
        List1->selectionModel()->setCurrentIndex(List1->model()->index(index, 0), QItemSelectionModel::NoUpdate);
    if (step > 0 && index < List1->count() - 1) List1->setCurrentRow(index + 1);
    if (step < 0 && index > 0) List1->setCurrentRow(index - 1);
    m_KeypadMoving = false;
}

void Form1::Form_KeyUp(int KeyCode, int /*Shift*/) {
    if (KeyCode == kF11) {
        cmdSetting_Click();
        return;
    }
    if (KeyCode == kF12) {
        Command20_Click();
        return;
    }
    if (KeyCode < kKeypad0 || KeyCode > kDivide || KeyCode == kSeparator) return;

    ResetSearchBoxInputMethod();
    switch (KeyCode) {
    case kKeypad0:
        Label7_Click();
        Text1->setFocus(Qt::OtherFocusReason);
        break;
    case kKeypad0 + 2:
        MoveResultLine(+1);
        break;
    case kKeypad0 + 4:
        Option1[1]->setChecked(true);  // by singer
        break;
    case kKeypad0 + 5:
        List1_Click();
        break;
    case kKeypad0 + 6:
        Option2[1]->setChecked(true);  // partial match
        break;
    case kKeypad0 + 7:
        Option1[0]->setChecked(true);  // by title
        break;
    case kKeypad0 + 8:
        MoveResultLine(-1);
        break;
    case kKeypad0 + 9:
        Option2[0]->setChecked(true);  // prefix match
        break;
    case kMultiply:
        Label6_Click();
        break;
    case kAdd:
        Label3_Click();
        break;
    case kSubtract:
        Label8_Click();
        break;
    case kDecimal:
        Label2_Click();
        break;
    default:
        break;  // keypad 1, 3 and "/": the input method reset only
    }
}
