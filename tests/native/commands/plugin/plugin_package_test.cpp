/*
 * Installs plugin packages built in memory into a temporary plugin folder and compares the
 * resulting file tree, execute bits and error texts. The fixture puts version 1.0.0 of one plugin
 * in place before each test, so that a refused package can be shown to change nothing. Most
 * installs go through the registered command; two call the installer directly with a function that
 * opens the package, one to pass smaller limits and one to hold an install open halfway. An
 * installed executable is also started through the plugin runner, and the last test reads
 * manifests without installing.
 */
#include "commands/plugin/package_install.h"
#include "commands/plugin/plugin_package_commands.h"
#include "commands/plugin/zip_builder.h"
#include "host/command_table.h"
#include "host/services/run_command.h"
#include "host/services/temp_folder.h"
#include "windows/plugin_runner.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <thread>

using namespace vellumine;
using nlohmann::json;
using test::ZipBuilder;
namespace fs = std::filesystem;

namespace {

const std::string kManifest = R"({"id":"sample","name":"Sample","version":"2.0.0"})";

// A file that cannot be opened reads as an empty string, so a comparison with the expected text
// fails instead of throwing.
std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every path below FOLDER, relative to it, links not followed.
std::set<std::string> tree(const fs::path &folder)
{
    std::set<std::string> paths;
    // Folders are listed as well as files, so an empty folder left behind shows up too.
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it)
        paths.insert(fs::relative(it->path(), folder).string());
    return paths;
}

// Looks at the owner's execute bit only. A missing file also answers false, so the EXPECT_FALSE
// checks need the tree comparison before them to show that the file is there.
bool isExecutable(const fs::path &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && (info.st_mode & S_IXUSR);
}

struct PluginPackageTest : ::testing::Test {
    test::TempFolder temp;
    // Initialised from temp, so it has to stay declared after it.
    fs::path root = fs::path(temp / "plugins");
    host::CommandTable table;

    PluginPackageTest()
    {
        commands::plugin::registerPluginPackageCommands(table, [this] { return json(root.string()); });
        // The version already installed, which a refused package must leave as it is.
        temp.write("plugins/sample/manifest.json", R"({"id":"sample","version":"1.0.0"})");
        temp.write("plugins/sample/old.txt", "from 1.0.0");
    }

    // Sends the package inside the call, as base64 in data, where installFile names a file by its
    // path. The command wants one of the two.
    test::Answer installBytes(const std::string &zip, const std::string &id = "sample")
    {
        const QByteArray base64 = QByteArray::fromStdString(zip).toBase64();
        return test::runCommand(table, "install_plugin_package", {{"pluginId", id}, {"data", base64.toStdString()}});
    }

    test::Answer installFile(const std::string &zip, const std::string &id = "sample")
    {
        const std::string path = temp.write("downloads/package.zip", zip);
        return test::runCommand(table, "install_plugin_package", {{"pluginId", id}, {"path", path}});
    }

    void expectOldVersionUntouched()
    {
        // Lists the whole temporary folder, not just the plugins, so that a file written beside
        // the plugin folder or a leftover staging folder would show. The two downloads names are
        // what installFile itself writes; erasing them does nothing when no file was written.
        std::set<std::string> written = tree(temp.path());
        written.erase("downloads");
        written.erase("downloads/package.zip");
        EXPECT_EQ(written, (std::set<std::string>{"plugins", "plugins/sample", "plugins/sample/manifest.json",
                                                   "plugins/sample/old.txt"}));
        EXPECT_EQ(temp.read("plugins/sample/old.txt"), "from 1.0.0");
    }
};

