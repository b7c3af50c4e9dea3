#include "host/log.h"
#include "host/services/child_run.h"
#include "host/services/setting_value.h"
#include "host/log_recorder.h"
#include "listener/copies_in_hand.h"
#include "listener/file_list_json.h"
#include "listener/handler.h"
#include "platform/fake/fake_clipboard.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include <sys/resource.h>

using namespace vellumine;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

struct HandlerFixture {
    std::shared_ptr<platform::FakeClipboardContents> contents = std::make_shared<platform::FakeClipboardContents>();
    std::vector<json> broadcasts;
    json settings = json::object();
    bool settingsFail = false;
    // Told of each setting read, on the thread that reads it.
    std::function<void(const std::string &key)> beforeSetting;
    bool broadcastFails = false;
    // The program is ending: no change is taken any more.
    bool ending = false;
    std::vector<std::string> abouts;
    fs::path dataFolder = fs::temp_directory_path() / ("vellumine-handler-" + std::to_string(::getpid()) + "-" +
                                                       std::to_string(std::rand()));
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
    listener::ReadRetrySchedule::Clock::time_point steady{};
    std::unique_ptr<listener::ClipboardChangeHandler> handler;

    HandlerFixture()
    {
        listener::HandlerContext context;
        context.broadcast = [this](const json &payload, const std::string &about) {
            if (broadcastFails)
                throw std::runtime_error("no window to tell");
            broadcasts.push_back(payload);
            abouts.push_back(about);
            return !ending;
        };
        // SETTINGS as settings.json holds them, read as the program reads them.
        context.settings = [this](const std::string &key) {
            if (beforeSetting)
                beforeSetting(key);
            if (settingsFail)
                throw std::runtime_error("store unreadable");
            return host::settingValue(key, settings.contains(key) ? std::optional<json>(settings[key]) : std::nullopt);
        };
        context.localDataFolder = dataFolder.string();
        context.now = [this] { return now; };
        context.steadyNow = [this] { return steady; };
        handler = std::make_unique<listener::ClipboardChangeHandler>(
            context, std::make_unique<platform::FakeClipboardBackend>(contents));
    }
    ~HandlerFixture() { fs::remove_all(dataFolder); }

    std::vector<fs::path> savedImages() const
    {
        std::vector<fs::path> files;
        if (fs::exists(dataFolder / "images"))
            for (const auto &entry : fs::directory_iterator(dataFolder / "images"))
                files.push_back(entry.path());
        return files;
    }
};

// The handler's log lines while it lives.
class HandlerLog : public host::LogBackend {
public:
    HandlerLog() { host::installLogBackend(this); }
    ~HandlerLog() override { host::uninstallLogBackend(this); }

