#include "lib/single_instance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>

#include <unistd.h>

namespace vellumine::lib {

namespace {

constexpr int kTryPauseMs = 100;
constexpr int kIoTimeoutMs = 2000;

QString runtimeFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

int remainingMs(const QDeadlineTimer &deadline)
{
    return int(std::max<qint64>(1, deadline.remainingTime()));
}

// The running instance answers one line once it has the hand-over.
bool waitForLine(QLocalSocket &socket, const QDeadlineTimer &deadline)
{
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(remainingMs(deadline)))
            return false;
    }
    return true;
}

enum class Reached { Nobody, Answered, Silent };

// Hands LINE to whatever listens at SERVER_NAME.
Reached handOverAt(const QString &serverName, const QByteArray &line, const QDeadlineTimer &deadline)
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(remainingMs(deadline)))
        return Reached::Nobody;
    socket.write(line);
    return socket.waitForBytesWritten(remainingMs(deadline)) && waitForLine(socket, deadline) ? Reached::Answered
                                                                                                 : Reached::Silent;
}

} // namespace

SingleInstance::SingleInstance(const QString &key, QObject *parent)
    : QObject(parent),
      // The socket lives beside the lock, so two sessions with their own runtime folders each keep
      // their own instance.
      serverName_(runtimeFolder() + QStringLiteral("/%1-%2").arg(key).arg(::getuid())),
      lock_((serverName_ + QStringLiteral(".lock")).toStdString())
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

SingleInstance::HandOver SingleInstance::handOverToRunningInstance(const QStringList &arguments,
                                                                   const QString &workingDirectory, int timeoutMs)
{
    const QJsonObject message{{QStringLiteral("arguments"), QJsonArray::fromStringList(arguments)},
                              {QStringLiteral("workingDirectory"), workingDirectory}};
    const QByteArray line = QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Free whenever no live process holds it, whatever the file holds.
        const auto attempt = lock_.tryTake();
        if (attempt == platform::InstanceLock::Attempt::Taken) {
            // An instance whose lock this start cannot see (its lock file was removed) still
            // listens: it is the running instance all the same.
            const Reached running = handOverAt(serverName_, line, deadline);
            if (running == Reached::Nobody)
                return HandOver::None;
            lock_.release();
            return running == Reached::Answered ? HandOver::Taken : HandOver::NoAnswer;
        }

        // The running instance may still be starting its server, or be too busy to answer at once.
        if (handOverAt(serverName_, line, deadline) == Reached::Answered)
            return HandOver::Taken;
        if (deadline.hasExpired())
            return attempt == platform::InstanceLock::Attempt::HeldElsewhere ? HandOver::NoAnswer
                                                                              : HandOver::LockUnavailable;
        QThread::msleep(kTryPauseMs);
    }
}

qint64 SingleInstance::runningProcessId() const
{
    return lock_.holder();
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
        listenError_ = QStringLiteral("another instance listens there");
        return false;
    }
    QLocalServer::removeServer(serverName_);
    if (server_.listen(serverName_))
        return true;
    listenError_ = server_.errorString();
    return false;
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
    lock_.release();
}

} // namespace vellumine::lib