TEST_F(PluginPackageTest, CraftedPackagesAreRefusedAndLeaveTheInstalledVersion)
{
    ZipBuilder manyEntries;
    // With the manifest this makes 20001 entries, past the limit of 10000. The files are empty, so
    // their number is the only thing that can be refused.
    manyEntries.file("manifest.json", kManifest);
    for (int i = 0; i < 20000; ++i)
        manyEntries.file("f/" + std::to_string(i), "");
    struct Case {
        const char *what;
        std::string zip;
        // Null where the text goes on with details of the failure: the loop then checks only the
        // refusal and the unchanged tree, and the start of the text is checked at the end of the
        // test.
        const char *error;
    };
    // A valid manifest goes in first, so that the added entry is the only reason to refuse the
    // package.
    const auto withManifest = [](ZipBuilder::Entry entry) {
        return ZipBuilder().file("manifest.json", kManifest).add(std::move(entry)).bytes();
    };
    // "a/../../x" goes down one folder and up two, so it ends outside although it begins inside.
    // The third field of an entry is its Unix mode: 0120777 carries the file type of a symbolic
    // link, whose content is the target, and 0020644 that of a character device.
    const Case cases[] = {
        {"climbing", withManifest({"../x", "out"}), "Refused package entry \"../x\": it leads outside the plugin folder"},
        {"climbing deeper", withManifest({"a/../../x", "out"}),
         "Refused package entry \"a/../../x\": it leads outside the plugin folder"},
        {"absolute", withManifest({"/x", "out"}), "Refused package entry \"/x\": it leads outside the plugin folder"},
        {"drive", withManifest({"C:x", "out"}), "Refused package entry \"C:x\": it leads outside the plugin folder"},
        // libarchive reads the backslash of a name made on Windows as "/".
        {"backslashes", withManifest({"..\\x", "out"}), "Refused package entry \"../x\": it leads outside the plugin folder"},
        {"link", withManifest({"link", "/etc/passwd", 0120777}), "Refused package entry \"link\": links are not installed"},
        {"device", withManifest({"tty", "", 0020644}),
         "Refused package entry \"tty\": devices and other special files are not installed"},
        {"20,000 entries", manyEntries.bytes(), "The package holds more than 10000 entries"},
        {"manifest in a subfolder", ZipBuilder().file("plugin/manifest.json", kManifest).bytes(),
         "The package has no manifest.json at its root"},
        {"manifest not JSON", ZipBuilder().file("manifest.json", "{id:").bytes(), nullptr},
        {"an error page", "<html><body>502 Bad Gateway</body></html>", nullptr},
    };
    for (const Case &c : cases) {
        const test::Answer answer = installFile(c.zip);
        EXPECT_FALSE(answer.ok) << c.what;
        if (c.error)
            EXPECT_EQ(answer.error, c.error) << c.what;
        // Compared after each case, so that a change is reported with the package that made it.
        expectOldVersionUntouched();
    }

    // A bomb: entries of 1 MiB, about 1 KiB apiece packed, past a cap made small to spare the disk.
    ZipBuilder bomb;
    bomb.file("manifest.json", kManifest);
    for (int i = 0; i < 20; ++i)
        bomb.add(ZipBuilder::zeros("zeros/" + std::to_string(i), 1 << 20));
    const std::string packed = bomb.bytes();
    // 20 MiB of zeros fit in less than 64 KiB, so a limit on the packed size would not stop this
    // package.
    EXPECT_LT(packed.size(), 64u * 1024);
    try {
        // The last argument holds the limits: 10000 entries and 8 << 20 = 8388608 unpacked bytes.
        // The package's 21 entries stay within the first, so its 20 MiB of zeros must meet the
        // second.
        commands::plugin::installPluginPackage(root, "sample", [&] { return commands::plugin::ZipReader::openBytes(packed); },
                                               {10000, 8 << 20});
        ADD_FAILURE() << "the bomb was installed";
    } catch (const std::exception &error) {
        EXPECT_STREQ(error.what(), "The package unpacks to more than 8 MiB");
    }
    expectOldVersionUntouched();

    EXPECT_TRUE(installFile(ZipBuilder().file("manifest.json", "{id:").bytes())
                    .error.starts_with("manifest.json at the package root is not JSON: "));
    EXPECT_TRUE(installFile("<html>").error.starts_with("The package cannot be read: "));
}

