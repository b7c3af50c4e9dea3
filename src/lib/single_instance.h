#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace vellumine::lib {

// One running instance per user: the first start holds a lock file and listens on a local socket;
// a later start hands its arguments and working folder over and ends.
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
    };
    // Gives up after TIMEOUT_MS.
    HandOver handOverToRunningInstance(const QStringList &arguments, const QString &workingDirectory,
                                       int timeoutMs = kHandOverTimeoutMs);

    // Long enough for an instance that is still starting to open its server.
    static constexpr int kHandOverTimeoutMs = 5000;

    // The process that holds the lock; 0 when it cannot be told.
    qint64 runningProcessId() const;

    // Listens for later starts; their hand-overs arrive on the GUI thread.
    bool becomePrimary(SecondStart onSecondStart);

    // Lets a new process become the running instance (before a relaunch).
    void release();

    QString serverName() const { return serverName_; }

private:
    QString lockPath() const { return serverName_ + QStringLiteral(".lock"); }
    void readHandOver(QLocalSocket *socket);

    QString serverName_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
    SecondStart onSecondStart_;
};

} // namespace vellumine::lib
