// The language files the program ships must read with the program's own reader.
#include "i18n/loader.h"
#include "i18n/loader_context.h"
#include "i18n/state.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vellumine;

// Runs init_languages on the resource folder of the source tree. The loader logs a file it cannot
// read and goes on, so a broken one shows up here as a wrong count.
TEST(ShippedLanguageFiles, ReadWithTheNativeReader)
{
    const std::filesystem::path resources = std::filesystem::path(VELLUMINE_SOURCE_DIR) / "resources";
    i18n::I18nState state;
    i18n::init_languages(i18n::LoaderContext{resources.string(), "", nullptr}, state);
    const auto languages = state.all_languages();
    ASSERT_EQ(languages.size(), 2u);
    for (const char *id : {"zhCN", "enUS"}) {
        const auto language = languages.find(id);
        // Stops before the end iterator would be dereferenced.
        ASSERT_NE(language, languages.end()) << id;
        EXPECT_EQ(language->second.id, id);
        EXPECT_FALSE(language->second.name.empty()) << id;
    }
}