    void write(host::LogLevel level, std::string_view target, std::string_view message) override
    {
        std::lock_guard lock(mutex_);
        if (target.starts_with("vellumine_lib::listener"))
            lines_.push_back(std::string(host::logLevelName(level)) + " " + std::string(message));
    }
    std::vector<std::string> lines()
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

QImage picture(QImage::Format format)
{
    QImage image(4, 3, format);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

TEST(ChangeHandler, ReadsFilesFirstThenTextThenImages)
{
    HandlerFixture f;
    f.contents->files = std::vector<std::string>{"/home/u/a.txt"};
    f.contents->text = "ignored while there are files";
    f.handler->handleClipboardChange();
    f.contents->files.reset();
    f.handler->handleClipboardChange();
    f.contents->text.reset();
    f.contents->image = platform::ClipboardImage{picture(QImage::Format_ARGB32), false};
    f.settings["enableImageSave"] = false;
    f.handler->handleClipboardChange();
    f.contents->image.reset();
    f.handler->handleClipboardChange(); // nothing at all

    ASSERT_EQ(f.broadcasts.size(), 2u);
    const std::string copyTime = std::to_string(
        std::chrono::duration_cast<std::chrono::milliseconds>(f.now.time_since_epoch()).count());
    EXPECT_EQ(f.broadcasts[0].dump(), R"({"copy_time":)" + copyTime + R"(,"file_path":"[\"/home/u/a.txt\"]","type":"file"})");
    EXPECT_EQ(f.broadcasts[1].dump(), R"({"content":"ignored while there are files","copy_time":)" + copyTime + R"(,"type":"text"})");
    EXPECT_TRUE(f.savedImages().empty());
}

// The owner's bytes as the text (the platform keeps them): each maximal invalid subsequence is one
// U+FFFD, so "E4 B8" cut off by "Z" is one and a cut character at the end is one too.
TEST(ChangeHandler, ATextOfBrokenUtf8IsStoredWithOneReplacementForEachBrokenSequence)
{
    const struct {
        std::string copied;
        std::string content;
    } cases[] = {
        {"\xE4\xB8Z", "\uFFFDZ"},
        {"ends cut \xF0\x9F\x98", "ends cut \uFFFD"},
        {"\xFF\xE4\xB8\xAD\x80", "\uFFFD中\uFFFD"},
        {"whole 中", "whole 中"},
    };
    HandlerFixture f;
    for (const auto &c : cases) {
        f.contents->text = c.copied;
        f.handler->handleClipboardChange();
    }
    ASSERT_EQ(f.broadcasts.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(f.broadcasts[i]["content"], cases[i].content) << i;
}

TEST(ChangeHandler, AReadThatGivesUpEndsTheChangeWithOneLineAndNoContent)
{
    using Kind = platform::ReadProblem::Kind;
    using Read = platform::FakeClipboardContents::Read;
    const struct {
        const char *name;
        platform::ReadProblem problem;
        Read at;
        int reads;
        std::string line;
    } cases[] = {
        {"a silent owner, to be read again", {Kind::OwnerSilent, "TARGETS", 0x00a00003}, Read::Files, 1,
         "WARN 剪贴板所有者未响应，稍后重试读取: target TARGETS, owner 0x00a00003"},
        {"a transfer beyond the limit", {Kind::DataTooLarge, "UTF8_STRING", 0x1200001, 1073741824}, Read::Text, 2,
         "WARN 剪贴板内容超过 1073741824 字节，放弃读取: target UTF8_STRING, owner 0x01200001"},
        {"a picture beyond the bound", {Kind::ImageTooLarge, "image/png", 0x400001, 1073741824, 40000, 30000}, Read::Image, 3,
         "ERROR 剪贴板图片过大，未读取: 40000 x 30000, target image/png, owner 0x00400001"},
    };
    for (const auto &c : cases) {
        HandlerFixture f;
        HandlerLog log;
        f.settings["enableImageSave"] = true;
        f.contents->text = c.at == Read::Text ? std::optional<std::string>("secret words") : std::nullopt;
        f.contents->problem = c.problem;
        f.contents->problemAt = c.at;
        f.handler->handleClipboardChange();
        EXPECT_TRUE(f.broadcasts.empty()) << c.name;
        EXPECT_EQ(f.contents->reads, c.reads) << c.name; // nothing read after the problem
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.line}) << c.name;
        EXPECT_TRUE(f.savedImages().empty()) << c.name;
    }
}

platform::ReadProblem silentOwner(const char *target = "TARGETS")
{
    return {platform::ReadProblem::Kind::OwnerSilent, target, 0x00a00003};
}

using std::chrono::milliseconds;

// The watcher's idle passes after a silent copy, 200 ms apart, for a minute; a try that meets
// silence waits 1 s for the owner. The owner answers from WAKESAT (after the first silence) on.
// Answers when each try began, after the first silence.
std::vector<milliseconds> retriesOfASilentCopy(HandlerFixture &f, milliseconds wakesAt = std::chrono::hours(1))
{
    f.contents->problem = silentOwner();
    f.contents->text = "held back";
    f.contents->whileProblem = [&f] { f.steady += std::chrono::seconds(1); };
    f.handler->handleClipboardChange();
    const auto silentAt = f.steady;
    std::vector<milliseconds> tries;
    for (int pass = 0; pass < 300; ++pass) {
        const auto since = std::chrono::duration_cast<milliseconds>(f.steady - silentAt);
        if (since >= wakesAt)
            f.contents->problem.reset();
        const int before = f.contents->reads;
        f.handler->retryUnansweredRead();
        if (f.contents->reads != before)
            tries.push_back(since);
        f.steady += milliseconds(200);
    }
    return tries;
}

TEST(ChangeHandler, ASilentOwnersCopyIsReadAgainAtMostTwoSecondsApartForAboutThirtySixSeconds)
{
    HandlerFixture f;
    HandlerLog log;
    const auto tries = retriesOfASilentCopy(f);
    ASSERT_GE(tries.size(), 10u);
    EXPECT_GE(tries.front(), milliseconds(500));
    EXPECT_LT(tries.front(), milliseconds(700));
    // From the end of one silent try to the next: 1 s, then 2 s, never more (give or take a pass).
    for (std::size_t i = 1; i < tries.size(); ++i) {
        const auto gap = tries[i] - (tries[i - 1] + std::chrono::seconds(1));
        EXPECT_GE(gap, i == 1 ? milliseconds(1000) : milliseconds(2000)) << "try " << i;
        EXPECT_LE(gap, i == 1 ? milliseconds(1200) : milliseconds(2200)) << "try " << i;
    }
    // The last try ends 36 s or more after the first silence.
    EXPECT_GE(tries.back() + std::chrono::seconds(1), std::chrono::seconds(36));
    EXPECT_LT(tries.back(), std::chrono::seconds(38));
    EXPECT_TRUE(f.broadcasts.empty());
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"WARN 剪贴板所有者未响应，稍后重试读取: target TARGETS, owner 0x00a00003",
                                                     "WARN 剪贴板所有者未响应，放弃读取: target TARGETS, owner 0x00a00003"}));
}

