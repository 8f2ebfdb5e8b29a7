#include "mainwindow/SearchBox.h"

#include <QFocusEvent>

SearchBox::SearchBox(QWidget* parent) : QLineEdit(parent) {}

void SearchBox::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    emit GotFocus();
}

void SearchBox::focusOutEvent(QFocusEvent* event) {
    // The line edit commits a running composition first.
    QLineEdit::focusOutEvent(event);
    emit LostFocus();
}
