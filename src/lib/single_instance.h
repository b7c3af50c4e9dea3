#pragma once

#include "platform/instance_lock.h"

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace vellumine::lib {

// One running instance per user: the first start holds a lock on a file and listens on a local
// socket; a later start hands its arguments and working folder over and ends. The system drops the
// lock when its holder ends, so neither a crash nor a damaged lock file blocks a later start.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    using SecondStart = std::function<void(const QStringList &arguments, const QString &workingDirectory)>;

    // KEY names the program (its identifier); the user's id is added so users don't meet.
    explicit SingleInstance(const QString &key, QObject *parent = nullptr);
    ~SingleInstance() override;

    enum class HandOver {
        // No other instance runs: this process is the running instance now.
        None,
        // The running instance took the arguments: this process ends with code 0.
        Taken,
        // An instance runs but did not answer in time (stopped or hung): this process starts nothing.
        NoAnswer,
        // The lock file cannot be opened or locked (see lockError()) and no instance answered.
        LockUnavailable,
    };
    // Gives up after TIMEOUT_MS.
    HandOver handOverToRunningInstance(const QStringList &arguments, const QString &workingDirectory,
                                       int timeoutMs = kHandOverTimeoutMs);

    // Long enough for an instance that is still starting to open its server.
    static constexpr int kHandOverTimeoutMs = 5000;

    // The process that holds the lock; 0 when it cannot be told.
    qint64 runningProcessId() const;
    QString lockPath() const { return serverName_ + QStringLiteral(".lock"); }
    QString lockError() const { return QString::fromStdString(lock_.error()); }

    // Listens for later starts; their hand-overs arrive on the GUI thread. False when another
    // process answers at the socket or the socket cannot be made (see listenError()): this process
    // must not run then, since later starts would never reach it.
    bool becomePrimary(SecondStart onSecondStart);
    QString listenError() const { return listenError_; }

    // Lets a new process become the running instance (before a relaunch).
    void release();

    QString serverName() const { return serverName_; }

private:
    void readHandOver(QLocalSocket *socket);

    QString serverName_;
    platform::InstanceLock lock_;
    QLocalServer server_;
    SecondStart onSecondStart_;
    QString listenError_;
};

} // namespace vellumine::lib
