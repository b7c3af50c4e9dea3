#include "lib/single_instance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLockFile>
#include <QTemporaryDir>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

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

TEST_F(SingleInstanceTest, ALockLeftByAnEndedProcessIsTakenOver)
{
    const QString lockPath = SingleInstance(QString::fromLatin1(kKey)).serverName() + QStringLiteral(".lock");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Ends holding the lock, as a crash would.
        QLockFile lock(lockPath);
        _exit(lock.tryLock(0) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);

    QCoreApplication app(argc, argv);
    SingleInstance second(QString::fromLatin1(kKey));
    EXPECT_EQ(second.handOverToRunningInstance({}, {}, kShortTimeoutMs), HandOver::None);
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

    std::atomic<bool> done = false;
    std::optional<HandOver> outcome;
    std::thread secondStart([&] {
        SingleInstance second(QString::fromLatin1(kKey));
        outcome = second.handOverToRunningInstance({QStringLiteral("--flag1"), QStringLiteral("extra")},
                                                   QStringLiteral("/some/folder"), 10000);
        done = true;
    });
    while (!done || received.isEmpty())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    secondStart.join();

    EXPECT_EQ(outcome, HandOver::Taken);
    EXPECT_EQ(received, (QStringList{QStringLiteral("--flag1"), QStringLiteral("extra")}));
    EXPECT_EQ(receivedFolder, QStringLiteral("/some/folder"));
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

} // namespace
