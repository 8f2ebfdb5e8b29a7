#pragma once
// One HTTP/1.1 response read from its bytes as they arrive, in pieces of any
// size: the status, the header fields and the body, with the transfer framing
// (Content-Length, chunked, up to the end of the connection) and the content
// coding (gzip, zlib or raw deflate) undone. Nothing here touches a socket.
//
// What is kept stays bounded whatever the peer sends: a head or a chunk-size
// line over its bound ends the response as broken, and a body that reaches its
// bound (counted after inflation, and inflation stops there) ends it as
// complete with what arrived. A page is read only up to its first 100 000
// bytes; the body bound lies far above that and far below what would hurt.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>

#include <memory>

namespace platform {

struct HttpReaderLimits {
    qsizetype head = 256 * 1024;       // status line and header lines, with the blank line
    qsizetype line = 4 * 1024;         // one chunk-size line, with its CR LF
    qsizetype body = 4 * 1024 * 1024;  // the body as kept (inflated)
};

class HttpReader {
public:
    using Limits = HttpReaderLimits;

    enum class State {
        NeedMore,  // the response goes on
        Done,      // complete, or the body reached its bound
        Broken,    // cannot be read on (a head or line over its bound, bad chunk framing,
                   // cut short); what arrived stays readable
    };

    // `headRequest`: the answer to a HEAD request, which has no body.
    explicit HttpReader(bool headRequest = false, Limits limits = Limits());
    ~HttpReader();
    HttpReader(const HttpReader&) = delete;
    HttpReader& operator=(const HttpReader&) = delete;

    // The next bytes of the connection. Once the state is no longer NeedMore,
    // further bytes are ignored.
    State Feed(QByteArrayView bytes);
    // The connection has ended: a body that runs to the end of the connection
    // is complete; anything else still open was cut short.
    State Close();
    State state() const { return m_state; }

    // The final head (interim 1xx answers are passed over).
    bool headDone() const { return m_headDone; }
    int status() const { return m_status; }
    // Name and value of each header line, in order, as sent but trimmed.
    const QList<QPair<QByteArray, QByteArray>>& headers() const { return m_headers; }
    // The first value of that name (any case), or empty.
    QByteArray header(QByteArrayView name) const;

    // The body so far, decoded.
    const QByteArray& body() const { return m_body; }
    // True when the body reached its bound (the rest was left unread).
    bool bodyFull() const { return m_body.size() >= m_limits.body; }

    // How many bytes the searches for the end of the head have looked at; it
    // stays in proportion to the head's length however it is split.
    qsizetype headSearchWork() const { return m_headSearchWork; }

private:
    enum class Phase { Head, Body, SizeLine, ChunkData, ChunkEnd };
    enum class Coding { Identity, Gzip, Deflate };

    qsizetype Run(QByteArrayView data);
    bool ReadHead(QByteArrayView head);  // false for an interim 1xx answer
    void Deliver(QByteArrayView raw);
    void Inflate(QByteArrayView raw);
    void End(State state);

    Limits m_limits;
    bool m_headRequest;
    State m_state = State::NeedMore;
    Phase m_phase = Phase::Head;
    QByteArray m_in;             // bytes of an unfinished head, size line or chunk end
    qsizetype m_scanned = 0;     // bytes of m_in already searched for the end of the head or line
    qsizetype m_headSearchWork = 0;

    bool m_headDone = false;
    int m_status = 0;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    bool m_chunked = false;
    qint64 m_remaining = -1;     // body bytes still expected; -1: up to the end of the connection
    qint64 m_chunkLeft = 0;

    Coding m_coding = Coding::Identity;
    QByteArray m_pending;        // deflate's first bytes, until its kind is known
    struct Inflater;
    std::unique_ptr<Inflater> m_inflater;
    bool m_inflateBroken = false;

    QByteArray m_body;
};

}  // namespace platform
