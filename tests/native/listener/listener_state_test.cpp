/*
 * Exercises the start, stop, failure, retry and shutdown of clipboard watchers over a fake
 * clipboard, and the writing of text, images and files to it. Tests raise the count of pending
 * updates, a watcher thread takes them and calls the environment's handler, and the fixture
 * records the resulting events under a mutex. Work a watcher posts to the GUI is only queued, so a
 * test decides when it runs. Most checks therefore wait for a recorded event first and compare the
 * whole event list afterwards.
 */
#include "listener/clipboard_ops.h"
#include "listener/listener_state.h"
#include "platform/fake/fake_clipboard.h"
#include "host/log_recorder.h"
#include "host/services/child_run.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

using namespace vellumine;
using nlohmann::json;

namespace {

// A watcher environment over the fake clipboard; GUI posts run when the test drains them.
struct ListenerFixture {
    // Shared with every backend and update source the environment makes, so a test can change the
    // clipboard or add updates while a watcher is running.
    std::shared_ptr<platform::FakeClipboardContents> contents = std::make_shared<platform::FakeClipboardContents>();
    std::shared_ptr<platform::FakeUpdates> updates = std::make_shared<platform::FakeUpdates>();
    // Guards events and guiQueue, which watcher threads fill while the test thread reads them.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::string, json>> events;
    std::deque<std::function<void()>> guiQueue;
    listener::ListenerEnvironment environment;
    // Declared last, so it is destroyed first, while the mutex, lists and callbacks it was started
    // with still exist.
    listener::ListenerState state;

    ListenerFixture()
    {
        environment.handler.broadcast = [this](const json &payload, const std::string &) {
            record("clipboard-change", payload);
            return true;
        };
        environment.handler.settings = [](const std::string &) { return json(); };
        environment.makeClipboard = [this] { return std::make_unique<platform::FakeClipboardBackend>(contents); };
        environment.makeUpdateSource = [this] { return std::make_unique<platform::FakeUpdateSource>(updates); };
        environment.broadcast = [this](const std::string &event, const json &payload) { record(event, payload); };
        // Keeps the work instead of running it on the watcher's thread; runGuiPosts later runs it
        // on the test's own thread.
        environment.postToGui = [this](std::function<void()> work) {
            std::lock_guard lock(mutex);
            guiQueue.push_back(std::move(work));
            changed.notify_all();
        };
        environment.idleWait = std::chrono::milliseconds(5);
    }

    void record(const std::string &event, const json &payload)
    {
        std::lock_guard lock(mutex);
        events.emplace_back(event, payload);
        changed.notify_all();
    }

    // The predicate runs with the mutex held, so it may read events and guiQueue directly but must
    // not call record or eventNames, which would lock it again. The answer is false if the
    // condition is still unmet after 10 seconds.
    template <class Predicate> bool waitUntil(Predicate predicate)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return predicate(); });
    }

    // Waits for at least one post, then runs all that are queued. If none comes, the assertion
    // marks the test failed but returns only from this helper, so the calling test carries on.
    void runGuiPosts()
    {
        ASSERT_TRUE(waitUntil([&] { return !guiQueue.empty(); }));
        std::deque<std::function<void()>> work;
        {
            std::lock_guard lock(mutex);
            work.swap(guiQueue);
        }
        // Run without the lock, because posted work can broadcast, and record takes the same
        // mutex. Anything posted meanwhile goes into the emptied queue for the next call.
        for (auto &fn : work)
            fn();
    }

    // Flattens the events to strings for comparison. An update-listening event carries its state,
    // as in "update-listening:true"; others give just their name.
    std::vector<std::string> eventNames()
    {
        std::lock_guard lock(mutex);
        std::vector<std::string> names;
        for (const auto &[name, payload] : events)
            names.push_back(name + (name == "update-listening" ? (payload.get<bool>() ? ":true" : ":false") : ""));
        return names;
    }
};

} // namespace

TEST(ListenerState, StartStopAndStartAgainEachBroadcastOnce)
{
    ListenerFixture f;
    EXPECT_FALSE(f.state.isListening());
    f.state.start(f.environment);
    f.state.start(f.environment); // already watching: nothing more
    EXPECT_TRUE(f.state.isListening());
    f.state.stop(f.environment);
    f.state.stop(f.environment); // not watching: nothing more
    EXPECT_FALSE(f.state.isListening());
    f.state.start(f.environment);
    EXPECT_TRUE(f.state.isListening());
    // Five calls have been made, but the repeated start and the repeated stop add nothing, so
    // three events remain. The list is taken before the closing stop, which would add a fourth.
    EXPECT_EQ(f.eventNames(), (std::vector<std::string>{"update-listening:true", "update-listening:false",
                                                         "update-listening:true"}));
    f.state.stop(f.environment);
}

