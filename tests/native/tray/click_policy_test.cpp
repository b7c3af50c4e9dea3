/*
 * Replays short scripts of tray clicks, page hides and waits against ClickPolicy, then compares
 * the outcome of the clicks, the window calls made and the final flags. A table row gives the
 * window's starting state and the steps; the test turns the steps into calls on the policy,
 * changes to a fake window and moves of a clock it holds itself. Only show() and hide() write to
 * ops, so what a script does to the window directly stays apart from what the policy did.
 */
#include "tray/click_policy.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace vellumine::tray;
using namespace std::chrono_literals;

constexpr std::pair<int, int> kParked{-1000, -1000};
constexpr std::pair<int, int> kPlaced{300, 200};   // where the wake shortcut puts the window
constexpr std::pair<int, int> kCentre{480, 270};  // where centring puts it

class FakeWindow : public TrayWindow {
public:
    bool present = true;
    bool visible = false;
    std::pair<int, int> position = kParked;
    std::vector<std::string> ops;

    bool exists() const override { return present; }
    bool isVisible() const override { return visible; }
    void hide() override
    {
        ops.push_back("hide");
        visible = false;
    }
    // Answers whether it centred the window. Only a window still at kParked is moved, so the first
    // show of a parked window gives true and the next gives false. The interface offers the policy
    // no other way to tell a centred outcome from a plain shown one.
    bool show() override
    {
        ops.push_back("show");
        visible = true;
        if (position != kParked)
            return false;
        position = kCentre;
        return true;
    }
};

const char *name(ClickOutcome outcome)
{
    switch (outcome) {
    case ClickOutcome::Swallowed: return "swallowed";
    case ClickOutcome::NoWindow: return "no-window";
    case ClickOutcome::Hidden: return "hidden";
    case ClickOutcome::Shown: return "shown";
    case ClickOutcome::ShownCentred: return "centred";
    }
    return "?";
}

// A blank goes before each part but the first, so "hidden" and "shown" give "hidden shown", the
// form the table is written in. An empty list gives an empty string.
std::string joined(const std::vector<std::string> &parts)
{
    std::string out;
    for (const auto &part : parts)
        out += (out.empty() ? "" : " ") + part;
    return out;
}

// Steps, separated by blanks:
//   created     the icon is created
//   click       an activation of the icon
//   page-hide   the list page hides the window and sends hide_win_msg
//   msg         hide_win_msg alone
//   wake-show   the wake shortcut places the window and shows it (not through the tray)
//   +N          N milliseconds pass
struct Case {
    const char *name;
    bool present;
    bool visible;
    std::pair<int, int> position;
    const char *steps;
    const char *outcomes; // of the clicks, in order
    const char *ops;      // the window operations the clicks made
    bool visibleAfter;
    // kCentre here means that show() moved a parked window; kPlaced means that the window was left
    // where it stood.
    std::pair<int, int> positionAfter;
    // A last click that showed the window leaves true, false; one that hid it leaves false, true;
    // a swallowed one leaves both false. With no window, the flag that msg set stays as it was.
    bool shownByTray, hiddenByApp;
};

