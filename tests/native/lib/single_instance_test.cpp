#include "lib/single_instance.h"
#include "platform/instance_lock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTemporaryDir>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <latch>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using vellumine::lib::SingleInstance;
using HandOver = SingleInstance::HandOver;

namespace {

int argc = 1;
char arg0[] = "single_instance_test";
char *argv[] = {arg0, nullptr};

constexpr auto kKey = "com.example.SingleInstanceTest";
constexpr int kShortTimeoutMs = 300;

std::string readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

void writeFile(const QString &path, const std::string &content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(content.data(), qint64(content.size())), qint64(content.size()));
}

// A later start on a thread of its own while this thread runs the events of whatever listens.
HandOver startAside(const QStringList &arguments, const std::function<bool()> &until = [] { return true; })
{
    std::atomic<bool> done = false;
    HandOver outcome = HandOver::None;
    std::thread start([&] {
        SingleInstance later(QString::fromLatin1(kKey));
        outcome = later.handOverToRunningInstance(arguments, QStringLiteral("/somewhere"), 10000);
        done = true;
    });
    while (!done || !until())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    start.join();
    return outcome;
}

// Each test gets a runtime folder of its own, where the lock and the socket live.
class SingleInstanceTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime_.isValid());
        if (const char *old = std::getenv("XDG_RUNTIME_DIR"))
            oldRuntime_ = old;
        setenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit().constData(), 1);
    }
    void TearDown() override
    {
        if (oldRuntime_)
            setenv("XDG_RUNTIME_DIR", oldRuntime_->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }

    QTemporaryDir runtime_;
    std::optional<std::string> oldRuntime_;
};

TEST_F(SingleInstanceTest, TheFirstStartBecomesTheRunningInstance)
{
    QCoreApplication app(argc, argv);
    SingleInstance first(QString::fromLatin1(kKey));
    EXPECT_EQ(first.handOverToRunningInstance({}, {}, kShortTimeoutMs), HandOver::None);
    EXPECT_TRUE(first.becomePrimary({}));
    EXPECT_TRUE(first.serverName().startsWith(runtime_.path() + QLatin1Char('/')));
}

// Whatever a crash, a full disk or an older version left in the file, a lock no live process holds is free.
TEST_F(SingleInstanceTest, ALockFileNoLiveInstanceHoldsIsTakenOverWhateverItHolds)
{
    const QString lockPath = SingleInstance(QString::fromLatin1(kKey)).lockPath();
    const pid_t ended = fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) {
        // Ends holding the lock, as a crash would.
        vellumine::platform::InstanceLock lock(lockPath.toStdString());
        _exit(lock.tryTake() == vellumine::platform::InstanceLock::Attempt::Taken ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(ended, &status, 0), ended);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const std::string leftByTheCrash = readFile(lockPath);

    struct Case {
        const char *name;
        std::string content;
    };
    const Case cases[] = {
        {"left by an ended holder", leftByTheCrash},
        {"empty", ""},
        {"random bytes", std::string("\x9c\0\xff\x13garbage\n\x01", 13)},
        {"naming a live process", std::to_string(getpid()) + "\nVellumine\nhost\n"},
    };
    QCoreApplication app(argc, argv);
    for (const Case &c : cases) {
        writeFile(lockPath, c.content);
        SingleInstance start(QString::fromLatin1(kKey));
        EXPECT_EQ(start.handOverToRunningInstance({}, {}, kShortTimeoutMs), HandOver::None) << c.name;
        SingleInstance later(QString::fromLatin1(kKey));
        EXPECT_EQ(later.runningProcessId(), getpid()) << c.name;
    }
}

