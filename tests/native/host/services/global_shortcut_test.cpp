/*
 * Drives the global shortcut commands through a command table, with a fake key grabber in place of
 * the desktop, and checks which events come out of the bus. A test registers shortcut texts in the
 * name of a window, presses the matching combination on the fake and reads what the sink
 * collected. The fixture owns service, grabber, bus and table, so a test starts with nothing
 * registered. Events are looked at only after the Qt event loop has run, because delivery may wait
 * for it.
 */
#include "host/services/global_shortcut_commands.h"
#include "host/services/global_shortcut_service.h"

#include "host/command_table.h"
#include "host/event_bus.h"
#include "platform/fake/fake_key_grabber.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace {

using namespace vellumine;
using nlohmann::json;
using platform::KeyCombo;
using platform::KeyState;

// QCoreApplication keeps a reference to argc and needs argv for as long as it lives, so both have
// static storage.
int argc = 1;
char arg0[] = "global_shortcut_test";
char *argv[] = {arg0, nullptr};

// Commands take text while the fake takes parsed combinations, so registering "ctrl+alt+1" and
// pressing this constant tests the parsing too.
const KeyCombo kCtrlAlt1{platform::kControl | platform::kAlt, "1"};
const KeyCombo kCtrlAlt2{platform::kControl | platform::kAlt, "2"};
const KeyCombo kCtrlAlt5{platform::kControl | platform::kAlt, "5"};
const KeyCombo kAltC{platform::kAlt, "C"};

class GlobalShortcuts : public ::testing::Test {
protected:
    GlobalShortcuts()
    {
        host::registerGlobalShortcutCommands(table, service);
        // The sink writes into the fixture that also owns the bus, so the captured pointer
        // outlasts the events a test sends.
        events.addSink([this](const host::HostEvent &event) { delivered.push_back(event); });
    }

    // Runs a command body directly as the given window; "register" is looked up as
    // "plugin:global-shortcut|register". COMMAND must be one the constructor registered, and a
    // failing command throws out of here.
    json call(const std::string &command, const json &args, const char *window = "list")
    {
        const auto *found = table.find("plugin:global-shortcut|" + command);
        return std::get<host::CommandBody>(found->body)(args, host::CallContext{QString::fromLatin1(window), nullptr, {}});
    }

    // An unexpected success yields "(no error)", so the comparison in the test fails with a
    // readable text.
    std::string callError(const std::string &command, const json &args, const char *window = "list")
    {
        try {
            call(command, args, window);
        } catch (const std::exception &error) {
            return error.what();
        }
        return "(no error)";
    }

    // Clears earlier events first, so the result belongs to this press alone: Pressed and Released
    // for a registered shortcut, nothing for a free one.
    std::vector<host::HostEvent> press(const KeyCombo &combo)
    {
        delivered.clear();
        grabber.send(combo, KeyState::Pressed);
        grabber.send(combo, KeyState::Released);
        QCoreApplication::processEvents();
        return delivered;
    }

    // Declared first so that the application exists before the other members and is destroyed
    // after them; the service likewise follows the grabber and bus it refers to.
    QCoreApplication app{argc, argv};
    host::EventBus events;
    platform::FakeKeyGrabber grabber;
    host::GlobalShortcutService service{grabber, events};
    host::CommandTable table;
    std::vector<host::HostEvent> delivered;
};

