// Stands in for a running instance of the previous version, which held its single-instance lock
// with Qt's lock file (flock) and took hand-overs on a local socket, one JSON line answered "ok".
//   older_instance LOCK_PATH SERVER_NAME   prints "running PID" once it holds both, then one
//                                          "hand-over LINE" line per later start it answers
#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: older_instance LOCK_PATH SERVER_NAME\n");
        return 2;
    }
    QLockFile lock(QString::fromLocal8Bit(argv[1]));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0)) {
        std::fprintf(stderr, "the lock is held\n");
        return 1;
    }
    const QString serverName = QString::fromLocal8Bit(argv[2]);
    QLocalServer server;
    server.setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(serverName);
    if (!server.listen(serverName)) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    QObject::connect(&server, &QLocalServer::newConnection, [&server] {
        while (QLocalSocket *socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::readyRead, [socket] {
                if (!socket->canReadLine())
                    return;
                const QByteArray line = socket->readLine().trimmed();
                socket->write("ok\n");
                socket->flush();
                std::printf("hand-over %s\n", line.constData());
                std::fflush(stdout);
            });
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    std::printf("running %lld\n", QCoreApplication::applicationPid());
    std::fflush(stdout);
    return app.exec();
}
