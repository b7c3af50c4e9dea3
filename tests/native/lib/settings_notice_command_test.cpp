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

struct SettingsFolder {
    test::TempFolder folder;
    host::StoreService stores{folder.path()};
    host::CommandTable table;
    SettingsFolder() { lib::registerSettingsNoticeCommand(table, stores); }

    json take()
    {
        const auto answer = test::runCommand(table, "take_settings_file_notice", json::object());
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

    f.folder.write("settings.json", "[]");
    settings->reload();
    const json again = f.take();
    EXPECT_EQ(again["kind"], "damaged");
    EXPECT_NE(again["file"], named["file"]);
    EXPECT_EQ(f.take(), json());
}

// Whatever stands where the file should be and cannot be used is named as it stands, once: the
// store runs on its defaults and the thing itself is left as it was.
TEST(SettingsNoticeCommand, NamesASettingsFileLeftAloneOnceWhateverStandsInItsPlace)
{
    test::TempFolder outside;
    const std::string elsewhere = outside.write("elsewhere.json", "{\"theme\": \"dark\"}");
    struct Case {
        const char *name;
        std::function<void(const std::string &)> make;
        fs::file_type kept;
    };
    const Case cases[] = {
        {"a folder", [](const std::string &path) { fs::create_directory(path); }, fs::file_type::directory},
        {"a named pipe", [](const std::string &path) { ::mkfifo(path.c_str(), 0600); }, fs::file_type::fifo},
        {"a link to a file outside", [&](const std::string &path) { fs::create_symlink(elsewhere, path); }, fs::file_type::symlink},
        {"a link to /dev/zero", [](const std::string &path) { fs::create_symlink("/dev/zero", path); }, fs::file_type::symlink},
        {"a dangling link", [&](const std::string &path) { fs::create_symlink(outside / "gone.json", path); }, fs::file_type::symlink},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::LogRecorder log(host::LogLevel::Error);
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
            EXPECT_EQ(first, (json{{"kind", "leftAlone"}, {"file", f.folder / "settings.json"}}));
        }
        EXPECT_FALSE(theme) << "the defaults, not the file outside";
        EXPECT_EQ(second, json());
        EXPECT_EQ(outside.read("elsewhere.json"), "{\"theme\": \"dark\"}");
        EXPECT_FALSE(fs::exists(outside / "gone.json"));
    }
}

} // namespace
