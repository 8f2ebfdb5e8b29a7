#include "platform/HttpReader.h"

#include <zlib.h>

#include <algorithm>
#include <utility>

namespace platform {

struct HttpReader::Inflater {
    z_stream zs{};
    bool open = false;
    explicit Inflater(int windowBits) { open = inflateInit2(&zs, windowBits) == Z_OK; }
    ~Inflater() {
        if (open) inflateEnd(&zs);
    }
};

HttpReader::HttpReader(bool headRequest, Limits limits) : m_limits(limits), m_headRequest(headRequest) {}

HttpReader::~HttpReader() = default;

QByteArray HttpReader::header(QByteArrayView name) const {
    for (const auto& [n, value] : m_headers)
        if (QByteArrayView(n).compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

void HttpReader::End(State state) {
    m_state = state;
    m_in.clear();
    m_in.squeeze();
    m_pending.clear();
    m_inflater.reset();
}

HttpReader::State HttpReader::Feed(QByteArrayView bytes) {
    if (m_state != State::NeedMore || bytes.isEmpty()) return m_state;
    // Only an unfinished head, size line or chunk end is kept between pieces;
    // body bytes go straight from the piece into the body.
    if (m_in.isEmpty()) {
        const qsizetype used = Run(bytes);
        if (m_state == State::NeedMore) m_in = bytes.sliced(used).toByteArray();
    } else {
        // Appended in place and kept in place while nothing is used, so a
        // head arriving byte by byte is never copied again as a whole.
        QByteArray data = std::exchange(m_in, QByteArray());
        data.append(bytes);
        const qsizetype used = Run(data);
        if (m_state == State::NeedMore) {
            data.remove(0, used);
            m_in = std::move(data);
        }
    }
    return m_state;
}

HttpReader::State HttpReader::Close() {
    if (m_state != State::NeedMore) return m_state;
    End(m_headDone && m_phase == Phase::Body && m_remaining < 0 ? State::Done : State::Broken);
    return m_state;
}

// Reads what it can from `data`; returns how many bytes it has used. What is
// left is the start of something that needs more bytes, and m_scanned says how
// much of it has been searched already, so no byte is searched twice.
qsizetype HttpReader::Run(QByteArrayView data) {
    qsizetype pos = 0;
    while (m_state == State::NeedMore) {
        const qsizetype available = data.size() - pos;
        switch (m_phase) {
        case Phase::Head: {
            // The end "\r\n\r\n" may straddle what was searched before.
            const qsizetype from = pos + std::max<qsizetype>(0, m_scanned - 3);
            const qsizetype end = data.indexOf(QByteArrayView("\r\n\r\n"), from);
            m_headSearchWork += (end < 0 ? data.size() : end + 4) - from;
            if (end < 0) {
                m_scanned = available;
                // The head, with its blank line, would be longer than the bound.
                if (available >= m_limits.head) End(State::Broken);
                return pos;
            }
            m_scanned = 0;
            if (end + 4 - pos > m_limits.head) {
                End(State::Broken);
                return pos;
            }
            const QByteArrayView head = data.sliced(pos, end - pos);
            pos = end + 4;
            if (!ReadHead(head)) break;  // an interim 1xx answer: the real one follows
            const bool noBody = m_headRequest || m_status == 204 || m_status == 304 || (!m_chunked && m_remaining == 0);
            if (noBody) {
                End(State::Done);
                return pos;
            }
            m_phase = m_chunked ? Phase::SizeLine : Phase::Body;
            break;
        }
        case Phase::Body: {
            if (available == 0) return pos;
            const qsizetype n = m_remaining < 0 ? available : qsizetype(std::min<qint64>(m_remaining, available));
            Deliver(data.sliced(pos, n));
            pos += n;
            if (m_remaining >= 0) {
                m_remaining -= n;
                if (m_remaining == 0 && m_state == State::NeedMore) End(State::Done);
            }
            if (m_state == State::NeedMore) return pos;
            break;
        }
        case Phase::SizeLine: {
            const qsizetype from = pos + std::max<qsizetype>(0, m_scanned - 1);
            const qsizetype eol = data.indexOf(QByteArrayView("\r\n"), from);
            if (eol < 0) {
                m_scanned = available;
                if (available >= m_limits.line) End(State::Broken);
                return pos;
            }
            m_scanned = 0;
            if (eol + 2 - pos > m_limits.line) {
                End(State::Broken);
                return pos;
            }
            QByteArray sizeLine = data.sliced(pos, eol - pos).toByteArray();
            pos = eol + 2;
            if (const qsizetype semi = sizeLine.indexOf(';'); semi >= 0) sizeLine.truncate(semi);
            bool ok = false;
            const qint64 size = sizeLine.trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0) {
                End(State::Broken);  // what came before stays
                return pos;
            }
            if (size == 0) {
                End(State::Done);  // the last chunk; trailers are not needed
                return pos;
            }
            m_chunkLeft = size;
            m_phase = Phase::ChunkData;
            break;
        }
        case Phase::ChunkData: {
            if (available == 0) return pos;
            const qsizetype n = qsizetype(std::min<qint64>(m_chunkLeft, available));
            Deliver(data.sliced(pos, n));
            pos += n;
            m_chunkLeft -= n;
            if (m_chunkLeft == 0) m_phase = Phase::ChunkEnd;
            break;
        }
        case Phase::ChunkEnd:
            // The CR LF after a chunk's data.
            if (available < 2) return pos;
            pos += 2;
            m_phase = Phase::SizeLine;
            break;
        }
    }
    return pos;
}

bool HttpReader::ReadHead(QByteArrayView head) {
    const QList<QByteArray> lines = head.toByteArray().split('\n');
    m_status = lines.value(0).trimmed().split(' ').value(1).toInt();
    if (m_status >= 100 && m_status < 200) return false;
    m_headDone = true;
    QByteArray coding;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        m_headers.append({name, value});
        const QByteArray lower = name.toLower();
        if (lower == "content-length") {
            bool ok = false;
            const qint64 n = value.toLongLong(&ok);
            if (ok && n >= 0 && !m_chunked) m_remaining = n;
        } else if (lower == "transfer-encoding") {
            if (value.toLower().contains("chunked")) {
                m_chunked = true;
                m_remaining = -1;
            }
        } else if (lower == "content-encoding") {
            coding = value.toLower();
        }
    }
    if (coding == "gzip" || coding == "x-gzip") m_coding = Coding::Gzip;
    else if (coding == "deflate") m_coding = Coding::Deflate;
    return true;
}

// Body bytes as they came over the wire (after de-chunking).
void HttpReader::Deliver(QByteArrayView raw) {
    if (raw.isEmpty() || bodyFull()) return;
    switch (m_coding) {
    case Coding::Identity: {
        const qsizetype n = std::min(raw.size(), m_limits.body - m_body.size());
        m_body.append(raw.first(n));
        break;
    }
    case Coding::Gzip:
        if (!m_inflater && !m_inflateBroken) m_inflater = std::make_unique<Inflater>(15 + 32);
        Inflate(raw);
        break;
    case Coding::Deflate:
        if (!m_inflater && !m_inflateBroken) {
            // "deflate" ought to be a zlib stream, but some servers send raw
            // deflate: the zlib header tells them apart.
            m_pending.append(raw);
            if (m_pending.size() < 2) return;
            const auto b0 = static_cast<unsigned char>(m_pending[0]);
            const auto b1 = static_cast<unsigned char>(m_pending[1]);
            const bool zlibHeader = (b0 & 0x0F) == 8 && ((b0 << 8) | b1) % 31 == 0;
            m_inflater = std::make_unique<Inflater>(zlibHeader ? 15 + 32 : -15);
            const QByteArray first = std::exchange(m_pending, QByteArray());
            Inflate(first);
            break;
        }
        Inflate(raw);
        break;
    }
    if (bodyFull()) End(State::Done);
}

void HttpReader::Inflate(QByteArrayView raw) {
    if (m_inflateBroken || !m_inflater) return;
    if (!m_inflater->open) {
        m_inflateBroken = true;
        return;
    }
    z_stream& zs = m_inflater->zs;
    // zlib counts its input in 32 bits.
    constexpr qsizetype kPiece = 1 << 30;
    if (raw.size() > kPiece) {
        for (qsizetype at = 0; at < raw.size() && !m_inflateBroken && m_body.size() < m_limits.body; at += kPiece)
            Inflate(raw.sliced(at, std::min(kPiece, raw.size() - at)));
        return;
    }
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    zs.avail_in = static_cast<uInt>(raw.size());
    char buffer[32768];
    while (zs.avail_in > 0 && m_body.size() < m_limits.body) {
        // Never more out than the body may still hold: a small input that
        // inflates without end stops at the bound.
        const qsizetype room = std::min<qsizetype>(sizeof buffer, m_limits.body - m_body.size());
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = static_cast<uInt>(room);
        const int rc = inflate(&zs, Z_NO_FLUSH);
        m_body.append(buffer, room - static_cast<qsizetype>(zs.avail_out));
        if (rc == Z_STREAM_END) {
            // Another gzip member may follow; anything else ends the body.
            if (zs.avail_in > 0 && inflateReset(&zs) == Z_OK) continue;
            break;
        }
        if (rc == Z_BUF_ERROR && zs.avail_out > 0) break;  // needs more input
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            m_inflateBroken = true;  // what was decoded before the fault stays
            break;
        }
    }
}

}  // namespace platform