TEST(ListenerState, EachUpdateIsHandledOnceAndNoneAfterTheStop)
{
    ListenerFixture f;
    f.contents->text = "copied";
    f.state.start(f.environment);
    f.updates->pending += 2;
    // Three events are the start's update-listening and one clipboard-change for each of the two
    // updates.
    ASSERT_TRUE(f.waitUntil([&] { return f.events.size() == 3; }));
    f.state.stop(f.environment);
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the old watcher's next pass
    f.updates->pending += 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(f.eventNames(), (std::vector<std::string>{"update-listening:true", "clipboard-change",
                                                         "clipboard-change", "update-listening:false"}));
    // The two earlier updates were taken and the one added after the stop was not, so the count
    // stands at 1.
    EXPECT_EQ(f.updates->pending, 1);
}

// An end that left a picture half saved (a folder that stopped answering) leaves its part file:
// the next watch has it removed, though no picture may come for a long time.
TEST(ListenerState, AWatchThatBeginsHasThePartFilesOfEndedSavesRemovedWithoutAPictureSaved)
{
    ListenerFixture f;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vellumine-watch-tidy-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The name carries the id of a process that has ended, which marks the file as left behind
    // rather than still being written.
    const std::string part = ".Vellumine_2025-03-07_09-05-03-042.jpg." + std::to_string(test::endedProcessId()) + "-0.part";
    std::ofstream(folder / part) << "half a picture";
    std::ofstream(folder / "holiday.jpg") << "the user's";
    // Only the image folder is answered; other settings come back null. No update is ever made
    // pending, so the removal can come only from the start of the watch.
    f.environment.handler.settings = [&folder](const std::string &key) {
        return key == "imageBasePath" ? json(folder.string()) : json();
    };
    f.state.start(f.environment);
    // Polls the disk, since removing a file records no event that the fixture's own waitUntil
    // could wake on.
    EXPECT_TRUE(test_support::waitUntil([&] { return !std::filesystem::exists(folder / part); }));
    EXPECT_TRUE(std::filesystem::exists(folder / "holiday.jpg"));
    f.state.stop(f.environment);
    // The watcher must have ended before the folder is deleted and the settings lambda's reference
    // to it goes away.
    ASSERT_TRUE(f.state.shutdown(std::chrono::seconds(60)));
    std::filesystem::remove_all(folder);
}

TEST(ListenerState, AWatcherThatCannotWatchReportsNotListening)
{
    ListenerFixture f;
    f.updates->failToOpen = true;
    f.state.start(f.environment);
    // The start has already announced true; the failure arrives as a GUI post, and running it
    // brings the matching false.
    f.runGuiPosts();
    EXPECT_FALSE(f.state.isListening());
    EXPECT_EQ(f.eventNames(), (std::vector<std::string>{"update-listening:true", "update-listening:false"}));

    // A later start tries again.
    f.updates->failToOpen = false;
    f.state.start(f.environment);
    EXPECT_TRUE(f.state.isListening());
    f.state.stop(f.environment);
}

// Makes the poll of a running watcher fail, runs the post that reports it, and checks that a new
// start then listens and stays listening.
TEST(ListenerState, AFailureOfAReplacedWatcherChangesNothing)
{
    ListenerFixture f;
    f.state.start(f.environment);
    f.updates->failPoll = true;
    f.runGuiPosts(); // the first watcher failed while running
    EXPECT_FALSE(f.state.isListening());
    // Cleared before the next start, or the new watcher would fail its poll as well.
    f.updates->failPoll = false;
    f.state.start(f.environment);
    EXPECT_TRUE(f.state.isListening());
    f.state.stop(f.environment);
}

// A null clipboard backend ends the start before anything is broadcast, so there is no true that a
// later false would have to take back.
TEST(ListenerState, NoClipboardAccessLeavesItIdle)
{
    ListenerFixture f;
    f.environment.makeClipboard = [] { return std::unique_ptr<platform::ClipboardBackend>(); };
    f.state.start(f.environment);
    EXPECT_FALSE(f.state.isListening());
    EXPECT_TRUE(f.eventNames().empty());
}

