/*
 * Checks that X11WindowCoverWatcher tells when a watched window becomes wholly hidden by one
 * window above it and when it comes free again. The fixture has two connections to the same Xvfb
 * server: its own client creates, moves and restacks windows, and the watcher learns of that only
 * through the server. Requests on two connections have no order between them, so a test makes its
 * changes, calls settled() to bring both sides level, and then reads the notices. settled() also
 * compares the watcher's idea of the stacking order with the server's. Notices pile up over a
 * whole test, so the expected lists hold the full history.
 */
#include "platform/x11/x11_window_cover.h"

#include "xvfb.h"

#include <QCoreApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using namespace vellumine;

int argc = 1;
char arg0[] = "x11_window_cover_test";
char *argv[] = {arg0, nullptr};

// Connects a plain X client and a watcher to the test server and records the watcher's notices.
class X11WindowCoverTest : public test::XvfbTest {
protected:
    void SetUp() override
    {
        test::XvfbTest::SetUp();
        // The base class may have skipped the test, and then there is no display to connect to.
        // TearDown still runs after a skip, which is why it tests client for null.
        if (IsSkipped())
            return;
        client = xcb_connect(xvfb->display().c_str(), nullptr);
        root = xcb_setup_roots_iterator(xcb_get_setup(client)).data->root;
        watcher = platform::X11WindowCoverWatcher::connect(xvfb->display());
        ASSERT_TRUE(watcher);
        // The pairs are kept in the order told; noticesOf() picks out those of one window.
        watcher->setListener([this](std::uint64_t window, bool covered) { notices.emplace_back(window, covered); });
    }

    void TearDown() override
    {
        watcher.reset();
        if (client)
            xcb_disconnect(client);
    }

    // Makes a window that is not yet shown, on top of its siblings, as X places new windows. A
    // parent of 0 means the root. The border is 0, so the window takes up exactly width by height.
    std::uint32_t window(std::int16_t x, std::int16_t y, std::uint16_t width, std::uint16_t height,
                         bool inputOnly = false, std::uint32_t parent = 0)
    {
        const std::uint32_t id = xcb_generate_id(client);
        // Copying the depth from the parent suits both classes: the constant is 0, the only depth
        // the server accepts for an input-only window.
        xcb_create_window(client, XCB_COPY_FROM_PARENT, id, parent ? parent : root, x, y, width, height, 0,
                          inputOnly ? XCB_WINDOW_CLASS_INPUT_ONLY : XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          0, nullptr);
        return id;
    }

