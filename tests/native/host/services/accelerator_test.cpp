/*
 * Checks how parseAccelerator() turns parts joined by plus signs into a set of modifier bits and
 * one key name. Aliases and letter case are folded into one form, so different spellings of a
 * shortcut compare equal. Text that does not name exactly one known key ends in an exception whose
 * message quotes the input as written.
 */
#include "host/services/accelerator.h"

#include <gtest/gtest.h>

namespace {

using namespace vellumine;
using platform::kAlt;
using platform::kControl;
using platform::kShift;
using platform::kSuper;

struct Readable {
    const char *text;
    std::uint32_t modifiers;
    // The folded name, not the spelling in the text: "Return" becomes "Enter", "k" becomes "K" and
    // "Comma" becomes ",".
    const char *key;
};

TEST(Accelerator, ReadsModifiersAndKeysWithoutRegardToCase)
{
    // In "Ctrl++" the first plus separates and the second is the key. A key may stand without
    // modifiers, as "F24" does, and blanks around a part are dropped.
    const Readable cases[] = {
        {"Ctrl+Alt+1", kControl | kAlt, "1"},
        {"Alt+C", kAlt, "C"},
        {"Super+V", kSuper, "V"},
        {"Shift+Super+A", kShift | kSuper, "A"},
        {"ctrl+SHIFT+k", kControl | kShift, "K"},
        {"Control+Option+Meta+x", kControl | kAlt | kSuper, "X"},
        {"Cmd+Q", kSuper, "Q"},
        {"CommandOrControl+S", kControl, "S"},
        {"CmdOrCtrl+S", kControl, "S"},
        {"Ctrl+SPACE", kControl, "Space"},
        {"Alt+F1", kAlt, "F1"},
        {"F24", 0, "F24"},
        {"Ctrl+ENTER", kControl, "Enter"},
        {"Ctrl+Return", kControl, "Enter"},
        {"Alt+ARROWUP", kAlt, "ArrowUp"},
        {"Alt+Left", kAlt, "ArrowLeft"},
        {"Ctrl+PageDown", kControl, "PageDown"},
        {"Ctrl+Esc", kControl, "Escape"},
        {"Ctrl+Backspace", kControl, "Backspace"},
        {"Ctrl+Comma", kControl, ","},
        {"Ctrl+,", kControl, ","},
        {"Ctrl+Shift+!", kControl | kShift, "!"},
        {"Ctrl+BracketLeft", kControl, "["},
        {"Ctrl++", kControl, "+"},
        {"Ctrl+Plus", kControl, "+"},
        {" Ctrl + Alt + 2 ", kControl | kAlt, "2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto combo = host::parseAccelerator(c.text);
        EXPECT_EQ(combo.modifiers, c.modifiers);
        EXPECT_EQ(combo.key, c.key);
    }
}

TEST(Accelerator, EqualCombinationsReadAlike)
{
    // The order of modifiers does not matter, since each only sets its bit.
    EXPECT_EQ(host::parseAccelerator("Ctrl+Alt+1"), host::parseAccelerator("alt+control+1"));
    EXPECT_NE(host::parseAccelerator("Ctrl+Alt+1"), host::parseAccelerator("Ctrl+1"));
}

TEST(Accelerator, RefusesWhatNamesNoSingleKnownKey)
{
    // A plus counts as the key only at the end, so "Ctrl++A" has an empty part in the middle.
    // "Win" is not an alias for Super and is therefore taken for a key, an unknown one.
    const std::pair<const char *, const char *> cases[] = {
        {"", "invalid shortcut \"\": it names no key"},
        {"Ctrl+Alt", "invalid shortcut \"Ctrl+Alt\": it names no key"},
        {"Ctrl+", "invalid shortcut \"Ctrl+\": empty part"},
        {"Ctrl++A", "invalid shortcut \"Ctrl++A\": empty part"},
        {"Ctrl+Foo", "invalid shortcut \"Ctrl+Foo\": unknown key \"Foo\""},
        {"Alt+F25", "invalid shortcut \"Alt+F25\": unknown key \"F25\""},
        {"Alt+F0", "invalid shortcut \"Alt+F0\": unknown key \"F0\""},
        {"Ctrl+A+B", "invalid shortcut \"Ctrl+A+B\": it names two keys, \"A\" and \"B\""},
        {"Win+V", "invalid shortcut \"Win+V\": unknown key \"Win\""},
    };
    for (const auto &[text, message] : cases) {
        SCOPED_TRACE(text);
        try {
            host::parseAccelerator(text);
            // Reached only when nothing was thrown; the failure is recorded and the loop goes on
            // to the next case.
            ADD_FAILURE() << "accepted";
        } catch (const std::exception &error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
    }
}

} // namespace
