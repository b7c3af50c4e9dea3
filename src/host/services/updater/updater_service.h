#pragma once

#include "host/application_context.h"
#include "host/call_context.h"
#include "host/services/updater/update_installer.h"
#include "host/services/updater/update_manifest.h"

#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vellumine::host {

class CommandTable;
class EventBus;

namespace updater {

// What the updater reads from its entry of the plugin settings.
struct UpdaterSettings {
    std::vector<std::string> endpoints;
    std::string pubkey;

    static UpdaterSettings fromPluginConfig(const PluginConfigMap &plugins);
};

// The updater plugin: checks for a release, downloads it for the window that asked (its bytes stay
// in this process and go when that window closes), and installs it over the program folder.
class UpdaterService {
public:
    UpdaterService(UpdaterSettings settings, SemanticVersion current, InstallTarget target, EventBus &events);

    // Blocking; run them on a worker thread.
    // None, or the release: {rid, currentVersion, version, date, body, rawJson}.
    nlohmann::json check(const CallContext &call);
    // Sends "updater://download/<rid>" events to the calling window: Started, Progress, Finished.
    void download(std::uint32_t rid, const CallContext &call);
    void install(std::uint32_t rid, const CallContext &call);

    // Forgets the window's releases and bytes and stops its download (GUI thread or any).
    void dropWindow(const QString &label);

    static std::string downloadEventName(std::uint32_t rid);

private:
    struct Release {
        QString owner;
        UpdateManifest manifest;
        // Shared, so an install keeps its bytes while a new download of the same release starts.
        std::shared_ptr<const std::string> bytes;
        bool downloading = false;
        std::atomic_bool cancelled{false};
    };

    std::shared_ptr<Release> find(std::uint32_t rid, const CallContext &call);
    void watchWindow(const CallContext &call);

    UpdaterSettings settings_;
    SemanticVersion current_;
    InstallTarget target_;
    EventBus &events_;

    std::mutex mutex_;
    std::map<std::uint32_t, std::shared_ptr<Release>> releases_;
    std::uint32_t nextRid_ = 1;
    std::mutex installMutex_;

    // GUI thread only: the windows whose closing is watched, and the context of those connections.
    QObject guard_;
    std::set<QString> watched_;
};

void registerUpdaterCommands(CommandTable &table, UpdaterService &service);

} // namespace updater
} // namespace vellumine::host
