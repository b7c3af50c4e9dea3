#include "host/services/store_file.h"

#include "host/log.h"
#include "host/services/atomic_file.h"
#include "host/services/data_file_name.h"
#include "host/services/store_file_reader.h"

#include <algorithm>
#include <ctime>
#include <stdexcept>
#include <utility>

namespace vellumine::host {

namespace {

constexpr std::string_view kLogTarget = "vellumine_lib::host::services::store";

// "settings.json.corrupt-20240501-093012", with "-2", "-3", ... when that name is taken already.
std::filesystem::path asideName(const std::filesystem::path &path)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = path.filename().string() + ".corrupt-" + stamp;
    std::filesystem::path candidate = path.parent_path() / base;
    for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(candidate)); ++n)
        candidate = path.parent_path() / (base + "-" + std::to_string(n));
    return candidate;
}

} // namespace

StoreFile::StoreFile(std::filesystem::path path, StoreOptions options, ChangeHook onChange)
    : path_(std::move(path)), options_(std::move(options)), onChange_(std::move(onChange))
{
    if (options_.defaults.is_object())
        data_ = options_.defaults;
}

nlohmann::json StoreFile::defaultData() const
{
    return options_.defaults.is_object() ? options_.defaults : nlohmann::json::object();
}

StoreFile::~StoreFile()
{
    try {
        saveIfChanged();
    } catch (const std::exception &error) {
        logError(kLogTarget, std::string("unsaved changes lost: ") + error.what());
    }
}

void StoreFile::reload()
{
    const std::lock_guard saveLock(saveMutex_);
    StoreFileContent content = readStoreFile(path_);
    if (content.refusal) {
        leaveAloneAndHoldInMemory(*content.refusal);
        return;
    }
    if (content.unusable) {
        keepAsideAndStartAnew(*content.unusable);
        return;
    }
    nlohmann::json parsed = nlohmann::json::object();
    if (content.text) {
        ParsedStore result = parseStoreText(*content.text);
        content.text.reset();
        if (!result.object) {
            keepAsideAndStartAnew(result.error);
            return;
        }
        parsed = std::move(*result.object);
    }
    leftAloneBecause_.reset();
    const std::lock_guard lock(dataMutex_);
    data_ = defaultData();
    for (auto &[key, value] : parsed.items())
        data_[key] = std::move(value);
    savedGeneration_ = ++generation_;
}

// Called with saveMutex_ held. The file is neither read nor replaced: the store runs on its defaults
// in memory, and saving fails until a reload finds a file it can read.
void StoreFile::leaveAloneAndHoldInMemory(const std::string &reason)
{
    leftAloneBecause_ = reason;
    logError(kLogTarget, "store file " + path_.string() + " is left alone (" + reason +
                             "); the defaults are used in memory and changes are not saved");
    const std::lock_guard lock(dataMutex_);
    data_ = defaultData();
    savedGeneration_ = ++generation_;
}

// Called with saveMutex_ held. Nothing of the old file is lost: it is renamed, never rewritten, and
// when it cannot be renamed it is left alone.
void StoreFile::keepAsideAndStartAnew(const std::string &reason)
{
    if (!mayBeSetAside(path_))
        throw std::runtime_error("failed to read " + path_.string() + ": " + reason +
                                 "; it is not a store file, so it was left as it is");
    const auto aside = asideName(path_);
    std::error_code renameError;
    std::filesystem::rename(path_, aside, renameError);
    if (renameError) {
        leaveAloneAndHoldInMemory("it does not load: " + reason + "; it could not be kept aside: " + renameError.message());
        return;
    }
    leftAloneBecause_.reset();
    keptAsideAs_ = aside;
    logError(kLogTarget, "store file " + path_.string() + " did not load (" + reason + "); kept it as " +
                             aside.string() + " and started anew with the defaults");
    std::uint64_t generation = 0;
    std::string text;
    {
        const std::lock_guard lock(dataMutex_);
        data_ = defaultData();
        generation = ++generation_;
        text = data_.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    try {
        writeFileAtomically(path_, text);
        const std::lock_guard lock(dataMutex_);
        savedGeneration_ = std::max(savedGeneration_, generation);
    } catch (const std::exception &error) {
        // Stays unsaved, so the next save or the flush at exit tries again.
        logError(kLogTarget, error.what());
    }
}

std::optional<std::filesystem::path> StoreFile::takeKeptAside()
{
    const std::lock_guard saveLock(saveMutex_);
    return std::exchange(keptAsideAs_, std::nullopt);
}

void StoreFile::save()
{
    const std::lock_guard saveLock(saveMutex_);
    if (leftAloneBecause_)
        throw std::runtime_error("cannot save store file " + path_.string() + ": it was left alone when it loaded (" +
                                 *leftAloneBecause_ + "); the changes are kept in memory only");
    std::uint64_t generation = 0;
    std::string text;
    {
        const std::lock_guard lock(dataMutex_);
        generation = generation_;
        text = data_.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    writeFileAtomically(path_, text);
    const std::lock_guard lock(dataMutex_);
    savedGeneration_ = std::max(savedGeneration_, generation);
}

bool StoreFile::saveIfChanged()
{
    if (!hasUnsavedChanges())
        return false;
    save();
    return true;
}

bool StoreFile::hasUnsavedChanges() const
{
    const std::lock_guard lock(dataMutex_);
    return generation_ != savedGeneration_;
}

std::optional<nlohmann::json> StoreFile::get(const std::string &key) const
{
    const std::lock_guard lock(dataMutex_);
    const auto it = data_.find(key);
    if (it == data_.end())
        return std::nullopt;
    return *it;
}

bool StoreFile::has(const std::string &key) const
{
    const std::lock_guard lock(dataMutex_);
    return data_.contains(key);
}

void StoreFile::set(const std::string &key, nlohmann::json value)
{
    {
        const std::lock_guard lock(dataMutex_);
        data_[key] = std::move(value);
        ++generation_;
    }
    changed();
}

bool StoreFile::remove(const std::string &key)
{
    {
        const std::lock_guard lock(dataMutex_);
        if (data_.erase(key) == 0)
            return false;
        ++generation_;
    }
    changed();
    return true;
}

void StoreFile::clear()
{
    {
        const std::lock_guard lock(dataMutex_);
        data_ = nlohmann::json::object();
        ++generation_;
    }
    changed();
}

void StoreFile::reset()
{
    {
        const std::lock_guard lock(dataMutex_);
        data_ = defaultData();
        ++generation_;
    }
    changed();
}

std::vector<std::string> StoreFile::keys() const
{
    const std::lock_guard lock(dataMutex_);
    std::vector<std::string> result;
    for (const auto &item : data_.items())
        result.push_back(item.key());
    return result;
}

std::vector<nlohmann::json> StoreFile::values() const
{
    const std::lock_guard lock(dataMutex_);
    std::vector<nlohmann::json> result;
    for (const auto &item : data_.items())
        result.push_back(item.value());
    return result;
}

std::vector<std::pair<std::string, nlohmann::json>> StoreFile::entries() const
{
    const std::lock_guard lock(dataMutex_);
    std::vector<std::pair<std::string, nlohmann::json>> result;
    for (const auto &item : data_.items())
        result.emplace_back(item.key(), item.value());
    return result;
}

std::size_t StoreFile::length() const
{
    const std::lock_guard lock(dataMutex_);
    return data_.size();
}

void StoreFile::changed()
{
    if (options_.autoSave && onChange_)
        onChange_(*this);
}

} // namespace vellumine::host
