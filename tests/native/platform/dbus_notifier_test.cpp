/*
 * Runs the notification commands over a real D-Bus session bus started for each test, with a fake
 * daemon on the same bus recording what reaches it. SetUp() starts the bus, opens one connection
 * for the notifier and one for the daemon, and registers the commands in a table. call() takes a
 * command from that table and runs it on a second thread, while the test's thread processes the
 * events that let the daemon's slots answer. A test that wants a daemon calls startDaemon() first;
 * otherwise nothing on the bus owns the notification name.
 */
#include "platform/linux/dbus_notifier.h"

#include "host/command_table.h"
#include "host/services/notification_commands.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QStandardPaths>
#include <QThread>
#include <QVariantMap>

#include <csignal>
#include <future>
#include <optional>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace vellumine;
using nlohmann::json;

// QCoreApplication keeps a reference to argc and the argv pointer, so these need static storage to
// outlive it.
int argc = 1;
char arg0[] = "dbus_notifier_test";
char *argv[] = {arg0, nullptr};

// A session bus of the test's own. Its configuration has no service folders: a notification daemon
// installed on the machine would otherwise be started on the first call.
constexpr char kBusConfig[] = "--config-file=" VELLUMINE_SOURCE_DIR "/tests/native/platform/private-session-bus.conf";

class PrivateBus {
public:
    PrivateBus()
    {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return;
        // The child's standard output becomes the pipe, so the address that --print-address=1
        // writes to descriptor 1 arrives in the parent.
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(pipeFds[0]);
            ::dup2(pipeFds[1], 1);
            const int devNull = ::open("/dev/null", O_WRONLY);
            ::dup2(devNull, 2);
            ::execlp("dbus-daemon", "dbus-daemon", kBusConfig, "--nofork", "--print-address=1",
                     static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        // The address ends at the newline. If the program cannot be run, the child exits with 127,
        // read() returns 0 and the address stays empty. The parent closes its own writing end
        // first, or that end of file would never come.
        char c = 0;
        while (::read(pipeFds[0], &c, 1) == 1 && c != '\n')
            address_ += c;
        ::close(pipeFds[0]);
    }
    ~PrivateBus()
    {
        // pid_ is still -1 when the pipe or the fork failed, and kill(-1) would signal every
        // process this user may signal.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string &address() const { return address_; }

private:
    pid_t pid_ = -1;
    std::string address_;
};

} // namespace

// Stands in for the desktop's notification daemon.
class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Received {
        QString application, icon, summary, body;
        int expireTimeout = 0;
    };
    QStringList capabilities;
    std::vector<Received> received;

public slots:
    QStringList GetCapabilities() { return capabilities; }
    // The parameter types make up the D-Bus signature that a call has to match to reach this slot.
    // The id returned is the count since the last clear, so the first notification gets 1.
    uint Notify(const QString &application, uint, const QString &icon, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &, int expireTimeout)
    {
        received.push_back({application, icon, summary, body, expireTimeout});
        return uint(received.size());
    }
};

