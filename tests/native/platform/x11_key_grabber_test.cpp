/*
 * Grabs key combinations through X11KeyGrabber on an Xvfb display and types them with the xdotool
 * program, then looks at the presses and releases the listener recorded. Events reach the listener
 * only while the Qt event loop is turned, which waitForEvents does. A second X client,
 * OtherClient, competes for keys to show how a refused grab is reported and undone. The tests are
 * skipped where Xvfb or xdotool is missing.
 */
#include "platform/x11/x11_key_grabber.h"
#include "platform/xvfb.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <optional>

namespace {

using namespace vellumine;
using platform::KeyCombo;
using platform::KeyGrabError;
using platform::KeyState;
using test::Xvfb;

// QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so these must
// outlast the fixture's app.
int argc = 1;
char arg0[] = "x11_key_grabber_test";
char *argv[] = {arg0, nullptr};

// Another program on the same display that grabs keys for itself.
class OtherClient {
public:
    explicit OtherClient(const std::string &display) : connection_(xcb_connect(display.c_str(), nullptr))
    {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        symbols_ = xcb_key_symbols_alloc(connection_);
    }
    ~OtherClient()
    {
        // The symbol table was made for this connection, so it goes first.
        xcb_key_symbols_free(symbols_);
        xcb_disconnect(connection_);
    }

    // Answers whether the server let it have the key with exactly these modifiers.
    bool grab(xcb_keysym_t keysym, std::uint16_t modifiers)
    {
        // The list is allocated by the library and freed here; the first keycode that carries the
        // symbol is used.
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols_, keysym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        // The checked form makes xcb_request_check wait for the server's verdict. A combination
        // held by another client comes back as an error, and no error means the grab stands.
        xcb_generic_error_t *error = xcb_request_check(
            connection_, xcb_grab_key_checked(connection_, 1, root_, modifiers, code, XCB_GRAB_MODE_ASYNC,
                                              XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return error == nullptr;
    }

private:
    xcb_connection_t *connection_;
    xcb_window_t root_ = 0;
    xcb_key_symbols_t *symbols_ = nullptr;
};

// One call of the listener, in the order of arrival.
struct Seen {
    int id;
    KeyState state;
};

class X11KeyGrabberTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "Xvfb and xdotool are needed";
        xvfb.emplace();
        if (xvfb->display().empty())
            GTEST_SKIP() << "Xvfb did not start";
        // The grabber comes back null when it cannot connect, hence the assertion before its first
        // use.
        grabber = platform::X11KeyGrabber::connect(xvfb->display());
        ASSERT_TRUE(grabber);
        grabber->setListener([this](int id, KeyState state) { seen.push_back({id, state}); });
    }

    void TearDown() override
    {
        // The grabber goes while the server still runs and while the list its listener writes to
        // still exists.
        grabber.reset();
        xvfb.reset();
    }

    void xdotool(const QStringList &arguments)
    {
        QProcess process;
        auto environment = QProcessEnvironment::systemEnvironment();
        // DISPLAY is changed for the child process alone, so the keys go to the test server and
        // not to the desktop of whoever runs the tests.
        environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(xvfb->display()));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral("xdotool"), arguments);
        ASSERT_TRUE(process.waitForFinished(10000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }

    // Waits (within a generous bound) until COUNT key events have arrived in all.
    void waitForEvents(std::size_t count)
    {
        // The count is the size of the whole list, not of what is new, so a second key stroke
        // waits for 4. Running out of time is not reported here; callers check the size
        // themselves.
        QElapsedTimer clock;
        clock.start();
        while (seen.size() < count && clock.elapsed() < 10000) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
    }

    QCoreApplication app{argc, argv};
    std::optional<Xvfb> xvfb;
    std::unique_ptr<platform::X11KeyGrabber> grabber;
    std::vector<Seen> seen;
};

TEST_F(X11KeyGrabberTest, PressAndReleaseArriveOnceAndStopAfterTheRelease)
{
    const int first = grabber->grab({platform::kControl | platform::kAlt, "1"});
    const int super = grabber->grab({platform::kSuper, "V"});

    // One "key" is a press and a release, so two events are due.
    xdotool({"key", "ctrl+alt+1"});
    waitForEvents(2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].id, first);
    EXPECT_EQ(seen[0].state, KeyState::Pressed);
    EXPECT_EQ(seen[1].id, first);
    EXPECT_EQ(seen[1].state, KeyState::Released);

    xdotool({"key", "super+v"});
    waitForEvents(4);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[2].id, super);

    // After the release only the other combination reports: events arrive in order, so its
    // press shows that the released one sent nothing before it.
    grabber->release(first);
    // Emptied so that the next wait counts from zero again.
    seen.clear();
    xdotool({"key", "ctrl+alt+1", "super+v"});
    waitForEvents(2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].id, super);
}

TEST_F(X11KeyGrabberTest, FiresWithNumLockAndCapsLockOn)
{
    // X matches a grab against the exact modifier state, locks included, so Ctrl+Alt alone would
    // not fire with Num Lock on. The second pair of lock keys switches both off again. Neither
    // lock key is grabbed, so just two events arrive.
    const int id = grabber->grab({platform::kControl | platform::kAlt, "2"});
    xdotool({"key", "Num_Lock", "Caps_Lock", "ctrl+alt+2", "Num_Lock", "Caps_Lock"});
    waitForEvents(2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].id, id);
}

TEST_F(X11KeyGrabberTest, ACombinationAnotherClientHoldsFailsWithoutDisturbingTheRest)
{
    OtherClient other(xvfb->display());
    // Only the combination without locks is taken. The grabber's lock variants are still free, so
    // its grab fails in part and has something to give back.
    ASSERT_TRUE(other.grab('5', XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
    const int kept = grabber->grab({platform::kControl | platform::kAlt, "1"});

    try {
        grabber->grab({platform::kControl | platform::kAlt, "5"});
        ADD_FAILURE() << "the grab succeeded";
    } catch (const KeyGrabError &error) {
        EXPECT_EQ(error.reason(), KeyGrabError::Reason::TakenByOther);
    }
    // The lock variants that did succeed were given back, so the other program may take them.
    EXPECT_TRUE(other.grab('5', XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_LOCK));

    xdotool({"key", "ctrl+alt+1"});
    waitForEvents(2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].id, kept);
}

TEST_F(X11KeyGrabberTest, TheSameKeysUnderAnotherNameAreAlreadyGrabbed)
{
    // The server lets a client repeat its own grab without an error, so the grabber has to notice
    // the clash itself. It must compare the key and not the name: on a US layout "1" and "!" share
    // one key.
    grabber->grab({platform::kShift | platform::kControl, "1"});
    try {
        grabber->grab({platform::kShift | platform::kControl, "!"}); // the same key on a US layout
        ADD_FAILURE() << "the grab succeeded";
    } catch (const KeyGrabError &error) {
        EXPECT_EQ(error.reason(), KeyGrabError::Reason::AlreadyGrabbed);
    }
}

} // namespace
