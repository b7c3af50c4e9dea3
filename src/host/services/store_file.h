#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vellumine::host {

struct StoreOptions {
    // What the store holds before the file's own keys are laid over it; `reset` returns to it.
    nlohmann::json defaults = nlohmann::json::object();
    // How long after the last change the file is written; none: only `save` writes it.
    std::optional<std::chrono::milliseconds> autoSave = std::chrono::milliseconds(100);
};

// Why a store does not hold what its file held, once it loaded: it was kept aside (damaged or too
// large) and the store started anew, or it was left alone and the store runs in memory (a link
// that leads nowhere among such files).
struct StoreNotice {
    enum class Kind { Damaged, TooLarge, LeftAlone, DanglingLink };
    Kind kind;
    // Where the file was kept; for a file left alone, the store's own path.
    std::filesystem::path file;
    // For a link that leads nowhere: where it ends.
    std::filesystem::path target = {};
};

// One JSON key-value file held in memory. Every caller of one file shares one instance (see
// StoreService), so writes from different windows and from native code never overwrite each
// other. Thread-safe. A store whose changes were never saved saves them when it is destroyed.
class StoreFile : public std::enable_shared_from_this<StoreFile> {
public:
    // Called after every change while autosaving is on, outside the store's lock.
    using ChangeHook = std::function<void(StoreFile &)>;

    // PATH is the file itself, a link in its place followed; NAME the path the store was named by
    // in the data folder, where it differs (the link).
    StoreFile(std::filesystem::path path, StoreOptions options, ChangeHook onChange = {}, std::filesystem::path name = {});
    ~StoreFile();
    StoreFile(const StoreFile &) = delete;
    StoreFile &operator=(const StoreFile &) = delete;

    const std::filesystem::path &path() const { return path_; }
    const std::filesystem::path &name() const { return name_; }
    const StoreOptions &options() const { return options_; }

    // Reads the file anew: the defaults with the file's keys laid over them. A missing file gives
    // the defaults. A file that does not parse as a JSON object, or is larger than the bound, is
    // kept aside under a new name, reported in the log, and the defaults are written in its place.
    // A path that is not a regular file (a folder, a pipe, a link that leads nowhere), or cannot be
    // read or kept aside, is left alone and logged: the store then holds its defaults in memory and
    // every save fails. So is a file of another kind than a store file's own (not ".json") that a
    // link of a store's name leads to and that does not parse. Temporary files that a killed save
    // left beside the file are removed. Throws only when a store named as a file of another kind
    // does not parse: that one is neither set aside nor taken as a store.
    void reload();
    // Writes the file now (atomically). Throws std::runtime_error, also while the file is left
    // alone, and when the file would be larger or nest deeper than the reader takes (see
    // store_file_bounds.h); the file on disk then stays as it was.
    void save();
    // Why the store last did not load its file, once: later calls answer nothing until a reload
    // meets a file it cannot load again.
    std::optional<StoreNotice> takeNotice();
    // Saves only when something changed since the last load or save; answers whether it wrote.
    bool saveIfChanged();
    bool hasUnsavedChanges() const;

    std::optional<nlohmann::json> get(const std::string &key) const;
    bool has(const std::string &key) const;
    // Throws std::runtime_error, changing nothing, when the file would grow past the size bound or
    // VALUE nest past the nesting bound.
    void set(const std::string &key, nlohmann::json value);
    // Answers whether the key was there.
    bool remove(const std::string &key);
    void clear();
    // Back to the defaults (empty when there are none).
    void reset();

    std::vector<std::string> keys() const;
    std::vector<nlohmann::json> values() const;
    std::vector<std::pair<std::string, nlohmann::json>> entries() const;
    std::size_t length() const;

private:
    nlohmann::json defaultData() const;
    void changed();
    void keepAsideAndStartAnew(const std::string &reason, StoreNotice::Kind kind);
    void leaveAloneAndHoldInMemory(const std::string &reason, std::optional<std::filesystem::path> danglingTo = {});
    // Called with dataMutex_ held, after data_ was replaced whole.
    void measureAll();

    const std::filesystem::path path_;
    const std::filesystem::path name_;
    const StoreOptions options_;
    const ChangeHook onChange_;

    mutable std::mutex dataMutex_;
    nlohmann::json data_ = nlohmann::json::object();
    // Guarded by dataMutex_: the bytes each key takes in the saved file, and their sum, so that a
    // set can tell at once whether the file would pass the bound.
    std::map<std::string, std::uint64_t, std::less<>> memberBytes_;
    std::uint64_t memberBytesTotal_ = 0;
    std::uint64_t generation_ = 0;
    std::uint64_t savedGeneration_ = 0;

    // Held across snapshot and write, so that two saves reach the disk in the order of their snapshots.
    std::mutex saveMutex_;
    // Guarded by saveMutex_: why the file on disk is not to be replaced, while it is.
    std::optional<std::string> leftAloneBecause_;
    // Guarded by saveMutex_: why the file last did not load, until it is taken.
    std::optional<StoreNotice> notice_;
};

} // namespace vellumine::host
