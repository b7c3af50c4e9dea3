/*
 * Checks how environment files are parsed, found, vetted and applied. The grammar tests feed text
 * straight to loadEnvironmentLines, the search tests call findEnvironmentFile on temporary folder
 * trees, and the load tests run the whole path through loadEnvironmentFile. Most results land in a
 * table held in memory, so expected variables can be compared as a map; one test uses the real
 * process environment and working directory. A line that cannot be applied ends the load, but the
 * lines before it stay applied.
 */
#include "lib/env_file.h"
#include "lib/env_file_access.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

using vellumine::lib::Environment;
using vellumine::lib::findEnvironmentFile;
using vellumine::lib::loadEnvironmentFile;
using vellumine::lib::loadEnvironmentLines;

namespace {

using Variables = std::map<std::string, std::string>;

// An environment held in a map. Its set overwrites and reports success for any name and value, so
// keeping an existing variable or refusing a value has to come from the loading code and not from
// this class.
class TableEnvironment final : public Environment {
public:
    explicit TableEnvironment(Variables variables = {}) : variables(std::move(variables)) {}

    std::optional<std::string> get(const std::string &name) const override
    {
        const auto it = variables.find(name);
        return it == variables.end() ? std::nullopt : std::optional(it->second);
    }
    bool set(const std::string &name, const std::string &value) override
    {
        variables[name] = value;
        return true;
    }

    Variables variables;
};

// The before map fills the environment ahead of the load. The after map is the whole environment
// expected afterwards, so it repeats the variables from before that must survive.
struct GrammarCase {
    const char *name;
    std::string file;
    Variables before;
    Variables after;
};

// A folder of its own for each test, deleted with everything in it when the object goes out of
// scope, also when a fatal assertion returns early.
class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp replaces the six X characters in place, so it needs a buffer it may write to and
        // not a string literal.
        std::string pattern = (std::filesystem::temp_directory_path() / "vellumine-env-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempFolder() { std::filesystem::remove_all(path); }

    // Creates missing parent folders first. The stream is a temporary that closes at the end of
    // its statement, so the text is in the file when write returns.
    void write(const std::filesystem::path &relative, const std::string &text) const
    {
        std::filesystem::create_directories((path / relative).parent_path());
        std::ofstream(path / relative, std::ios::binary) << text;
    }

    std::filesystem::path path;
};

} // namespace

