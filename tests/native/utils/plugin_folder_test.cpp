/*
 * Checks which strings count as one plain folder name, and that an installed plugin's folder is
 * built only from such a name below an absolute base path; the refused inputs here give no folder
 * instead of an exception.
 */
#include "utils/plugin_folder.h"

#include <gtest/gtest.h>

using vellumine::utils::isPlainFolderName;

TEST(PluginFolderTest, OnlyOneFolderNameIsAPluginId)
{
    struct Case {
        std::string name;
        bool plain;
    };
    // The explicit length 3 keeps the NUL inside the last string; as a bare literal it would end
    // there and test "a".
    const Case cases[] = {
        {"sample-tool", true}, {"ocr.v2", true},  {"..x", true},  {"", false},      {".", false},
        {"..", false},         {"...", false},    {"a/b", false}, {"a\\b", false},  {"C:", false},
        {"/abs", false},       {std::string("a\0b", 3), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isPlainFolderName(c.name), c.plain) << c.name;
}

TEST(PluginFolderTest, AnInstalledPluginsFolderNeedsAPlainIdAndAnAbsolutePluginFolder)
{
    using vellumine::utils::installedPluginFolder;
    const auto at = [](nlohmann::json value) { return [value] { return value; }; };
    EXPECT_EQ(installedPluginFolder(at("/data/plugins"), "ocr"), std::filesystem::path("/data/plugins/ocr"));
    EXPECT_EQ(installedPluginFolder(at("/data/plugins"), ".."), std::nullopt);
    EXPECT_EQ(installedPluginFolder(at("/data/plugins"), "a/b"), std::nullopt);
    EXPECT_EQ(installedPluginFolder(at("plugins"), "ocr"), std::nullopt);
    EXPECT_EQ(installedPluginFolder(at(3), "ocr"), std::nullopt);
    EXPECT_EQ(installedPluginFolder(at(""), "ocr"), std::nullopt);
    // A settings reader that throws must end as nullopt too, so the exception may not leave the
    // function.
    EXPECT_EQ(installedPluginFolder([]() -> nlohmann::json { throw std::runtime_error("no store"); }, "ocr"),
              std::nullopt);
}