// Starts at the same moment: exactly one becomes the running instance.
TEST_F(SingleInstanceTest, OfStartsAtTheSameMomentOneTakesTheLock)
{
    const QString lockPath = SingleInstance(QString::fromLatin1(kKey)).lockPath();
    writeFile(lockPath, "");
    constexpr int kStarts = 8;
    std::vector<std::unique_ptr<vellumine::platform::InstanceLock>> locks;
    for (int i = 0; i < kStarts; ++i)
        locks.push_back(std::make_unique<vellumine::platform::InstanceLock>(lockPath.toStdString()));
    std::latch together(kStarts);
    std::atomic<int> taken = 0;
    std::vector<std::thread> starts;
    for (auto &lock : locks)
        starts.emplace_back([&, lock = lock.get()] {
            together.arrive_and_wait();
            taken += lock->tryTake() == vellumine::platform::InstanceLock::Attempt::Taken;
        });
    for (auto &start : starts)
        start.join();
    EXPECT_EQ(taken, 1);
}

TEST_F(SingleInstanceTest, ALockFileThatCannotBeLockedIsNotReportedAsARunningInstance)
{
    QCoreApplication app(argc, argv);
    SingleInstance start(QString::fromLatin1(kKey));
    // A folder where the lock file should be.
    ASSERT_TRUE(QDir().mkpath(start.lockPath()));
    EXPECT_EQ(start.handOverToRunningInstance({}, {}, kShortTimeoutMs), HandOver::LockUnavailable);
    EXPECT_EQ(start.lockError(), QStringLiteral("Is a directory"));
}

TEST_F(SingleInstanceTest, TheRunningInstanceTakesTheArgumentsOnItsOwnThread)
{
    QCoreApplication app(argc, argv);
    SingleInstance first(QString::fromLatin1(kKey));
    ASSERT_EQ(first.handOverToRunningInstance({}, {}, kShortTimeoutMs), HandOver::None);
    QStringList received;
    QString receivedFolder;
    ASSERT_TRUE(first.becomePrimary([&](const QStringList &arguments, const QString &folder) {
        received = arguments;
        receivedFolder = folder;
    }));

    EXPECT_EQ(startAside({QStringLiteral("--flag1"), QStringLiteral("extra")}, [&] { return !received.isEmpty(); }),
              HandOver::Taken);
    EXPECT_EQ(received, (QStringList{QStringLiteral("--flag1"), QStringLiteral("extra")}));
    EXPECT_EQ(receivedFolder, QStringLiteral("/somewhere"));
}

TEST_F(SingleInstanceTest, AnInstanceThatDoesNotAnswerIsGivenUpAndKeepsItsLock)
{
    QCoreApplication app(argc, argv);
    SingleInstance first(QString::fromLatin1(kKey));
    ASSERT_EQ(first.handOverToRunningInstance({}, {}, kShortTimeoutMs), HandOver::None);
    bool called = false;
    // Its event loop never runs while the second start waits, as in a stopped or hung process.
    ASSERT_TRUE(first.becomePrimary([&](const QStringList &, const QString &) { called = true; }));

    SingleInstance second(QString::fromLatin1(kKey));
    EXPECT_EQ(second.handOverToRunningInstance({}, {}, kShortTimeoutMs), HandOver::NoAnswer);
    EXPECT_EQ(second.runningProcessId(), QCoreApplication::applicationPid());

    SingleInstance third(QString::fromLatin1(kKey));
    EXPECT_EQ(third.handOverToRunningInstance({}, {}, kShortTimeoutMs), HandOver::NoAnswer);
    EXPECT_FALSE(called);
}

// The previous version held a Qt lock file (flock(2)) at the same path and listened on the same
// socket with the same one-line hand-over. This stands in for a running one.
class OlderVersionInstance {
public:
    OlderVersionInstance(const QString &lockPath, const QString &serverName, bool answers) : lock_(lockPath)
    {
        lock_.setStaleLockTime(0);
        running_ = lock_.tryLock(0);
        if (!answers)
            return;
        QLocalServer::removeServer(serverName);
        server_.setSocketOptions(QLocalServer::UserAccessOption);
        QObject::connect(&server_, &QLocalServer::newConnection, [this] {
            while (QLocalSocket *socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QLocalSocket::readyRead, [this, socket] {
                    if (!socket->canReadLine())
                        return;
                    handedOver_ = socket->readLine();
                    socket->write("ok\n");
                    socket->flush();
                });
            }
        });
        running_ = running_ && server_.listen(serverName);
    }

    bool running() const { return running_; }
    const QByteArray &handedOver() const { return handedOver_; }