// Each row is one whole file. Rows about malformed lines put a good line before and usually one
// after: in "A=1\nKEY=a b\nB=2" the second line is refused, so A is set and neither KEY nor B is.
// In the row for export as the name, the second line would set export to w, but the first has
// already set it to v, and the first one wins.
TEST(EnvFileGrammar, AppliesEachLineAsWritten)
{
    using namespace std::string_literals;
    // Quote runs join without a gap: a, then 'b c', then "d $A" with A=1, then e give "ab cd 1e".
    // References are replaced one by one, so $A$A-$A gives 11-1. The s suffix on the last row
    // keeps the zero byte and what follows it in the string; without it the text would end at B=a,
    // and B would be set. In the row that is not UTF-8, \xc3 needs a continuation byte after it,
    // and \x28 is not one.
    const GrammarCase cases[] = {
        {"plain", "KEY=value", {}, {{"KEY", "value"}}},
        {"blanks around the equals sign", "  KEY =\tvalue  ", {}, {{"KEY", "value"}}},
        {"nothing after the equals sign", "KEY=", {}, {{"KEY", ""}}},
        {"only a comment after the equals sign", "KEY= # note", {}, {{"KEY", ""}}},
        {"a hash right after the equals sign", "KEY=#note", {}, {{"KEY", ""}}},
        {"comments and empty lines", "# first\n\n   \n\t# indented\nKEY=1\n", {}, {{"KEY", "1"}}},
        {"name characters", "_a.B_2=x", {}, {{"_a.B_2", "x"}}},
        {"export prefix", "export KEY=v", {}, {{"KEY", "v"}}},
        {"export as the name", "export=v\nexport = w", {}, {{"export", "v"}}},
        {"export without equals sign", "A=1\nexport KEY\nB=2", {}, {{"A", "1"}}},
        {"comment after a blank", "KEY=value #note", {}, {{"KEY", "value"}}},
        {"hash inside the value", "KEY=value#note", {}, {{"KEY", "value#note"}}},
        {"blank inside an unquoted value", "A=1\nKEY=a b\nB=2", {}, {{"A", "1"}}},
        {"single quotes are literal", R"(KEY='a  $B \q "x"')", {}, {{"KEY", R"(a  $B \q "x")"}}},
        {"double quotes keep blanks and apostrophes", R"(KEY="a  b's")", {}, {{"KEY", "a  b's"}}},
        {"backslash n in double quotes", R"(KEY="a\nb")", {}, {{"KEY", "a\nb"}}},
        {"backslash t is malformed", "A=1\n" R"(KEY="a\tb")" "\nB=2", {}, {{"A", "1"}}},
        {"escapes outside quotes", R"(KEY=\$x\"\'\\\ y)", {}, {{"KEY", R"($x"'\ y)"}}},
        {"backslash at the end is dropped", R"(KEY=ab\)", {}, {{"KEY", "ab"}}},
        {"quote runs join", R"(A=1)" "\n" R"(KEY=a'b c'"d $A"e)", {}, {{"A", "1"}, {"KEY", "ab cd 1e"}}},
        {"braced reference to an earlier line", "A=1\nB=${A}x", {}, {{"A", "1"}, {"B", "1x"}}},
        {"unbraced references in a row", "A=1\nB=$A$A-$A", {}, {{"A", "1"}, {"B", "11-1"}}},
        {"reference to a name set nowhere", "B=<$NOPE${NOPE}>", {}, {{"B", "<>"}}},
        {"unbraced name takes Unicode letters", "B=$Grüße/x", {{"Grüße", "hi"}}, {{"Grüße", "hi"}, {"B", "hi/x"}}},
        {"reference inside double quotes", "A=1\nB=\"$A\"\nC=$A #note", {}, {{"A", "1"}, {"B", "1"}, {"C", "1"}}},
        {"environment wins in references", "A=file\nB=$A", {{"A", "env"}}, {{"A", "env"}, {"B", "env"}}},
        {"existing variable kept", "KEY=new", {{"KEY", "old"}}, {{"KEY", "old"}}},
        {"existing variable that is not UTF-8 is replaced", "KEY=new", {{"KEY", "\xff"}}, {{"KEY", "new"}}},
        {"first line for a name wins", "K=1\nK=2", {}, {{"K", "1"}}},
        {"name starting with a digit stops the load", "A=1\n1B=2\nC=3", {}, {{"A", "1"}}},
        {"name without equals sign stops the load", "A=1\nB\nC=3", {}, {{"A", "1"}}},
        {"open single quote", "A=1\nB='x\nC=3", {}, {{"A", "1"}}},
        {"open double quote", "A=1\nB=\"x\nC=3", {}, {{"A", "1"}}},
        {"brace without its end", "A=1\nB=${A\nC=3", {}, {{"A", "1"}}},
        {"carriage returns before line feeds", "A=1\r\nB='2'\r\n", {}, {{"A", "1"}, {"B", "2"}}},
        {"Unicode white space around the line", "\u00a0KEY=v\u3000", {}, {{"KEY", "v"}}},
        {"line that is not UTF-8 stops the load", "A=1\nB=\xc3\x28\nC=3", {}, {{"A", "1"}}},
        {"value the environment cannot hold", "A=1\nB=a\0b\nC=3"s, {}, {{"A", "1"}}},
    };
    // Each row gets a fresh environment, so nothing set by one row can be seen by the next.
    // Comparing the whole map also catches a variable that should not have been set.
    for (const auto &testCase : cases) {
        TableEnvironment environment(testCase.before);
        std::istringstream input(testCase.file);
        loadEnvironmentLines(input, environment);
        EXPECT_EQ(environment.variables, testCase.after) << testCase.name;
    }
}

TEST(EnvFileSearch, FindsTheNearestFileAboveTheWorkingDirectory)
{
    TempFolder root;
    const auto start = root.path / "a/b/c/d";
    std::filesystem::create_directories(start);
    // Both sides are compared in canonical form, because the temporary folder may itself be
    // reached through a link. An empty path stands for no result, since canonical throws when
    // given a path that does not exist.
    const auto found = [&] {
        const auto file = findEnvironmentFile(start);
        return file ? std::filesystem::canonical(*file) : std::filesystem::path();
    };
    EXPECT_EQ(found(), std::filesystem::path()) << "no file anywhere above";

    root.write("a/.env.production", "WHERE=a\n");
    EXPECT_EQ(found(), std::filesystem::canonical(root.path / "a/.env.production"));

    // A folder of that name is passed over; a nearer file wins.
    std::filesystem::create_directories(root.path / "a/b/.env.production");
    EXPECT_EQ(found(), std::filesystem::canonical(root.path / "a/.env.production"));
    // From the start folder d, c is one step up and a is three, so the search must now end at c
    // although the file in a is still there.
    root.write("a/b/c/.env.production", "WHERE=c\n");
    EXPECT_EQ(found(), std::filesystem::canonical(root.path / "a/b/c/.env.production"));
}

TEST(EnvFileSearch, StopsAtACandidateThatCannotBeQueried)
{
    TempFolder root;
    std::filesystem::create_directories(root.path / "a/b/c");
    // This ordinary file lies one folder above the loop, so finding it would mean that the search
    // went on after the failed query.
    root.write("a/.env.production", "WHERE=a\n");
    // A link loop is neither a file nor missing: the search ends before reaching a/.
    std::filesystem::create_symlink(".env.production", root.path / "a/b/.env.production");
    EXPECT_FALSE(findEnvironmentFile(root.path / "a/b/c"));
}

TEST(EnvFileLoad, LoadsTheFoundFileIntoTheEnvironment)
{
    TempFolder root;
    std::filesystem::create_directories(root.path / "app/bin");
    // MODE is set by the first line, so $MODE-1 in the third gives production-1: the name ends at
    // the hyphen. KEPT is already in the environment and keeps the value "before".
    root.write("app/.env.production", "export MODE=production\nKEPT=file\nLEVEL=$MODE-1\n");

    TableEnvironment environment(Variables{{"KEPT", "before"}});
    loadEnvironmentFile(root.path / "app/bin", environment);
    EXPECT_EQ(environment.variables,
              (Variables{{"MODE", "production"}, {"KEPT", "before"}, {"LEVEL", "production-1"}}));
}

// The call without arguments works on the process itself, so this test prepares real variables and
// the real working directory. Both are shared by all tests in the program and have to be put back.
TEST(EnvFileLoad, SetsTheProcessEnvironmentFromTheWorkingDirectory)
{
    TempFolder root;
    std::filesystem::create_directories(root.path / "app/bin");
    root.write("app/.env.production", "VELLUMINE_ENV_TEST_NEW=from-file\nVELLUMINE_ENV_TEST_OLD=from-file\n");
    ::setenv("VELLUMINE_ENV_TEST_OLD", "kept", 1);
    ::unsetenv("VELLUMINE_ENV_TEST_NEW");

    // The old working directory is restored right after the load, before the temporary folder is
    // deleted, so later tests do not start in a folder that is gone.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(root.path / "app/bin");
    loadEnvironmentFile();
    std::filesystem::current_path(previous);

    EXPECT_STREQ(std::getenv("VELLUMINE_ENV_TEST_NEW"), "from-file");
    EXPECT_STREQ(std::getenv("VELLUMINE_ENV_TEST_OLD"), "kept");
    ::unsetenv("VELLUMINE_ENV_TEST_NEW");
    ::unsetenv("VELLUMINE_ENV_TEST_OLD");
}

// Each case makes app/.env.production (or what stands in its place) above the working folder
// app/bin; NOTE is the one log line expected, after "environment file <path>".
TEST(EnvFileAccess, ReadsOnlyASmallFileOfThisUserThatOthersCannotWrite)
{
    namespace fs = std::filesystem;
    // chown takes a bare number, so no account with this id has to exist. The same number appears
    // in the expected notes.
    constexpr uid_t kOtherUser = 54321;
    // Exactly as long as the limit allows, so the row that appends one x is over it by a single
    // byte.
    const std::string longValue(vellumine::lib::kMaxEnvironmentValueBytes, 'v');
    struct Case {
        const char *name;
        // Answers false when this machine cannot make the case (changing owners needs root).
        std::function<bool(const TempFolder &, const fs::path &file)> make;
        Variables after;
        std::string note;
    };
    // The mode is set by chmod after writing, so the umask of whoever runs the tests has no
    // influence on it. The result tells whether the mode could be set.
    const auto write = [](const TempFolder &root, const std::string &text, mode_t mode = 0600) {
        root.write("app/.env.production", text);
        return ::chmod((root.path / "app/.env.production").c_str(), mode) == 0;
    };
    // The size row stretches a small file to 1 << 30 = 1073741824 bytes without writing them,
    // which is over 1048576, so not even its first line is applied. The length limit counts the
    // value after references are replaced: with A at 32768 bytes, $A$A$A$A would give 131072,
    // though the line itself is short. A value that is too long stops only its own line and those
    // after it, so A stays set.
    const Case cases[] = {
        {"the user's own file", [&](auto &root, auto &) { return write(root, "A=1\n"); }, {{"A", "1"}}, ""},
        {"writable by its group", [&](auto &root, auto &) { return write(root, "A=1\n", 0660); }, {{"A", "1"}}, ""},
        {"writable by others", [&](auto &root, auto &) { return write(root, "A=1\n", 0666); }, {}, " is not read: it is writable by others"},
        {"owned by another user",
         [&](auto &root, auto &file) { return write(root, "LD_PRELOAD=/tmp/x.so\n") && ::chown(file.c_str(), kOtherUser, kOtherUser) == 0; },
         {},
         " is not read: it is owned by user 54321"},
        {"a link to another user's file",
         [&](auto &root, auto &file) {
             // chown is applied to the file behind the link, while the link still belongs to the
             // user running the test. The expected note therefore shows that the owner of the
             // target counts.
             root.write("shared/planted", "LD_PRELOAD=/tmp/x.so\n");
             fs::create_symlink(root.path / "shared/planted", file);
             return ::chown((root.path / "shared/planted").c_str(), kOtherUser, kOtherUser) == 0;
         },
         {},
         " is not read: it is owned by user 54321"},
        {"a link to the user's own file",
         [&](auto &root, auto &file) {
             // The counterpart of the row above: being a link is no reason to refuse a file when
             // its target belongs to the user.
             root.write("mine/env", "A=1\n");
             fs::create_symlink(root.path / "mine/env", file);
             return true;
         },
         {{"A", "1"}},
         ""},
        {"a sparse gigabyte",
         [&](auto &root, auto &file) { return write(root, "A=1\n") && ::truncate(file.c_str(), off_t(1) << 30) == 0; },
         {},
         " is not read: it is 1073741824 bytes, more than 1048576"},
        {"a value of the largest length", [&](auto &root, auto &) { return write(root, "A=" + longValue + "\n"); }, {{"A", longValue}}, ""},
        {"a value one byte longer",
         [&](auto &root, auto &) { return write(root, "A=1\nB=" + longValue + "x\nC=3\n"); },
         {{"A", "1"}},
         ": line 2 is not applied, nor is any line after it: its value is longer than 32768 bytes"},
        {"a value made long by references",
         [&](auto &root, auto &) { return write(root, "A=" + longValue + "\nB=$A$A$A$A\n"); },
         {{"A", longValue}},
         ": line 2 is not applied, nor is any line after it: its value is longer than 32768 bytes"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder root;
        fs::create_directories(root.path / "app/bin");
        const fs::path file = root.path / "app/.env.production";
        // A case that cannot be made is skipped and not counted as a failure, so a run without
        // root rights covers fewer rows.
        if (!c.make(root, file)) {
            std::cout << "skipped (needs root): " << c.name << "\n";
            continue;
        }
        TableEnvironment environment;
        const auto notes = loadEnvironmentFile(root.path / "app/bin", environment);
        EXPECT_EQ(environment.variables, c.after);
        // An empty note means that no log line at all is expected. Otherwise the path in the line
        // is the one the search found, so for a link it is the link's own path and not its target.
        if (c.note.empty())
            EXPECT_EQ(notes, std::vector<std::string>{});
        else
            EXPECT_EQ(notes, std::vector<std::string>{"environment file " + file.string() + c.note});
    }
}
