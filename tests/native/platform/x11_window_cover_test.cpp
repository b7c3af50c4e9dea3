#include "platform/x11/x11_window_cover.h"

#include "xvfb.h"

#include <QCoreApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <vector>

namespace {

using namespace vellumine;

int argc = 1;
char arg0[] = "x11_window_cover_test";
char *argv[] = {arg0, nullptr};

struct OtherWindow {
    const char *name;
    std::int16_t x, y;
    std::uint16_t width, height;
    bool inputOnly;
    bool below;
    bool covers;
};

class X11WindowCover : public test::XvfbTest, public ::testing::WithParamInterface<OtherWindow> {
protected:
    void SetUp() override
    {
        test::XvfbTest::SetUp();
        if (IsSkipped())
            return;
        client = xcb_connect(xvfb->display().c_str(), nullptr);
        root = xcb_setup_roots_iterator(xcb_get_setup(client)).data->root;
        watcher = platform::X11WindowCoverWatcher::connect(xvfb->display());
        ASSERT_TRUE(watcher);
        watcher->setListener([this](std::uint64_t window, bool covered) {
            EXPECT_EQ(window, watched);
            notices.push_back(covered);
        });
    }

    void TearDown() override
    {
        watcher.reset();
        if (client)
            xcb_disconnect(client);
    }

    std::uint32_t window(std::int16_t x, std::int16_t y, std::uint16_t width, std::uint16_t height, bool inputOnly = false)
    {
        const std::uint32_t id = xcb_generate_id(client);
        xcb_create_window(client, XCB_COPY_FROM_PARENT, id, root, x, y, width, height, 0,
                          inputOnly ? XCB_WINDOW_CLASS_INPUT_ONLY : XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          0, nullptr);
        return id;
    }

    // The server has done what was asked; the watcher then looks at the screen as it is.
    void look()
    {
        std::free(xcb_get_input_focus_reply(client, xcb_get_input_focus(client), nullptr));
        watcher->watch(watched);
        QCoreApplication::processEvents();
    }

    QCoreApplication app{argc, argv};
    xcb_connection_t *client = nullptr;
    xcb_window_t root = 0;
    std::unique_ptr<platform::X11WindowCoverWatcher> watcher;
    std::uint32_t watched = 0;
    std::vector<bool> notices;
};

TEST_P(X11WindowCover, CoveredOnlyWhileOneDrawnWindowAboveHoldsAllOfIt)
{
    const OtherWindow &other = GetParam();
    watched = window(100, 100, 200, 200);
    xcb_map_window(client, watched);
    look();
    EXPECT_TRUE(notices.empty());

    const std::uint32_t cover = window(other.x, other.y, other.width, other.height, other.inputOnly);
    if (other.below) {
        const std::uint32_t below = XCB_STACK_MODE_BELOW;
        xcb_configure_window(client, cover, XCB_CONFIG_WINDOW_STACK_MODE, &below);
    }
    xcb_map_window(client, cover);
    look();
    EXPECT_EQ(notices, other.covers ? std::vector<bool>{true} : std::vector<bool>{});

    xcb_unmap_window(client, cover);
    look();
    EXPECT_EQ(notices, other.covers ? std::vector<bool>({true, false}) : std::vector<bool>{});
}

INSTANTIATE_TEST_SUITE_P(
    Others, X11WindowCover,
    ::testing::Values(OtherWindow{"AboveOverAll", 0, 0, 640, 480, false, false, true},
                      OtherWindow{"AboveExactly", 100, 100, 200, 200, false, false, true},
                      OtherWindow{"AboveOverPart", 0, 0, 250, 480, false, false, false},
                      OtherWindow{"BelowOverAll", 0, 0, 640, 480, false, true, false},
                      OtherWindow{"InputOnlyOverAll", 0, 0, 640, 480, true, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
