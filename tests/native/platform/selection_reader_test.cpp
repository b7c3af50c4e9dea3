/*
 * Puts SelectionOwner objects on an Xvfb display and checks the status, type, data and owner
 * window that a SelectionReader brings back from them. An owner's behaviour decides whether it
 * answers at once, in pieces, with pauses, not at all, or only after release(). The owner built
 * last holds the selection, so the order of construction decides whom a read asks. A read blocks
 * until it has a result, so the one test that must act during a read runs it on a second thread.
 */
#include "platform/selection_owner.h"
#include "platform/x11/selection_reader.h"
#include "platform/xvfb.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <thread>

namespace {

using namespace vellumine;
using platform::SelectionReader;
using Status = SelectionReader::Status;
using test::SelectionOwner;

// The step of 7 runs through all 26 letters before it repeats, and i / 4096 shifts the run by one
// letter per 4096 bytes, so a piece lost or put in the wrong place shows up in a comparison. Bytes
// 0, 1 and 2 are 'a', 'h' and 'o'; byte 4096 is 'v', where the plain run would have 'u'.
std::string pattern(std::size_t size)
{
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        data[i] = char('a' + (i * 7 + i / 4096) % 26);
    return data;
}

using SelectionReaderTest = test::XvfbTest;

// Long enough for an owner that answers, on a machine many times slower and busier than this one;
// a silent owner costs a test this long.
constexpr std::chrono::milliseconds kPatience{2000};

TEST_F(SelectionReaderTest, ReadsWhatTheOwnerGivesAndTellsEmptyFromRefused)
{
    // This read has to come before the first owner is built: NoOwner must stay distinct from the
    // Refused of an owner that lacks the target.
    SelectionReader reading(xvfb->display());
    EXPECT_EQ(reading.read("UTF8_STRING").status, Status::NoOwner);

    SelectionOwner owner(xvfb->display(), {{"UTF8_STRING", {"", "grüße"}}, {"TEXT", {"STRING", "plain"}}}, {});
    const auto targets = reading.read("TARGETS");
    ASSERT_EQ(targets.status, Status::Ok);
    EXPECT_EQ(reading.atomNames(targets.data), (std::vector<std::string>{"TARGETS", "TEXT", "UTF8_STRING"}));

    const auto text = reading.read("UTF8_STRING");
    EXPECT_EQ(text.status, Status::Ok);
    EXPECT_EQ(text.data, "grüße");
    EXPECT_EQ(text.owner, owner.window());
    // The answer's own type counts, not the target asked for.
    EXPECT_EQ(reading.read("TEXT").type, "STRING");
    EXPECT_EQ(reading.read("image/png").status, Status::Refused);
}

TEST_F(SelectionReaderTest, LargeDataArrivesWholeInIncrementalPieces)
{
    // The 17 odd bytes keep the size from being a multiple of the piece: 3145745 bytes make 51
    // pieces of 61440 and a last one of 12305.
    const std::string data = pattern(3 * 1024 * 1024 + 17);
    SelectionOwner owner(xvfb->display(), {{"text/plain", {"", data}}}, {.incrAbove = 100 * 1024, .pieceSize = 60 * 1024});
    SelectionReader reading(xvfb->display());
    const auto reply = reading.read("text/plain");
    ASSERT_EQ(reply.status, Status::Ok);
    // An incremental transfer is announced with the type INCR; the reply must carry the type of
    // the data itself.
    EXPECT_EQ(reply.type, "text/plain");
    EXPECT_EQ(reply.data.size(), data.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of text.
    EXPECT_TRUE(reply.data == data);
}

TEST_F(SelectionReaderTest, ATransferThatKeepsDeliveringMayOutlastThePatience)
{
    // 120 pieces at least 20 ms apart: longer in all than the patience, each step far inside it.
    const std::string data = pattern(120 * 1000);
    // The pauses add up to about 2400 ms against a patience of 2000, so a reader that timed the
    // whole transfer instead of the wait for the next piece would give up here.
    SelectionOwner owner(xvfb->display(), {{"UTF8_STRING", {"", data}}},
                         {.incrAbove = 100, .pieceSize = 1000, .pauseBetweenPieces = std::chrono::milliseconds(20)});
    SelectionReader reading(xvfb->display(), {.patience = kPatience});
    const auto reply = reading.read("UTF8_STRING");
    EXPECT_EQ(reply.status, Status::Ok);
    EXPECT_TRUE(reply.data == data);
}

TEST_F(SelectionReaderTest, ASilentOrStalledOwnerIsGivenUpAndTheNextOwnerReadsAsUsual)
{
    const struct {
        const char *name;
        SelectionOwner::Behaviour behaviour;
    } cases[] = {
        {"silent", {.silent = true}},
        {"stalled in the middle of a transfer", {.incrAbove = 100, .pieceSize = 1000, .stallAfterPieces = 3}},
    };
    // One reader serves both cases, so anything left over from an abandoned read would spoil the
    // reads after it.
    SelectionReader reading(xvfb->display(), {.patience = kPatience});
    for (const auto &c : cases) {
        std::uint32_t stuckWindow = 0;
        {
            SelectionOwner stuck(xvfb->display(), {{"UTF8_STRING", {"", pattern(10 * 1000)}}}, c.behaviour);
            // Kept outside the inner block because the stuck owner is destroyed at its end, before
            // the next owner takes the selection.
            stuckWindow = stuck.window();
            const auto reply = reading.read("UTF8_STRING");
            EXPECT_EQ(reply.status, Status::NoAnswer) << c.name;
            EXPECT_EQ(reply.owner, stuckWindow) << c.name;
            // The stalled owner stops after 3 of its 10 pieces; those 3000 bytes must not be
            // passed on as if they were the answer.
            EXPECT_TRUE(reply.data.empty()) << c.name;
        }
        SelectionOwner next(xvfb->display(), {{"UTF8_STRING", {"", "after " + std::string(c.name)}}}, {});
        const auto reply = reading.read("UTF8_STRING");
        EXPECT_EQ(reply.status, Status::Ok) << c.name;
        EXPECT_EQ(reply.data, "after " + std::string(c.name));
    }
}

// Waits, with a bound that only catches a hang, until COUNT() reaches AT_LEAST.
template <class Count> void waitUntilCounted(Count count, int atLeast)
{
    test_support::waitUntil([&] { return count() >= atLeast; });
    // Counted again because the wait may have ended at its bound. A failure here leaves only this
    // helper, and the calling test goes on.
    ASSERT_GE(count(), atLeast);
}

TEST_F(SelectionReaderTest, AnOwnerBusyPastThePatienceAnswersLaterIntoAWindowThatStillStands)
{
    SelectionReader reading(xvfb->display(), {.patience = kPatience});
    SelectionOwner busy(xvfb->display(), {{"UTF8_STRING", {"", "late but whole"}}}, {.held = true});
    EXPECT_EQ(reading.read("UTF8_STRING").status, Status::NoAnswer);
    busy.release();
    // Without this wait the error count could be read before the owner has answered, and zero
    // would prove nothing.
    waitUntilCounted([&] { return busy.answered(); }, 1);
    EXPECT_EQ(busy.errors(), 0) << "the owner answered into a window that was gone";
    const auto reply = reading.read("UTF8_STRING");
    EXPECT_EQ(reply.status, Status::Ok);
    EXPECT_EQ(reply.data, "late but whole");
    EXPECT_EQ(busy.errors(), 0);
}

TEST_F(SelectionReaderTest, ALateAnswerOfAnOwnerThatWasReplacedIsNotTakenForTheNewOwners)
{
    SelectionReader reading(xvfb->display(), {.patience = kPatience});
    SelectionOwner first(xvfb->display(), {{"UTF8_STRING", {"", "the older copy"}}}, {.held = true});
    EXPECT_EQ(reading.read("UTF8_STRING").status, Status::NoAnswer);
    SelectionOwner second(xvfb->display(), {{"UTF8_STRING", {"", "the newer copy"}}}, {.held = true});
    // The request to the second owner must be out before the first one is released, and the first
    // must have answered before the second may. That order puts the stale answer in front of a
    // reader that is waiting for another.
    auto pending = std::async(std::launch::async, [&] { return reading.read("UTF8_STRING"); });
    // The first owner answers while the reader waits on the second, which answers after it.
    waitUntilCounted([&] { return second.received(); }, 1);
    first.release();
    waitUntilCounted([&] { return first.answered(); }, 1);
    second.release();
    const auto reply = pending.get();
    EXPECT_EQ(reply.status, Status::Ok);
    EXPECT_EQ(reply.data, "the newer copy");
    EXPECT_EQ(reply.owner, second.window());
}

TEST_F(SelectionReaderTest, DataOverTheLimitIsRefusedWhetherWholeOrInPieces)
{
    // The first bound lets the 5000 bytes go whole, the second forces pieces of 1000. No single
    // piece is above 4096, only their sum: four make 4000 and the fifth goes over.
    for (const std::size_t incrAbove : {std::size_t(1) << 20, std::size_t(100)}) {
        SelectionOwner owner(xvfb->display(), {{"image/png", {"", pattern(5000)}}}, {.incrAbove = incrAbove, .pieceSize = 1000});
        SelectionReader reading(xvfb->display(), {.maxBytes = 4096});
        EXPECT_EQ(reading.read("image/png").status, Status::TooLarge) << "INCR above " << incrAbove;
    }
}

} // namespace
