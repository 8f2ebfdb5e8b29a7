/*
 * Refuses input methods twice, by widget attribute and in the enabled query's answer; other
 * queries go to QLineEdit.
 */
#include "mainwindow/PlainLineEdit.h"

PlainLineEdit::PlainLineEdit(QWidget* parent) : QLineEdit(parent) {
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

QVariant PlainLineEdit::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (query == Qt::ImEnabled) return false;
    return QLineEdit::inputMethodQuery(query);
}
