/*
 * Checks that a copy made by another X client wakes a thread blocked in waitForUpdate() and is
 * then reported by one poll and no more. The fixture starts a private X server and puts its name
 * in DISPLAY for the length of the test, since open() is given no display name.
 */
#include "platform/selection_owner.h"
#include "platform/x11/xfixes_update_source.h"
#include "platform/xvfb.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

namespace {

using namespace vellumine;
using Poll = platform::ClipboardUpdateSource::Poll;
using test::SelectionOwner;

class XFixesUpdateSourceTest : public test::XvfbTest {
protected:
    void SetUp() override
    {
        XvfbTest::SetUp();
        // GTEST_SKIP in the base SetUp() returns from that function only. Without this check the
        // lines below would read xvfb while it is empty.
        if (IsSkipped())
            return;
        const char *before = std::getenv("DISPLAY");
        previousDisplay = before ? std::optional<std::string>(before) : std::nullopt;
        ::setenv("DISPLAY", xvfb->display().c_str(), 1);
    }
    void TearDown() override
    {
        if (previousDisplay)
            ::setenv("DISPLAY", previousDisplay->c_str(), 1);
        else
            ::unsetenv("DISPLAY");
    }

    std::optional<std::string> previousDisplay;
};

TEST_F(XFixesUpdateSourceTest, ACopyEndsTheWaitAndIsTakenOnce)
{
    platform::XFixesUpdateSource updates;
    ASSERT_TRUE(updates.open());
    EXPECT_EQ(updates.poll(), Poll::None);
    // A wait that only a copy can end: were it to sleep its time out, the suite would hang here.
    auto waited = std::async(std::launch::async, [&] { updates.waitForUpdate(std::chrono::hours(1)); });
    SelectionOwner owner(xvfb->display(), {{"UTF8_STRING", {"", "a copy"}}}, {});
    waited.get();
    EXPECT_EQ(updates.poll(), Poll::Update);
    EXPECT_EQ(updates.poll(), Poll::None);
}

} // namespace
