/*
 * Tests the command take_settings_file_notice, which tells once that settings.json could not be
 * used and otherwise answers null. The fixture ties a temporary folder, a store service and a
 * command table together; a test puts something at settings.json, opens or reloads the store, then
 * takes the notice, and again to see that it is gone. A damaged file is set aside and named by its
 * new path, while a thing that cannot be used as a file stays in place.
 */
#include "lib/settings_notice_command.h"

#include "host/command_table.h"
#include "host/log_recorder.h"
#include "host/services/run_command.h"
#include "host/services/store_service.h"
#include "host/services/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

namespace {

using nlohmann::json;
using namespace vellumine;
namespace fs = std::filesystem;

// Member order matters: stores needs the path of folder, and the constructor body registers the
// command once table and stores exist. Destruction runs the other way, so the folder outlives the
// store service.
struct SettingsFolder {
    test::TempFolder folder;
    host::StoreService stores{folder.path()};
    host::CommandTable table;
    SettingsFolder() { lib::registerSettingsNoticeCommand(table, stores); }

    json take()
    {
        const auto answer = test::runCommand(table, "take_settings_file_notice", json::object());
        // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function
        // returning json cannot do.
        EXPECT_TRUE(answer.ok) << answer.error;
        return answer.value;
    }
};

TEST(SettingsNoticeCommand, NamesTheFileKeptAsideOnceAndNothingWhileTheSettingsLoad)
{
    test::LogRecorder log(host::LogLevel::Error);
    SettingsFolder f;
    EXPECT_EQ(f.take(), json()) << "nothing opened yet";

    f.folder.write("settings.json", "{\"theme\": ");
    // Damaged too, and opened first: only settings.json may lead to a notice.
    f.folder.write("run.json", "not json");
    f.stores.open("run.json");
    const auto settings = f.stores.open("settings.json");
    const json named = f.take();
    EXPECT_EQ(named["kind"], "damaged");
    const fs::path aside = named["file"].get<std::string>();
    EXPECT_EQ(aside.parent_path(), fs::path(f.folder.path()));
    EXPECT_TRUE(aside.filename().string().starts_with("settings.json.corrupt-")) << aside;
    EXPECT_EQ(f.folder.read(aside.filename().string()), "{\"theme\": ");
    EXPECT_EQ(f.take(), json()) << "told once";

    settings->reload();
    EXPECT_EQ(f.take(), json()) << "a file that loads";

    // Valid JSON but not an object, so it counts as damaged. It is set aside under another name
    // than the first.
    f.folder.write("settings.json", "[]");
    settings->reload();
    const json again = f.take();
    EXPECT_EQ(again["kind"], "damaged");
    EXPECT_NE(again["file"], named["file"]);
    EXPECT_EQ(f.take(), json());
}

// Whatever stands where the file should be and cannot be used is named as it stands, once: the
// store runs on its defaults and the thing itself is left as it was. A link the user made is
// followed, to a file that loads or to one that cannot be used; one that leads nowhere is named
// with where it leads.
TEST(SettingsNoticeCommand, NamesASettingsFileLeftAloneOnceWhateverStandsInItsPlace)
{
    test::TempFolder outside;
    const std::string elsewhere = outside.write("elsewhere.json", "{\"theme\": \"dark\"}");
    struct Case {
        const char *name;
        std::function<void(const std::string &)> make;
        // Compared with symlink_status, which does not follow links, so a link left in place shows
        // as a symlink whatever it leads to.
        fs::file_type kept;
        // The notice for a settings file at PATH; null: none, the file loaded.
        std::function<json(const std::string &path)> notice;
        std::optional<json> theme;
    };
    const auto leftAlone = [](const std::string &path) { return json{{"kind", "leftAlone"}, {"file", path}}; };
    // The pipe has no writer and /dev/zero no end, so a plain blocking read to the end of either
    // would hang the test.
    const Case cases[] = {
        {"a folder", [](const std::string &path) { fs::create_directory(path); }, fs::file_type::directory, leftAlone},
        {"a named pipe", [](const std::string &path) { ::mkfifo(path.c_str(), 0600); }, fs::file_type::fifo, leftAlone},
        {"a link to /dev/zero", [](const std::string &path) { fs::create_symlink("/dev/zero", path); }, fs::file_type::symlink,
         [](const std::string &) { return json{{"kind", "leftAlone"}, {"file", "/dev/zero"}}; }},
        {"a dangling link", [&](const std::string &path) { fs::create_symlink(outside / "gone.json", path); },
         fs::file_type::symlink,
         [&](const std::string &path) {
             // The file named here is the link itself, with its target apart; for the link to
             // /dev/zero it is the target.
             return json{{"kind", "danglingLink"}, {"file", path}, {"target", outside / "gone.json"}};
         }},
        {"a link to a file outside", [&](const std::string &path) { fs::create_symlink(elsewhere, path); },
         fs::file_type::symlink, [](const std::string &) { return json(); }, json("dark")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::LogRecorder log(host::LogLevel::Error);
        // Declared outside the block so that the checks after it run once the fixture is gone:
        // neither the store nor its teardown may have changed or created a file through a link.
        json first, second;
        std::optional<json> theme;
        {
            SettingsFolder f;
            c.make(f.folder / "settings.json");
            const auto settings = f.stores.open("settings.json");
            theme = settings->get("theme");
            first = f.take();
            second = f.take();
            EXPECT_EQ(fs::symlink_status(f.folder / "settings.json").type(), c.kept);
            EXPECT_EQ(first, c.notice(f.folder / "settings.json"));
        }
        EXPECT_EQ(theme, c.theme);
        EXPECT_EQ(second, json());
        EXPECT_EQ(outside.read("elsewhere.json"), "{\"theme\": \"dark\"}");
        EXPECT_FALSE(fs::exists(outside / "gone.json"));
    }
}

} // namespace
