#include "host/engine_flags.h"

#include <gtest/gtest.h>

#include <string_view>

using vellumine::host::withPageGarbageCollection;

TEST(EngineFlags, LetsPagesCollectGarbageUnlessTheUserSetTheScriptEngineFlags)
{
    struct Case {
        const char *name;
        std::string_view flags;
        std::string_view expected;
    };
    const Case cases[] = {
        {"no flags", "", "--js-flags=--expose-gc"},
        {"blanks alone", "  \t", "  \t--js-flags=--expose-gc"},
        {"other flags kept", "--disable-gpu --lang=de", "--disable-gpu --lang=de --js-flags=--expose-gc"},
        {"the user's own script flags", "--disable-gpu\t--js-flags=--max-old-space-size=512", "--disable-gpu\t--js-flags=--max-old-space-size=512"},
        {"a flag that only starts alike", "--js-flags-other=1", "--js-flags-other=1 --js-flags=--expose-gc"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(withPageGarbageCollection(c.flags), c.expected) << c.name;
}
