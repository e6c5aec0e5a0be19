#pragma once

#include <QByteArray>
#include <QObject>
#include <QUrl>

#include <map>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace tunewick {

// A web server on 127.0.0.1 for one page and the files it plays, so a browser treats them as
// on a real site rather than as files on the disk. It answers only under a random first path
// segment and only for the files it was given: another user on this machine can reach the
// port, but not guess the address, nor ask for any other file of the folder.
class TestPageServer : public QObject {
public:
    // files: the names the page asks for (as in its URLs, decoded) and the paths they are read from.
    // Raises Error when it cannot listen.
    TestPageServer(QByteArray page, std::map<QByteArray, QByteArray> files);
    ~TestPageServer() override;
    TestPageServer(const TestPageServer&) = delete;
    TestPageServer& operator=(const TestPageServer&) = delete;

    // The page's address.
    QUrl url() const;

private:
    void answer(QTcpSocket* socket);

    // Nothing of QtNetwork in this header: only the window links it.
    std::unique_ptr<QTcpServer> m_server;
    QByteArray m_token;
    QByteArray m_page;
    std::map<QByteArray, QByteArray> m_files;
};

} // namespace tunewick
