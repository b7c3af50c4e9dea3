#include "host/engine_flags.h"

#include "host/engine_environment.h"

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>

#include <unistd.h>

namespace vellumine::host {

namespace {

constexpr const char *kEngineFlags = "QTWEBENGINE_CHROMIUM_FLAGS";
constexpr std::string_view kScriptFlags = "--js-flags=";
constexpr const char *kSandboxOff = "QTWEBENGINE_DISABLE_SANDBOX";

} // namespace

std::vector<std::string_view> engineFlagTokens(std::string_view flags)
{
    constexpr std::string_view blanks = " \t\n";
    std::vector<std::string_view> tokens;
    for (std::size_t start = flags.find_first_not_of(blanks); start != std::string_view::npos;) {
        const std::size_t end = flags.find_first_of(blanks, start);
        tokens.push_back(flags.substr(start, end - start));
        start = flags.find_first_not_of(blanks, end);
    }
    return tokens;
}

std::string withPageGarbageCollection(std::string_view flags)
{
    const auto tokens = engineFlagTokens(flags);
    if (std::any_of(tokens.begin(), tokens.end(), [](std::string_view token) { return token.starts_with(kScriptFlags); }))
        return std::string(flags);
    std::string added(flags);
    if (!tokens.empty())
        added += ' ';
    added += std::string(kScriptFlags) + "--expose-gc";
    return added;
}

void letPagesCollectGarbage(EngineEnvironment &environment)
{
    const QByteArray flags = qgetenv(kEngineFlags);
    environment.set(kEngineFlags, QByteArray::fromStdString(withPageGarbageCollection(flags.toStdString())));
}

void switchSandboxOffForRoot(EngineEnvironment &environment)
{
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet(kSandboxOff))
        environment.set(kSandboxOff, "1");
}

} // namespace vellumine::host
