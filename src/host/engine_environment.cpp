/*
 * Overrides environment variables for the engine and remembers what each held before, so that
 * giveBack, or the destructor at the latest, restores them.
 */
#include "host/engine_environment.h"

#include <QtGlobal>

#include <algorithm>

namespace vellumine::host {

EngineEnvironment::~EngineEnvironment()
{
    giveBack();
}

void EngineEnvironment::set(const char *name, const QByteArray &value)
{
    // Setting a name twice must not record the program's own value as the user's.
    const bool keptAlready =
        std::any_of(kept_.begin(), kept_.end(), [name](const Kept &kept) { return kept.name == name; });
    if (!keptAlready)
        kept_.push_back({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
    qputenv(name, value);
}

void EngineEnvironment::giveBack()
{
    for (const Kept &kept : kept_) {
        if (kept.usersValue)
            qputenv(kept.name.c_str(), *kept.usersValue);
        else
            qunsetenv(kept.name.c_str());
    }
    // Emptied so that the destructor does not restore a second time.
    kept_.clear();
}

} // namespace vellumine::host
