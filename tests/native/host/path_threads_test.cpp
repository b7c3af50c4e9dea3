#include "host/path_threads.h"

#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <vector>

using namespace vellumine;
using host::CommandAnswer;
using host::MountWalk;
using host::PathThreads;
using test_support::waitUntil;

namespace {

// Mounts as a test lays them out; a test may mount anew.
class FakeMounts : public platform::MountPoints {
public:
    explicit FakeMounts(std::vector<platform::MountPoint> mounts) { set(std::move(mounts)); }
    void set(std::vector<platform::MountPoint> mounts)
    {
        const std::lock_guard lock(mutex_);
        mounts_ = std::make_shared<const std::vector<platform::MountPoint>>(std::move(mounts));
    }
    std::shared_ptr<const std::vector<platform::MountPoint>> current() override
    {
        const std::lock_guard lock(mutex_);
        return mounts_;
    }

private:
    std::mutex mutex_;
    std::shared_ptr<const std::vector<platform::MountPoint>> mounts_;
};

// Links of a test's own, so that no file system is looked at: path -> target.
using Links = std::map<std::string, std::string>;

// Work that hangs, as work on a hung mount does, until released.
struct Hang {
    // A test that stops early lets its waits go all the same.
    ~Hang() { let(); }
    void let()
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
    // Fills the room of the mount on /mnt/hung with work on as many paths that hang.
    void fill(PathThreads &threads)
    {
        for (int i = 0; i < PathThreads::kPerMount; ++i)
            threads.start({"/mnt/hung/" + std::to_string(i)}, task());
    }
};

// Answers as they come, from whichever thread.
struct Answers {
    std::mutex mutex;
    std::vector<CommandAnswer> got;
    std::atomic<std::size_t> count{0};

    host::AnswerFn answer()
    {
        return [this](CommandAnswer answer) {
            const std::lock_guard lock(mutex);
            got.push_back(std::move(answer));
            ++count;
        };
    }
};

// "/" and "/mnt/hung" are mounts; a test may add more. The threads outlive every task.
struct Threads {
    explicit Threads(Links links = {}, std::vector<platform::MountPoint> more = {})
        : mounts(std::make_shared<FakeMounts>(withRoot(std::move(more)))),
          threads(&pool, mounts, [links = std::move(links)](const std::string &path) {
              const auto link = links.find(path);
              if (link == links.end())
                  return MountWalk::Link{};
              return MountWalk::Link{MountWalk::Link::Kind::Link, link->second};
          })
    {
        pool.setMaxThreadCount(PathThreads::kTotal + 8);
    }
    ~Threads() { pool.waitForDone(); }

    static std::vector<platform::MountPoint> withRoot(std::vector<platform::MountPoint> more)
    {
        more.insert(more.begin(), {{1, "/"}, {2, "/mnt/hung"}});
        return more;
    }

    // Answers whether a look at PATH answers, as work on a mount with room does at once.
    bool answers(const std::string &path)
    {
        std::promise<void> answered;
        threads.share({path}, "look " + path, [] { return CommandAnswer::success(true); },
                      [&answered](CommandAnswer) { answered.set_value(); });
        return answered.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    }

    QThreadPool pool;
    std::shared_ptr<FakeMounts> mounts;
    PathThreads threads;
};

// What the pieces did, in the order they did it.
struct Done {
    std::mutex mutex;
    std::vector<std::string> steps;
    void note(std::string step)
    {
        const std::lock_guard lock(mutex);
        steps.push_back(std::move(step));
    }
    std::function<void()> noting(std::string step)
    {
        return [this, step] { note(step); };
    }
    std::vector<std::string> now()
    {
        const std::lock_guard lock(mutex);
        return steps;
    }
};

} // namespace