TEST_F(PluginPackageTest, AGoodPackageReplacesTheFolderAndItsExecutableRuns)
{
    // The test helper answers with its own input when its name ends in "_plugin", which the run at
    // the end of this test relies on.
    const std::string helper = readFile(VELLUMINE_PLUGIN_HELPER);
    ZipBuilder package;
    package.add({"rust/", "", 0})
        .file("manifest.json", kManifest)
        .add({"sample.bundle.js", "export {}", 0, false, true})
        .file("locales\\enUS.json", R"({"id":"enUS"})")
        .file("caf\x81.txt", "code page 437")                    // no UTF-8 flag: ü in CP437
        .add({"\xE6\x97\xA5\xE6\x9C\xAC.txt", "flagged", 0, true}) // 日本.txt, flagged UTF-8
        .file("rust/sample_plugin", helper)                        // made on Windows: no mode
        .file("rust/sample_plugin.exe", "MZ")                      // the Windows build, never started here
        .file("rust/other", "x")
        .file("tools/run.sh", "#!/bin/sh\n", 0100755)
        .file("notes.txt", "n", 0100644)
        .add({"./", "", 0});
    const test::Answer answer = installBytes(package.bytes());
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.value, json());

    const fs::path folder = root / "sample";
    // The set is exact, so it also shows that old.txt of 1.0.0 is gone, that "./" adds nothing,
    // that the backslash in "locales\enUS.json" became a folder, and that the CP437 byte 81 was
    // turned into the UTF-8 bytes C3 BC.
    EXPECT_EQ(tree(folder), (std::set<std::string>{"manifest.json", "sample.bundle.js", "locales", "locales/enUS.json",
                                                   "caf\xC3\xBC.txt", "\xE6\x97\xA5\xE6\x9C\xAC.txt", "rust",
                                                   "rust/sample_plugin", "rust/sample_plugin.exe", "rust/other", "tools",
                                                   "tools/run.sh",
                                                   "notes.txt"}));
    EXPECT_EQ(readFile(folder / "sample.bundle.js"), "export {}");
    // sample_plugin came without a mode and is made executable by the install, while run.sh brings
    // 0755 in its entry. rust/other has no mode either and stays as it is, so lying in the rust
    // folder is not enough.
    EXPECT_TRUE(isExecutable(folder / "rust/sample_plugin"));
    EXPECT_TRUE(isExecutable(folder / "tools/run.sh"));
    EXPECT_FALSE(isExecutable(folder / "rust/sample_plugin.exe"));
    EXPECT_FALSE(isExecutable(folder / "rust/other"));
    EXPECT_FALSE(isExecutable(folder / "notes.txt"));
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1) << "staging left behind";

    windows::PluginRunner runner({[this] { return json(root.string()); }, temp / "data", "", "id"});
    std::promise<host::CommandAnswer> reply;
    runner.run({"sample", "sample_plugin", "hello", json::object()}, [&](host::CommandAnswer a) { reply.set_value(a); });
    // The helper echoes, so this is the request exactly as the runner wrote it to the plugin.
    EXPECT_EQ(reply.get_future().get().value, "{\"cmd\":\"hello\",\"payload\":{}}");
}

TEST_F(PluginPackageTest, AStagingFolderLeftBehindIsClearedAndOneInstallPerIdRuns)
{
    temp.write("plugins/:staging/sample/new/junk.txt", "left by a crash");
    const std::string good = ZipBuilder().file("manifest.json", kManifest).bytes();
    ASSERT_TRUE(installFile(good).ok);
    // Neither the staging folder nor the old version's old.txt is left.
    EXPECT_EQ(tree(root), (std::set<std::string>{"sample", "sample/manifest.json"}));

    // A second install of the same id while the first one runs is refused; another id is not.
    std::promise<void> opened, release;
    std::thread first([&] {
        // The opening function signals and then waits, which parks the first install while it
        // holds the id. Without the wait for opened, the second install could start before the
        // first and would not be refused.
        commands::plugin::installPluginPackage(root, "sample", [&] {
            opened.set_value();
            release.get_future().wait();
            return commands::plugin::ZipReader::openBytes(good);
        });
    });
    opened.get_future().wait();
    EXPECT_EQ(installBytes(good).error, "Plugin \"sample\" is being installed already");
    // The manifest in this package still says "sample". The install goes by the pluginId argument,
    // so it succeeds under "other".
    EXPECT_TRUE(installBytes(good, "other").ok);
    release.set_value();
    // The id is free again only once the first install has ended, so the join has to come before
    // the last install.
    first.join();
    EXPECT_TRUE(installBytes(good).ok);
}

