/*
 * Watches a label through an event filter and, at each paint event, appends its text to the list
 * unless it equals the last entry, so plain repaints add nothing.
 */
#include "support/LabelRecorder.h"

#include <QEvent>
#include <QLabel>

LabelRecorder::LabelRecorder(QLabel* label) : m_label(label) {
    m_label->installEventFilter(this);
}

LabelRecorder::~LabelRecorder() {
    if (m_label) m_label->removeEventFilter(this);
}

void LabelRecorder::recordNow() {
    if (!m_label) return;
    const QString text = m_label->text();
    if (m_texts.isEmpty() || m_texts.last() != text) m_texts << text;
}

bool LabelRecorder::sawStarting(const QString& prefix) const {
    for (const QString& text : m_texts)
        if (text.startsWith(prefix)) return true;
    return false;
}

bool LabelRecorder::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_label && event->type() == QEvent::Paint) recordNow();
    // False passes the event on; true would keep the label from painting.
    return false;
}