TEST(ChangeHandler, AnOwnerThatWakesIsReadAtTheNextTry)
{
    for (const milliseconds wakesAt : {milliseconds(3000), milliseconds(12000), milliseconds(29000), milliseconds(35000)}) {
        HandlerFixture f;
        const auto tries = retriesOfASilentCopy(f, wakesAt);
        ASSERT_EQ(f.broadcasts.size(), 1u) << wakesAt.count();
        EXPECT_EQ(f.broadcasts[0]["content"], "held back");
        // A try under way when the owner wakes counts as silent here; the owner would answer it.
        ASSERT_FALSE(tries.empty());
        EXPECT_GE(tries.back(), wakesAt);
        EXPECT_LE(tries.back() - wakesAt, milliseconds(3200)) << wakesAt.count();
    }
}

TEST(ChangeHandler, AnUnansweredCopyIsReadOnceTheOwnerAnswersUnlessANewerCopyCameFirst)
{
    const struct {
        const char *name;
        bool newerCopy;
        std::string stored;
        std::string outcome;
    } cases[] = {
        {"the owner answers", false, "the held-back copy", "INFO 剪贴板所有者已响应，重试读取完成: owner 0x00a00003"},
        {"a newer copy comes first", true, "the newer copy", "INFO 剪贴板已变化，不再重试读取: target TARGETS, owner 0x00a00003"},
    };
    for (const auto &c : cases) {
        HandlerFixture f;
        HandlerLog log;
        f.contents->problem = silentOwner();
        f.handler->handleClipboardChange();
        f.steady += std::chrono::seconds(1);
        f.handler->retryUnansweredRead(); // still silent
        f.contents->problem.reset();
        f.contents->text = c.stored;
        if (c.newerCopy)
            f.handler->handleClipboardChange();
        // However late the owner answers, the copy is broadcast once.
        for (int pass = 0; pass < 300; ++pass, f.steady += std::chrono::milliseconds(200))
            f.handler->retryUnansweredRead();
        ASSERT_EQ(f.broadcasts.size(), 1u) << c.name;
        EXPECT_EQ(f.broadcasts[0]["content"], c.stored) << c.name;
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 3u) << c.name;
        EXPECT_EQ(lines.front(), "WARN 剪贴板所有者未响应，稍后重试读取: target TARGETS, owner 0x00a00003") << c.name;
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.outcome), lines.end()) << c.name;
    }
}

// A retry that throws is not tried again, and the copy it gives up is told once by its type and size.
TEST(ChangeHandler, ARetryThatThrowsIsNotTriedAgain)
{
    HandlerFixture f;
    HandlerLog log;
    f.contents->problem = silentOwner();
    f.handler->handleClipboardChange();
    f.contents->problem.reset();
    f.contents->text = "answered";
    f.broadcastFails = true;
    int failures = 0;
    for (int pass = 0; pass < 300; ++pass, f.steady += std::chrono::milliseconds(200)) {
        try {
            f.handler->retryUnansweredRead();
        } catch (const std::runtime_error &) {
            ++failures;
        }
    }
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(f.contents->reads, 3); // the update's, then the one retry's file list and text
    const auto lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "WARN 处理剪贴板变化失败，放弃剪贴板变化: type text, 8 bytes"), 1);
}