TEST_F(GlobalShortcuts, PressesReachTheRegisteringWindowAsWritten)
{
    // Both argument forms are covered here: a list under "shortcuts" and a single text under
    // "shortcut".
    call("register", {{"shortcuts", {"ctrl+alt+1"}}}, "list");
    call("register", {{"shortcut", "Alt+C"}}, "settings");

    const auto events = press(kCtrlAlt1);
    ASSERT_EQ(events.size(), 2u);
    for (const auto &event : events) {
        EXPECT_EQ(event.name, host::GlobalShortcutService::kShortcutEvent);
        EXPECT_EQ(event.targetLabel, QStringLiteral("list"));
        // The payload repeats the spelling the page used, not a normalised one, so a page can
        // compare it with its own text.
        EXPECT_EQ(event.payload["shortcut"], "ctrl+alt+1");
        EXPECT_TRUE(event.payload["id"].is_number_integer());
    }
    EXPECT_EQ(events[0].payload["state"], "Pressed");
    EXPECT_EQ(events[1].payload["state"], "Released");

    const auto other = press(kAltC);
    ASSERT_EQ(other.size(), 2u);
    EXPECT_EQ(other[0].targetLabel, QStringLiteral("settings"));
    EXPECT_EQ(other[0].payload["shortcut"], "Alt+C");
}

TEST_F(GlobalShortcuts, IsRegisteredAndUnregisterWorkForEveryWindowAndSpelling)
{
    call("register", {{"shortcuts", {"Ctrl+Alt+1", "Ctrl+Alt+2"}}}, "list");
    // Neither modifier order, letter case nor the asking window matters: this finds what "list"
    // registered as "Ctrl+Alt+1".
    EXPECT_EQ(call("is_registered", {{"shortcut", "alt+ctrl+1"}}, "settings"), true);
    EXPECT_EQ(call("is_registered", {{"shortcut", "Ctrl+Alt+3"}}), false);

    // "Ctrl+Alt+9" was not registered, yet the call must not throw, and "settings" can release
    // what "list" registered.
    call("unregister", {{"shortcuts", {"CONTROL+ALT+1", "Ctrl+Alt+9"}}}, "settings");
    EXPECT_FALSE(grabber.isGrabbed(kCtrlAlt1));
    EXPECT_TRUE(grabber.isGrabbed(kCtrlAlt2));
    EXPECT_EQ(call("is_registered", {{"shortcut", "Ctrl+Alt+1"}}), false);
    EXPECT_TRUE(press(kCtrlAlt1).empty());

    // Free again, so it can be registered anew.
    call("register", {{"shortcut", "Ctrl+Alt+1"}});
    EXPECT_EQ(press(kCtrlAlt1).size(), 2u);
}

TEST_F(GlobalShortcuts, RegisteringTwiceFailsAndKeepsTheFirstOwner)
{
    call("register", {{"shortcut", "Alt+C"}}, "list");
    // The message quotes the refused spelling "alt+c", while the event below still carries the
    // first owner's "Alt+C".
    EXPECT_EQ(callError("register", {{"shortcut", "alt+c"}}, "settings"), "shortcut \"alt+c\" is already registered");
    const auto events = press(kAltC);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].targetLabel, QStringLiteral("list"));
    EXPECT_EQ(events[0].payload["shortcut"], "Alt+C");
}

TEST_F(GlobalShortcuts, ACombinationHeldElsewhereFailsAloneAndTheCallRegistersNothing)
{
    grabber.holdByOtherProgram(kCtrlAlt5);
    call("register", {{"shortcut", "Ctrl+Alt+1"}});

    // "Ctrl+Alt+2" is free and comes first in the list, so the failure at "Ctrl+Alt+5" must leave
    // it ungrabbed too.
    EXPECT_EQ(callError("register", {{"shortcuts", {"Ctrl+Alt+2", "Ctrl+Alt+5"}}}),
              "shortcut \"Ctrl+Alt+5\" is already taken by another program");
    EXPECT_FALSE(grabber.isGrabbed(kCtrlAlt2)); // all or none
    EXPECT_EQ(call("is_registered", {{"shortcut", "Ctrl+Alt+2"}}), false);
    EXPECT_TRUE(grabber.isGrabbed(kCtrlAlt1)); // the others stay
    EXPECT_EQ(press(kCtrlAlt1).size(), 2u);
}

