#pragma once
// The remote server's request framing as a function: the bytes a connection has
// sent so far in, whether a request is complete and what it asks for out. The
// socket handler only feeds it and answers.
#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QString>

namespace remote {

// Above this much buffered text a connection can never finish a request and is
// closed, so no peer can make the player hold without bound.
inline constexpr qsizetype kMaxRequestBytes = 1024 * 1024;

enum class FrameStatus {
    Incomplete,  // wait for more data
    TooLarge,    // past kMaxRequestBytes (or declares a body that would be)
    Complete,    // a whole request; the buffer is to be emptied
};

struct FramedRequest {
    QString path;     // the request target after the path rule ("/karaoke.asp" unless it names it)
    QString params;   // "" for a GET or another method; the body without surrounding spaces for a POST
    bool served = false;  // false: the request gets no answer and the connection stays open
    bool post = false;    // a POST: its Origin lines are checked
    // The values of its Host and Origin lines, blanks around them removed,
    // for the check of who sends it (SenderCheck).
    QByteArrayList hosts;
    QByteArrayList origins;
};

// How far the framing has looked into a connection's bytes. A request comes
// in many pieces; with this kept between them, each piece is searched only
// where it can change the answer, so a peer trickling a long request costs
// time in proportion to what it sends, not to its square.
struct FrameScan {
    qsizetype scanned = 0;         // the length of the text last framed
    qsizetype headerEnd = -1;      // where the first CR LF CR LF begins, once found
    qsizetype headerEndFrom = 0;   // none begins before this
    qsizetype lengthName = -1;     // where the first "content-length:" begins, once found
    qsizetype lengthNameFrom = 0;  // none begins before this
    qsizetype lineEndFrom = 0;     // no CR LF after the name begins before this
    qint64 length = -1;            // the Content-Length value, once its line has ended
};

// `received` is everything the connection has sent since its last complete
// request, in the Japanese ANSI code page. Filled `out` only when Complete.
// `scan` is kept with the text between calls while the text only grows at its
// end, and reset with it; the answer is always that of a fresh scan.
FrameStatus FrameRequest(QByteArrayView received, FramedRequest* out, FrameScan& scan);
// The same with a fresh scan.
FrameStatus FrameRequest(QByteArrayView received, FramedRequest* out);

// The Content-Length value as the framing reads it: blanks skipped, then the
// digits up to the first non-digit (none gives 0); a huge number saturates.
qint64 ReadLength(QByteArrayView afterName);

// The path rule and the served test on their own.
QString ApplyPathRule(const QString& path);
bool IsServedPath(const QString& path);

// The status lines the server answers with.
inline constexpr QByteArrayView kStatusOk("200 OK");
inline constexpr QByteArrayView kStatusForbidden("403 Forbidden");

// The head of a response: the status line, the fixed header lines with the
// Date value given, the length of the body that follows in bytes, and the
// blank line. The body (the page in CP932) is written after it.
QByteArray ResponseHead(QByteArrayView status, qsizetype bodyLength, const QString& date);

}  // namespace remote
