/*
 * Hands out one shared StoreFile per file and sees to it that changes reach the disk. Stores sit
 * in a map keyed by resolved path, guarded by mutex_. Each store opened here gets a callback that
 * schedules a delayed save through the debouncer, and flush saves them all at once.
 */
#include "host/services/store_service.h"

#include "host/log.h"
#include "host/services/data_file_name.h"
#include "host/services/debouncer.h"

#include <stdexcept>
#include <vector>

namespace vellumine::host {

namespace {

constexpr std::string_view kLogTarget = "vellumine_lib::host::services::store";

void saveReportingFailure(StoreFile &store)
{
    // The loop in flush goes on to the next store after a failed save, and the destructor, which
    // calls flush, lets no such exception out.
    try {
        store.saveIfChanged();
    } catch (const std::exception &error) {
        logError(kLogTarget, error.what());
    }
}

} // namespace

StoreService::StoreService(std::filesystem::path dataFolder)
    : dataFolder_(std::move(dataFolder)), saver_(std::make_shared<Debouncer>())
{
}

StoreService::~StoreService()
{
    // Stop the timers first, so that the flush below is the last write of each file.
    saver_.reset();
    flush();
}

std::filesystem::path StoreService::resolve(const std::string &path) const
{
    if (path.empty())
        throw std::invalid_argument("the store path is empty");
    // A link in the file's place is followed; one that leads nowhere is opened as it stands, and
    // the store leaves it alone as it does a folder in that place.
    return fileOrLinkInsideFolder(dataFolder_, path, "a store path");
}

std::filesystem::path StoreService::named(const std::string &path) const
{
    // Works on the text of the path alone, so the name stays the same whatever is put in the
    // file's place later.
    return (dataFolder_ / path).lexically_normal();
}

std::shared_ptr<StoreFile> StoreService::opened(const std::filesystem::path &resolved, const std::string &path) const
{
    if (const auto it = stores_.find(resolved); it != stores_.end())
        return it->second;
    const auto name = named(path);
    for (const auto &[file, store] : stores_)
        if (store->name() == name)
            return store;
    return nullptr;
}

std::shared_ptr<StoreFile> StoreService::open(const std::string &path, const StoreOptions &options)
{
    const auto resolved = resolve(path);
    const std::lock_guard lock(mutex_);
    if (auto store = opened(resolved, path))
        return store;

    // Held weakly, so a store that outlives the service does not keep the timers alive; its later
    // changes then schedule nothing.
    const std::weak_ptr<Debouncer> saver = saver_;
    auto onChange = [saver](StoreFile &store) {
        const auto debouncer = saver.lock();
        if (!debouncer || !store.options().autoSave)
            return;
        debouncer->schedule(&store, *store.options().autoSave, [weak = store.weak_from_this()] {
            if (const auto alive = weak.lock())
                saveReportingFailure(*alive);
        });
    };
    auto store = std::make_shared<StoreFile>(resolved, options, std::move(onChange), named(path));
    // Read before it enters the map and with the lock held: another thread opening the same file
    // waits for the loaded store, and if this throws, no half-made store stays behind.
    store->reload();
    stores_.emplace(resolved, store);
    return store;
}

std::shared_ptr<StoreFile> StoreService::find(const std::string &path) const
{
    const auto resolved = resolve(path);
    const std::lock_guard lock(mutex_);
    return opened(resolved, path);
}

void StoreService::flush()
{
    // Copied under the lock and saved outside it, so that slow disk writes do not hold up open and
    // find.
    std::vector<std::shared_ptr<StoreFile>> stores;
    {
        const std::lock_guard lock(mutex_);
        for (const auto &[path, store] : stores_)
            stores.push_back(store);
    }
    for (const auto &store : stores)
        saveReportingFailure(*store);
}

} // namespace vellumine::host
