#include "utils/plugin_folder.h"

#include <gtest/gtest.h>

using vellumine::utils::isPlainFolderName;

TEST(PluginFolderTest, OnlyOneFolderNameIsAPluginId)
{
    struct Case {
        std::string name;
        bool plain;
    };
    const Case cases[] = {
        {"sample-tool", true}, {"ocr.v2", true},  {"..x", true},  {"", false},      {".", false},
        {"..", false},         {"...", false},    {"a/b", false}, {"a\\b", false},  {"C:", false},
        {"/abs", false},       {std::string("a\0b", 3), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isPlainFolderName(c.name), c.plain) << c.name;
}
