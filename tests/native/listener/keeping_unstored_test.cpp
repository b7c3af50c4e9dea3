/*
 * Checks what a closing wait leaves in the journal on disk for three mixes of sent and stored
 * changes. Each case sends numbered texts, queues the page's answers as timers, then blocks in
 * keepUnstoredChanges, which has to run the event loop for those answers to arrive. Changes still
 * unanswered when the wait ends are expected back from the journal in the order they were sent.
 */
#include "listener/change_delivery.h"
#include "listener/change_journal.h"
#include "listener/keeping_unstored.h"
#include "listener/unstored_journal.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <unistd.h>

#include <chrono>
#include <filesystem>

using namespace vellumine;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

// QCoreApplication keeps referring to argc and argv, so they must outlive it.
int argc = 1;
char arg0[] = "keeping_unstored_test";
char *argv[] = {arg0, nullptr};

// The number in copy_time is how a kept change is matched to the one sent.
json text(int n)
{
    return {{"content", "copy " + std::to_string(n)}, {"copy_time", n}, {"type", "text"}};
}

} // namespace

TEST(KeepingUnstored, TheEndWaitsForThePageToStoreWhatItWasSentAndKeepsTheRest)
{
    QCoreApplication app(argc, argv);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("keeping_unstored_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path journal = listener::journalPath(folder, 1);
    // Far longer than any run of this test: the wait must end when the page is done, not on it.
    constexpr auto kBound = 60s;
    const struct {
        const char *name;
        int sent;
        std::vector<int> storedDuringTheWait; // which of the sent the page stores while the end waits
        std::chrono::milliseconds bound;
        std::vector<int> kept;
    } cases[] = {
        {"the page stores everything during the wait", 3, {2, 0, 1}, kBound, {}},
        {"the page stores some before the bound", 3, {1}, 300ms, {0, 2}},
        {"nothing sent is unstored", 0, {}, kBound, {}},
    };
    for (const auto &c : cases) {
        listener::ChangeDelivery delivery;
        delivery.keepIn(std::make_shared<listener::ChangeJournal>(journal));
        std::vector<json> sent;
        // Both callbacks append to the same vector, so sent[n] holds text(n) whichever of them is
        // used.
        delivery.open([&sent](json payload) { sent.push_back(std::move(payload)); });
        for (int n = 0; n < c.sent; ++n)
            delivery.deliver(text(n), [&sent](json payload) { sent.push_back(std::move(payload)); });
        // The page's answers arrive through the event loop, one by one.
        for (const int index : c.storedDuringTheWait)
            QTimer::singleShot(0, [&delivery, id = sent.at(index)["change_id"].get<std::uint64_t>()] { delivery.stored(id); });
        const auto started = std::chrono::steady_clock::now();
        listener::keepUnstoredChanges(delivery, c.bound);
        // 30s is half of kBound, so a wait that ran out the long bound fails here.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 30s) << c.name;
        std::vector<int> kept;
        for (const json &payload : listener::readUnstoredJournals({journal}).changes) {
            kept.push_back(payload["copy_time"]);
            EXPECT_FALSE(payload.contains("change_id")) << c.name;
        }
        EXPECT_EQ(kept, c.kept) << c.name;
        EXPECT_EQ(std::filesystem::exists(journal), !c.kept.empty()) << c.name;
        std::filesystem::remove(journal);
        // Fires any answer still queued while delivery exists, because the timer lambdas hold a
        // reference to it.
        QCoreApplication::processEvents();
    }
    std::filesystem::remove_all(folder);
}
