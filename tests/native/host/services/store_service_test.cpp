#include "host/services/store_commands.h"
#include "host/services/store_file_bounds.h"
#include "host/services/store_file_reader.h"
#include "host/services/store_service.h"

#include "host/command_table.h"
#include "host/log_recorder.h"
#include "host/services/child_run.h"
#include "host/services/syscall_filter.h"
#include "host/services/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <chrono>
#include <csignal>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using nlohmann::json;
using namespace vellumine;
using test::TempFolder;

std::vector<std::string> folderEntries(const std::filesystem::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The store commands over one data folder, called as a window would call them.
class StoreCaller {
public:
    explicit StoreCaller(const std::string &dataFolder) : service(std::make_unique<host::StoreService>(dataFolder))
    {
        host::registerStoreCommands(table, *service);
    }

    json call(const std::string &command, const json &args, const char *window = "list")
    {
        const auto *found = table.find("plugin:store|" + command);
        if (!found)
            throw std::runtime_error("no command " + command);
        const host::CallContext context{QString::fromLatin1(window), nullptr, {}};
        return std::get<host::CommandBody>(found->body)(args, context);
    }

    std::string callError(const std::string &command, const json &args)
    {
        try {
            call(command, args);
        } catch (const std::exception &error) {
            return error.what();
        }
        return "(no error)";
    }

    host::CommandTable table;
    std::unique_ptr<host::StoreService> service;
};

struct WithTempFolder {
    TempFolder folder;
};

class StoreCommands : public ::testing::Test, protected WithTempFolder, protected StoreCaller {
protected:
    StoreCommands() : StoreCaller(folder.path()) {}
};

const json kSettingsOptions = {{"defaults", json::object()}, {"autoSave", true}};

TEST_F(StoreCommands, WritesOfTwoWindowsAndNativeCodeShareOneFileAndAreSavedAtExit)
{
    // An hour's delay: only the flush at exit can write the file within this test.
    const json options = {{"defaults", json::object()}, {"autoSave", 3600000}};
    EXPECT_EQ(call("load", {{"path", "settings.json"}, {"options", options}}, "list"), "settings.json");
    EXPECT_EQ(call("load", {{"path", "settings.json"}, {"options", options}}, "settings"), "settings.json");

    call("set", {{"path", "settings.json"}, {"key", "theme"}, {"value", "dark"}}, "list");
    call("set", {{"path", "settings.json"}, {"key", "languages"}, {"value", "enUS"}}, "settings");

    // Each window sees the other's write at once, and so does native code, by any spelling of the name.
    EXPECT_EQ(call("get", {{"path", "settings.json"}, {"key", "languages"}}, "list"), json::array({"enUS", true}));
    const auto native = service->open("./settings.json");
    EXPECT_EQ(native, service->open("settings.json"));
    EXPECT_EQ(native->get("theme"), json("dark"));
    native->set("windowWidth", 400);
    EXPECT_FALSE(std::filesystem::exists(folder / "settings.json"));

    service.reset(); // the program exits: whatever is pending reaches the file
    const json saved = json::parse(folder.read("settings.json"));
    EXPECT_EQ(saved, (json{{"theme", "dark"}, {"languages", "enUS"}, {"windowWidth", 400}}));
}

TEST_F(StoreCommands, AutoSaveWritesTheFileWithoutAnExplicitSave)
{
    call("load", {{"path", "shortcutKeys.json"}, {"options", kSettingsOptions}});
    call("set", {{"path", "shortcutKeys.json"}, {"key", "search"}, {"value", {{"name", "搜索"}}}});

    const auto file = folder / "shortcutKeys.json";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(file) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(json::parse(folder.read("shortcutKeys.json")), (json{{"search", {{"name", "搜索"}}}}));
}

TEST_F(StoreCommands, AnswersAsTheJsStoreExpects)
{
    folder.write("run.json", R"({"version": "0.2.9", "kept": null})");
    const json options = {{"defaults", {{"version", "0.0.0"}, {"extra", 1}}}, {"autoSave", false}};
    call("load", {{"path", "run.json"}, {"options", options}});
    const json path = {{"path", "run.json"}};
    auto with = [&](json more) {
        more.update(path);
        return more;
    };

    // The file's keys lie over the defaults; a stored null is not a missing key.
    EXPECT_EQ(call("get", with({{"key", "version"}})), json::array({"0.2.9", true}));
    EXPECT_EQ(call("get", with({{"key", "extra"}})), json::array({1, true}));
    EXPECT_EQ(call("get", with({{"key", "kept"}})), json::array({nullptr, true}));
    EXPECT_EQ(call("get", with({{"key", "absent"}})), json::array({nullptr, false}));
    EXPECT_EQ(call("has", with({{"key", "kept"}})), true);
    EXPECT_EQ(call("length", path), 3);
    EXPECT_EQ(call("keys", path), json::array({"extra", "kept", "version"}));
    EXPECT_EQ(call("values", path), json::array({1, nullptr, "0.2.9"}));
    EXPECT_EQ(call("entries", path), json::parse(R"([["extra",1],["kept",null],["version","0.2.9"]])"));

    EXPECT_EQ(call("delete", with({{"key", "kept"}})), true);
    EXPECT_EQ(call("delete", with({{"key", "kept"}})), false);

    // reload drops what was not saved; reset goes back to the defaults; clear empties.
    call("set", with({{"key", "version"}, {"value", "0.3.0"}}));
    call("reload", path);
    EXPECT_EQ(call("get", with({{"key", "version"}})), json::array({"0.2.9", true}));
    call("reset", path);
    EXPECT_EQ(call("entries", path), json::parse(R"([["extra",1],["version","0.0.0"]])"));
    call("clear", path);
    EXPECT_EQ(call("length", path), 0);
    call("set", with({{"key", "version"}, {"value", "0.3.0"}}));
    call("save", path);
    EXPECT_EQ(json::parse(folder.read("run.json")), (json{{"version", "0.3.0"}}));

    // A second load answers the same store and ignores its options.
    const json otherOptions = {{"defaults", {{"other", 2}}}};
    call("load", {{"path", "run.json"}, {"options", otherOptions}});
    call("reset", path);
    EXPECT_EQ(call("keys", path), json::array({"extra", "version"}));

    EXPECT_EQ(call("get_store", path), "run.json");
    EXPECT_EQ(call("get_store", {{"path", "keyAvailable.json"}}), nullptr);
}

TEST_F(StoreCommands, RefusesBadCallsWithClearTexts)
{
    struct Case {
        const char *command;
        json args;
        const char *error;
    };
    const Case cases[] = {
        {"get", {{"path", "never.json"}, {"key", "a"}}, "store never.json is not loaded"},
        {"load", {{"path", 5}}, "invalid args `path` for command `plugin:store|load`: invalid type: integer `5`, expected a string"},
        {"load", {{"path", "a.json"}, {"options", {{"autoSave", "soon"}}}},
         "invalid args `options` for command `plugin:store|load`: invalid type: string \"soon\", expected a boolean or a "
         "delay in milliseconds for autoSave"},
        {"load", {{"path", "a.json"}, {"options", {{"defaults", json::array()}}}},
         "invalid args `options` for command `plugin:store|load`: invalid type: sequence, expected an object for defaults"},
        {"load", {{"path", ""}}, "the store path is empty"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(callError(c.command, c.args), c.error) << c.command << " " << c.args.dump();

    call("load", {{"path", "a.json"}});
    EXPECT_EQ(callError("set", {{"path", "a.json"}, {"key", "k"}}),
              "invalid args `value` for command `plugin:store|set`: command plugin:store|set missing required key value");
}

// A value nested LEVELS deep (the outer object counts as one) under a key no setting has.
std::string nestedUnder(const std::string &key, int levels)
{
    return "{\"" + key + "\": " + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
}

TEST(StoreFiles, CorruptFileIsKeptAsideAndTheDefaultsLoad)
{
    const std::pair<const char *, std::string> cases[] = {
        {"broken JSON", "{\"theme\": \"dark\","},
        {"empty file", ""},
        {"an array", "[1, 2]"},
        {"a string", "\"light\""},
        {"invalid UTF-8", "{\"theme\": \"\xff\"}"},
        {"a number too large", "{\"theme\": \"dark\", \"windowWidth\": 1e400}"},
        {"a number too small", "{\"windowWidth\": -1e400}"},
        {"nesting one past the bound", nestedUnder("unknown", host::kMaxStoreNesting + 1)},
        {"nesting 100,000 deep", nestedUnder("unknown", 100000)},
    };
    for (const auto &[name, content] : cases) {
        SCOPED_TRACE(name);
        TempFolder folder;
        test::LogRecorder log(host::LogLevel::Error);
        folder.write("settings.json", content);
        folder.write("shortcutKeys.json", "{\"search\": 1}");
        {
            host::StoreService service(folder.path());
            const auto store = service.open("settings.json", {json{{"theme", "light"}}, std::nullopt});
            EXPECT_EQ(store->get("theme"), json("light"));
            EXPECT_EQ(store->length(), 1u);
        }
        const auto entries = folderEntries(folder.path());
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_EQ(entries[0], "settings.json");
        ASSERT_TRUE(entries[1].starts_with("settings.json.corrupt-")) << entries[1];
        EXPECT_EQ(entries[2], "shortcutKeys.json");
        EXPECT_EQ(folder.read(entries[1]), content);
        EXPECT_EQ(folder.read("settings.json"), "{\n  \"theme\": \"light\"\n}");
        EXPECT_EQ(folder.read("shortcutKeys.json"), "{\"search\": 1}");
        const auto errors = log.messages();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(entries[1]), std::string::npos) << errors[0];
    }
}

// A huge file (here sparse) is refused before it is read and kept aside as too large.
TEST(StoreFiles, AFileOverTheSizeBoundIsKeptAsideUnreadAsTooLarge)
{
    TempFolder folder;
    test::LogRecorder log(host::LogLevel::Error);
    const std::string path = folder.write("settings.json", "{\"theme\": \"dark\"}");
    std::filesystem::resize_file(path, host::kMaxStoreFileBytes + 1);
    std::optional<host::StoreNotice> notice;
    {
        host::StoreService service(folder.path());
        const auto store = service.open("settings.json", {json{{"theme", "light"}}, std::nullopt});
        EXPECT_EQ(store->get("theme"), json("light"));
        notice = store->takeNotice();
    }
    const auto entries = folderEntries(folder.path());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(folder.read("settings.json"), "{\n  \"theme\": \"light\"\n}");
    ASSERT_TRUE(entries[1].starts_with("settings.json.too-large-")) << entries[1];
    EXPECT_EQ(std::filesystem::file_size(folder / entries[1]), host::kMaxStoreFileBytes + 1);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->kind, host::StoreNotice::Kind::TooLarge);
    EXPECT_EQ(notice->file, folder / entries[1]);
    const auto errors = log.messages();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("did not load (it is larger than 64 MiB); kept it as " + folder / entries[1]), std::string::npos)
        << errors[0];
}