// The rows lie on both sides of the swallow time without naming it: a click 50, 100 or 120 ms
// after a page hide is swallowed, one 2000 ms after it is not.
const Case kCases[] = {
    {"the first click after start centres the parked window", true, false, kParked, "created click", "centred",
     "show", true, kCentre, true, false},
    {"a window the wake shortcut placed is shown where it stands", true, false, kPlaced, "created click", "shown",
     "show", true, kPlaced, true, false},
    {"auto hide off: a click hides the tray's window, the next shows it without centring", true, false, kParked,
     "created click +2000 click +2000 click", "centred hidden shown", "show hide show", true, kCentre, true,
     false},
    {"auto hide on: the press made the page hide the window, so its activation is swallowed", true, true, kPlaced,
     "created page-hide +120 click", "swallowed", "", false, kPlaced, false, false},
    {"after a swallowed activation the next click shows the window", true, true, kPlaced,
     "created page-hide +120 click +1500 click", "swallowed shown", "show", true, kPlaced, true, false},
    {"only one activation is swallowed per page hide", true, true, kPlaced, "created page-hide +50 click +100 click",
     "swallowed shown", "show", true, kPlaced, true, false},
    {"auto hide on: the activation came before the page's hide and hid the window", true, true, kPlaced,
     "created click page-hide +1500 click", "hidden shown", "hide show", true, kPlaced, true, false},
    {"a page hide long before the click swallows nothing", true, true, kPlaced, "created page-hide +2000 click",
     "shown", "show", true, kPlaced, true, false},
    {"the tray's own hide never swallows: a quick second click shows again", true, true, kPlaced,
     "created click +100 click", "hidden shown", "hide show", true, kPlaced, true, false},
    {"tray hide, then a wake-shortcut show: the next click hides at once", true, true, kPlaced,
     "created click +2000 wake-show +2000 click", "hidden hidden", "hide hide", false, kPlaced, false, true},
    {"a double click's two clicks hide and show", true, true, kPlaced, "created click +200 click", "hidden shown",
     "hide show", true, kPlaced, true, false},
    {"hide_win_msg before the icon exists is cleared by its creation", true, true, kPlaced,
     "page-hide +50 created click", "shown", "show", true, kPlaced, true, false},
    {"no window: the click changes nothing", false, false, kParked, "created msg +2000 click", "no-window", "", false,
     kParked, false, true},
    {"auto hide on: the press on a window the tray showed makes the page hide it, and is swallowed", true, false,
     kPlaced, "created click +3000 page-hide +100 click", "shown swallowed", "show", false, kPlaced, false, false},
};

TEST(TrayClickPolicy, EventSequences)
{
    for (const Case &c : kCases) {
        // The policy reads this variable through the lambda, so waits are exact and nothing
        // sleeps. Clock, policy and window are new for each row, so no row depends on the one
        // before.
        std::chrono::steady_clock::time_point now{};
        ClickPolicy policy([&now] { return now; });
        FakeWindow window;
        window.present = c.present;
        window.visible = c.visible;
        window.position = c.position;

        std::vector<std::string> outcomes;
        std::istringstream steps(c.steps);
        for (std::string step; steps >> step;) {
            if (step == "created") {
                policy.iconCreated();
            } else if (step == "click") {
                outcomes.push_back(name(policy.click(window)));
            } else if (step == "page-hide") {
                // The window is already gone when the message arrives. In "created page-hide +120
                // click" the click therefore finds a hidden window, and would show it again were
                // it not swallowed.
                window.visible = false;
                policy.hiddenByPage();
            } else if (step == "msg") {
                policy.hiddenByPage();
            } else if (step == "wake-show") {
                // Nothing tells the policy of this show. The next click has to learn it from
                // isVisible(), which is why that row ends in a second hide.
                window.position = kPlaced;
                window.visible = true;
            } else if (step[0] == '+') {
                // Dropping the plus sign leaves the number: "+120" moves the clock on by 120 ms.
                now += std::chrono::milliseconds(std::stoi(step.substr(1)));
            } else {
                // FAIL returns from the test, so a mistyped step also keeps the later rows from
                // running.
                FAIL() << "unknown step " << step;
            }
        }

        EXPECT_EQ(joined(outcomes), c.outcomes) << c.name;
        EXPECT_EQ(joined(window.ops), c.ops) << c.name;
        EXPECT_EQ(window.visible, c.visibleAfter) << c.name;
        EXPECT_EQ(window.position, c.positionAfter) << c.name;
        EXPECT_EQ(policy.shownByTray(), c.shownByTray) << c.name;
        EXPECT_EQ(policy.hiddenByApp(), c.hiddenByApp) << c.name;
    }
}

} // namespace
