/*
 * Collects facts about the running system once and serves each as a constant answer. The helpers
 * work out the values that vary between machines, ofThisSystem() puts them beside the fixed ones,
 * and registration turns each field into one command. Later changes to the system, such as another
 * locale, do not show in answers already registered.
 */
#include "host/services/os_service.h"

#include "platform/executable_name.h"

#include <QLocale>
#include <QSysInfo>

namespace vellumine::host::services {

namespace {

std::string architecture()
{
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__i386__)
    return "x86";
#elif defined(__arm__)
    return "arm";
#elif defined(__riscv) && __riscv_xlen == 64
    return "riscv64";
#else
    return QSysInfo::currentCpuArchitecture().toStdString();
#endif
}

nlohmann::json systemLocale()
{
    // "C" and "POSIX" name no language.
    const QString name = QLocale::system().name();
    if (name.isEmpty() || name == QLatin1String("C") || name == QLatin1String("POSIX"))
        return nullptr;
    // Qt writes "en_US" where the answer needs "en-US"; the copy is there because replace() edits
    // in place and name is const.
    return QString(name).replace(QLatin1Char('_'), QLatin1Char('-')).toStdString();
}

std::string systemVersion()
{
    const QString product = QSysInfo::productVersion();
    if (!product.isEmpty() && product != QLatin1String("unknown"))
        return product.toStdString();
    return QSysInfo::kernelVersion().toStdString();
}

} // namespace

OsFacts OsFacts::ofThisSystem()
{
    // Filled by position, so the order must follow the fields in OsFacts; most are strings, and a
    // swapped pair would still compile.
    return {"linux", systemVersion(), architecture(), "unix", "linux", systemLocale(),
            std::string(platform::kExecutableExtension)};
}

void registerOsCommands(CommandTable &table, const OsFacts &facts)
{
    const std::pair<const char *, nlohmann::json> answers[] = {
        {"platform", facts.platform}, {"version", facts.version}, {"arch", facts.arch},
        {"family", facts.family},     {"os_type", facts.osType},  {"locale", facts.locale},
        {"exe_extension", facts.exeExtension},
    };
    // Each handler captures its answer by value, since this array and possibly FACTS itself are
    // gone once registration returns.
    for (const auto &[name, answer] : answers)
        table.add(std::string("plugin:os|") + name, RunOn::UiThread,
                  [answer](const nlohmann::json &, const CallContext &) { return answer; });
}

} // namespace vellumine::host::services
