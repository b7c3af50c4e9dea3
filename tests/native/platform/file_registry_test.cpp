/*
 * Checks the registry kept as folders on disk, each test in a temporary folder of its own. The
 * tests change keys through the registry and then look both at what it reads back and at the files
 * themselves; the damaged cases go the other way and write the values file directly. An operation
 * answers with an empty optional on success and with the reason as text on failure. The flag
 * writable is shared with the registry through a callback, so a test can withdraw write access
 * halfway.
 */
#include "platform/linux/file_registry.h"

#include "commands/regedit/move_registry_key.h"
#include "commands/regedit/regedit_fixture.h"
#include "host/services/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace vellumine;
using platform::RegistryType;
using platform::RegistryValue;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr const char *kKey = "SOFTWARE\\Microsoft\\Clipboard";

class FileRegistryTest : public ::testing::Test {
protected:
    // A failure is recorded but does not stop the test; the caller then gets whatever was read.
    std::vector<RegistryValue> valuesOf(const std::string &path)
    {
        std::vector<RegistryValue> values;
        const auto failure = registry.readValues(path, values);
        EXPECT_EQ(failure, std::nullopt) << path;
        return values;
    }
    std::vector<std::string> subkeysOf(const std::string &path)
    {
        std::vector<std::string> names;
        EXPECT_EQ(registry.readSubkeys(path, names), std::nullopt) << path;
        return names;
    }
    // ASSERT_EQ needs a function that returns void, and it leaves only this helper: the calling
    // test goes on.
    void createWithValues(const std::string &path, const std::vector<RegistryValue> &values)
    {
        bool created = false;
        ASSERT_EQ(registry.createKey(path, created), std::nullopt);
        for (const auto &value : values)
            ASSERT_EQ(registry.setValue(path, value), std::nullopt);
    }

    // The folder is declared before the registry because the registry's initialiser uses its path.
    test::TempFolder folder;
    bool writable = true;
    platform::FileRegistry registry{folder.path(), [this] { return writable; }};
};

TEST_F(FileRegistryTest, KeepsValuesByteForByteInOrderAndKeysAsFolders)
{
    bool created = false;
    ASSERT_EQ(registry.createKey(kKey, created), std::nullopt);
    EXPECT_TRUE(created);
    // Creating a key that exists succeeds too; only the flag tells the two apart.
    ASSERT_EQ(registry.createKey(kKey, created), std::nullopt);
    EXPECT_FALSE(created);
    for (const auto &value : test::clipboardValues())
        ASSERT_EQ(registry.setValue(kKey, value), std::nullopt);
    EXPECT_EQ(valuesOf(kKey), test::clipboardValues());

    // A write to a name that exists replaces it where it stands.
    const auto replaced = test::value("EnableClipboardHistory", RegistryType::Dword, {0, 0, 0, 0});
    ASSERT_EQ(registry.setValue(kKey, replaced), std::nullopt);
    // The place at the front and the unchanged count together tell a replacement from an appended
    // value.
    EXPECT_EQ(valuesOf(kKey).front(), replaced);
    EXPECT_EQ(valuesOf(kKey).size(), test::clipboardValues().size());

    // "b" is made before "a", so the expected order is by name and not by creation. The key "a"
    // comes into being only as the parent of "deep".
    createWithValues(std::string(kKey) + "\\b", {});
    createWithValues(std::string(kKey) + "\\a\\deep", {test::value("x", RegistryType::None, {})});
    EXPECT_THAT(subkeysOf(kKey), ElementsAre("a", "b"));
    EXPECT_THAT(subkeysOf("SOFTWARE"), ElementsAre("Microsoft"));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "SOFTWARE/Microsoft/Clipboard/a/deep"));

    // Whole files only: no temporary file stays beside the values.
    for (const auto &entry : std::filesystem::directory_iterator(folder / "SOFTWARE/Microsoft/Clipboard"))
        EXPECT_THAT(entry.path().filename().string(), ::testing::AnyOf(".values", "a", "b"));

    ASSERT_EQ(registry.deleteTree(kKey), std::nullopt);
    // Error 2 is ENOENT. value_or("") turns an unexpected success into an empty text, which fails
    // the match.
    EXPECT_THAT(registry.openForReading(kKey).value_or(""), HasSubstr("(os error 2)"));
    EXPECT_THAT(subkeysOf("SOFTWARE\\Microsoft"), ElementsAre());
}