TEST(ChangeHandler, ACopyMarkedSecretIsNotRecordedNorIsItsContentLogged)
{
    enum class Held { Files, Text, Image };
    const struct {
        const char *name;
        Held held;
        bool markedAfterTheRead; // a password manager copied over the copy being read
    } cases[] = {
        {"files", Held::Files, false}, {"a text", Held::Text, false}, {"a picture", Held::Image, false},
        {"files, then a secret", Held::Files, true}, {"a text, then a secret", Held::Text, true},
        {"a picture, then a secret", Held::Image, true},
    };
    for (const auto &c : cases) {
        HandlerFixture f;
        HandlerLog log;
        f.settings["enableImageSave"] = true;
        if (c.held == Held::Files)
            f.contents->files = std::vector<std::string>{"/home/u/passwords.kdbx"};
        if (c.held == Held::Text)
            f.contents->text = "hunter2";
        if (c.held == Held::Image)
            f.contents->image = platform::ClipboardImage{picture(QImage::Format_RGB32), false};
        if (c.markedAfterTheRead)
            f.contents->afterRead = [&f] { f.contents->secret = true; };
        else
            f.contents->secret = true;
        f.handler->handleClipboardChange();
        EXPECT_TRUE(f.broadcasts.empty()) << c.name;
        EXPECT_TRUE(f.savedImages().empty()) << c.name;
        EXPECT_EQ(log.lines(), std::vector<std::string>{"INFO 剪贴板内容被所有者标记为机密，不记录"}) << c.name;
        if (!c.markedAfterTheRead)
            EXPECT_EQ(f.contents->reads, 0) << c.name << ": the content is not even read";

        // The next copy, not marked, is recorded.
        f.contents->afterRead = nullptr;
        f.contents->secret = false;
        f.contents->files.reset();
        f.contents->image.reset();
        f.contents->text = "a marker";
        f.handler->handleClipboardChange();
        ASSERT_EQ(f.broadcasts.size(), 1u) << c.name;
        EXPECT_EQ(f.broadcasts[0]["content"], "a marker") << c.name;
    }
}

TEST(ChangeHandler, AMarkThatASilentOwnerGivesLaterStillKeepsTheCopyOut)
{
    HandlerFixture f;
    HandlerLog log;
    f.contents->text = "hunter2";
    f.contents->secret = true;
    f.contents->problem = silentOwner();
    f.contents->problemAt = platform::FakeClipboardContents::Read::Mark;
    f.handler->handleClipboardChange();
    f.contents->problem.reset();
    for (int pass = 0; pass < 20; ++pass, f.steady += std::chrono::milliseconds(200))
        f.handler->retryUnansweredRead();
    EXPECT_TRUE(f.broadcasts.empty());
    EXPECT_EQ(f.contents->reads, 0);
    const auto lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "INFO 剪贴板内容被所有者标记为机密，不记录"), 1);
}

TEST(ChangeHandler, ACopyCarriesTheTimeItWasReadEvenWhenReadLate)
{
    HandlerFixture f;
    const auto copiedAt = f.now;
    f.contents->problem = silentOwner();
    f.contents->text = "from a busy program";
    f.handler->handleClipboardChange();
    f.contents->problem.reset();
    f.now += std::chrono::seconds(5);
    f.steady += std::chrono::seconds(5);
    f.handler->retryUnansweredRead();
    ASSERT_EQ(f.broadcasts.size(), 1u);
    const auto millis = [](auto when) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    };
    EXPECT_EQ(f.broadcasts[0]["copy_time"], millis(copiedAt + std::chrono::seconds(5)));
}

TEST(ChangeHandler, EmptyTextIsAChangeToo)
{
    HandlerFixture f;
    f.contents->text = "";
    f.handler->handleClipboardChange();
    ASSERT_EQ(f.broadcasts.size(), 1u);
    EXPECT_EQ(f.broadcasts[0]["content"], "");
}

TEST(FileListJson, HasOneFixedByteForm)
{
    const struct {
        std::vector<std::string> paths;
        std::string text;
    } cases[] = {
        {{"C:\\x\\a.txt"}, R"(["C:\\x\\a.txt"])"},
        {{"/home/u/\"quoted\" name.txt", "/tmp/b"}, R"(["/home/u/\"quoted\" name.txt","/tmp/b"])"},
        {{"/home/ü/文件/é.png"}, "[\"/home/ü/文件/é.png\"]"},
        {{"/a\tb\nc\rd\be\ff", std::string("/x\x01y\x1f", 5)}, R"(["/a\tb\nc\rd\be\ff","/x\u0001y\u001f"])"},
        {{}, "[]"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(listener::fileListJson(c.paths), c.text);
        // Whatever reads it back gets the paths again.
        EXPECT_EQ(json::parse(c.text).get<std::vector<std::string>>(), c.paths);
    }
}

