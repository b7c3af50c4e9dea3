#include "lib/single_instance.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

namespace vellumine::lib {

namespace {

constexpr int kConnectTries = 20;
constexpr int kTryPauseMs = 100;
constexpr int kIoTimeoutMs = 2000;

QString runtimeFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

} // namespace

SingleInstance::SingleInstance(const QString &key, QObject *parent)
    : QObject(parent),
      // The socket lives beside the lock, so two sessions with their own runtime folders each keep
      // their own instance.
      serverName_(runtimeFolder() + QStringLiteral("/%1-%2").arg(key).arg(::getuid()))
{
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readHandOver(socket); });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

SingleInstance::~SingleInstance()
{
    release();
}

bool SingleInstance::handOverToRunningInstance(const QStringList &arguments, const QString &workingDirectory)
{
    lock_ = std::make_unique<QLockFile>(serverName_ + QStringLiteral(".lock"));
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0))
        return false;
    lock_.reset();

    // The running instance may still be starting its server: try for a short while.
    const QJsonObject message{{QStringLiteral("arguments"), QJsonArray::fromStringList(arguments)},
                              {QStringLiteral("workingDirectory"), workingDirectory}};
    const QByteArray line = QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
    for (int attempt = 0; attempt < kConnectTries; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(serverName_);
        if (socket.waitForConnected(kIoTimeoutMs)) {
            socket.write(line);
            if (socket.waitForBytesWritten(kIoTimeoutMs) && socket.waitForReadyRead(kIoTimeoutMs))
                return true;
        }
        QThread::msleep(kTryPauseMs);
    }
    // The holder of the lock never answered: it is gone or hung. Start as the running instance.
    lock_ = std::make_unique<QLockFile>(serverName_ + QStringLiteral(".lock"));
    lock_->removeStaleLockFile();
    return !lock_->tryLock(0);
}

bool SingleInstance::becomePrimary(SecondStart onSecondStart)
{
    onSecondStart_ = std::move(onSecondStart);
    // A socket file left by a crashed instance refuses connections; one that answers belongs to a
    // live instance and stays.
    QLocalSocket probe;
    probe.connectToServer(serverName_);
    if (probe.waitForConnected(kIoTimeoutMs)) {
        probe.abort();
        return false;
    }
    QLocalServer::removeServer(serverName_);
    return server_.listen(serverName_);
}

void SingleInstance::readHandOver(QLocalSocket *socket)
{
    if (!socket->canReadLine())
        return;
    const QJsonObject message = QJsonDocument::fromJson(socket->readLine()).object();
    socket->write("ok\n");
    socket->flush();
    QStringList arguments;
    for (const auto &value : message.value(QStringLiteral("arguments")).toArray())
        arguments << value.toString();
    if (onSecondStart_)
        onSecondStart_(arguments, message.value(QStringLiteral("workingDirectory")).toString());
}

void SingleInstance::release()
{
    server_.close();
    if (lock_) {
        lock_->unlock();
        lock_.reset();
    }
}

} // namespace vellumine::lib