// Nothing is saved that the next start could not load: a value that would take the file past the
// bound is refused when it is set, and the file on disk stays as it was; a file right at the bound
// is saved and loads back whole. The sizes are reckoned per key, so each shape is tried to the byte.
TEST_F(StoreCommands, AChangeThatWouldPassTheSizeBoundIsRefusedAndAFileAtTheBoundLoadsBackWhole)
{
    struct Shape {
        const char *name;
        std::string file;
        std::function<json(std::size_t)> value;
        // The file's bytes beside the text of LENGTH characters when the value is its only key "big".
        std::size_t overhead;
    };
    const Shape shapes[] = {
        // {\n  "big": "…"\n}
        {"a text", "text.json", [](std::size_t length) { return json(std::string(length, 'x')); }, 15},
        // {\n  "big": [\n    "…",\n    1\n  ]\n}
        {"a list", "list.json", [](std::size_t length) { return json::array({std::string(length, 'x'), 1}); }, 32},
    };
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(shape.name);
        const std::string &file = shape.file;
        folder.write(file, "{\"theme\": \"dark\"}");
        call("load", {{"path", file}, {"options", {{"autoSave", false}}}});
        call("delete", {{"path", file}, {"key", "theme"}});
        const std::size_t fits = host::kMaxStoreFileBytes - shape.overhead;

        const std::string refused = callError("set", {{"path", file}, {"key", "big"}, {"value", shape.value(fits + 1)}});
        EXPECT_EQ(refused, "cannot set big in store file " + folder / file +
                               ": the file would be larger than 64 MiB (64.1 MiB); nothing was changed");
        EXPECT_EQ(call("keys", {{"path", file}}), json::array());
        EXPECT_EQ(folder.read(file), "{\"theme\": \"dark\"}");

        call("set", {{"path", file}, {"key", "big"}, {"value", shape.value(fits)}});
        call("save", {{"path", file}});
        EXPECT_EQ(std::filesystem::file_size(folder / file), host::kMaxStoreFileBytes);
        call("reload", {{"path", file}});
        EXPECT_EQ(call("get", {{"path", file}, {"key", "big"}}), json::array({shape.value(fits), true}));
        EXPECT_FALSE(service->find(file)->takeNotice());

        // One key more passes the bound too.
        EXPECT_TRUE(callError("set", {{"path", file}, {"key", "theme"}, {"value", "dark"}}).starts_with("cannot set theme"));
    }

    // A 66 MiB value, as a page might send it: refused, and the settings stay as they were.
    call("load", {{"path", "settings.json"}, {"options", kSettingsOptions}});
    call("set", {{"path", "settings.json"}, {"key", "theme"}, {"value", "dark"}});
    call("save", {{"path", "settings.json"}});
    const std::string saved = folder.read("settings.json");
    EXPECT_TRUE(callError("set", {{"path", "settings.json"}, {"key", "imageBasePath"}, {"value", std::string(66 << 20, 'x')}})
                    .ends_with("the file would be larger than 64 MiB (66.1 MiB); nothing was changed"));
    call("save", {{"path", "settings.json"}});
    EXPECT_EQ(folder.read("settings.json"), saved);

    // Defaults too large to save: the save says so and writes nothing.
    call("load", {{"path", "big-defaults.json"}, {"options", {{"defaults", {{"big", std::string(65 << 20, 'x')}}}, {"autoSave", false}}}});
    EXPECT_EQ(callError("save", {{"path", "big-defaults.json"}}),
              "cannot save store file " + folder / "big-defaults.json" +
                  ": it would be larger than 64 MiB (65.1 MiB); the file was left as it was");
    EXPECT_FALSE(std::filesystem::exists(folder / "big-defaults.json"));
}