namespace {

class DbusNotifierTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            GTEST_SKIP() << "dbus-daemon is needed";
        bus.emplace();
        // A failed assertion here also keeps the test's body from running.
        ASSERT_FALSE(bus->address().empty());
        const QString address = QString::fromStdString(bus->address());
        // Qt keeps connections by name, so two names give two separate clients of the one bus.
        notifier.emplace(QDBusConnection::connectToBus(address, QStringLiteral("program")), QStringLiteral("Vellumine"));
        server = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("daemon")));
        host::registerNotificationCommands(table, *notifier);
    }

    void TearDown() override
    {
        // Qt would hand out the old connection again for a name still in use, and the next test's
        // bus has another address.
        QDBusConnection::disconnectFromBus(QStringLiteral("program"));
        QDBusConnection::disconnectFromBus(QStringLiteral("daemon"));
    }

    void startDaemon()
    {
        // The object comes before the service name, so that no call can find the name with nothing
        // behind it.
        ASSERT_TRUE(server->registerObject(QStringLiteral("/org/freedesktop/Notifications"), &daemon,
                                           QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(server->registerService(QStringLiteral("org.freedesktop.Notifications")));
    }

    // The commands run on the worker pool in the program; the daemon answers on this thread meanwhile.
    json call(const std::string &command, const json &args = json::object())
    {
        const auto *found = table.find("plugin:notification|" + command);
        auto result = std::async(std::launch::async, [&] {
            return std::get<host::CommandBody>(found->body)(args, host::CallContext{QStringLiteral("list"), nullptr, {}});
        });
        // Waiting in get() alone would leave the daemon's slots unrun and the command without its
        // reply.
        while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            QCoreApplication::processEvents();
        // An exception thrown by the command is kept in the future and thrown again here, on the
        // test's thread.
        return result.get();
    }

    // Members are destroyed in reverse order: the connections go before the bus process, and the
    // application goes last.
    QCoreApplication app{argc, argv};
    std::optional<PrivateBus> bus;
    std::optional<platform::DbusNotifier> notifier;
    std::unique_ptr<QDBusConnection> server;
    NotificationServer daemon;
    host::CommandTable table;
};

TEST_F(DbusNotifierTest, WithoutADaemonPermissionIsDeniedAndNotifyFails)
{
    EXPECT_EQ(call("is_permission_granted"), false);
    EXPECT_EQ(call("request_permission"), "denied");
    try {
        call("notify", {{"options", {{"title", "Vellumine"}, {"body", "hello"}}}});
        ADD_FAILURE() << "notify succeeded";
    } catch (const std::exception &error) {
        EXPECT_TRUE(std::string(error.what()).starts_with("the notification could not be shown: ")) << error.what();
    }
}

TEST_F(DbusNotifierTest, TheDaemonReceivesTheNotificationWithItsBodyAsText)
{
    startDaemon();
    EXPECT_EQ(call("is_permission_granted"), true);
    EXPECT_EQ(call("request_permission"), "granted");

    // A daemon that lists body-markup reads the body as markup, so the special characters must
    // arrive escaped; one that does not would show the escapes literally.
    const std::pair<QStringList, QString> cases[] = {
        {{QStringLiteral("body")}, QStringLiteral("Ctrl+Alt+5 <taken> & more")},
        {{QStringLiteral("body"), QStringLiteral("body-markup")}, QStringLiteral("Ctrl+Alt+5 &lt;taken&gt; &amp; more")},
    };
    for (const auto &[capabilities, expectedBody] : cases) {
        SCOPED_TRACE(capabilities.join(u',').toStdString());
        daemon.capabilities = capabilities;
        daemon.received.clear();
        EXPECT_EQ(call("notify", {{"options", {{"title", "Vellumine"}, {"body", "Ctrl+Alt+5 <taken> & more"}}}}), json());
        ASSERT_EQ(daemon.received.size(), 1u);
        EXPECT_EQ(daemon.received[0].application, QStringLiteral("Vellumine"));
        EXPECT_EQ(daemon.received[0].summary, QStringLiteral("Vellumine"));
        EXPECT_EQ(daemon.received[0].body, expectedBody);
        EXPECT_EQ(daemon.received[0].icon, QString());
        // An expiry of -1 leaves the time on screen to the daemon.
        EXPECT_EQ(daemon.received[0].expireTimeout, -1);
    }
}

TEST_F(DbusNotifierTest, NotifyNeedsATitle)
{
    // With a daemon there to accept it, the failure can only come from the missing title.
    startDaemon();
    EXPECT_THROW(call("notify", {{"options", {{"body", "no title"}}}}), std::exception);
    EXPECT_TRUE(daemon.received.empty());
}

} // namespace

#include "dbus_notifier_test.moc"