// 16, 17 or 100 looks at one path that hangs hold one thread: the first runs, the next waits for
// it, and every later one joins that; another path of the mount, and other mounts, answer.
TEST(PathThreads, LooksAtAHungPathHoldOneThreadAndLeaveEveryOtherPathAnswering)
{
    for (const int asked : {16, 17, 100}) {
        Threads fixture;
        PathThreads &threads = fixture.threads;
        Hang hung;
        Answers answers;
        for (int i = 0; i < asked; ++i)
            threads.share({"/mnt/hung/a.txt"}, "look /mnt/hung/a.txt", hung.look(), answers.answer());
        EXPECT_EQ(threads.running(), 1u) << asked;
        EXPECT_EQ(threads.waiting(), 1u) << asked;

        EXPECT_TRUE(fixture.answers("/home/b.txt")) << asked;
        EXPECT_TRUE(fixture.answers("/mnt/hung/b.txt")) << asked;

        hung.let();
        ASSERT_TRUE(waitUntil([&] { return answers.count == std::size_t(asked); })) << asked;
        // The first look, and one made after all the others were asked for.
        EXPECT_EQ(hung.runs, 2) << asked;
        for (const CommandAnswer &answer : answers.got)
            EXPECT_EQ(answer.value, 1) << asked;
    }
}

// Each bound with one piece past it: the piece waits, and starts as soon as one before it is done;
// work outside the bound goes on meanwhile.
TEST(PathThreads, EachBoundHoldsTheOnePiecePastIt)
{
    // Mounts 100, 101, ... on /mnt/m0, /mnt/m1, ...: enough for a piece on each past the total.
    std::vector<platform::MountPoint> many;
    for (int i = 0; i <= PathThreads::kTotal; ++i)
        many.push_back({std::uint64_t(100 + i), "/mnt/m" + std::to_string(i)});
    const struct {
        const char *name;
        int bound;
        std::function<std::string(int)> pathOf;
        const char *outside; // a path whose work the full bound leaves running; empty when none
    } cases[] = {
        {"one path", 1, [](int) { return std::string("/mnt/hung/a.txt"); }, "/mnt/hung/b.txt"},
        {"one mount", PathThreads::kPerMount, [](int i) { return "/mnt/hung/" + std::to_string(i); }, "/home/b.txt"},
        {"work on no path", PathThreads::kPerMount, [](int) { return std::string(); }, "/home/b.txt"},
        {"every mount", PathThreads::kTotal, [](int i) { return "/mnt/m" + std::to_string(i) + "/a"; }, ""},
    };
    for (const auto &c : cases) {
        Threads fixture({}, many);
        PathThreads &threads = fixture.threads;
        Hang hung;
        for (int i = 0; i < c.bound; ++i)
            threads.start({c.pathOf(i)}, hung.task());
        ASSERT_TRUE(waitUntil([&] { return hung.runs == c.bound; })) << c.name;

        std::promise<void> pastBound;
        threads.start({c.pathOf(c.bound)}, [&pastBound] { pastBound.set_value(); });
        EXPECT_EQ(threads.running(), std::size_t(c.bound)) << c.name;
        EXPECT_EQ(threads.waiting(), 1u) << c.name;
        if (*c.outside)
            EXPECT_TRUE(fixture.answers(c.outside)) << c.name;

        hung.let();
        EXPECT_EQ(pastBound.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready) << c.name;
    }
}