// LEVELS arrays, one inside the other, built without a copy of the growing value.
json nestedArrays(int levels)
{
    json value = json::array();
    for (int level = 1; level < levels; ++level) {
        json outer = json::array();
        outer.push_back(std::move(value));
        value = std::move(outer);
    }
    return value;
}

// The reader sets aside a file nested past its bound, and every setting with it: a set or save
// that would write one is refused and the file stays as it was; one level less is saved and loads
// back whole.
TEST_F(StoreCommands, AValueNestedPastTheBoundIsRefusedAndTheFileOnDiskStaysAsItWas)
{
    call("load", {{"path", "settings.json"}, {"options", kSettingsOptions}});
    call("set", {{"path", "settings.json"}, {"key", "theme"}, {"value", "dark"}});
    call("save", {{"path", "settings.json"}});
    const std::string saved = folder.read("settings.json");

    EXPECT_EQ(callError("set", {{"path", "settings.json"}, {"key", "deep"}, {"value", nestedArrays(300)}}),
              "cannot set deep in store file " + folder / "settings.json" +
                  ": the file would nest deeper than 256 levels; nothing was changed");
    // The file's own object is one level: 255 arrays under a key are the most it holds.
    EXPECT_TRUE(callError("set", {{"path", "settings.json"}, {"key", "deep"}, {"value", nestedArrays(host::kMaxStoreNesting)}})
                    .starts_with("cannot set deep"));
    // However deep: measured without recursion, before anything writes it out.
    EXPECT_THROW(service->find("settings.json")->set("deep", nestedArrays(200000)), std::runtime_error);
    EXPECT_EQ(call("keys", {{"path", "settings.json"}}), json::array({"theme"}));
    call("save", {{"path", "settings.json"}});
    EXPECT_EQ(folder.read("settings.json"), saved);

    call("set", {{"path", "settings.json"}, {"key", "deep"}, {"value", nestedArrays(host::kMaxStoreNesting - 1)}});
    call("save", {{"path", "settings.json"}});
    call("reload", {{"path", "settings.json"}});
    EXPECT_EQ(call("get", {{"path", "settings.json"}, {"key", "deep"}}), json::array({nestedArrays(host::kMaxStoreNesting - 1), true}));
    EXPECT_EQ(call("get", {{"path", "settings.json"}, {"key", "theme"}}), json::array({"dark", true}));
    EXPECT_FALSE(service->find("settings.json")->takeNotice());

    // Defaults that nest too deep: the save says so and writes nothing.
    call("load", {{"path", "deep-defaults.json"}, {"options", {{"defaults", {{"deep", nestedArrays(300)}}}, {"autoSave", false}}}});
    EXPECT_EQ(callError("save", {{"path", "deep-defaults.json"}}),
              "cannot save store file " + folder / "deep-defaults.json" +
                  ": it would nest deeper than 256 levels; the file was left as it was");
    EXPECT_FALSE(std::filesystem::exists(folder / "deep-defaults.json"));
}

