#pragma once
// Every text a label showed, in order, recorded as the label is painted: a
// text that stands for a moment between two waits of the code under test is
// caught as surely as one that stands for seconds, and nothing samples the
// label on a timer that a busy machine could starve. A text set and replaced
// again before the window was repainted never reached the screen and is not
// recorded.
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <QLabel>

class LabelRecorder : public QObject {
public:
    explicit LabelRecorder(QLabel* label);
    ~LabelRecorder() override;

    const QStringList& texts() const { return m_texts; }
    void clear() { m_texts.clear(); }
    // Adds the label's text as it stands now (when it differs from the last one).
    void recordNow();

    bool saw(const QString& text) const { return m_texts.contains(text); }
    bool sawStarting(const QString& prefix) const;
    int indexOf(const QString& text, int from = 0) const { return int(m_texts.indexOf(text, from)); }
    QString joined() const { return m_texts.join(QLatin1Char('|')); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QLabel> m_label;  // the label may go first
    QStringList m_texts;
};
