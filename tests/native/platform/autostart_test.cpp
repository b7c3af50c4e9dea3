/*
 * Checks how program arguments become the Exec value of a desktop entry, and how such an entry is
 * written, detected and removed. The main test reaches the entry through the registered plugin
 * commands, with XDG_CONFIG_HOME pointing into a temporary folder, so the user's own autostart
 * folder stays out of it. The last test builds an Autostart on an explicit path where writing must
 * fail.
 */
#include "platform/autostart.h"

#include "host/command_table.h"
#include "host/services/autostart_commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

namespace {

using namespace vellumine;
using nlohmann::json;
namespace fs = std::filesystem;

class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp needs the six trailing X characters and overwrites them in place, so the pattern
        // is a mutable string and holds the real path afterwards.
        std::string pattern = (fs::temp_directory_path() / "vellumine-autostart-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor,
        // which would end the test program.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path &path() const { return path_; }
    fs::path operator/(const std::string &name) const { return path_ / name; }

private:
    fs::path path_;
};

std::string readText(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const std::string &value) : name_(name)
    {
        // Copied before setenv, which may invalidate the pointer from getenv.
        if (const char *old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive this object; a string literal does.
    const char *name_;
    // Empty when the variable was unset, which the destructor restores with unsetenv rather than
    // by setting an empty value.
    std::optional<std::string> old_;
};

TEST(Autostart, ExecLineQuotesWhatTheDesktopEntryRulesReserve)
{
    // Escaping runs in two passes: a double quote first becomes backslash quote, then two
    // backslashes and a quote, while one backslash ends up as four. A percent sign is doubled
    // because a single one starts a field code, and an empty argument becomes a pair of quotes so
    // that it is not lost.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"/usr/bin/vellumine", "--flag1", "--flag2"}, "/usr/bin/vellumine --flag1 --flag2"},
        {{"/opt/My Apps/vellumine", "--flag1"}, "\"/opt/My Apps/vellumine\" --flag1"},
        // Inside quotes ", `, $ and \ take a backslash; then the value's own escaping doubles every backslash.
        {{"/tmp/a\"b$c`d\\e"}, "\"/tmp/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e\""},
        {{"/tmp/100%/run"}, "/tmp/100%%/run"},
        {{"/tmp/it's"}, "\"/tmp/it's\""},
        {{"/tmp/tab\there"}, "\"/tmp/tab\\there\""},
        {{"/x", ""}, "/x \"\""},
    };
    for (const auto &[arguments, expected] : cases) {
        SCOPED_TRACE(arguments.front());
        EXPECT_EQ(platform::desktopExecValue(arguments), expected);
    }
}

TEST(Autostart, EntryAppearsAndDisappearsUnderXdgConfigHome)
{
    TempFolder config;
    // Must be set before forThisProgram, as the entry path is expected under it. Declared after
    // the folder, it is also undone before the folder is deleted.
    const ScopedEnv xdg("XDG_CONFIG_HOME", config.path().string());
    const auto autostart = platform::Autostart::forThisProgram({"--flag1", "--flag2"});
    host::CommandTable table;
    host::registerAutostartCommands(table, autostart);
    const auto call = [&](const std::string &command) {
        return std::get<host::CommandBody>(table.find("plugin:autostart|" + command)->body)(json::object(), {});
    };

    const auto entry = config.path() / "autostart" / "com.marn.Vellumine.desktop";
    EXPECT_EQ(autostart.entryFile(), entry);
    EXPECT_EQ(call("is_enabled"), false);

    call("enable");
    EXPECT_EQ(call("is_enabled"), true);
    const std::string text = readText(entry);
    EXPECT_TRUE(text.starts_with("[Desktop Entry]\n")) << text;
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nName=Vellumine\n"), std::string::npos) << text;
    // The test binary is the running executable here.
    const std::string executable = std::filesystem::read_symlink("/proc/self/exe").string();
    // The path goes through desktopExecValue too, so a build folder with a space in its name still
    // matches.
    EXPECT_NE(text.find("\nExec=" + platform::desktopExecValue({executable}) + " --flag1 --flag2\n"), std::string::npos)
        << text;

    call("enable"); // again: still one entry, nothing left beside it
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(entry.parent_path()), {}), 1);

    call("disable");
    EXPECT_EQ(call("is_enabled"), false);
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_NO_THROW(call("disable")); // nothing to remove is no failure
}

TEST(Autostart, AnEntryThatCannotBeWrittenFailsWithItsPath)
{
    TempFolder config;
    // A regular file in the parent's place makes the write fail even for root, which removed
    // permissions would not.
    std::ofstream(config / "autostart") << "a file where the folder should be";
    const platform::Autostart autostart("/usr/bin/vellumine", {"--flag1"}, config / "autostart" / "x.desktop");
    try {
        autostart.enable();
        ADD_FAILURE() << "enabled";
    } catch (const std::runtime_error &error) {
        // Only the prefix is compared, leaving the reason after the colon open.
        EXPECT_TRUE(std::string(error.what()).starts_with("could not write the autostart entry " +
                                                         (config / "autostart" / "x.desktop").string() + ": "))
            << error.what();
    }
    EXPECT_FALSE(autostart.isEnabled());
}

} // namespace