TEST_F(FileRegistryTest, NamesThatAreNoKeysAreRefusedOrPassedOver)
{
    createWithValues(kKey, {test::value("v", RegistryType::Sz, {0, 0})});
    // In turn: no name, an empty part between two separators, a leading dot, the parent folder,
    // and a slash inside a name. Error 22 is EINVAL.
    for (const char *path : {"", "SOFTWARE\\\\x", "SOFTWARE\\.hidden", "SOFTWARE\\..", "a/b"}) {
        bool created = false;
        EXPECT_THAT(registry.createKey(path, created).value_or(""), HasSubstr("(os error 22)")) << path;
    }
    // The values file and links are no subkeys.
    std::filesystem::create_directory_symlink("/", folder / "SOFTWARE/Microsoft/Clipboard/link");
    // The link leads to a real folder, so a listing that followed links would show it as a key.
    EXPECT_THAT(subkeysOf(kKey), ElementsAre());
    EXPECT_TRUE(registry.openForReading(std::string(kKey) + "\\link").has_value());
}

TEST_F(FileRegistryTest, WithoutWriteAccessEveryChangeIsRefusedAndReadingStillWorks)
{
    // The key is made while writing is still allowed, so that there is something to refuse changes
    // to and to read.
    createWithValues(kKey, {test::value("v", RegistryType::Sz, {0, 0})});
    writable = false;
    const std::string denied = "Permission denied (os error 13)";
    bool created = false;
    EXPECT_EQ(registry.createKey("SOFTWARE\\Other", created), denied);
    // Refused even though the key exists and nothing would have to be created.
    EXPECT_EQ(registry.createKey(kKey, created), denied);
    EXPECT_EQ(registry.setValue(kKey, test::value("w", RegistryType::Sz, {})), denied);
    EXPECT_EQ(registry.deleteTree(kKey), denied);
    EXPECT_EQ(registry.openForReading(kKey), std::nullopt);
    EXPECT_EQ(valuesOf(kKey).size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(folder / "SOFTWARE/Other"));
}

TEST_F(FileRegistryTest, AKeyWhoseValuesCannotBeReadIsNotMovedAtAll)
{
    struct Case {
        const char *name;
        std::string file;
        const char *reason;
    };
    const Case cases[] = {
        {"not JSON", "[{", "damaged"},
        {"a name that is not UTF-8", "[{\"name\":\"\xff\xfe\",\"type\":1,\"data\":\"\"}]", "damaged"},
        {"an unknown type", "[{\"name\":\"n\",\"type\":12,\"data\":\"\"}]", "unknown value type 12"},
        {"data that is not hexadecimal", "[{\"name\":\"n\",\"type\":3,\"data\":\"zz\"}]", "damaged"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::RegeditLog log;
        // Written past the registry, since setValue() would not produce such contents.
        folder.write("SOFTWARE/Microsoft/Clipboard/.values", c.file);
        std::vector<RegistryValue> values;
        EXPECT_THAT(registry.readValues(kKey, values).value_or(""), HasSubstr(c.reason));

        // The destination comes before the source. The source's values are read before anything is
        // created, so a failure leaves no half-made copy.
        EXPECT_FALSE(commands::regedit::moveRegistryKey(registry, "SOFTWARE\\Microsoft\\Clipboard-Backup", kKey));
        // The message says that the registry key cannot be enumerated.
        EXPECT_THAT(log.lines().back(), HasSubstr("无法枚举注册表项: "));
        EXPECT_FALSE(std::filesystem::exists(folder / "SOFTWARE/Microsoft/Clipboard-Backup"));
        EXPECT_EQ(folder.read("SOFTWARE/Microsoft/Clipboard/.values"), c.file);
    }
}

} // namespace