// Saving is off only while the setting is false, as the settings window shows it: a value of
// another type, null or none at all reads as its default, on. A store that cannot be read is off.
TEST(ChangeHandler, SavesImagesUnlessSavingIsSwitchedOff)
{
    HandlerFixture f;
    f.contents->image = platform::ClipboardImage{picture(QImage::Format_ARGB32), false};
    f.settings["enableImageSave"] = false;
    f.handler->handleClipboardChange();
    f.settingsFail = true;
    f.handler->handleClipboardChange();
    EXPECT_TRUE(f.broadcasts.empty());
    EXPECT_TRUE(f.savedImages().empty());

    f.settingsFail = false;
    const json on[] = {json(true), json("yes"), json(1), json(nullptr), json("false")};
    for (const json &value : on) {
        f.settings["enableImageSave"] = value;
        f.now += std::chrono::seconds(1);
        f.handler->handleClipboardChange();
    }
    f.settings.erase("enableImageSave");
    f.now += std::chrono::seconds(1);
    f.handler->handleClipboardChange();
    ASSERT_EQ(f.broadcasts.size(), std::size(on) + 1);
    std::vector<std::string> told;
    for (std::size_t i = 0; i < f.broadcasts.size(); ++i) {
        const std::string path = f.broadcasts[i]["file_path"];
        EXPECT_EQ(f.broadcasts[i]["type"], "image");
        // Should a bound give it up, its line tells the picture's size.
        EXPECT_EQ(f.abouts[i], "type image, 4 x 3 pixels, " + std::to_string(fs::file_size(path)) + " bytes, saved as " + path);
        told.push_back(path);
    }
    std::vector<std::string> saved;
    for (const fs::path &file : f.savedImages())
        saved.push_back(file.string());
    std::sort(saved.begin(), saved.end());
    EXPECT_EQ(told, saved);
    const std::string first = f.broadcasts[0].dump();
    EXPECT_EQ(first.find("{\"copy_time\":"), 0u); // keys in sorted order
    EXPECT_LT(first.find("file_path"), first.find("type"));
}

TEST(ChangeHandler, ImagesGoToTheConfiguredFolderWithoutReplacingFiles)
{
    HandlerFixture f;
    const fs::path folder = f.dataFolder / "my pictures" / "clips";
    f.settings = {{"enableImageSave", true}, {"imageBasePath", folder.string()}};
    f.contents->image = platform::ClipboardImage{picture(QImage::Format_RGB32), false};
    // Three images within one millisecond, and a file already standing under the first name.
    fs::create_directories(folder);
    const std::string first = listener::imageFileName(f.now);
    std::ofstream(folder / first) << "keep me";
    for (int i = 0; i < 3; ++i)
        f.handler->handleClipboardChange();

    ASSERT_EQ(f.broadcasts.size(), 3u);
    std::set<std::string> names;
    for (const auto &payload : f.broadcasts) {
        const fs::path path = payload["file_path"].get<std::string>();
        EXPECT_EQ(path.parent_path(), folder);
        names.insert(path.filename().string());
    }
    const std::string stem = first.substr(0, first.size() - 4);
    EXPECT_EQ(names, (std::set<std::string>{stem + "-1.jpg", stem + "-2.jpg", stem + "-3.jpg"}));
    std::ifstream kept(folder / first);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep me");
    // No half-written or reserved leftovers.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 4);
}

