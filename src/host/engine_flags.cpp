/*
 * Merges the flags the program needs into those the user gave the web engine. The constructor of
 * EngineCommandLine reads the user's flags from the environment variable or, if that is unset,
 * from the arguments after the engine's mark, asks ownEngineFlags which ones to add, and puts them
 * in the same place. It has to run before the application object is made, which takes argc and
 * argv from it.
 */
#include "host/engine_flags.h"

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <unistd.h>

namespace vellumine::host {

namespace {

constexpr const char *kEngineFlags = "QTWEBENGINE_CHROMIUM_FLAGS";
constexpr std::string_view kScriptFlags = "--js-flags=";
constexpr std::string_view kPageGarbageCollection = "--js-flags=--expose-gc";
constexpr std::string_view kNoSandbox = "--no-sandbox";
constexpr const char *kSandboxOff = "QTWEBENGINE_DISABLE_SANDBOX";

// The engine's mark in the application's arguments, whose letter case it does not mind.
bool isEngineArgumentsMark(std::string_view argument)
{
    constexpr std::string_view mark = "--webengineargs";
    return argument.size() == mark.size() &&
           std::equal(argument.begin(), argument.end(), mark.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

} // namespace

std::vector<std::string_view> engineFlagTokens(std::string_view flags)
{
    constexpr std::string_view blanks = " \t\n";
    std::vector<std::string_view> tokens;
    for (std::size_t start = flags.find_first_not_of(blanks); start != std::string_view::npos;) {
        const std::size_t end = flags.find_first_of(blanks, start);
        // For a last token with no blank after it, end is npos: substr then stops at the end of
        // the text, and the next search finds nothing and ends the loop.
        tokens.push_back(flags.substr(start, end - start));
        start = flags.find_first_not_of(blanks, end);
    }
    return tokens;
}

std::vector<std::string> ownEngineFlags(const std::vector<std::string_view> &userFlags, bool sandboxOff)
{
    std::vector<std::string> own;
    if (std::none_of(userFlags.begin(), userFlags.end(), [](std::string_view flag) { return flag.starts_with(kScriptFlags); }))
        own.emplace_back(kPageGarbageCollection);
    if (sandboxOff && std::find(userFlags.begin(), userFlags.end(), kNoSandbox) == userFlags.end())
        own.emplace_back(kNoSandbox);
    return own;
}

std::string withFlagsAdded(std::string_view flags, const std::vector<std::string> &own)
{
    std::string added(flags);
    // A text of blanks alone counts as empty and gets no separator; `--a` with `--b` added becomes
    // `--a --b`.
    bool any = !engineFlagTokens(flags).empty();
    for (const std::string &flag : own) {
        if (any)
            added += ' ';
        added += flag;
        any = true;
    }
    return added;
}

bool switchesSandboxOffForRoot()
{
    return ::geteuid() == 0 && !qEnvironmentVariableIsSet(kSandboxOff);
}

EngineCommandLine::EngineCommandLine(int argc, char **argv, bool sandboxOff) : arguments_(argv, argv + argc)
{
    std::vector<std::string> own;
    // A variable that is set but empty also takes this branch, and the arguments stay as they
    // came.
    if (const char *flags = std::getenv(kEngineFlags)) {
        own = ownEngineFlags(engineFlagTokens(flags), sandboxOff);
        if (!own.empty())
            qputenv(kEngineFlags, QByteArray::fromStdString(withFlagsAdded(flags, own)));
    } else {
        const auto mark = std::find_if(arguments_.begin() + (argc > 0 ? 1 : 0), arguments_.end(),
                                       [](const std::string &argument) { return isEngineArgumentsMark(argument); });
        // These views point into arguments_, so they must be used before the insertions below can
        // move the strings.
        const std::vector<std::string_view> userFlags(mark == arguments_.end() ? mark : mark + 1, arguments_.end());
        own = ownEngineFlags(userFlags, sandboxOff);
        if (!own.empty() && mark == arguments_.end())
            arguments_.emplace_back("--webEngineArgs");
        arguments_.insert(arguments_.end(), own.begin(), own.end());
        // Counts the mark when it was added too: `app` alone with one own flag becomes three
        // arguments, two of them added.
        added_ = int(arguments_.size()) - argc;
    }
    // Tells of the program's own switch only: a `--no-sandbox` from the user leaves this false.
    sandboxOff_ = std::find(own.begin(), own.end(), kNoSandbox) != own.end();
    // Taken last, since growing arguments_ could leave the pointers dangling. The closing null is
    // not counted in argc_.
    for (std::string &argument : arguments_)
        pointers_.push_back(argument.data());
    pointers_.push_back(nullptr);
    argc_ = int(arguments_.size());
}

} // namespace vellumine::host
