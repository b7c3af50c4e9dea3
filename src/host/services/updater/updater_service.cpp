/*
 * Serves the updater commands: a check stores the release it found under a new id, a download
 * fills that release with bytes, and an install writes those bytes over the program folder and
 * forgets the release. The id ties the three steps together and works only for the window that
 * made the check. Worker threads and the GUI thread share the release map under mutex_, which is
 * not held during network or disk work. When a window goes away, its releases are dropped and a
 * running download is told to stop.
 */
#include "host/services/updater/updater_service.h"

#include "config/updater_settings.h"
#include "host/app_handle.h"
#include "host/command_args.h"
#include "host/command_error.h"
#include "host/command_table.h"
#include "host/event_bus.h"
#include "host/log.h"
#include "host/services/updater/minisign.h"
#include "host/services/updater/update_client.h"
#include "host/web_host.h"
#include "host/web_window.h"

#include <QMetaObject>

#include <algorithm>

namespace vellumine::host::updater {

namespace {

constexpr std::string_view kLogTarget = "vellumine::updater";
// A window that checks on a timer keeps only its latest few releases.
constexpr std::size_t kReleasesPerWindow = 8;

// An event without data has no "data" member at all, as with "Finished".
nlohmann::json downloadEvent(const char *name, nlohmann::json data = nullptr)
{
    nlohmann::json event{{"event", name}};
    if (!data.is_null())
        event["data"] = std::move(data);
    return event;
}

} // namespace

// Reads leniently: a missing or mistyped entry leaves its setting empty, and endpoints that are
// not strings are skipped while the others keep their order.
UpdaterSettings UpdaterSettings::fromPluginConfig(const PluginConfigMap &plugins)
{
    UpdaterSettings settings;
    const auto entry = plugins.find(std::string(config::kUpdaterPluginName));
    if (entry == plugins.end() || !entry->second.is_object())
        return settings;
    const nlohmann::json &object = entry->second;
    if (const auto endpoints = object.find("endpoints"); endpoints != object.end() && endpoints->is_array())
        for (const auto &endpoint : *endpoints)
            if (endpoint.is_string())
                settings.endpoints.push_back(endpoint.get<std::string>());
    if (const auto pubkey = object.find("pubkey"); pubkey != object.end() && pubkey->is_string())
        settings.pubkey = pubkey->get<std::string>();
    return settings;
}

UpdaterService::UpdaterService(UpdaterSettings settings, SemanticVersion current, InstallTarget target,
                               EventBus &events)
    : settings_(std::move(settings)), current_(std::move(current)), target_(std::move(target)), events_(events)
{
}

std::string UpdaterService::downloadEventName(std::uint32_t rid)
{
    return "updater://download/" + std::to_string(rid);
}

nlohmann::json UpdaterService::check(const CallContext &call)
{
    // The search takes a cancel flag, but this one stays false, so closing the window does not
    // stop a check; watchWindow cleans up after it instead.
    const std::atomic_bool notCancelled{false};
    auto found = findUpdate(settings_.endpoints, current_, config::kUpdaterTarget, notCancelled);
    if (!found)
        return nullptr;

    auto release = std::make_shared<Release>();
    release->owner = call.windowLabel;
    release->manifest = std::move(*found);
    const UpdateManifest &manifest = release->manifest;
    nlohmann::json answer{{"currentVersion", current_.toString()}, {"version", manifest.version},
                          {"date", manifest.date},   {"body", manifest.notes},
                          {"rawJson", manifest.raw}};
    {
        std::lock_guard lock(mutex_);
        const std::uint32_t rid = nextRid_++;
        answer["rid"] = rid;
        // Collects only this window's idle releases; those being downloaded or holding bytes are
        // neither counted nor dropped. The map is ordered by id, so the front is the smallest.
        // With idle ids 3 to 10, id 3 goes before 11 is added, leaving eight.
        std::vector<std::uint32_t> mine;
        for (const auto &[id, other] : releases_)
            if (other->owner == call.windowLabel && !other->downloading && !other->bytes)
                mine.push_back(id);
        while (mine.size() >= kReleasesPerWindow) {
            releases_.erase(mine.front());
            mine.erase(mine.begin());
        }
        releases_.emplace(rid, std::move(release));
    }
    // Comes after the release is stored, so that a window found closed by then has its new release
    // dropped too.
    watchWindow(call);
    logInfo(kLogTarget, "found version " + manifest.version);
    return answer;
}

// The caller must hold mutex_. Another window's id gets the same error as an unknown one. The
// returned pointer keeps the release alive after the lock is let go, even if it is erased from the
// map.
std::shared_ptr<UpdaterService::Release> UpdaterService::find(std::uint32_t rid, const CallContext &call)
{
    const auto it = releases_.find(rid);
    if (it == releases_.end() || it->second->owner != call.windowLabel)
        throw CommandError("no update with id " + std::to_string(rid) + "; check for updates again");
    return it->second;
}

void UpdaterService::download(std::uint32_t rid, const CallContext &call)
{
    std::shared_ptr<Release> release;
    {
        std::lock_guard lock(mutex_);
        release = find(rid, call);
        if (release->downloading)
            throw CommandError("this update is being downloaded already");
        // Set under the same lock as the test above, so of two simultaneous calls only one
        // downloads. The flag also keeps check from dropping the release and install from using
        // it.
        release->downloading = true;
        // Old bytes go first, so a failed repeat download leaves nothing to install.
        release->bytes.reset();
    }
    const std::string eventName = downloadEventName(rid);
    const QString label = call.windowLabel;
    try {
        const MinisignKey key = parseMinisignKey(settings_.pubkey);
        DownloadProgress progress;
        // The callbacks capture locals by reference, which outlive the downloadUpdate call they
        // are passed to. An unknown length is sent as null.
        progress.started = [&](std::optional<std::uint64_t> length) {
            events_.emitTo(label, eventName,
                           downloadEvent("Started", {{"contentLength", length ? nlohmann::json(*length) : nullptr}}));
        };
        progress.chunk = [&](std::size_t bytes) {
            events_.emitTo(label, eventName, downloadEvent("Progress", {{"chunkLength", bytes}}));
        };
        std::string bytes = downloadUpdate(release->manifest, key, progress, release->cancelled);

        // dropWindow sets the flag under this mutex, so a window that closes just as the download
        // ends is either noticed here or has its release erased after the bytes are stored.
        std::lock_guard lock(mutex_);
        release->downloading = false;
        if (release->cancelled.load())
            throw CommandError("the download was stopped");
        release->bytes = std::make_shared<const std::string>(std::move(bytes));
    } catch (const std::exception &error) {
        // Locking again is fine even when the throw came from under the lock above, since leaving
        // the try block released it. Clearing the flag lets the window try the download again.
        std::lock_guard lock(mutex_);
        release->downloading = false;
        logError(kLogTarget, std::string("update download failed: ") + error.what());
        throw CommandError(error.what());
    }
    events_.emitTo(label, eventName, downloadEvent("Finished"));
    logInfo(kLogTarget, "downloaded and verified version " + release->manifest.version);
}

void UpdaterService::install(std::uint32_t rid, const CallContext &call)
{
    // Taken before mutex_ and held to the end, so installs run one at a time. A second install of
    // the same id waits, then finds the release gone if the first succeeded.
    std::lock_guard installing(installMutex_);
    std::shared_ptr<Release> release;
    std::shared_ptr<const std::string> downloaded;
    {
        std::lock_guard lock(mutex_);
        release = find(rid, call);
        if (release->downloading || !release->bytes)
            throw CommandError("this update has not been downloaded");
        // This copy of the pointer keeps the bytes alive without the lock, even if the window
        // closes or a new download resets the release during the install.
        downloaded = release->bytes;
    }
    // The bytes are checked again right before they replace the program.
    try {
        const std::span<const std::uint8_t> bytes = asBytes(*downloaded);
        verifyMinisign(bytes, release->manifest.signature, parseMinisignKey(settings_.pubkey));
        installUpdate(bytes, target_);
    } catch (const std::exception &error) {
        logError(kLogTarget, std::string("update install failed: ") + error.what());
        throw CommandError(error.what());
    }
    std::lock_guard lock(mutex_);
    // Reached only after success, so a failed install keeps its bytes for another try. If the
    // window closed meanwhile, the id is already gone and this does nothing.
    releases_.erase(rid);
}

void UpdaterService::dropWindow(const QString &label)
{
    std::lock_guard lock(mutex_);
    for (auto it = releases_.begin(); it != releases_.end();) {
        if (it->second->owner == label) {
            // A running download holds its own pointer to the release, so erasing alone would not
            // stop it; the flag does.
            it->second->cancelled = true;
            it = releases_.erase(it);
        } else {
            ++it;
        }
    }
}

void UpdaterService::watchWindow(const CallContext &call)
{
    // Native callers and tests without windows have nothing to watch.
    if (!call.app || !call.app->windows() || call.windowLabel.isEmpty())
        return;
    WebHost *windows = call.app->windows();
    const QString label = call.windowLabel;
    // Commands run on worker threads, while windows and watched_ belong to the GUI thread, so the
    // work moves to the thread of guard_. The label is copied because the call may run after this
    // method has returned.
    QMetaObject::invokeMethod(&guard_, [this, windows, label] {
        if (watched_.contains(label))
            return;
        WebWindow *window = windows->window(label);
        if (!window) {
            dropWindow(label); // it closed while the check ran
            return;
        }
        // One connection per label is enough, however often the window checks. The label is
        // removed again on destruction, so a later window with the same label gets its own
        // connection.
        watched_.insert(label);
        QObject::connect(window, &QObject::destroyed, &guard_, [this, label] {
            watched_.erase(label);
            dropWindow(label);
        });
    });
}

// The handlers keep a reference to SERVICE, so it must outlive their use by TABLE.
void registerUpdaterCommands(CommandTable &table, UpdaterService &service)
{
    // Network and the program's folder: the updater window's other calls go on meanwhile.
    table.add("plugin:updater|check", RunOn::Task,
              [&service](const nlohmann::json &, const CallContext &call) { return service.check(call); },
              CommandLane::Beside);
    table.add("plugin:updater|download", RunOn::Task, [&service](const nlohmann::json &args, const CallContext &call) {
        service.download(CommandArgs(args, "plugin:updater|download").resourceId(), call);
        return nlohmann::json(nullptr);
    }, CommandLane::Beside);
    table.add("plugin:updater|install", RunOn::Task, [&service](const nlohmann::json &args, const CallContext &call) {
        service.install(CommandArgs(args, "plugin:updater|install").resourceId(), call);
        return nlohmann::json(nullptr);
    }, CommandLane::Beside);
    table.add("plugin:updater|download_and_install", RunOn::Task,
              [&service](const nlohmann::json &args, const CallContext &call) {
                  const std::uint32_t rid = CommandArgs(args, "plugin:updater|download_and_install").resourceId();
                  // A failed download throws, so install is not reached and the caller gets the
                  // download's error.
                  service.download(rid, call);
                  service.install(rid, call);
                  return nlohmann::json(nullptr);
              },
              CommandLane::Beside);
}

} // namespace vellumine::host::updater
