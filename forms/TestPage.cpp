/*
 * Answers HTTP GET and HEAD requests for one page held in memory and for a fixed set of files read
 * from disk. The constructor starts listening and routes each socket's data to answer, which
 * gathers the request up to its blank line and then picks the page, a file or an error. Errors and
 * the page go out whole through reply, while file contents go through a Transfer that feeds the
 * socket piece by piece. A connection carries one answer and is then closed; its progress is kept
 * in properties on the socket itself.
 */
#include "forms/TestPage.h"

#include "core/Error.h"

#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

#include <array>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace tunewick {

namespace {

// A request line and headers longer than this are no browser's.
constexpr qsizetype kMaxRequest = qsizetype{16} * 1024;
// Bytes of a file in flight on one connection: a long file is sent a piece at a time.
constexpr qint64 kChunk = qint64{256} * 1024;

QByteArray contentType(const QByteArray& name)
{
    const QByteArray lower = name.toLower();
    if (lower.endsWith(".mp3"))
        return "audio/mpeg";
    if (lower.endsWith(".ogg"))
        return "audio/ogg";
    if (lower.endsWith(".js"))
        return "text/javascript";
    return "application/octet-stream";
}

// The status and each header line in headers must follow HTTP form, with headers either empty or
// ending in CR LF, because Content-Length is appended straight after it.
void reply(QTcpSocket* socket, const QByteArray& status, const QByteArray& headers, const QByteArray& body = {})
{
    socket->write("HTTP/1.1 " + status + "\r\nConnection: close\r\nCache-Control: no-store\r\n" + headers
                  + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    // Closing waits until the queued bytes are written, so the reply is not cut short.
    socket->disconnectFromHost();
}

// A file sent from first to last (inclusive), a chunk each time the socket has room.
class Transfer : public QObject {
public:
    // Takes over fd and closes it when destroyed. As a child of the socket it goes when the socket
    // does, even if the browser leaves halfway.
    Transfer(QTcpSocket* socket, int fd, qint64 first, qint64 last)
        : QObject(socket)
        , m_socket(socket)
        , m_fd(fd)
        , m_next(first)
        , m_last(last)
    {
        connect(socket, &QTcpSocket::bytesWritten, this, &Transfer::more);
        more();
    }
    ~Transfer() override { ::close(m_fd); }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

private:
    void more()
    {
        // With at most 256 KiB still queued another chunk is added, so no more than 512 KiB waits
        // in memory however long the file is.
        if (m_socket->bytesToWrite() > kChunk)
            return;
        if (m_next > m_last) {
            m_socket->disconnectFromHost();
            return;
        }
        QByteArray chunk(qsizetype(std::min(kChunk, m_last - m_next + 1)), Qt::Uninitialized);
        const ssize_t got = ::pread(m_fd, chunk.data(), size_t(chunk.size()), off_t(m_next));
        // Content-Length has already been promised, so a file that shrank or cannot be read ends
        // in an abort rather than an orderly close.
        if (got <= 0) {
            m_socket->abort();
            return;
        }
        // A short read is fine: the next one continues from the bytes actually got.
        m_next += got;
        m_socket->write(chunk.constData(), got);
    }

    QTcpSocket* m_socket;
    int m_fd;
    qint64 m_next;
    qint64 m_last;
};

} // namespace

TestPageServer::TestPageServer(QByteArray page, std::map<QByteArray, QByteArray> files)
    : m_server(std::make_unique<QTcpServer>())
    , m_page(std::move(page))
    , m_files(std::move(files))
{
    std::array<quint32, 4> random{};
    QRandomGenerator::system()->fillRange(random.data(), random.size());
    // Four 32-bit numbers make 16 bytes, hence 32 hex digits, which need no escaping in a URL.
    m_token = QByteArray(reinterpret_cast<const char*>(random.data()), sizeof random).toHex();
    // Port 0 lets the system pick a free port; url reads back which one it was.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        throw Error("Cannot start the test page's web server: " + m_server->errorString().toUtf8());
    connect(m_server.get(), &QTcpServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
        }
    });
}

