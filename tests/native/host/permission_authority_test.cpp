/*
 * Checks the grant table and what a PermissionAuthority built from it answers. The table test
 * walks the configured rows directly and compares the authority's counts with fixed totals, so a
 * change to the grants has to be repeated in these numbers. The parameterised cases each hand one
 * command key and one Caller to admit() and look at how many entries come back and which scope the
 * last one carries. Own commands and label globs are checked separately, without a command key.
 */
#include "host/permission_authority.h"

#include <gtest/gtest.h>

#include <set>

using namespace vellumine;
using host::Caller;
using host::PermissionAuthority;

namespace {

// Built on the first call and kept for later ones in the same process. It is handed out as const,
// so a test cannot alter it for the next.
const PermissionAuthority &authority()
{
    static const PermissionAuthority instance(config::commandGrantRows());
    return instance;
}

// Both callers have the same label and differ only in localContent, so a different answer for the
// same key comes from that flag.
const Caller kLocal{"list", true};
const Caller kRemote{"list", false};

} // namespace

TEST(CommandGrants, TableHoldsEveryGrantOnceInByteOrder)
{
    const auto rows = config::commandGrantRows();
    EXPECT_EQ(authority().keyCount(), 205u);
    EXPECT_EQ(authority().entryCount(), 359u);
    std::set<unsigned> scopes;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_TRUE(rows[i].key.starts_with("plugin:")) << rows[i].key;
        EXPECT_GE(rows[i].entries, 1);
        EXPECT_LE(rows[i].entries, 7);
        // Strict order also excludes duplicates, because equal keys in a sorted table would be
        // neighbours.
        if (i > 0)
            EXPECT_LT(rows[i - 1].key, rows[i].key);
        // Scope 0 marks a row without a scope and may repeat; any other number must belong to a
        // single row.
        if (rows[i].scope)
            EXPECT_TRUE(scopes.insert(rows[i].scope).second) << rows[i].key;
    }
    EXPECT_EQ(scopes, (std::set<unsigned>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

struct GrantCase {
    const char *key;
    Caller caller;
    std::size_t entries; // 0: refused
    // Expected on the last admitted entry; empty when that entry carries no scope. It is not
    // compared for a refused key.
    std::optional<std::uint64_t> scope;
};

// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter;
// otherwise the struct would appear as raw bytes.
void PrintTo(const GrantCase &c, std::ostream *out) { *out << c.key << (c.caller.localContent ? " (local)" : " (remote)"); }

class Grants : public ::testing::TestWithParam<GrantCase> {};

TEST_P(Grants, AdmitExactlyTheGrantedKeysFromLocalContent)
{
    const auto &c = GetParam();
    const auto admitted = authority().admit(c.key, c.caller);
    ASSERT_EQ(admitted.size(), c.entries) << c.key;
    // back() on an empty list is undefined, so refused keys have to end here.
    if (admitted.empty())
        return;
    // For "plugin:fs|read_file" seven entries come back: the first six must have no scope and the
    // seventh must have scope 2.
    for (std::size_t i = 0; i + 1 < admitted.size(); ++i)
        EXPECT_FALSE(admitted[i].scope) << c.key;
    EXPECT_EQ(admitted.back().scope, c.scope) << c.key;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Grants,
    ::testing::Values(GrantCase{"plugin:fs|read_file", kLocal, 7, 2}, GrantCase{"plugin:fs|write_file", kLocal, 4, {}},
                      GrantCase{"plugin:http|fetch", kLocal, 1, 6}, GrantCase{"plugin:http|fetch_cancel_body", kLocal, 1, 10},
                      GrantCase{"plugin:window|hide", Caller{"a-window-made-later", true}, 1, {}},
                      GrantCase{"plugin:window|internal_toggle_maximize", kLocal, 2, {}},
                      GrantCase{"plugin:app|toolkit_version", kLocal, 1, {}},
                      GrantCase{"plugin:global-shortcut|register", kLocal, 1, {}},
                      // withheld by the grants
                      GrantCase{"plugin:window|maximize", kLocal, 0, {}}, GrantCase{"plugin:window|set_title", kLocal, 0, {}},
                      GrantCase{"plugin:window|set_decorations", kLocal, 0, {}},
                      GrantCase{"plugin:window|set_resizable", kLocal, 0, {}},
                      GrantCase{"plugin:global-shortcut|unregister_all", kLocal, 0, {}},
                      GrantCase{"plugin:shell|execute", kLocal, 0, {}}, GrantCase{"plugin:opener|open_path", kLocal, 0, {}},
                      GrantCase{"plugin:os|hostname", kLocal, 0, {}},
                      // unknown, differing case, a trailing blank
                      GrantCase{"plugin:fs|no_such_command", kLocal, 0, {}}, GrantCase{"plugin:FS|read_file", kLocal, 0, {}},
                      GrantCase{"plugin:fs|read_file ", kLocal, 0, {}}, GrantCase{"plugin:fs|Read_File", kLocal, 0, {}},
                      // remote content gets nothing
                      GrantCase{"plugin:fs|read_file", kRemote, 0, {}}, GrantCase{"plugin:window|hide", kRemote, 0, {}}));

TEST(CommandGrants, OwnCommandsRunForLocalContentOnly)
{
    EXPECT_TRUE(authority().admitsOwnCommand(kLocal));
    EXPECT_FALSE(authority().admitsOwnCommand(kRemote));
}

TEST(LabelGlob, MatchesStarsAndSingleCharacters)
{
    EXPECT_TRUE(host::labelMatches("*", ""));
    EXPECT_TRUE(host::labelMatches("*", "itemEditor"));
    EXPECT_TRUE(host::labelMatches("item*", "itemEditor"));
    EXPECT_TRUE(host::labelMatches("*Editor", "itemEditor"));
    EXPECT_TRUE(host::labelMatches("l?st", "list"));
    // The pattern has to cover the whole label: "list" leaves the last letter of "lists" over.
    EXPECT_FALSE(host::labelMatches("list", "lists"));
    EXPECT_FALSE(host::labelMatches("*x", "list"));
}
