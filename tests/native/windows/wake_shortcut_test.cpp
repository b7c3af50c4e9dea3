/*
 * Checks how a stored shortcut entry becomes an accelerator text: its keys are joined with "+", a
 * missing or null entry gives the default Alt+C, and a malformed one gives no accelerator.
 */
#include "windows/wake_shortcut.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using vellumine::windows::wakeAccelerator;

// An entry of nullopt means nothing is stored, while an accelerator of nullopt means none may
// result.
struct EntryCase {
    const char *name;
    std::optional<json> entry;
    std::optional<std::string> accelerator;
};

class WakeAccelerator : public ::testing::TestWithParam<EntryCase> {};

TEST_P(WakeAccelerator, ReadsTheStoredEntryAsThePageRegistersIt)
{
    EXPECT_EQ(wakeAccelerator(GetParam().entry), GetParam().accelerator);
}

// The names become part of the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Entries, WakeAccelerator,
    ::testing::Values(EntryCase{"NothingStored", std::nullopt, "Alt+C"},
                      EntryCase{"StoredNull", json(nullptr), "Alt+C"},
                      EntryCase{"Stored", json{{"name", "x"}, {"key", {"ctrl", "shift", "v"}}}, "ctrl+shift+v"},
                      EntryCase{"MetaIsSuper", json{{"key", {"meta", "space"}}}, "Super+space"},
                      EntryCase{"NoKeys", json{{"key", json::array()}}, std::nullopt},
                      EntryCase{"KeysNotAList", json{{"key", "alt+c"}}, std::nullopt},
                      EntryCase{"AKeyNotAText", json{{"key", {"alt", 3}}}, std::nullopt},
                      EntryCase{"NotAnEntry", json("alt+c"), std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
