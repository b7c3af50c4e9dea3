#include "host/path_threads.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <vector>

using namespace vellumine;
using host::CommandAnswer;
using host::PathThreads;

namespace {

// Work that hangs, as a look at a path on a hung mount does, until released.
struct Hang {
    // A test that stops early lets its waits go all the same.
    ~Hang()
    {
        try {
            release.set_value();
        } catch (const std::future_error &) {
        }
    }

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> runs{0};

    std::function<CommandAnswer()> look(int value = 1)
    {
        return [this, value] {
            ++runs;
            released.wait();
            return CommandAnswer::success(value);
        };
    }
    std::function<void()> task()
    {
        return [this] {
            ++runs;
            released.wait();
        };
    }
    // Fills OWNER's whole share with work on as many paths that hang.
    void fill(PathThreads &threads, const std::string &owner)
    {
        for (int i = 0; i < PathThreads::kPerOwner; ++i)
            threads.start(owner, "/mnt/hung/" + std::to_string(i), task());
    }
};

// Answers as they come, from whichever thread.
struct Answers {
    std::mutex mutex;
    std::vector<CommandAnswer> got;
    std::promise<void> allIn;
    std::size_t expected = 0;

    explicit Answers(std::size_t expected) : expected(expected) {}
    host::AnswerFn answer()
    {
        return [this](CommandAnswer answer) {
            const std::lock_guard lock(mutex);
            got.push_back(std::move(answer));
            if (got.size() == expected)
                allIn.set_value();
        };
    }
    bool wait() { return allIn.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready; }
};

CommandAnswer answerOf(PathThreads &threads, const std::string &owner, const std::string &path)
{
    std::promise<CommandAnswer> answered;
    threads.share(owner, path, "look " + path, [] { return CommandAnswer::success(true); },
                  [&answered](CommandAnswer answer) { answered.set_value(std::move(answer)); });
    return answered.get_future().get();
}

// The threads outlive every task's return to the share it ran in.
struct Threads {
    Threads() { pool.setMaxThreadCount(64); }
    ~Threads() { pool.waitForDone(); }
    QThreadPool pool;
    PathThreads threads{&pool};
};

} // namespace

// 16, 17 or 100 looks at one path that hangs hold one thread: the first runs, the next waits for
// it, and every later one joins that; another path, another window and another look answer.
TEST(PathThreads, LooksAtAHungPathHoldOneThreadAndLeaveEveryOtherPathAnswering)
{
    for (const int asked : {16, 17, 100}) {
        Threads fixture;
        PathThreads &threads = fixture.threads;
        Hang hung;
        Answers answers{std::size_t(asked)};
        for (int i = 0; i < asked; ++i)
            threads.share("list", "/mnt/hung/a.txt", "look /mnt/hung/a.txt", hung.look(), answers.answer());
        EXPECT_EQ(threads.running(), 1u) << asked;
        EXPECT_EQ(threads.waiting(), 1u) << asked;

        EXPECT_TRUE(answerOf(threads, "list", "/home/b.txt").ok) << asked;
        EXPECT_TRUE(answerOf(threads, "settings", "/home/c.txt").ok) << asked;
        std::promise<void> otherWork;
        threads.start("list", "/mnt/hung/b.txt", [&otherWork] { otherWork.set_value(); });
        otherWork.get_future().wait();

        hung.release.set_value();
        ASSERT_TRUE(answers.wait()) << asked;
        // The first look, and one made after all the others were asked for.
        EXPECT_EQ(hung.runs, 2) << asked;
        for (const CommandAnswer &answer : answers.got)
            EXPECT_EQ(answer.value, 1) << asked;
    }
}

// Each window runs at most its share at once, whatever another window's hung work holds.
TEST(PathThreads, EachOwnerRunsAtMostItsShare)
{
    Threads fixture;
    PathThreads &threads = fixture.threads;
    Hang hung;
    hung.fill(threads, "list");
    std::promise<void> ninth;
    threads.start("list", "/home/ninth", [&ninth] { ninth.set_value(); });
    EXPECT_EQ(threads.running(), std::size_t(PathThreads::kPerOwner));
    EXPECT_EQ(threads.waiting(), 1u);

    EXPECT_TRUE(answerOf(threads, "settings", "/home/settings.json").ok);
    hung.release.set_value();
    ninth.get_future().wait();
}

// A look that waits in one window's full share also starts in the share of the next window that
// asks for it, and answers both.
TEST(PathThreads, ALookWaitingInAFullShareStartsInAnothersShare)
{
    Threads fixture;
    PathThreads &threads = fixture.threads;
    Hang hung;
    hung.fill(threads, "list");
    std::atomic<int> looks{0};
    Answers answers(2);
    const auto look = [&looks] {
        ++looks;
        return CommandAnswer::success("found");
    };
    threads.share("list", "/home/shared.png", "look /home/shared.png", look, answers.answer());
    threads.share("preview", "/home/shared.png", "look /home/shared.png", look, answers.answer());
    ASSERT_TRUE(answers.wait());
    EXPECT_EQ(looks, 1);
    hung.release.set_value();
}

// Work for one path runs one piece at a time, in the order it came: a file's seeks and reads.
TEST(PathThreads, WorkForOnePathRunsInOrderOneAtATime)
{
    Threads fixture;
    PathThreads &threads = fixture.threads;
    Hang first;
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::promise<void> done;
    threads.start("preview", "/home/video.webm", first.task());
    for (int step = 1; step <= 20; ++step)
        threads.start("preview", "/home/video.webm", [&, step] {
            most = std::max(most.load(), ++inside);
            {
                const std::lock_guard lock(mutex);
                order.push_back(step);
            }
            --inside;
            if (step == 20)
                done.set_value();
        });
    EXPECT_EQ(threads.running(), 1u);
    first.release.set_value();
    done.get_future().wait();
    std::vector<int> expected(20);
    for (int i = 0; i < 20; ++i)
        expected[std::size_t(i)] = i + 1;
    EXPECT_EQ(order, expected);
    EXPECT_EQ(most, 1);
}