TEST_F(PluginPackageTest, ArgumentsAndThePluginFolderAreChecked)
{
    const std::string good = ZipBuilder().file("manifest.json", kManifest).bytes();
    EXPECT_EQ(installBytes(good, "../x").error, "Invalid plugin id: \"../x\"");
    EXPECT_EQ(test::runCommand(table, "install_plugin_package", {{"pluginId", "sample"}}).error,
              "invalid args `path` for command `install_plugin_package`: give either the package's path or its data");
    EXPECT_EQ(test::runCommand(table, "install_plugin_package", {{"pluginId", "sample"}, {"data", "%%"}}).error,
              "invalid args `data` for command `install_plugin_package`: invalid base64 data");

    host::CommandTable relative;
    commands::plugin::registerPluginPackageCommands(relative, [] { return json("plugins"); });
    // The relative folder "plugins" is refused with a text saying that the plugin path could not
    // be obtained. The empty data is not what gets reported.
    EXPECT_EQ(test::runCommand(relative, "install_plugin_package", {{"pluginId", "sample"}, {"data", ""}}).error,
              "插件路径获取失败");
    // "../x" joined to the plugin folder would name an x beside it, which this listing of the
    // whole temporary folder would show.
    expectOldVersionUntouched();
}

TEST_F(PluginPackageTest, ReadingAPackageFindsItsFirstManifestEntry)
{
    struct Case {
        const char *what;
        std::string zip;
        json answer;
    };
    // Reading takes the first entry whose last component is manifest.json, at whatever depth,
    // where an install wants it at the root. A folder of that name is answered without text, a
    // byte that is not UTF-8 comes back as U+FFFD (EF BF BD), and a package with no such entry
    // answers null.
    const Case cases[] = {
        {"at the root", ZipBuilder().file("a.js", "").file("manifest.json", kManifest).bytes(),
         {{"name", "manifest.json"}, {"isDirectory", false}, {"text", kManifest}}},
        {"in a folder first", ZipBuilder().file("plugin/manifest.json", "{}").file("manifest.json", kManifest).bytes(),
         {{"name", "plugin/manifest.json"}, {"isDirectory", false}, {"text", "{}"}}},
        {"a folder", ZipBuilder().add({"x/manifest.json/", ""}).bytes(), {{"name", "x/manifest.json/"}, {"isDirectory", true}}},
        {"bad bytes", ZipBuilder().file("manifest.json", "{\"name\":\"\xFF\"}").bytes(),
         {{"name", "manifest.json"}, {"isDirectory", false}, {"text", "{\"name\":\"\xEF\xBF\xBD\"}"}}},
        {"none", ZipBuilder().file("readme.md", "").bytes(), nullptr},
    };
    for (const Case &c : cases) {
        const std::string path = temp.write("package.zip", c.zip);
        const test::Answer answer = test::runCommand(table, "read_plugin_package", {{"path", path}});
        ASSERT_TRUE(answer.ok) << c.what << ": " << answer.error;
        EXPECT_EQ(answer.value, c.answer) << c.what;
    }
    const std::string path = temp.write("package.zip", "not a zip");
    EXPECT_TRUE(test::runCommand(table, "read_plugin_package", {{"path", path}}).error.starts_with("The package cannot be read: "));
    // An ordinary open of a fifo for reading waits for a writer, and none comes here, so the
    // command has to refuse it by its file type or the test would hang.
    const std::string pipe = temp / "pipe.zip";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(test::runCommand(table, "read_plugin_package", {{"path", pipe}}).error,
              "The package cannot be read: not a regular file");
}

} // namespace