// What a save killed half way left is gone at the first save into that folder after a start: the
// part files of writers that have ended and an empty picture that held a name for a move that
// never came. A running writer's part file, a fresh empty picture (a save may still be going) and
// every other file stay.
TEST(ChangeHandler, TheFirstSaveIntoAFolderRemovesWhatKilledSavesLeft)
{
    HandlerFixture f;
    const fs::path folder = f.dataFolder / "images";
    fs::create_directories(folder);
    f.settings = {{"enableImageSave", true}};
    const std::string ended = std::to_string(test::endedProcessId());
    const auto make = [&](const std::string &name, const std::string &bytes, bool old) {
        std::ofstream(folder / name) << bytes;
        if (old)
            fs::last_write_time(folder / name, fs::file_time_type::clock::now() - std::chrono::hours(1));
    };
    const std::vector<std::string> gone = {".Vellumine_2025-03-07_09-05-03-042.jpg." + ended + "-0.part",
                                           "Vellumine_2025-03-07_09-05-03-043.jpg", "Vellumine_2025-03-07_09-05-03-043-2.jpg"};
    make(gone[0], "half a pic", false);
    make(gone[1], "", true);
    make(gone[2], "", true);
    const std::vector<std::string> kept = {".Vellumine_2025-03-07_09-05-03-044.jpg.1-0.part", "Vellumine_2025-03-07_09-05-03-045.jpg",
                                           "Vellumine_2025-03-07_09-05-03-046.jpg", "holiday.jpg", ".Vellumine_notes.part"};
    make(kept[0], "a running writer's", true);
    make(kept[1], "", false);
    make(kept[2], "a picture", true);
    make(kept[3], "", true);
    make(kept[4], "", true);

    f.contents->image = platform::ClipboardImage{picture(QImage::Format_RGB32), false};
    f.handler->handleClipboardChange();
    ASSERT_EQ(f.broadcasts.size(), 1u);
    std::set<std::string> expected(kept.begin(), kept.end());
    expected.insert(fs::path(f.broadcasts[0]["file_path"].get<std::string>()).filename().string());
    // Tidied beside the save, which does not wait for it.
    std::set<std::string> found;
    for (const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         found != expected && std::chrono::steady_clock::now() < giveUp; std::this_thread::yield()) {
        found.clear();
        for (const auto &entry : fs::directory_iterator(folder))
            found.insert(entry.path().filename().string());
    }
    EXPECT_EQ(found, expected);
}

// A picture held on its way to the disk (here at its folder's setting; a folder that stopped
// answering holds it the same way) is in hand with its type and size, for an end that gives it up
// to name; a copy handed on is not.
TEST(ChangeHandler, APictureHeldOnItsWayToTheDiskIsInHandWithItsTypeAndSizeUntilItIsHandedOn)
{
    HandlerFixture f;
    f.settings = {{"enableImageSave", true}};
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool released = false;
    f.beforeSetting = [&](const std::string &key) {
        if (key != "imageBasePath")
            return;
        std::unique_lock lock(mutex);
        held = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    };
    f.contents->image = platform::ClipboardImage{picture(QImage::Format_RGB32), false};
    std::thread watcher([&] { f.handler->handleClipboardChange(); });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return held; }));
    }
    EXPECT_EQ(listener::copiesInHand().descriptions(), std::vector<std::string>{"type image, 4 x 3 pixels"});
    {
        test::LogRecorder given(host::LogLevel::Warn, "vellumine_lib::listener");
        listener::logCopiesGivenUp();
        EXPECT_EQ(given.messages(), std::vector<std::string>{"程序退出，放弃未完成的剪贴板变化: type image, 4 x 3 pixels"});
    }
    {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    watcher.join();
    ASSERT_EQ(f.broadcasts.size(), 1u);
    EXPECT_TRUE(listener::copiesInHand().descriptions().empty());

    f.contents->image.reset();
    f.contents->text = "a text";
    f.handler->handleClipboardChange();
    EXPECT_TRUE(listener::copiesInHand().descriptions().empty());
}