TestPageServer::~TestPageServer() = default;

QUrl TestPageServer::url() const
{
    // The closing slash makes relative names in the page resolve below the token.
    return QUrl(
        QStringLiteral("http://127.0.0.1:%1/%2/").arg(m_server->serverPort()).arg(QString::fromLatin1(m_token)));
}

void TestPageServer::answer(QTcpSocket* socket)
{
    if (socket->property("answered").toBool())
        return;
    // A request may arrive in pieces, so what came earlier is kept on the socket and put in front.
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    const qsizetype end = request.indexOf("\r\n\r\n");
    if (end < 0) {
        if (request.size() > kMaxRequest)
            socket->abort();
        else
            socket->setProperty("request", request);
        return;
    }
    // Set before replying, so data arriving while a file is still being sent cannot start a second
    // answer.
    socket->setProperty("answered", true);
    const QList<QByteArray> lines = request.left(end).split('\n');
    const QList<QByteArray> words = lines.constFirst().trimmed().split(' ');
    if (words.size() != 3 || (words[0] != "GET" && words[0] != "HEAD")) {
        reply(socket, "405 Method Not Allowed", "Allow: GET, HEAD\r\n");
        return;
    }
    const bool head = words[0] == "HEAD";
    const QByteArray target = words[1].split('?').constFirst();
    const QByteArray prefix = '/' + m_token + '/';
    if (!target.startsWith(prefix)) {
        reply(socket, "404 Not Found", {});
        return;
    }
    // The decoded name is only a key into m_files, never joined to a folder, so "../x" finds
    // nothing unless it was listed.
    const QByteArray name = QByteArray::fromPercentEncoding(target.mid(prefix.size()));
    if (name.isEmpty()) {
        reply(socket, "200 OK", "Content-Type: text/html\r\n", head ? QByteArray() : m_page);
        return;
    }
    const auto file = m_files.find(name);
    const int fd = file == m_files.end() ? -1 : ::open(file->second.constData(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    // A directory can be opened for reading too, so the type is checked on the open descriptor.
    if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        reply(socket, "404 Not Found", {});
        return;
    }
    const qint64 size = status.st_size;
    qint64 first = 0;
    qint64 last = size - 1;
    QByteArray statusLine = "200 OK";
    QByteArray headers = "Content-Type: " + contentType(name) + "\r\nAccept-Ranges: bytes\r\n";
    for (const QByteArray& line : lines) {
        const QByteArray header = line.trimmed();
        if (!header.toLower().startsWith("range: bytes="))
            continue;
        // One range, as media elements ask: "bytes=N-" or "bytes=N-M".
        const QList<QByteArray> range = header.mid(13).split(',').constFirst().split('-');
        bool ok = range.size() == 2 && !range[0].isEmpty();
        const qint64 from = ok ? range[0].toLongLong(&ok) : 0;
        const qint64 to = ok && !range[1].isEmpty() ? range[1].toLongLong(&ok) : size - 1;
        // For a file of 1000 bytes, "200-" gives 200 to 999 and a length of 800, "0-4999" is cut
        // to 999, and "1000-" is refused.
        if (!ok || from >= size || to < from) {
            ::close(fd);
            reply(socket, "416 Range Not Satisfiable", "Content-Range: bytes */" + QByteArray::number(size) + "\r\n");
            return;
        }
        first = from;
        last = std::min(to, size - 1);
        statusLine = "206 Partial Content";
        headers += "Content-Range: bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/'
            + QByteArray::number(size) + "\r\n";
    }
    socket->write("HTTP/1.1 " + statusLine + "\r\nConnection: close\r\nCache-Control: no-store\r\n" + headers
                  + "Content-Length: " + QByteArray::number(size == 0 ? 0 : last - first + 1) + "\r\n\r\n");
    if (head || size == 0) {
        ::close(fd);
        socket->disconnectFromHost();
        return;
    }
    // From here the descriptor belongs to the Transfer; each earlier return had to close it
    // itself.
    new Transfer(socket, fd, first, last);
}

} // namespace tunewick