// A kill during a save leaves the temporary file beside the store file; the next load removes it,
// and nothing else: no file the user named like one, none a running writer still writes.
TEST(StoreFiles, TemporaryFilesThatAKilledSaveLeftAreRemovedAtTheLoad)
{
    TempFolder folder;
    folder.write("settings.json", "{\"theme\": \"dark\"}");
    const std::string ended = std::to_string(test::endedProcessId());
    const std::vector<std::string> leftovers = {".settings.json.vellumine-" + ended + "-a1B2c3",
                                                ".settings.json.vellumine-" + ended + "-ZZZZZZ"};
    for (const auto &name : leftovers)
        folder.write(name, "{\"theme\": \"half-writ");
    const std::vector<std::string> others = {".settings.json.tmp-a1B2c3", ".settings.json.tmp-backup",
                                             ".settings.json.vellumine-1-a1B2c3", ".settings.json.vellumine-" + ended + "-a1B2c3.kept",
                                             ".shortcutKeys.json.vellumine-" + ended + "-a1B2c3", "shortcutKeys.json"};
    for (const auto &name : others)
        folder.write(name, "{}");
    const std::string folderNamed = ".settings.json.vellumine-" + ended + "-Folder";
    std::filesystem::create_directory(folder / folderNamed);

    host::StoreService service(folder.path());
    const auto store = service.open("settings.json", {json::object(), std::nullopt});
    EXPECT_EQ(store->get("theme"), json("dark"));
    std::vector<std::string> expected = others;
    expected.insert(expected.end(), {folderNamed, "settings.json"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folderEntries(folder.path()), expected);
}

// settings.json kept as a hard link in a dotfiles folder: a save writes the one file both names
// show, so the dotfile has the new setting too.
TEST(StoreFiles, AHardLinkedStoreFileStaysOneFile)
{
    TempFolder folder;
    folder.write("settings.json", "{\"theme\": \"dark\"}");
    const std::string dotfile = folder.write("dotfiles/vellumine-settings.json", "");
    std::filesystem::remove(dotfile);
    std::filesystem::create_hard_link(folder / "settings.json", dotfile);

    host::StoreService service(folder.path());
    const auto store = service.open("settings.json", {json::object(), std::nullopt});
    store->set("theme", "light");
    store->save();
    EXPECT_EQ(std::filesystem::hard_link_count(dotfile), 2u);
    EXPECT_TRUE(std::filesystem::equivalent(dotfile, folder / "settings.json"));
    EXPECT_EQ(json::parse(folder.read("dotfiles/vellumine-settings.json")), json({{"theme", "light"}}));
}

// Killed at any step of a save that shortens it, a hard-linked store file loads at the next start
// with the old or the new settings, never set aside, and stays the one file both names show.
TEST(StoreFiles, AHardLinkedStoreFileKilledWhileSavedLoadsTheOldOrTheNewSettingsAndStaysOneFile)
{
    const struct {
        const char *name;
        std::initializer_list<long> killedAt;
        const char *theme;
    } cases[] = {
        {"before the new content kept aside has its name", {SYS_rename, SYS_renameat, SYS_renameat2}, "dark"},
        {"before the file is written", {SYS_pwrite64}, "light"},
        {"between the write and the truncate", {SYS_ftruncate}, "light"},
        {"before the copy kept aside goes", {SYS_unlink, SYS_unlinkat}, "light"},
    };
    for (const auto &c : cases) {
        TempFolder folder;
        const json old = {{"theme", "dark"}, {"note", std::string(2000, 'x')}};
        folder.write("settings.json", old.dump(2));
        const std::string dotfile = folder / "dotfiles/vellumine-settings.json";
        std::filesystem::create_directories(folder / "dotfiles");
        std::filesystem::create_hard_link(folder / "settings.json", dotfile);

        const auto run = test::runInChild([&] {
            host::StoreService service(folder.path());
            const auto store = service.open("settings.json", {json::object(), std::nullopt});
            store->remove("note");
            store->set("theme", "light");
            test::killAtFirstCallOf(c.killedAt);
            store->save();
            return std::string("saved whole");
        });
        EXPECT_EQ(run.exitCode, -1) << c.name << ": " << run.output;

        host::StoreService next(folder.path());
        const auto store = next.open("settings.json", {json::object(), std::nullopt});
        EXPECT_EQ(store->get("theme"), json(c.theme)) << c.name;
        EXPECT_EQ(folderEntries(folder.path()), (std::vector<std::string>{"dotfiles", "settings.json"})) << c.name;
        EXPECT_EQ(std::filesystem::hard_link_count(dotfile), 2u) << c.name;
        EXPECT_TRUE(std::filesystem::equivalent(dotfile, folder / "settings.json")) << c.name;
        EXPECT_EQ(json::parse(folder.read("dotfiles/vellumine-settings.json"))["theme"], c.theme) << c.name;
    }
}

// The writer keeps a copy of a rewrite in place only beside a file with other hard links: a load
// applies none planted beside any other file, whether its store's own or a user's file that the
// user's link in the store's place leads to, and removes none.
TEST(StoreFiles, ALoadAppliesNoCopyPlantedBesideAFileWithoutOtherHardLinks)
{
    const struct {
        const char *name;
        const char *file;  // the file the store reads, with the copy beside it
        bool linked;       // the store's name a link to it
    } cases[] = {
        {"the store's own file", "data/settings.json", false},
        {"a user's file the store's name is a link to", "home/notes.txt", true},
    };
    for (const auto &c : cases) {
        TempFolder folder;
        const std::string file = folder.write(c.file, "{\"theme\": \"dark\"}");
        const std::string copy = (std::filesystem::path(file).parent_path() / ("." + std::filesystem::path(file).filename().string() +
                                                                              ".vellumine-rewrite")).string();
        folder.write(std::filesystem::relative(copy, folder.path()).string(), "{\"theme\": \"planted\"}");
        std::filesystem::create_directories(folder / "data");
        if (c.linked)
            std::filesystem::create_symlink(file, folder / "data/settings.json");

        host::StoreService service(folder / "data");
        const auto store = service.open("settings.json", {json::object(), std::nullopt});
        EXPECT_EQ(store->get("theme"), json("dark")) << c.name;
        EXPECT_EQ(folder.read(c.file), "{\"theme\": \"dark\"}") << c.name;
        EXPECT_EQ(folder.read(std::filesystem::relative(copy, folder.path()).string()), "{\"theme\": \"planted\"}") << c.name;
    }
}

TEST(StoreFiles, NestingUpToTheBoundLoadsAndSavesUnchanged)
{
    TempFolder folder;
    const std::string content = nestedUnder("unknown", host::kMaxStoreNesting);
    folder.write("settings.json", content);
    host::StoreService service(folder.path());
    const auto store = service.open("settings.json", {json::object(), std::nullopt});
    store->set("theme", "dark");
    store->save();
    EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"settings.json"});
    const json saved = json::parse(folder.read("settings.json"));
    EXPECT_EQ(saved["theme"], "dark");
    EXPECT_EQ(saved["unknown"], json::parse(content)["unknown"]);
}