// A copy read once the program is ending, after the copies were handed over for the next start
// (a watcher a hung disk held until then), is given up with one line of its type and size, which an
// end that gives up on the watcher does not repeat. A picture saved for it is removed: nothing
// would ever name it.
TEST(ChangeHandler, ACopyReadAfterTheEndHandedTheCopiesOverIsToldOnceAndLeavesNoPicture)
{
    const struct {
        const char *name;
        std::function<void(platform::FakeClipboardContents &)> copy;
        std::string told; // for a picture, what follows the path it was saved as
    } cases[] = {
        {"a text", [](platform::FakeClipboardContents &c) { c.text = "a text"; }, "type text, 6 bytes"},
        {"files", [](platform::FakeClipboardContents &c) { c.files = std::vector<std::string>{"/a", "/b"}; }, "type file, 11 bytes"},
        {"a picture", [](platform::FakeClipboardContents &c) { c.image = platform::ClipboardImage{picture(QImage::Format_RGB32), false}; },
         ", removed"},
    };
    for (const auto &c : cases) {
        HandlerFixture f;
        f.settings = {{"enableImageSave", true}};
        f.ending = true;
        c.copy(*f.contents);
        test::LogRecorder log(host::LogLevel::Warn, "vellumine_lib::listener");
        f.handler->handleClipboardChange();
        listener::logCopiesGivenUp();
        ASSERT_EQ(f.broadcasts.size(), 1u) << c.name;
        std::string told = c.told;
        if (f.broadcasts[0]["type"] == "image") {
            const std::string path = f.broadcasts[0]["file_path"];
            EXPECT_TRUE(f.abouts[0].starts_with("type image, 4 x 3 pixels, ")) << f.abouts[0];
            EXPECT_TRUE(f.abouts[0].ends_with(" bytes, saved as " + path)) << f.abouts[0];
            told = f.abouts[0] + c.told;
        }
        EXPECT_EQ(log.messages(), std::vector<std::string>{"程序正在退出，不再保留剪贴板变化: " + told}) << c.name;
        EXPECT_TRUE(f.savedImages().empty()) << c.name;
    }
}

TEST(ChangeHandler, AnEmptyOrMissingFolderSettingSavesIntoTheDefaultImagesFolder)
{
    for (const json &setting : {json(""), json(nullptr), json(5)}) {
        HandlerFixture f;
        HandlerLog log;
        f.settings = {{"enableImageSave", true}, {"imageBasePath", setting}};
        f.contents->image = platform::ClipboardImage{picture(QImage::Format_RGB32), false};
        f.handler->handleClipboardChange();
        ASSERT_EQ(f.broadcasts.size(), 1u) << setting.dump();
        const auto saved = f.savedImages();
        ASSERT_EQ(saved.size(), 1u) << setting.dump();
        EXPECT_EQ(f.broadcasts[0]["file_path"], saved[0].string()) << setting.dump();
        for (const auto &line : log.lines())
            EXPECT_FALSE(line.starts_with("ERROR")) << setting.dump() << ": " << line;
    }
}

TEST(ChangeHandler, AnImageThatCannotBeSavedIsToldToTheListAndLeavesNothing)
{
    const struct {
        const char *name;
        const char *folder; // under the data folder, where a file stands at "not-a-folder"
        std::string failure;
    } cases[] = {
        {"the folder is a file", "not-a-folder", "图片保存失败，"},
        {"the folder cannot be made", "not-a-folder/images", "创建图片目录失败"},
    };
    for (const auto &c : cases) {
        HandlerFixture f;
        HandlerLog log;
        fs::create_directories(f.dataFolder);
        std::ofstream(f.dataFolder / "not-a-folder") << "x";
        f.settings = {{"enableImageSave", true}, {"imageBasePath", (f.dataFolder / c.folder).string()}};
        f.contents->image = platform::ClipboardImage{picture(QImage::Format_RGB32), false};
        f.handler->handleClipboardChange();
        ASSERT_EQ(f.broadcasts.size(), 1u) << c.name;
        EXPECT_EQ(f.broadcasts[0]["type"], "image") << c.name;
        EXPECT_FALSE(f.broadcasts[0].contains("file_path")) << c.name;
        const std::string failure = f.broadcasts[0]["save_error"];
        EXPECT_TRUE(failure.starts_with(c.failure)) << c.name << ": " << failure;
        // What the list is told is what the log says, which names the picture given up.
        const auto lines = log.lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "ERROR " + failure + ": type image, 4 x 3 pixels"), lines.end()) << c.name;
        EXPECT_EQ(f.abouts[0], "type image, 4 x 3 pixels, not saved") << c.name;
        EXPECT_EQ(std::distance(fs::directory_iterator(f.dataFolder), fs::directory_iterator()), 1) << c.name;
    }
}

TEST(ChangeHandler, APictureThatDoesNotFitOnTheDiskIsToldAndLeavesNoFile)
{
    // In a child whose files may not grow past 200 bytes: the picture's file cannot be written whole.
    const test::ChildRun outcome = test::runInChild([] {
        HandlerFixture f;
        f.settings["enableImageSave"] = true;
        QImage noisy(64, 64, QImage::Format_RGB32);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                noisy.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x + y * 53) % 256));
        f.contents->image = platform::ClipboardImage{noisy, false};
        fs::create_directories(f.dataFolder / "images");
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{200, 200};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(3);
        f.handler->handleClipboardChange();
        return json{f.broadcasts, f.savedImages().size()}.dump();
    });
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    const json found = json::parse(outcome.output);
    ASSERT_EQ(found[0].size(), 1u);
    EXPECT_FALSE(found[0][0].contains("file_path"));
    EXPECT_TRUE(found[0][0]["save_error"].get<std::string>().starts_with("图片保存失败，")) << found[0][0].dump();
    EXPECT_EQ(found[1], 0) << "no file, whole or cut, is left";
}