    void stack(std::uint32_t id, std::uint32_t mode, std::uint32_t sibling = 0)
    {
        // Without a sibling the mode means the top or bottom of the whole stack, with one it means
        // right above or below that window. The values must follow the order of the mask bits, so
        // the sibling comes before the mode.
        if (sibling) {
            const std::uint32_t values[] = {sibling, mode};
            xcb_configure_window(client, id, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
        } else {
            xcb_configure_window(client, id, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
        }
    }

    // The root's children bottom to top, as the server has them once it has done what was asked.
    std::vector<std::uint32_t> serverOrder()
    {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(client, xcb_query_tree(client, root), nullptr);
        const xcb_window_t *children = xcb_query_tree_children(tree);
        // The children lie inside the reply, so they are copied before it is freed.
        std::vector<std::uint32_t> order(children, children + xcb_query_tree_children_length(tree));
        std::free(tree);
        return order;
    }

    // Once the watcher has heard all that this client's requests made happen: whether it holds the
    // order the server has.
    bool settled()
    {
        // The order matters. After the round trip the server has carried out the changes and sent
        // their events; only then can catchUp() take them all in, and only then is it fair to
        // compare. Skipping the first step could compare a watcher that had not been told yet.
        roundTrip();
        watcher->catchUp();
        const auto order = serverOrder();
        // Checked apart from the order so that a window missed or not forgotten shows as a
        // difference in count.
        EXPECT_EQ(watcher->stackingOrder().size(), order.size());
        return watcher->stackingOrder() == order;
    }

    // The server has done what this client asked.
    void roundTrip() { std::free(xcb_get_input_focus_reply(client, xcb_get_input_focus(client), nullptr)); }

    // Whether any client hears the root's children change.
    bool rootFollowed()
    {
        xcb_get_window_attributes_reply_t *attributes =
            xcb_get_window_attributes_reply(client, xcb_get_window_attributes(client, root), nullptr);
        // all_event_masks joins what all clients selected on the root. This client selects nothing
        // there, so the bit shows what the watcher asked for.
        const bool followed = attributes->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        std::free(attributes);
        return followed;
    }

    std::vector<bool> noticesOf(std::uint32_t id) const
    {
        std::vector<bool> of;
        for (const auto &[window, covered] : notices)
            if (window == id)
                of.push_back(covered);
        return of;
    }

    QCoreApplication app{argc, argv};
    xcb_connection_t *client = nullptr;
    xcb_window_t root = 0;
    std::unique_ptr<platform::X11WindowCoverWatcher> watcher;
    std::vector<std::pair<std::uint64_t, bool>> notices;
};

// A second window placed against the watched one, which spans 100 to 300 both ways; covers says
// whether it should count as hiding it.
struct OtherWindow {
    const char *name;
    std::int16_t x, y;
    std::uint16_t width, height;
    bool inputOnly;
    bool below;
    bool covers;
};

// A class of its own, so that only this test takes parameters and the others stay plain fixture
// tests.
class X11WindowCover : public X11WindowCoverTest, public ::testing::WithParamInterface<OtherWindow> {};

TEST_P(X11WindowCover, CoveredOnlyWhileOneDrawnWindowAboveHoldsAllOfIt)
{
    const OtherWindow &other = GetParam();
    const std::uint32_t watched = window(100, 100, 200, 200);
    xcb_map_window(client, watched);
    // The watcher asks over another connection, so the window must be mapped at the server before
    // watch() is called.
    roundTrip();
    watcher->watch(watched);
    ASSERT_TRUE(settled());
    // Watching a window that is in plain sight tells nothing; only a change or a cover already
    // there is told.
    EXPECT_TRUE(notices.empty());

    const std::uint32_t cover = window(other.x, other.y, other.width, other.height, other.inputOnly);
    // Lowered before it is mapped, so it is at no moment both shown and above the watched window,
    // which would give a false notice.
    if (other.below)
        stack(cover, XCB_STACK_MODE_BELOW);
    xcb_map_window(client, cover);
    ASSERT_TRUE(settled());
    EXPECT_EQ(noticesOf(watched), other.covers ? std::vector<bool>{true} : std::vector<bool>{});

    // A window that is no longer shown covers nothing, although it keeps its place in the stack.
    xcb_unmap_window(client, cover);
    ASSERT_TRUE(settled());
    EXPECT_EQ(noticesOf(watched), other.covers ? std::vector<bool>({true, false}) : std::vector<bool>{});
}

// Equal edges count as covering. The partial window ends at x = 250 and leaves the last 50 columns
// of the watched one visible. An input-only window draws nothing, so it hides nothing whatever its
// size. The names become part of the test names and must be unique there.
INSTANTIATE_TEST_SUITE_P(
    Others, X11WindowCover,
    ::testing::Values(OtherWindow{"AboveOverAll", 0, 0, 640, 480, false, false, true},
                      OtherWindow{"AboveExactly", 100, 100, 200, 200, false, false, true},
                      OtherWindow{"AboveOverPart", 0, 0, 250, 480, false, false, false},
                      OtherWindow{"BelowOverAll", 0, 0, 640, 480, false, true, false},
                      OtherWindow{"InputOnlyOverAll", 0, 0, 640, 480, true, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

// Every way the root's children change is followed from its events alone, and the order it keeps
// matches the server's after each; windows destroyed are forgotten.
TEST_F(X11WindowCoverTest, FollowsTheStackingOrderThroughEveryKindOfChange)
{
    const std::uint32_t watched = window(100, 100, 200, 200);
    xcb_map_window(client, watched);
    std::vector<std::uint32_t> others;
    // The windows lie along a diagonal and are 20 by 20, far too small to cover 200 by 200. They
    // exist before watch(), so they come from the first read of the order and not from events.
    for (int i = 0; i < 300; ++i) {
        others.push_back(window(std::int16_t(i % 600), std::int16_t(i % 400), 20, 20));
        xcb_map_window(client, others.back());
    }
    roundTrip();
    watcher->watch(watched);
    ASSERT_TRUE(settled());

    // Large enough to cover the watched window and above it, but never mapped, so it must not
    // count as a cover.
    const std::uint32_t frame = window(0, 0, 640, 480);
    // The changes run in this order and build on each other; the indices refer to windows that are
    // still alive at that step.
    const struct {
        const char *name;
        std::function<void()> change;
    } changes[] = {
        {"windows made after the first read", [&] {
             for (int i = 0; i < 50; ++i)
                 others.push_back(window(std::int16_t(i), 0, 10, 10));
         }},
        {"one raised to the top", [&] { stack(others[3], XCB_STACK_MODE_ABOVE); }},
        {"one lowered to the bottom", [&] { stack(others[200], XCB_STACK_MODE_BELOW); }},
        {"one put right above another", [&] { stack(others[10], XCB_STACK_MODE_ABOVE, others[250]); }},
        {"one put right below another", [&] { stack(others[20], XCB_STACK_MODE_BELOW, others[5]); }},
        {"the watched window lowered", [&] { stack(watched, XCB_STACK_MODE_BELOW); }},
        {"circulated up and down", [&] {
             // Circulating acts only on mapped children that overlap: the first request raises the
             // lowest one that another hides, the second lowers the highest one that hides
             // another. The server chooses which, so the watcher can learn it only from the
             // events.
             xcb_circulate_window(client, XCB_CIRCULATE_RAISE_LOWEST, root);
             xcb_circulate_window(client, XCB_CIRCULATE_LOWER_HIGHEST, root);
         }},
        {"a hundred moves and resizes", [&] {
             for (int i = 0; i < 100; ++i) {
                 // The values follow the mask bits: x, y, width, height. Number 99 goes to (99,
                 // 198) with 109 by 15, still too small to cover. The stacking order must stay as
                 // it was.
                 const std::uint32_t place[] = {std::uint32_t(i), std::uint32_t(i * 2), std::uint32_t(10 + i), 15};
                 xcb_configure_window(client, others[i], XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y |
                                                             XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, place);
             }
         }},
        {"reparented into a frame", [&] {
             // In the frame they are no longer children of the root and have to leave the order.
             // The next step brings back only the first, which the server puts on top.
             xcb_reparent_window(client, others[30], frame, 5, 5);
             xcb_reparent_window(client, others[31], frame, 5, 5);
         }},
        {"reparented back to the root", [&] { xcb_reparent_window(client, others[30], root, 7, 7); }},
        {"unmapped and mapped", [&] {
             // Twenty are hidden and the last ten shown again. Neither moves a window in the
             // stack, and the hidden ones stay in the order.
             for (int i = 40; i < 60; ++i)
                 xcb_unmap_window(client, others[i]);
             for (int i = 50; i < 60; ++i)
                 xcb_map_window(client, others[i]);
         }},
        {"a hundred destroyed", [&] {
             // Destroys others[100] to others[199], a run from the middle of the list.
             for (int i = 100; i < 200; ++i)
                 xcb_destroy_window(client, others[i]);
         }},
    };
    for (const auto &change : changes) {
        change.change();
        xcb_flush(client);
        EXPECT_TRUE(settled()) << change.name;
    }
    // Nothing shown in all these steps was big enough to hold the watched window, so not one
    // notice is due.
    EXPECT_TRUE(notices.empty());
}

TEST_F(X11WindowCoverTest, TellsOfCoversThatRestackingAndMovingMakeAndUndo)
{
    const std::uint32_t watched = window(100, 100, 200, 200);
    // Starts small and below the watched window, so neither its size nor its place makes it a
    // cover yet.
    const std::uint32_t cover = window(0, 0, 50, 50);
    xcb_map_window(client, cover);
    stack(cover, XCB_STACK_MODE_BELOW);
    xcb_map_window(client, watched);
    roundTrip();
    watcher->watch(watched);
    ASSERT_TRUE(settled());

    // Each told list is the whole history up to that step, so a notice that is missing, doubled or
    // too early shows. An unchanged list means the step must tell nothing.
    const struct {
        const char *name;
        std::function<void()> change;
        std::vector<bool> told;
    } steps[] = {
        {"grown over all of it, still below", [&] {
             const std::uint32_t size[] = {640, 480};
             xcb_configure_window(client, cover, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
         }, {}},
        {"raised above it", [&] { stack(cover, XCB_STACK_MODE_ABOVE); }, {true}},
        {"it moves out from under", [&] {
             // At (600, 400) the watched window reaches to (800, 600), past the cover's 640 by
             // 480, so part of it is free although the cover is still above.
             const std::uint32_t place[] = {600, 400};
             xcb_configure_window(client, watched, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
         }, {true, false}},
        {"it moves back", [&] {
             const std::uint32_t place[] = {100, 100};
             xcb_configure_window(client, watched, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
         }, {true, false, true}},
        {"it is raised above the cover", [&] { stack(watched, XCB_STACK_MODE_ABOVE); }, {true, false, true, false}},
        {"the cover raised again", [&] { stack(cover, XCB_STACK_MODE_ABOVE); }, {true, false, true, false, true}},
        {"destroyed", [&] { xcb_destroy_window(client, cover); }, {true, false, true, false, true, false}},
    };
    for (const auto &step : steps) {
        step.change();
        xcb_flush(client);
        // Stops at the first failure, since later steps start from the state this one leaves.
        ASSERT_TRUE(settled()) << step.name;
        EXPECT_EQ(noticesOf(watched), step.told) << step.name;
    }
}

// With no watched window shown it hears nothing at all; shown again it reads the order anew.
TEST_F(X11WindowCoverTest, FollowsNothingWhileNoWatchedWindowIsShown)
{
    const std::uint32_t watched = window(100, 100, 200, 200);
    const std::uint32_t second = window(300, 100, 100, 100);
    xcb_map_window(client, watched);
    xcb_map_window(client, second);
    roundTrip();
    // The watcher is connected but has no window to watch, so it must not have asked for the
    // root's events.
    EXPECT_FALSE(rootFollowed());
    watcher->watch(watched);
    watcher->watch(second);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(rootFollowed());

    // Covered when hidden: told uncovered, since nobody follows it any more.
    const std::uint32_t cover = window(0, 0, 640, 480);
    xcb_map_window(client, cover);
    ASSERT_TRUE(settled());
    EXPECT_EQ(noticesOf(watched), std::vector<bool>{true});
    watcher->unwatch(watched);
    // Checked without settled(): unwatch() itself gives the notice before it returns.
    EXPECT_EQ(noticesOf(watched), std::vector<bool>({true, false}));
    // The second window is still watched, so the root must still be followed.
    EXPECT_TRUE(watcher->following());
    watcher->unwatch(second);
    EXPECT_FALSE(watcher->following());
    // The order is dropped with the last window, since without events it would soon be out of
    // date.
    EXPECT_TRUE(watcher->stackingOrder().empty());
    // Its own request has been done once it has heard the server answer.
    watcher->catchUp();
    EXPECT_FALSE(rootFollowed());

    // Windows made now must leave no trace, even after the watcher has caught up.
    for (int i = 0; i < 20; ++i)
        xcb_map_window(client, window(std::int16_t(i), 0, 10, 10));
    roundTrip();
    watcher->catchUp();
    EXPECT_TRUE(watcher->stackingOrder().empty());

    // The order is read afresh, and the cover still stands above the window, so the watcher tells
    // of it although nothing has changed since.
    watcher->watch(watched);
    ASSERT_TRUE(settled());
    EXPECT_EQ(noticesOf(watched), std::vector<bool>({true, false, true}));
}

} // namespace
