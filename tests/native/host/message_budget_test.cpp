#include "host/message_budget.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <vector>

using namespace vellumine::host;

namespace {
int argc = 1;
char arg0[] = "message_budget_test";
char *argv[] = {arg0, nullptr};
constexpr std::int64_t kMiB = std::int64_t(1) << 20;
} // namespace

// Memory goes back to the system once 1 MiB has been freed, whether in one large message or in the
// many small calls of a busy page.
TEST(MessageBudget, FreedMemoryGoesBackOnceEnoughWasFreedHoweverSmallEachPart)
{
    QCoreApplication app(argc, argv);
    const struct {
        const char *name;
        std::vector<std::int64_t> gives;
        bool returned;
    } cases[] = {
        {"one large message", {kMiB}, true},
        {"many short calls", std::vector<std::int64_t>(1024, 1024), true},
        {"short calls below the threshold", std::vector<std::int64_t>(1000, 1024), false},
    };
    for (const auto &c : cases) {
        MessageBudget budget(64 * kMiB, 128 * kMiB, 16 * kMiB);
        for (const std::int64_t bytes : c.gives) {
            ASSERT_FALSE(budget.take("list", bytes).has_value()) << c.name;
            budget.give("list", bytes);
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(budget.returnsFreedMemorySoon(), c.returned) << c.name;
        EXPECT_EQ(budget.held(), 0) << c.name;
    }
}