TEST_F(GlobalShortcuts, BadArgumentsFailWithReadableTexts)
{
    EXPECT_EQ(callError("register", {{"shortcut", "Ctrl+Nope"}}), "invalid shortcut \"Ctrl+Nope\": unknown key \"Nope\"");
    EXPECT_EQ(callError("is_registered", {{"shortcut", "Ctrl"}}), "invalid shortcut \"Ctrl\": it names no key");
    // A bare string under "shortcuts" is refused, not read as a list of one.
    EXPECT_EQ(callError("register", {{"shortcuts", "Alt+C"}}),
              "invalid args `shortcuts` for command `plugin:global-shortcut|register`: invalid type: string \"Alt+C\", "
              "expected a sequence");
    EXPECT_EQ(callError("unregister", json::object()),
              "invalid args `shortcuts` for command `plugin:global-shortcut|unregister`: command "
              "plugin:global-shortcut|unregister missing required key shortcuts");
}

// The host holds the wake shortcut at start; the page then takes it over as it takes over any
// shortcut it finds registered: is_registered, unregister, register.
struct HeldCase {
    const char *name;
    bool pressedWhileHeld;
    // The text the page registers after releasing "Alt+C"; a different one must not receive the
    // kept press.
    const char *takenOverAs;
    std::vector<std::string> expectedStates;
};

class HeldShortcut : public GlobalShortcuts, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(HeldShortcut, APressWhileHeldReachesThePageOnceItsRegistrationAnswers)
{
    const HeldCase &c = GetParam();
    // Holding goes straight to the service, without a command, yet is_registered must answer true
    // so that the page takes the unregister path.
    ASSERT_TRUE(service.holdFor("Alt+C", QStringLiteral("list")));
    EXPECT_EQ(call("is_registered", {{"shortcut", "Alt+C"}}), true);
    if (c.pressedWhileHeld) {
        // Nobody listens yet: the press is kept, and a second one does not make two.
        EXPECT_TRUE(press(kAltC).empty());
        EXPECT_TRUE(press(kAltC).empty());
    }

    // Unregistering must not lose the kept press. Clearing after it leaves only what the
    // registration below brings out.
    call("unregister", {{"shortcut", "Alt+C"}});
    delivered.clear();
    call("register", {{"shortcut", c.takenOverAs}});
    QCoreApplication::processEvents();
    std::vector<std::string> states;
    for (const auto &event : delivered) {
        if (event.payload.value("shortcut", "") != "Alt+C")
            continue;
        EXPECT_EQ(event.targetLabel, QStringLiteral("list"));
        states.push_back(event.payload["state"]);
    }
    // Comparing the whole list checks order and count: two presses while held still give one
    // Pressed and one Released.
    EXPECT_EQ(states, c.expectedStates);

    // Delivered once: the next registration of the page finds nothing waiting.
    call("unregister", {{"shortcut", c.takenOverAs}});
    delivered.clear();
    call("register", {{"shortcut", c.takenOverAs}});
    QCoreApplication::processEvents();
    EXPECT_TRUE(delivered.empty());
}

// GoogleTest builds the test names from the case names, so these must be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(
    TakeOver, HeldShortcut,
    ::testing::Values(HeldCase{"Pressed", true, "Alt+C", {"Pressed", "Released"}},
                      HeldCase{"NotPressed", false, "Alt+C", {}},
                      // A page that registers another shortcut gets no press of the one held.
                      HeldCase{"PressedButAnotherRegistered", true, "Ctrl+Alt+1", {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(GlobalShortcuts, AShortcutAnotherProgramHoldsIsNotHeldAndThePageStillHearsWhy)
{
    grabber.holdByOtherProgram(kAltC);
    // A failed hold leaves nothing registered, so the page's own register call runs into the same
    // conflict and gets the reason.
    EXPECT_FALSE(service.holdFor("Alt+C", QStringLiteral("list")));
    EXPECT_EQ(call("is_registered", {{"shortcut", "Alt+C"}}), false);
    EXPECT_EQ(callError("register", {{"shortcut", "Alt+C"}}), "shortcut \"Alt+C\" is already taken by another program");
}

} // namespace
