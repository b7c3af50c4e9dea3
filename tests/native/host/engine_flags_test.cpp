/*
 * Checks which flags the program adds to the web engine's own and where it puts them. The first
 * tests work on plain strings: one splits a flag text into tokens and picks what is still lacking,
 * the other joins the additions to an existing text. The last test runs the whole path through
 * EngineCommandLine, which extends either the argument list or the environment variable. That
 * variable belongs to the process, so a guard object puts it back afterwards.
 */
#include "host/engine_flags.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

using vellumine::host::EngineCommandLine;
using vellumine::host::engineFlagTokens;
using vellumine::host::ownEngineFlags;
using vellumine::host::withFlagsAdded;

namespace {

using Strings = std::vector<std::string>;

TEST(EngineFlags, LetPagesCollectGarbageUnlessTheUserSetTheScriptEngineFlagsAndSwitchTheSandboxOffWhenAsked)
{
    // The last column lists just the additions, in order: script flags first, then the sandbox
    // switch. A flag the user gave already is not added again, so "--no-sandbox --js-flags=--x"
    // yields nothing even with the sandbox to be switched off. Names must match whole:
    // "--js-flags-other=1" does not count as "--js-flags". A tab separates flags as a space does.
    const struct {
        const char *name;
        std::string_view flags;
        bool sandboxOff;
        Strings own;
    } cases[] = {
        {"no flags", "", false, {"--js-flags=--expose-gc"}},
        {"other flags", "--disable-gpu --lang=de", false, {"--js-flags=--expose-gc"}},
        {"the user's own script flags", "--disable-gpu\t--js-flags=--max-old-space-size=512", false, {}},
        {"a flag that only starts alike", "--js-flags-other=1", false, {"--js-flags=--expose-gc"}},
        {"the sandbox off", "--disable-gpu", true, {"--js-flags=--expose-gc", "--no-sandbox"}},
        {"the sandbox off by the user already", "--no-sandbox --js-flags=--x", true, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ownEngineFlags(engineFlagTokens(c.flags), c.sandboxOff), c.own) << c.name;
}

TEST(EngineFlags, AreAddedAtTheEndOfTheVariablesText)
{
    const Strings both = {"--js-flags=--expose-gc", "--no-sandbox"};
    EXPECT_EQ(withFlagsAdded("", both), "--js-flags=--expose-gc --no-sandbox");
    // Text that already ends in white space gets no further separator, while "--disable-gpu" below
    // gets one space before the first addition.
    EXPECT_EQ(withFlagsAdded("  \t", {"--no-sandbox"}), "  \t--no-sandbox");
    EXPECT_EQ(withFlagsAdded("--disable-gpu", both), "--disable-gpu --js-flags=--expose-gc --no-sandbox");
}

// The variable as it was before a test, and after it.
class EngineVariable {
public:
    EngineVariable()
    {
        // An unset variable and an empty one both read as an empty array from qgetenv, so the
        // optional stays empty to remember that it was unset.
        if (qEnvironmentVariableIsSet(kName))
            before_ = qgetenv(kName);
    }
    // Restoring in the destructor also covers a test that is left early.
    ~EngineVariable()
    {
        if (before_)
            qputenv(kName, *before_);
        else
            qunsetenv(kName);
    }
    static constexpr const char *kName = "QTWEBENGINE_CHROMIUM_FLAGS";

private:
    std::optional<QByteArray> before_;
};

Strings argumentsOf(EngineCommandLine &line)
{
    return Strings(line.argv(), line.argv() + line.argc());
}

// The engine reads what follows "--webEngineArgs", unless the variable is set: then only that.
TEST(EngineCommandLine, AddsTheProgramsFlagsWhereTheEngineReadsThemAndSaysHowManyItAdded)
{
    // Has to come before the loop, which overwrites or removes the variable in each case.
    const EngineVariable restore;
    const std::string gc = "--js-flags=--expose-gc";
    // With the variable unset, additions go to the arguments: "root" grows from one argument to
    // four, the marker and two flags, so three are reported as added. With it set, even to an
    // empty text, the arguments stay as they are, none is reported and the variable grows instead.
    // The last field is true just where the program itself added "--no-sandbox", not where the
    // user had.
    const struct {
        const char *name;
        Strings arguments;
        std::optional<std::string> variable;
        Strings expected;
        std::optional<std::string> variableAfter;
        bool sandboxOff = false;
        bool switchedOff = false;
    } cases[] = {
        {"no engine arguments", {"vellumine", "--flag1"}, std::nullopt, {"vellumine", "--flag1", "--webEngineArgs", gc}, std::nullopt},
        {"the user's engine arguments", {"vellumine", "--WebEngineArgs", "--disable-gpu"}, std::nullopt,
         {"vellumine", "--WebEngineArgs", "--disable-gpu", gc}, std::nullopt},
        {"the user's script flags", {"vellumine", "--webEngineArgs", "--js-flags=--jitless"}, std::nullopt,
         {"vellumine", "--webEngineArgs", "--js-flags=--jitless"}, std::nullopt},
        {"the variable set", {"vellumine", "--flag1"}, "--disable-gpu", {"vellumine", "--flag1"}, "--disable-gpu " + gc},
        {"the variable with script flags", {"vellumine"}, "--js-flags=--jitless", {"vellumine"}, "--js-flags=--jitless"},
        {"root", {"vellumine"}, std::nullopt, {"vellumine", "--webEngineArgs", gc, "--no-sandbox"}, std::nullopt, true, true},
        {"root with the variable set", {"vellumine"}, "", {"vellumine"}, gc + " --no-sandbox", true, true},
        {"root with the sandbox off by the user", {"vellumine", "--webEngineArgs", "--no-sandbox"}, std::nullopt,
         {"vellumine", "--webEngineArgs", "--no-sandbox", gc}, std::nullopt, true},
    };
    for (const auto &c : cases) {
        if (c.variable)
            qputenv(EngineVariable::kName, QByteArray::fromStdString(*c.variable));
        else
            qunsetenv(EngineVariable::kName);
        // The argument vector needs writable characters, so the constant case is copied. The copy
        // must outlive the command line and must not be resized, as the pointers lead into its
        // strings.
        Strings given = c.arguments;
        std::vector<char *> argv;
        for (std::string &argument : given)
            argv.push_back(argument.data());
        // The closing null pointer is part of the argv convention but is not counted in argc,
        // which is taken from the strings.
        argv.push_back(nullptr);
        EngineCommandLine line(int(given.size()), argv.data(), c.sandboxOff);
        EXPECT_EQ(argumentsOf(line), c.expected) << c.name;
        EXPECT_EQ(line.addedArguments(), int(c.expected.size() - c.arguments.size())) << c.name;
        // Reading the variable as an optional keeps "unset" apart from "set but empty", which are
        // different outcomes here.
        EXPECT_EQ(qEnvironmentVariableIsSet(EngineVariable::kName) ? std::optional(qgetenv(EngineVariable::kName).toStdString()) : std::nullopt,
                  c.variableAfter)
            << c.name;
        EXPECT_EQ(line.switchedSandboxOff(), c.switchedOff) << c.name;
    }
}

} // namespace
