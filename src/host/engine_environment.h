#pragma once

#include <QByteArray>

#include <optional>
#include <string>
#include <vector>

namespace vellumine::host {

// The environment variables the program sets for its own engine, which reads them once, as it
// starts. Given back their user's values (or taken away again) after that, so that the programs
// the program starts (the opener, the file manager, plugins) get the user's own environment.
class EngineEnvironment {
public:
    EngineEnvironment() = default;
    ~EngineEnvironment();
    EngineEnvironment(const EngineEnvironment &) = delete;
    EngineEnvironment &operator=(const EngineEnvironment &) = delete;

    // Sets NAME for the engine; the first time, the user's own value is kept to give back.
    void set(const char *name, const QByteArray &value);
    // Once the engine has started.
    void giveBack();

private:
    struct Kept {
        std::string name;
        std::optional<QByteArray> usersValue;
    };
    std::vector<Kept> kept_;
};

} // namespace vellumine::host