// At exit the services a handler uses are freed right after the shutdown: a copy being handled
// then, and a watcher stopped just before, must both have ended by the time it answers that all
// ended; within its bound it answers that some still run.
TEST(ListenerState, ShutdownWaitsForEveryWatcherAndTheCopyBeingHandledWithinItsBound)
{
    ListenerFixture f;
    f.contents->text = "copied while the program ends";
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::atomic_bool inside = false;
    std::atomic_bool left = false;
    // Holds the watcher inside its handler until the gate opens. left is set only after that, so
    // it tells whether the handler got to its end.
    f.environment.handler.broadcast = [&](const json &, const std::string &) {
        inside = true;
        f.changed.notify_all();
        opened.wait();
        left = true;
        return true;
    };
    f.state.start(f.environment);
    f.updates->pending += 1;
    ASSERT_TRUE(f.waitUntil([&] { return inside.load(); }));
    // The tray's switch: the first watcher is still in its handler when the second starts.
    f.state.stop(f.environment);
    f.state.start(f.environment);

    // Held beyond the bound, the watcher is left and the end is told so.
    EXPECT_FALSE(f.state.shutdown(std::chrono::milliseconds(50)));
    EXPECT_FALSE(left.load());
    // Listening is already off although a watcher is still running: the state follows the request,
    // not the end of the thread.
    EXPECT_FALSE(f.state.isListening());
    // Runs on its own thread because this one has to open the gate. left is read after shutdown
    // returns, so the result is true only if the handler had finished by then.
    auto shutdown = std::async(std::launch::async, [&] { return f.state.shutdown(std::chrono::seconds(30)) && left.load(); });
    // Still waiting after 100ms with the gate closed, which shows that the second shutdown also
    // waits for the watcher the first one gave up on.
    EXPECT_EQ(shutdown.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    gate.set_value();
    ASSERT_EQ(shutdown.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(shutdown.get()) << "the shutdown returned while a handler was still running";

    f.updates->pending += 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(f.updates->pending, 1) << "no watcher is left to take an update";
}

TEST(ListenerState, AHandlerThatThrowsIsLoggedAndTheWatchGoesOn)
{
    ListenerFixture f;
    f.contents->text = "copied";
    std::atomic_int calls = 0;
    // A copy of the fixture's handler, taken before it is replaced, so the new one can pass calls
    // on without calling itself.
    const auto record = f.environment.handler.broadcast;
    f.environment.handler.broadcast = [&](const json &payload, const std::string &about) {
        if (++calls == 1)
            throw std::bad_alloc();
        return record(payload, about);
    };
    test::LogRecorder log(host::LogLevel::Error, "vellumine_lib::listener");
    f.state.start(f.environment);
    f.updates->pending += 2;
    // Two updates give two events in all: the start's, and the second copy's. The first copy threw
    // before it was recorded.
    ASSERT_TRUE(f.waitUntil([&] { return f.events.size() == 2; }));
    f.state.shutdown(std::chrono::seconds(30));
    // Unlike stop, shutdown broadcasts no update-listening:false, so the list ends with the
    // change.
    EXPECT_EQ(f.eventNames(), (std::vector<std::string>{"update-listening:true", "clipboard-change"}));
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"处理剪贴板变化失败: std::bad_alloc"}));
}

TEST(ListenerState, AnUnansweredCopyIsReadAgainWhileTheWatcherIsIdle)
{
    ListenerFixture f;
    {
        std::lock_guard lock(f.contents->mutex);
        // While this is set, a read of the fake reports the problem instead of the text. It is set
        // before the start so that the very first read meets it.
        f.contents->problem = platform::ReadProblem{platform::ReadProblem::Kind::OwnerSilent, "TARGETS", 0x400001};
        f.contents->text = "answered at last";
    }
    f.state.start(f.environment);
    f.updates->pending += 1;
    // The update's read and a first retry met silence; then the owner answers.
    const auto readsAtLeast = [&](int count) {
        for (int wait = 0; wait < 2000; ++wait) {
            {
                std::lock_guard lock(f.contents->mutex);
                if (f.contents->reads >= count)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    };
    ASSERT_TRUE(readsAtLeast(2));
    {
        std::lock_guard lock(f.contents->mutex);
        f.contents->problem.reset();
    }
    // Only one update was ever pending, so the change must come from a repeated read and not from
    // a new update.
    ASSERT_TRUE(f.waitUntil([&] { return f.events.size() == 2; }));
    f.state.shutdown(std::chrono::seconds(30));
    EXPECT_EQ(f.eventNames(), (std::vector<std::string>{"update-listening:true", "clipboard-change"}));
    // Index 0 is the start's event, so the change is at 1. No lock is taken, as the shutdown has
    // already ended the watcher.
    EXPECT_EQ(f.events[1].second["content"], "answered at last");
}

// Each row gives a content and format, the expected answer, and what the clipboard holds
// afterwards. Empty text is accepted, and an image goes on the clipboard as a list of one file. A
// files content must be a JSON array of strings with at least one entry, and format names are
// case-sensitive, so "Text" is refused.
TEST(WriteToClipboard, WritesEachFormatAndRefusesTheRest)
{
    auto contents = std::make_shared<platform::FakeClipboardContents>();
    platform::FakeClipboardBackend clipboard(contents);
    const struct {
        const char *content;
        const char *format;
        bool answer;
        std::optional<std::string> text;
        std::optional<std::vector<std::string>> files;
    } cases[] = {
        {"", "text", true, "", std::nullopt},
        {"/pics/Vellumine_1.jpg", "image", true, std::nullopt, std::vector<std::string>{"/pics/Vellumine_1.jpg"}},
        {R"(["/a b.txt","/gone"])", "files", true, std::nullopt, std::vector<std::string>{"/a b.txt", "/gone"}},
        {"not json", "files", false, "before", std::nullopt},
        {"[]", "files", false, "before", std::nullopt},
        {R"(["/a",1])", "files", false, "before", std::nullopt},
        {"x", "Text", false, "before", std::nullopt},
    };
    for (const auto &c : cases) {
        // Gives every row a known starting text: a refused write must leave "before" in place, and
        // an accepted one must replace it.
        clipboard.writeText("before");
        EXPECT_EQ(listener::writeToClipboard(clipboard, c.content, c.format), c.answer) << c.format << " " << c.content;
        EXPECT_EQ(contents->text, c.text) << c.format << " " << c.content;
        EXPECT_EQ(contents->files, c.files) << c.format << " " << c.content;
    }
}
