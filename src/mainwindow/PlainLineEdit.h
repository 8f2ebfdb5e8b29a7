#pragma once
// A line edit that never takes keys through an input method. The controls
// that take the focus away from the search box are such boxes, so the
// window's own key handlers (the numeric keypad) see every key as it is.
// (A line edit answers Qt's input-method query with "on" whatever its
// attribute says, so the answer is given here.)
#include <QLineEdit>

class PlainLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit PlainLineEdit(QWidget* parent = nullptr);
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
};
