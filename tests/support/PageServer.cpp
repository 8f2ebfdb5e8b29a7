#include "support/PageServer.h"

#include "platform/Cp932.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <zlib.h>

PageServer::PageServer() {
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                *buffer += socket->readAll();
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0) return;
                const QByteArray head = buffer->left(end + 2);
                buffer->clear();
                disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
                serve(socket, head);
            });
        }
    });
    m_server.listen(QHostAddress::LocalHost, 0);
}

PageServer::~PageServer() = default;

QString PageServer::baseUrl() const { return QStringLiteral("http://%1/").arg(host()); }
QString PageServer::host() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }
void PageServer::close() { m_server.close(); }

void PageServer::setPage(const QByteArray& target, const Page& page) { m_pages.insert(target, page); }

void PageServer::setHtml(const QByteArray& target, const QString& html, int delayMs) {
    Page page;
    page.body = platform::ToCp932(html);
    page.delayMs = delayMs;
    setPage(target, page);
}

QList<QByteArray> PageServer::targets() const {
    QList<QByteArray> out;
    for (const QByteArray& head : heads) {
        const QList<QByteArray> words = head.left(head.indexOf("\r\n")).split(' ');
        out << words.value(1);
    }
    return out;
}

void PageServer::serve(QTcpSocket* socket, const QByteArray& head) {
    heads << head;
    const QByteArray target = head.left(head.indexOf("\r\n")).split(' ').value(1);
    Page page;
    if (m_pages.contains(target)) {
        page = m_pages.value(target);
    } else if (m_pages.contains(target.left(target.indexOf('?')))) {
        page = m_pages.value(target.left(target.indexOf('?')));
    } else {
        page.status = 404;
        page.body = "<html>not found</html>";
    }
    QByteArray response = "HTTP/1.1 " + QByteArray::number(page.status) + (page.status < 400 ? " OK" : " Error") +
                          "\r\nContent-Type: text/html; charset=Shift_JIS\r\nConnection: close\r\n";
    if (page.chunkSize > 0)
        response += "Transfer-Encoding: chunked\r\n";
    else if (!page.noLength)
        response += "Content-Length: " + QByteArray::number(page.body.size()) + "\r\n";
    if (!page.coding.isEmpty()) response += "Content-Encoding: " + page.coding + "\r\n";
    for (const auto& [name, value] : page.headers) response += name + ": " + value + "\r\n";
    response += "\r\n";
    if (!page.rawHead.isEmpty()) response = page.rawHead;
    const bool stall = page.stallAfter >= 0;
    const QByteArray body = stall ? page.body.left(page.stallAfter) : page.body;
    if (page.chunkSize > 0) {
        for (qsizetype at = 0; at < body.size(); at += page.chunkSize) {
            const QByteArray chunk = body.mid(at, page.chunkSize);
            response += QByteArray::number(chunk.size(), 16) + ";ext=1\r\n" + chunk + "\r\n";
        }
        if (!stall) response += "0\r\nTrailer: x\r\n\r\n";
    } else {
        response += body;
    }

    QPointer<QTcpSocket> guard(socket);
    if (!page.endless.isEmpty()) {
        // A flood: the pattern again and again, a little ahead of the reader,
        // until the reader goes away.
        QByteArray block;
        while (block.size() < 65536) block += page.endless;
        auto more = [guard, block] {
            while (guard && guard->state() == QAbstractSocket::ConnectedState && guard->bytesToWrite() < 4 * block.size())
                guard->write(block);
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, more);
        socket->write(response);
        more();
        return;
    }
    auto send = [guard, response, stall] {
        if (!guard) return;
        guard->write(response);
        if (!stall) guard->disconnectFromHost();
    };
    if (page.delayMs > 0)
        QTimer::singleShot(page.delayMs, socket, send);
    else
        send();
}

namespace {
QByteArray Deflate(const QByteArray& data, int windowBits) {
    z_stream zs{};
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&zs, uLong(data.size()))) + 64, Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out;
}
}  // namespace

QByteArray PageServer::Gzip(const QByteArray& data) { return Deflate(data, 15 + 16); }
QByteArray PageServer::Zlib(const QByteArray& data) { return Deflate(data, 15); }
QByteArray PageServer::RawDeflate(const QByteArray& data) { return Deflate(data, -15); }

QByteArray PageServer::GzipOfZeros(qint64 size) {
    z_stream zs{};
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    const QByteArray zeros(1 << 20, '\0');
    QByteArray out;
    char buffer[65536];
    for (qint64 left = size; left > 0;) {
        const qint64 n = std::min<qint64>(left, zeros.size());
        left -= n;
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        zs.avail_in = uInt(n);
        do {
            zs.next_out = reinterpret_cast<Bytef*>(buffer);
            zs.avail_out = sizeof buffer;
            deflate(&zs, left == 0 ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer, qsizetype(sizeof buffer - zs.avail_out));
        } while (zs.avail_out == 0);
    }
    deflateEnd(&zs);
    return out;
}