TEST(ImageNames, FollowTheLocalTimePattern)
{
    std::tm local{};
    local.tm_year = 2025 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 7;
    local.tm_hour = 9;
    local.tm_min = 5;
    local.tm_sec = 3;
    local.tm_isdst = -1;
    const auto when = std::chrono::system_clock::from_time_t(std::mktime(&local)) + std::chrono::milliseconds(42);
    EXPECT_EQ(listener::imageFileName(when), "Vellumine_2025-03-07_09-05-03-042.jpg");
    EXPECT_EQ(listener::imageFileName(when, "-2"), "Vellumine_2025-03-07_09-05-03-042-2.jpg");
}

// Transparent parts are drawn on white, whatever colour the transparent pixels carry.
TEST(JpegColours, GreyStaysGreyAndTransparentPartsTurnWhite)
{
    QImage transparentRed(2, 2, QImage::Format_ARGB32);
    transparentRed.fill(QColor(255, 0, 0, 0));
    QImage halfBlack(2, 2, QImage::Format_ARGB32);
    halfBlack.fill(QColor(0, 0, 0, 128));
    QImage premultiplied(2, 2, QImage::Format_ARGB32_Premultiplied);
    premultiplied.fill(QColor(0, 255, 0, 0));
    QImage opaqueBlue(2, 2, QImage::Format_ARGB32);
    opaqueBlue.fill(QColor(0, 0, 255, 255));
    QImage deep(2, 2, QImage::Format_RGBA64);
    deep.fill(QColor::fromRgba64(0xFFFF, 0x8000, 0, 0xFFFF));
    QImage grey16(2, 2, QImage::Format_Grayscale16);
    grey16.fill(QColor::fromRgba64(0x8080, 0x8080, 0x8080));
    QImage scaled = halfBlack.copy();
    scaled.setDevicePixelRatio(2);

    const struct {
        const char *name;
        platform::ClipboardImage source;
        QImage::Format format;
        QRgb pixel;
    } cases[] = {
        {"transparent red becomes white", {transparentRed, false}, QImage::Format_RGB888, qRgb(255, 255, 255)},
        {"transparent green, premultiplied, becomes white", {premultiplied, false}, QImage::Format_RGB888, qRgb(255, 255, 255)},
        {"half transparent black becomes grey", {halfBlack, false}, QImage::Format_RGB888, qRgb(127, 127, 127)},
        {"a picture drawn for a denser screen covers all its pixels", {scaled, false}, QImage::Format_RGB888, qRgb(127, 127, 127)},
        {"opaque blue stays blue", {opaqueBlue, false}, QImage::Format_RGB888, qRgb(0, 0, 255)},
        {"transparent grey becomes white grey", {transparentRed, true}, QImage::Format_Grayscale8, qRgb(255, 255, 255)},
        {"16-bit RGBA scales to 8 bits", {deep, false}, QImage::Format_RGB888, qRgb(255, 128, 0)},
        {"16-bit grey becomes 8-bit grey", {grey16, true}, QImage::Format_Grayscale8, qRgb(128, 128, 128)},
    };
    for (const auto &c : cases) {
        const QImage ready = listener::jpegReady(c.source);
        EXPECT_EQ(ready.format(), c.format) << c.name;
        EXPECT_EQ(ready.size(), QSize(2, 2)) << c.name;
        for (const QPoint at : {QPoint(0, 0), QPoint(1, 1)})
            EXPECT_EQ(ready.pixel(at), c.pixel) << c.name;
    }

    // A grey source is written as a one-channel JPEG.
    const fs::path folder = fs::temp_directory_path() / ("vellumine-jpeg-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const auto saved = listener::saveClipboardImage({grey16, true}, folder, std::chrono::system_clock::now());
    ASSERT_TRUE(saved);
    QImageReader reader(QString::fromStdString(saved.picture->path.string()));
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_TRUE(reader.read().isGrayscale());
    fs::remove_all(folder);
}