TEST(StoreFiles, AFileSetAsideNeverReplacesAnEarlierOne)
{
    TempFolder folder;
    test::LogRecorder log(host::LogLevel::Error);
    host::StoreService service(folder.path());
    folder.write("a.json", "first {");
    const auto store = service.open("a.json");
    folder.write("a.json", "second {");
    store->reload();

    std::vector<std::string> kept;
    for (const auto &name : folderEntries(folder.path()))
        if (name != "a.json")
            kept.push_back(folder.read(name));
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"first {", "second {"}));
}

// A folder or a pipe where the file should be: the store opens on its defaults in memory, the
// path is neither read (a pipe would block) nor replaced, and saving says why it cannot.
TEST(StoreFiles, PathThatIsNotARegularFileIsLeftAloneAndTheStoreRunsInMemory)
{
    struct Case {
        const char *name;
        std::function<void(const std::string &)> make;
        const char *reason;
    };
    const Case cases[] = {
        {"a folder", [](const std::string &path) { std::filesystem::create_directory(path); }, "it is a folder"},
        {"a named pipe", [](const std::string &path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "it is a named pipe"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        test::LogRecorder log(host::LogLevel::Error);
        c.make(folder / "settings.json");
        folder.write("run.json", "{\"version\": \"0.3.0\"}");
        {
            StoreCaller commands(folder.path());
            EXPECT_EQ(commands.call("load", {{"path", "settings.json"}, {"options", {{"defaults", {{"theme", "light"}}}}}}),
                      "settings.json");
            EXPECT_EQ(commands.call("get", {{"path", "settings.json"}, {"key", "theme"}}), json::array({"light", true}));
            commands.call("set", {{"path", "settings.json"}, {"key", "theme"}, {"value", "dark"}});
            EXPECT_EQ(commands.call("get", {{"path", "settings.json"}, {"key", "theme"}}), json::array({"dark", true}));
            const std::string saveError = commands.callError("save", {{"path", "settings.json"}});
            EXPECT_TRUE(saveError.starts_with("cannot save store file " + folder / "settings.json")) << saveError;
            EXPECT_NE(saveError.find(c.reason), std::string::npos) << saveError;
        }
        EXPECT_EQ(folderEntries(folder.path()), (std::vector<std::string>{"run.json", "settings.json"}));
        EXPECT_EQ(std::filesystem::status(folder / "settings.json").type(),
                  std::string(c.name) == "a folder" ? std::filesystem::file_type::directory : std::filesystem::file_type::fifo);
        EXPECT_EQ(folder.read("run.json"), "{\"version\": \"0.3.0\"}");
        const auto errors = log.messages();
        ASSERT_FALSE(errors.empty());
        EXPECT_NE(errors[0].find("store file " + folder / "settings.json" + " is left alone (" + c.reason), std::string::npos)
            << errors[0];
    }
}

// A write cut short (here by the file-size limit, as a full disk would) leaves the old file whole.
TEST(StoreFiles, FailedSaveLeavesTheOldFileAndNoPartialOne)
{
    TempFolder folder;
    host::StoreService service(folder.path());
    const auto store = service.open("settings.json", {json::object(), std::nullopt});
    store->set("theme", "dark");
    store->save();
    const std::string before = folder.read("settings.json");

    store->set("imageBasePath", std::string(64 * 1024, 'x'));
    rlimit original{};
    ::getrlimit(RLIMIT_FSIZE, &original);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = original;
    small.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &small);
    EXPECT_THROW(store->save(), std::runtime_error);
    ::setrlimit(RLIMIT_FSIZE, &original);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(folder.read("settings.json"), before);
    EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"settings.json"});
    EXPECT_TRUE(store->hasUnsavedChanges());

    store->save();
    EXPECT_EQ(json::parse(folder.read("settings.json"))["imageBasePath"].get<std::string>().size(), 64u * 1024);
    EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"settings.json"});
}

} // namespace