// The mount of a path is the one its links lead to: a folder that links to the hung mount holds
// its paths there, not on the mount the link lies on.
TEST(PathThreads, WorkGoesWithTheMountALinkLeadsTo)
{
    Threads fixture(Links{{"/home/u/share", "/mnt/hung/share"}});
    PathThreads &threads = fixture.threads;
    Hang hung;
    hung.fill(threads);

    std::promise<void> throughLink;
    threads.start({"/home/u/share/photo.jpg"}, [&throughLink] { throughLink.set_value(); });
    EXPECT_TRUE(fixture.answers("/home/u/photo.jpg"));
    // It looked at the link on the mount that answers, and waits for room on the hung one.
    EXPECT_TRUE(waitUntil([&] { return threads.waiting() == 1u && threads.running() == std::size_t(PathThreads::kPerMount); }));
    auto pending = throughLink.get_future();
    EXPECT_EQ(pending.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    hung.let();
    EXPECT_EQ(pending.wait_for(std::chrono::seconds(60)), std::future_status::ready);
}

// A mount made anew on the same folder (the share mounted again) has room of its own: what the old
// one still holds takes none of it.
TEST(PathThreads, AMountMadeAgainHasRoomOfItsOwn)
{
    Threads fixture;
    PathThreads &threads = fixture.threads;
    Hang hung;
    hung.fill(threads);
    fixture.mounts->set({{1, "/"}, {3, "/mnt/hung"}});
    EXPECT_TRUE(fixture.answers("/mnt/hung/new.txt"));
}

// What comes after other work for a path sees what that work did: a look asked before a change of
// the path is shared by those asked before it, and made again for those asked after it.
TEST(PathThreads, ALookAfterAChangeOfItsPathIsMadeAfterIt)
{
    Threads fixture;
    PathThreads &threads = fixture.threads;
    Hang hung;
    threads.start({"/home/a.txt"}, hung.task());
    Done done;
    std::atomic<int> contents{0};
    const auto look = [&] {
        done.note("look");
        return CommandAnswer::success(contents.load());
    };
    Answers before, after;
    threads.share({"/home/a.txt"}, "look", look, before.answer());
    threads.share({"/home/./a.txt"}, "look", look, before.answer());
    threads.start({"/home//a.txt"}, [&] {
        contents = 2;
        done.note("write");
    });
    threads.share({"/home/a.txt"}, "look", look, after.answer());
    hung.let();
    ASSERT_TRUE(waitUntil([&] { return before.count == 2u && after.count == 1u; }));
    EXPECT_EQ(done.now(), (std::vector<std::string>{"look", "write", "look"}));
    EXPECT_EQ(before.got[0].value, 0);
    EXPECT_EQ(before.got[1].value, 0);
    EXPECT_EQ(after.got[0].value, 2);
}

// Work on two paths (a copy, a rename) waits for the work on either that came before it, and the
// work on either that comes after it waits for it; a third path goes on.
TEST(PathThreads, WorkOnTwoPathsKeepsTheOrderOfBoth)
{
    Threads fixture;
    PathThreads &threads = fixture.threads;
    Hang hung;
    threads.start({"/home/to.txt"}, hung.task());
    Done done;
    threads.start({"/home/from.txt", "/home/to.txt"}, done.noting("rename"));
    threads.start({"/home/from.txt"}, done.noting("from"));
    EXPECT_TRUE(fixture.answers("/home/third.txt"));
    EXPECT_TRUE(done.now().empty());
    hung.let();
    ASSERT_TRUE(waitUntil([&] { return done.now().size() == 2; }));
    EXPECT_EQ(done.now(), (std::vector<std::string>{"rename", "from"}));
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
    threads.start({"/home/video.webm"}, first.task());
    for (int step = 1; step <= 20; ++step)
        threads.start({"/home/video.webm"}, [&, step] {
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
    first.let();
    done.get_future().wait();
    std::vector<int> expected(20);
    for (int i = 0; i < 20; ++i)
        expected[std::size_t(i)] = i + 1;
    EXPECT_EQ(order, expected);
    EXPECT_EQ(most, 1);
}

// Work on a folder and work inside it keep their order where either changes what the other sees: a
// remove of a folder and a write in it, a write in a folder and the look at its entries, a folder
// made with its parents and the look at a parent. Looks alone go side by side, and a change below a
// mount point holds no look at a folder above it on another mount.
TEST(PathThreads, WorkOnAFolderAndInsideItKeepsItsOrderWhereEitherChanges)
{
    enum Kind { Look, Change };
    const struct {
        const char *name;
        Kind firstKind;
        const char *first;
        Kind thenKind;
        const char *then;
        bool waits;
    } cases[] = {
        {"a write in a folder being removed", Change, "/home/u/dir", Change, "/home/u/dir/x.txt", true},
        {"a look in a folder being removed", Change, "/home/u/dir", Look, "/home/u/dir/sub/x.txt", true},
        {"a remove of a folder being written in", Change, "/home/u/dir/x.txt", Change, "/home/u/dir", true},
        {"the entries of a folder being written in", Change, "/home/u/dir/x.txt", Look, "/home/u/dir", true},
        {"a parent of a folder being made", Change, "/home/u/a/b/c", Look, "/home/u", true},
        {"a write in a folder whose entries are read", Look, "/home/u/dir", Change, "/home/u/dir/x.txt", true},
        {"a remove of the mount a look waits in", Look, "/mnt/hung/x.txt", Change, "/mnt", true},
        {"a look in a folder being looked at", Look, "/home/u/dir", Look, "/home/u/dir/x.txt", false},
        {"a look at a folder of a file being looked at", Look, "/home/u/dir/x.txt", Look, "/home/u/dir", false},
        {"a look above the mount a write waits in", Change, "/mnt/hung/x.txt", Look, "/mnt", false},
        {"the entries of the root above a write on a mount", Change, "/mnt/hung/dir/x.txt", Look, "/", false},
        {"a folder beside one being removed", Change, "/home/u/dir", Change, "/home/u/dir2/x.txt", false},
    };
    for (const auto &c : cases) {
        Threads fixture;
        PathThreads &threads = fixture.threads;
        Hang hung;
        Done done;
        const auto ask = [&](Kind kind, const std::string &path, std::function<void()> task) {
            if (kind == Change)
                threads.start({path}, std::move(task));
            else
                threads.share({path}, "look " + path, [task] {
                    task();
                    return CommandAnswer::success(true);
                }, [](CommandAnswer) {});
        };
        ask(c.firstKind, c.first, [&] {
            hung.released.wait();
            done.note("first");
        });
        ask(c.thenKind, c.then, done.noting("then"));
        if (c.waits) {
            EXPECT_EQ(threads.running(), 1u) << c.name;
            EXPECT_EQ(threads.waiting(), 1u) << c.name;
        } else {
            EXPECT_TRUE(waitUntil([&] { return done.now() == std::vector<std::string>{"then"}; })) << c.name;
        }
        hung.let();
        ASSERT_TRUE(waitUntil([&] { return done.now().size() == 2; })) << c.name;
        EXPECT_EQ(done.now(), (c.waits ? std::vector<std::string>{"first", "then"} : std::vector<std::string>{"then", "first"}))
            << c.name;
    }
}

// A look asked again after a change of a folder that holds its path is made after that change, not
// joined to the one asked before it.
TEST(PathThreads, ALookAfterAChangeOfItsFolderIsMadeAfterIt)
{
    Threads fixture;
    PathThreads &threads = fixture.threads;
    Hang hung;
    threads.start({"/home/u/dir/x.txt"}, hung.task());
    std::atomic<bool> removed{false};
    const auto look = [&] { return CommandAnswer::success(!removed.load()); };
    Answers before, after;
    threads.share({"/home/u/dir/x.txt"}, "exists x", look, before.answer());
    threads.start({"/home/u/dir"}, [&] { removed = true; });
    threads.share({"/home/u/dir/x.txt"}, "exists x", look, after.answer());
    hung.let();
    ASSERT_TRUE(waitUntil([&] { return before.count == 1u && after.count == 1u; }));
    EXPECT_EQ(before.got[0].value, true);
    EXPECT_EQ(after.got[0].value, false);
}

// A hung mount taken away and a mount made in its place (a share unmounted lazily and mounted again,
// a mount laid over it): the work that waited for the old one's room goes to the new one, and what
// the old one still holds no longer holds its paths there, so every path on it answers at once.
TEST(PathThreads, WorkOnAMountThatIsGoneGoesToTheOneInItsPlace)
{
    const std::vector<platform::MountPoint> replaced[] = {
        {{1, "/"}, {3, "/mnt/hung"}},              // unmounted, and mounted again
        {{1, "/"}, {2, "/mnt/hung"}, {3, "/mnt/hung"}}, // another mounted over it
    };
    for (const auto &mounts : replaced) {
        Threads fixture;
        PathThreads &threads = fixture.threads;
        Hang hung;
        hung.fill(threads);
        std::promise<void> waited;
        threads.start({"/mnt/hung/waits"}, [&waited] { waited.set_value(); });
        ASSERT_EQ(threads.waiting(), 1u);
        // Each is held in its task, as in a look at the share.
        ASSERT_TRUE(waitUntil([&] { return hung.runs == PathThreads::kPerMount; }));

        fixture.mounts->set(mounts);
        EXPECT_TRUE(fixture.answers("/mnt/hung/0")) << mounts.size();
        EXPECT_EQ(waited.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready) << mounts.size();
        // What the old mount held ends whenever it does, and leaves the paths as they are.
        hung.let();
        ASSERT_TRUE(waitUntil([&] { return threads.running() == 0u; })) << mounts.size();
        EXPECT_TRUE(fixture.answers("/mnt/hung/0")) << mounts.size();
        EXPECT_EQ(threads.waiting(), 0u) << mounts.size();
    }
}
