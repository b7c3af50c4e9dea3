/*
 * Runs the archive-listing commands through a real dispatcher, built with the configured grants, a
 * command table and a thread pool. The fixture registers the commands and turns each callback
 * answer into a value the test can wait for, paired with the thread that delivered it. The tests
 * then check the JSON text of a listing, and the error texts for a missing file, a folder given as
 * an archive and a call without its path.
 */
#include "commands/file/archive_commands.h"

#include "config/command_grants.h"
#include "host/dispatcher.h"
#include "host/services/temp_folder.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace vellumine::commands::file {
namespace {

using nlohmann::json;

struct Answered {
    host::CommandAnswer answer;
    std::thread::id thread;
};

class ArchiveCommands : public ::testing::Test {
protected:
    ArchiveCommands() { registerArchiveCommands(table); }

    Answered call(const std::string &command, json args)
    {
        // The wait in get() keeps the promise, which the callback captures by reference, in scope
        // until the answer is set. A command that never answered would block the test here.
        std::promise<Answered> promise;
        dispatcher.dispatch({command, std::move(args), {"preview", true}}, [&](host::CommandAnswer answer) {
            promise.set_value({std::move(answer), std::this_thread::get_id()});
        });
        return promise.get_future().get();
    }

    host::PermissionAuthority permissions{config::commandGrantRows()};
    host::CommandTable table;
    QThreadPool pool;
    // Declared after the grants, the table and the pool it is built from: members are destroyed in
    // reverse order, so the dispatcher goes before them.
    host::Dispatcher dispatcher{permissions, table, nullptr, &pool};
    test::TempFolder folder;
};

TEST_F(ArchiveCommands, AnswerTheListAsJsonTextFromAWorkerThread)
{
    // printf writes two bytes without a newline and --mtime=@7 pins the entry's time to 7 seconds
    // after the epoch, which gives the size 2 and date 7 expected below.
    ASSERT_EQ(std::system(("cd '" + folder.path() + "' && printf hi > a.txt && tar --mtime=@7 -cf a.tar a.txt" +
                           " && gzip -c a.tar > a.tar.gz").c_str()),
              0);
    const std::string expected = R"([{"path":"a.txt","dir":false,"date":7,"size":2}])";
    for (const auto &[command, file] : {std::pair{"read_tar_data", "a.tar"}, std::pair{"read_gzip_data", "a.tar.gz"}}) {
        const Answered answered = call(command, {{"path", folder / file}});
        ASSERT_TRUE(answered.answer.ok) << command << ": " << answered.answer.value;
        // json(expected) holds the text as one string and does not parse it, so key order and
        // spacing must match too.
        EXPECT_EQ(answered.answer.value, json(expected)) << command << ": a JSON string the page parses";
        EXPECT_NE(answered.thread, std::this_thread::get_id()) << command << " must not hold the calling thread";
    }
}

TEST_F(ArchiveCommands, AnswerAnErrorTextInsteadOfAList)
{
    const struct {
        const char *command;
        json args;
        std::string error;
    } cases[] = {
        {"read_rar_data", {{"path", folder / "missing.rar"}}, "cannot open the RAR archive: No such file or directory"},
        {"read_tar_data", {{"path", folder.path()}}, "cannot read the tar archive: Is a directory"},
        {"read_gzip_data", json::object(),
         "invalid args `path` for command `read_gzip_data`: command read_gzip_data missing required key path"},
    };
    for (const auto &c : cases) {
        const Answered answered = call(c.command, c.args);
        EXPECT_FALSE(answered.answer.ok) << c.command;
        EXPECT_EQ(answered.answer.value, json(c.error)) << c.command;
    }
}

} // namespace
} // namespace vellumine::commands::file
