#pragma once
// The remote-control page "karaoke.asp". The page is a function of the state it
// shows (RemotePage); RunRemoteAction runs a request's action on the windows,
// and the server then answers with the page for what they show.
#include <QString>
#include <QStringList>

class Form1;

namespace modWebPages {

// What the page shows.
struct RemotePageState {
    bool kanaMode = true;        // kana keyboard, else the full-width alphanumeric one
    QString searchText;          // RemoteSearchText, in T1
    bool titleSearch = true;     // element 0 of the search-field options is set
    bool prefixMatch = true;     // element 0 of the match options is set
    QStringList hits;            // the result list's lines, in S1
    QString nextSong;            // the next-song box, in T2
    QStringList queue;           // the queue's lines, in S2

    friend bool operator==(const RemotePageState&, const RemotePageState&) = default;
};

// "&", "<", ">" and the double quotation mark as character references.
QString HtmlEscape(const QString& text);

// The whole page, lines joined by CR LF.
QString RemotePage(const RemotePageState& state);

// What a B3 value does to the search term.
enum class Typing { Clear, Search, Type, Nothing };
// Which of the typing cases `button` is; for Type, `typed` is the text to append.
Typing TypingFor(const QString& button, QString* typed);

// The remote search term is a search term: what any peer types beyond this
// many characters is dropped, so no request can swell every later page (and
// the phone's next post with it) or the program's memory.
inline constexpr qsizetype kRemoteSearchTextMax = 256;
// The part of `typed` that fits after `current` within that bound; a
// character made of two UTF-16 units is never cut in half.
QString TypedWithinBound(const QString& current, const QString& typed);

// Applies the request's action to the main window and the player window.
// Defined with the windows.
void RunRemoteAction(Form1& form, QString ButtonValue, QString R1Value, QString R2Value, QString S1Value);

}  // namespace modWebPages