private:
    QLockFile lock_;
    QLocalServer server_;
    bool running_ = false;
    QByteArray handedOver_;
};

TEST_F(SingleInstanceTest, ARunningInstanceOfTheOlderVersionIsSeenAndTakesTheHandOver)
{
    QCoreApplication app(argc, argv);
    const SingleInstance names(QString::fromLatin1(kKey));
    OlderVersionInstance older(names.lockPath(), names.serverName(), true);
    ASSERT_TRUE(older.running());
    const std::string olderLock = readFile(names.lockPath());

    EXPECT_EQ(startAside({QStringLiteral("--flag1")}, [&] { return !older.handedOver().isEmpty(); }), HandOver::Taken);
    EXPECT_EQ(older.handedOver(), QByteArray(R"({"arguments":["--flag1"],"workingDirectory":"/somewhere"})" "\n"));
    // Its lock is left as it was: no pid written over the holder's.
    EXPECT_EQ(readFile(names.lockPath()), olderLock);
}

TEST_F(SingleInstanceTest, AnOlderVersionThatDoesNotAnswerIsNamedByItsProcess)
{
    QCoreApplication app(argc, argv);
    const SingleInstance names(QString::fromLatin1(kKey));
    OlderVersionInstance older(names.lockPath(), names.serverName(), false);
    ASSERT_TRUE(older.running());
    SingleInstance later(QString::fromLatin1(kKey));
    EXPECT_EQ(later.handOverToRunningInstance({}, {}, kShortTimeoutMs), HandOver::NoAnswer);
    EXPECT_EQ(later.runningProcessId(), QCoreApplication::applicationPid());
}

// The older version, started while this one runs, must find the lock held (it would otherwise take
// this version's file for a stale one of its own and remove it).
TEST_F(SingleInstanceTest, AnOlderVersionStartedLaterFindsTheLockHeld)
{
    QCoreApplication app(argc, argv);
    SingleInstance running(QString::fromLatin1(kKey));
    ASSERT_EQ(running.handOverToRunningInstance({}, {}, kShortTimeoutMs), HandOver::None);
    const std::string lock = readFile(running.lockPath());
    QLockFile older(running.lockPath());
    older.setStaleLockTime(0);
    EXPECT_FALSE(older.tryLock(0));
    EXPECT_EQ(readFile(running.lockPath()), lock);
}

// Its lock file was removed (a cleaner of the runtime folder), but the instance still listens: a
// later start hands over to it instead of running beside it.
TEST_F(SingleInstanceTest, AnInstanceWhoseLockFileIsGoneStillTakesTheHandOver)
{
    QCoreApplication app(argc, argv);
    SingleInstance running(QString::fromLatin1(kKey));
    ASSERT_EQ(running.handOverToRunningInstance({}, {}, kShortTimeoutMs), HandOver::None);
    bool called = false;
    ASSERT_TRUE(running.becomePrimary([&](const QStringList &, const QString &) { called = true; }));
    ASSERT_TRUE(QFile::remove(running.lockPath()));
    EXPECT_EQ(startAside({}, [&] { return called; }), HandOver::Taken);
    EXPECT_FALSE(QFile::exists(running.lockPath())) << "the later start let its new lock go";

    SingleInstance another(QString::fromLatin1(kKey));
    EXPECT_FALSE(another.becomePrimary({}));
    EXPECT_EQ(another.listenError(), QStringLiteral("another instance listens there"));
}

} // namespace
