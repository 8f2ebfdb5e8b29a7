// The search box and the on-screen kana keyboard: ten kana columns, the two
// mark keys, the search key, and the "Clear" label beside the box.
#include "mainwindow/ClickLabel.h"
#include "core/DesignFont.h"
#include "mainwindow/Form1.h"
#include "core/KanaMarks.h"
#include "platform/PlaceTwips.h"
#include "platform/Inet.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QLineEdit>
#include <QPushButton>
#include <climits>

namespace {

// Captions of Command4 .. Command13, each column's keys from the top.
const std::array<QString, 10> kColumnCaptions = {
    QStringLiteral("あいうえおぁ"), QStringLiteral("かきくけこぃ"), QStringLiteral("さしすせそぅ"),
    QStringLiteral("たちつてとぇ"), QStringLiteral("なにぬねのぉ"), QStringLiteral("はひふへほゃ"),
    QStringLiteral("まみむめもゅ"), QStringLiteral("やゆよょ"),     QStringLiteral("らりるれろっ"),
    QStringLiteral("わをんー"),
};
// The row (0 = top, 5 = small kana) of each key of the two short columns.
constexpr std::array<int, 4> kYaRows = {0, 2, 4, 5};
constexpr std::array<int, 4> kWaRows = {0, 3, 4, 5};

constexpr std::array<int, 10> kColumnLefts = {240, 600, 960, 1320, 1680, 2160, 2520, 2880, 3240, 3600};
constexpr std::array<int, 6> kRowTops = {240, 600, 960, 1320, 1680, 2160};
constexpr int kKeySize = 375;

int RowOf(int column, int index) {
    if (column == 7) return kYaRows[static_cast<std::size_t>(index)];
    if (column == 9) return kWaRows[static_cast<std::size_t>(index)];
    return index;
}

QFont KeyFont(double points) {
    QFont font(DesignFontFamily());
    font.setPointSizeF(points);
    font.setBold(true);
    return font;
}

QPushButton* MakeKey(const QString& caption, QWidget* panel, double points) {
    auto* key = new QPushButton(caption, panel);
    key->setFont(KeyFont(points));
    key->setFocusPolicy(Qt::NoFocus);  // the keys type into the box, which keeps its focus
    key->setAutoDefault(false);
    return key;
}

}  // namespace

void Form1::BuildKanaPanel() {
    // The search box beside the panel: no length limit of its own.
    Text1->setMaxLength(INT_MAX);

    for (int column = 0; column < 10; ++column) {
        const QString& captions = kColumnCaptions[static_cast<std::size_t>(column)];
        for (int index = 0; index < captions.size(); ++index) {
            QPushButton* key = MakeKey(captions.mid(index, 1), Frame1, 14.25);
            PlaceTwips(key, kColumnLefts[static_cast<std::size_t>(column)],
                       kRowTops[static_cast<std::size_t>(RowOf(column, index))], kKeySize, kKeySize);
            connect(key, &QPushButton::clicked, this, [this, column, index] { KanaColumn_Click(column, index); });
            KanaColumns[static_cast<std::size_t>(column)].append(key);
        }
    }

    Command14[0] = MakeKey(QStringLiteral("゛"), Frame1, 18);
    PlaceTwips(Command14[0], 4200, 240, 375, 495);
    Command14[1] = MakeKey(QStringLiteral("゜"), Frame1, 20.25);
    PlaceTwips(Command14[1], 4200, 840, 375, 495);
    for (int index = 0; index < 2; ++index) {
        connect(Command14[static_cast<std::size_t>(index)], &QPushButton::clicked, this,
                [this, index] { Command14_Click(index); });
    }

    // The search key has no mouse-move wake-up of its own.
    Command18 = MakeKey(QStringLiteral("検索"), Frame1, 14.25);
    PlaceTwips(Command18, 4200, 1440, 855, 1095);
    connect(Command18, &QPushButton::clicked, this, [this] { Command18_Click(0); });
}

void Form1::KanaColumn_Click(int column, int Index) {
    if (column < 0 || column >= static_cast<int>(KanaColumns.size())) return;
    const QVector<QPushButton*>& keys = KanaColumns[static_cast<std::size_t>(column)];
    if (Index < 0 || Index >= keys.size()) return;
    Text1->setText(Text1->text() + keys[Index]->text());
}

void Form1::Command14_Click(int Index) {
    // Only a pair from the table changes the text; the mark is never typed alone.
    const QString text = Text1->text();
    const QString marked = kanamarks::ApplyMark(text, Index);
    if (marked != text) Text1->setText(marked);
}

void Form1::Text1_Change() {
    // A lone "1" or "0" comes from the keypad's keys reaching the box; it is dropped.
    const QString text = Text1->text();
    const QString kept = kanamarks::ChangeRule(text);
    if (kept != text) Text1->setText(kept);
}

void Form1::Text1_GotFocus() {
    // Hiragana mode: the input method is enabled and told nothing that would
    // keep it Latin, so a Japanese input method comes up in its kana mode.
    Text1->setAttribute(Qt::WA_InputMethodEnabled, true);
    Text1->setInputMethodHints(Qt::ImhNone);
    QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImHints);
}

void Form1::Text1_LostFocus() {
    // Input method off for the box: it asks for Latin-only input until it has
    // the focus again (Qt commits a running composition on the focus change).
    Text1->setInputMethodHints(Qt::ImhLatinOnly | Qt::ImhPreferLatin | Qt::ImhNoPredictiveText);
}

void Form1::Label7_Click() {
    Label7->Flash(200);  // red for a moment, without letting events run
    Text1->setText(QString());
    m_SearchCancel = true;
    Inet1->Cancel();
    Inet2->Cancel();
    Inet3->Cancel();
}
