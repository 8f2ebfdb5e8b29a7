#pragma once
// The remote server's request framing as a function: the bytes a connection has
// sent so far in, whether a request is complete and what it asks for out. The
// socket handler only feeds it and answers.
#include <QByteArray>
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
};

// `received` is everything the connection has sent since its last complete
// request, in the Japanese ANSI code page. Filled `out` only when Complete.
FrameStatus FrameRequest(QByteArrayView received, FramedRequest* out);

// The Content-Length value as the framing reads it: blanks skipped, then the
// digits up to the first non-digit (none gives 0); a huge number saturates.
qint64 ReadLength(QByteArrayView afterName);

// The path rule and the served test on their own.
QString ApplyPathRule(const QString& path);
bool IsServedPath(const QString& path);

// The whole response for a page: status line, the fixed header lines with the
// Date value given, the page's length in CP932 bytes, a blank line, the page.
QByteArray BuildResponse(const QString& body, const QString& date);

}  // namespace remote
