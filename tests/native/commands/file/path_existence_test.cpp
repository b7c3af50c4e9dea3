#include "commands/file/path_existence.h"

#include "../../host/services/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vellumine::commands::file {
namespace {

using nlohmann::json;

TEST(PathsExist, AnswersEachPathInOrder)
{
    const test::TempFolder folder;
    const auto file = folder.write("a.txt", "a");
    std::filesystem::create_directory(folder / "sub");
    std::filesystem::create_symlink(folder / "gone", folder / "dangling");

    const json paths = {file, folder / "missing.txt", folder / "sub", folder / "dangling", "", 7, file};
    EXPECT_EQ(pathsExist(paths), json({true, false, true, false, nullptr, nullptr, true}));
}

TEST(PathsExist, AFileInPlaceOfAFolderIsNoError)
{
    const test::TempFolder folder;
    const auto file = folder.write("a.txt", "a");
    // ENOTDIR: the path cannot exist, which is an answer, not a failure.
    EXPECT_EQ(pathsExist(json{file + "/inside"}), json({false}));
}

} // namespace
} // namespace vellumine::commands::file
