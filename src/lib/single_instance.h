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

    // True when another instance runs and took the hand-over: this process should end with code 0.
    bool handOverToRunningInstance(const QStringList &arguments, const QString &workingDirectory);

    // Listens for later starts; their hand-overs arrive on the GUI thread.
    bool becomePrimary(SecondStart onSecondStart);

    // Lets a new process become the running instance (before a relaunch).
    void release();

    QString serverName() const { return serverName_; }

private:
    void readHandOver(QLocalSocket *socket);

    QString serverName_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
    SecondStart onSecondStart_;
};

} // namespace vellumine::lib
