#include "commands/file/path_existence.h"

#include "../../host/services/temp_folder.h"
#include "host/command_table.h"
#include "host/path_threads.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThreadPool>
#include <QTimer>

#include <filesystem>
#include <future>
#include <optional>

namespace vellumine::commands::file {
namespace {

using nlohmann::json;

int argc = 1;
char arg0[] = "path_existence_test";
char *argv[] = {arg0, nullptr};

struct CheckPaths {
    CheckPaths() { registerPathExistenceCommands(table, threads); }
    ~CheckPaths() { pool.waitForDone(); }

    // The answer of check_paths_exist {paths: PATHS} from the list window.
    host::CommandAnswer check(const json &paths)
    {
        const auto &body = std::get<host::DeferredBody>(table.find("check_paths_exist")->body);
        std::optional<host::CommandAnswer> answered;
        QEventLoop loop;
        // Answered on a path thread, or at once.
        body({{"paths", paths}}, {QStringLiteral("list"), nullptr, {}}, [&answered, &loop](host::CommandAnswer answer) {
            QMetaObject::invokeMethod(&loop, [&answered, &loop, answer = std::move(answer)] {
                answered = answer;
                loop.quit();
            }, Qt::QueuedConnection);
        });
        QTimer::singleShot(std::chrono::seconds(60), &loop, &QEventLoop::quit);
        loop.exec();
        return answered.value_or(host::CommandAnswer::error("no answer"));
    }

    QCoreApplication app{argc, argv};
    QThreadPool pool;
    host::PathThreads threads{&pool};
    host::CommandTable table;
};

TEST(CheckPathsExist, AnswersEachPathInOrder)
{
    CheckPaths f;
    const test::TempFolder folder;
    const auto file = folder.write("a.txt", "a");
    std::filesystem::create_directory(folder / "sub");
    std::filesystem::create_symlink(folder / "gone", folder / "dangling");

    const struct {
        const char *name;
        json paths;
        json found;
    } cases[] = {
        {"files, folders, links and what is no path", {file, folder / "missing.txt", folder / "sub", folder / "dangling", "", 7, file},
         {true, false, true, false, nullptr, nullptr, true}},
        // ENOTDIR: the path cannot exist, which is an answer, not a failure.
        {"a file in place of a folder", {file + "/inside"}, {false}},
        {"none", json::array(), json::array()},
    };
    for (const auto &c : cases) {
        const auto answer = f.check(c.paths);
        EXPECT_TRUE(answer.ok) << c.name;
        EXPECT_EQ(answer.value, c.found) << c.name;
    }
    // Refused before any path is looked at: the dispatcher answers what the body throws.
    EXPECT_THROW(f.check("not a list"), std::exception);
}

// A path whose look does not answer (held here by other work on it, as a hung mount holds it) is
// answered as not found out once the bound has passed; the other paths are answered as they are.
TEST(CheckPathsExist, APathThatDoesNotAnswerIsNotFoundOutAndHoldsNoOtherPath)
{
    CheckPaths f;
    const test::TempFolder folder;
    const auto file = folder.write("a.txt", "a");
    const std::string hung = folder / "on-a-hung-mount.txt";
    std::promise<void> release;
    f.threads.start({hung}, [released = release.get_future().share()] { released.wait(); });

    const auto answer = f.check({hung, file, folder / "missing.txt"});
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, json({nullptr, true, false}));
    release.set_value();
}

} // namespace
} // namespace vellumine::commands::file
