#pragma once

#include "host/services/store_file.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace vellumine::host {

class Debouncer;

// The key-value store files (settings.json, shortcutKeys.json, ...): one in-process StoreFile per
// file, shared by every window and by native code. Paths are relative names inside the data folder
// (see fileInsideFolder). Destruction saves every store with unsaved changes.
class StoreService {
public:
    explicit StoreService(std::filesystem::path dataFolder);
    ~StoreService();
    StoreService(const StoreService &) = delete;
    StoreService &operator=(const StoreService &) = delete;

    // The file's one instance, read from disk on first use with these options. A store that is open
    // already is answered as it is: later options are ignored. A file it cannot use is left alone
    // and the store runs in memory (see StoreFile::reload).
    std::shared_ptr<StoreFile> open(const std::string &path, const StoreOptions &options = {});
    // The instance when the file is open, else null.
    std::shared_ptr<StoreFile> find(const std::string &path) const;

    // Throws std::invalid_argument for a path that would lead out of the data folder; a link in
    // place of the file itself is answered unfollowed when it leads out (see fileOrLinkInsideFolder).
    std::filesystem::path resolve(const std::string &path) const;
    // Saves every store with unsaved changes; failures are logged.
    void flush();

private:
    // Called with mutex_ held: the store of RESOLVED, or of the name PATH gave it when it opened
    // (a link put in the file's place since leads elsewhere, and that store leaves it alone).
    std::shared_ptr<StoreFile> opened(const std::filesystem::path &resolved, const std::string &path) const;
    std::filesystem::path named(const std::string &path) const;

    const std::filesystem::path dataFolder_;
    std::shared_ptr<Debouncer> saver_;
    mutable std::mutex mutex_;
    std::map<std::filesystem::path, std::shared_ptr<StoreFile>> stores_;
};

} // namespace vellumine::host
