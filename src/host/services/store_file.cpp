#include "host/services/store_file.h"

#include "host/log.h"
#include "host/services/atomic_file.h"
#include "host/services/data_file_name.h"
#include "host/services/store_file_bounds.h"
#include "host/services/store_file_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <utility>

#include <sys/stat.h>

namespace vellumine::host {

namespace {

constexpr std::string_view kLogTarget = "vellumine_lib::host::services::store";

constexpr auto kReplaceBadText = nlohmann::json::error_handler_t::replace;

std::string fileText(const nlohmann::json &data)
{
    return data.dump(2, ' ', false, kReplaceBadText);
}

// The bytes KEY and VALUE take in the saved file as one member of its object: the indent, the key,
// ": " and the value, each of whose lines is indented one level more than when it stands alone.
std::uint64_t memberBytes(const std::string &key, const nlohmann::json &value)
{
    const std::string text = value.dump(2, ' ', false, kReplaceBadText);
    const auto lines = std::uint64_t(std::count(text.begin(), text.end(), '\n'));
    return 2 + nlohmann::json(key).dump(-1, ' ', false, kReplaceBadText).size() + 2 + text.size() + 2 * lines;
}

// The size of the saved file: "{}", or the members between "{\n" and "\n}", joined by ",\n".
std::uint64_t fileBytes(std::uint64_t memberTotal, std::size_t members)
{
    return members == 0 ? 2 : 4 + memberTotal + 2 * (members - 1);
}

// Rounded up: a size just past the bound never reads as the bound itself.
std::string mebibytes(std::uint64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", std::ceil(double(bytes) * 10 / double(1 << 20)) / 10);
    return text;
}

// The saved file's text for DATA, or, when the reader would not load it back, why not.
struct BoundedText {
    std::string text;
    std::optional<std::string> refusal;
};

BoundedText boundedFileText(const nlohmann::json &data)
{
    // Measured before the text is made: the writer would recurse once for every level.
    if (!storeMayNest(deepestBracket(data, 0)))
        return {{}, "it would " + deeperThanTheBound()};
    std::string text = fileText(data);
    if (text.size() > kMaxStoreFileBytes)
        return {{}, "it would be " + largerThanTheBound() + " (" + mebibytes(text.size()) + ")"};
    return {std::move(text), std::nullopt};
}

// Writes TEXT as the file at PATH, or refuses with why the reader would not load it back, the file
// on disk left as it was.
void writeBoundedText(const std::filesystem::path &path, const BoundedText &text)
{
    if (text.refusal)
        throw std::runtime_error("cannot save store file " + path.string() + ": " + *text.refusal +
                                 "; the file was left as it was");
    writeFileAtomically(path, text.text);
}

// "settings.json.corrupt-20240501-093012" ("too-large" for a file over the bound), with "-2", "-3",
// ... when that name is taken already.
std::filesystem::path asideName(const std::filesystem::path &path, StoreNotice::Kind kind)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const char *why = kind == StoreNotice::Kind::TooLarge ? ".too-large-" : ".corrupt-";
    const std::string base = path.filename().string() + why + stamp;
    std::filesystem::path candidate = path.parent_path() / base;
    for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(candidate)); ++n)
        candidate = path.parent_path() / (base + "-" + std::to_string(n));
    return candidate;
}

bool hasOtherHardLinks(const std::filesystem::path &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink > 1;
}

} // namespace

StoreFile::StoreFile(std::filesystem::path path, StoreOptions options, ChangeHook onChange, std::filesystem::path name)
    : path_(std::move(path)), name_(name.empty() ? path_ : std::move(name)), options_(std::move(options)),
      onChange_(std::move(onChange))
{
    if (options_.defaults.is_object())
        data_ = options_.defaults;
    measureAll();
}

void StoreFile::measureAll()
{
    memberBytes_.clear();
    memberBytesTotal_ = 0;
    for (const auto &item : data_.items()) {
        const auto bytes = memberBytes(item.key(), item.value());
        memberBytes_.emplace(item.key(), bytes);
        memberBytesTotal_ += bytes;
    }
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
    // No save of this file in this process runs while the lock is held; those of another process
    // still running stay.
    if (const auto removed = removeLeftoverTemporaries(path_))
        logInfo(kLogTarget, "removed " + std::to_string(removed) + " temporary file(s) that an interrupted save of " +
                                path_.string() + " left behind");
    try {
        // The writer keeps a copy only beside a file with other hard links, which it writes in
        // place: one beside any other file (the user's, that a link of theirs leads to) is none of
        // ours, and a load never writes it in.
        if (hasOtherHardLinks(path_) && finishInterruptedRewrite(path_))
            logInfo(kLogTarget, "finished the save of " + path_.string() + " that was interrupted while written in place");
    } catch (const AtomicWriteError &error) {
        logError(kLogTarget, error.what());
    }
    StoreFileContent content = readStoreFile(path_);
    if (content.refusal) {
        leaveAloneAndHoldInMemory(*content.refusal, content.danglingTo);
        return;
    }
    if (content.tooLarge) {
        keepAsideAndStartAnew(*content.tooLarge, StoreNotice::Kind::TooLarge);
        return;
    }
    nlohmann::json parsed = nlohmann::json::object();
    if (content.text) {
        ParsedStore result = parseStoreText(*content.text);
        content.text.reset();
        if (!result.object) {
            keepAsideAndStartAnew(result.error, StoreNotice::Kind::Damaged);
            return;
        }
        parsed = std::move(*result.object);
    }
    leftAloneBecause_.reset();
    const std::lock_guard lock(dataMutex_);
    data_ = defaultData();
    for (auto &[key, value] : parsed.items())
        data_[key] = std::move(value);
    measureAll();
    savedGeneration_ = ++generation_;
}

// Called with saveMutex_ held. The file is neither read nor replaced: the store runs on its defaults
// in memory, and saving fails until a reload finds a file it can read.
void StoreFile::leaveAloneAndHoldInMemory(const std::string &reason, std::optional<std::filesystem::path> danglingTo)
{
    leftAloneBecause_ = reason;
    notice_ = danglingTo ? StoreNotice{StoreNotice::Kind::DanglingLink, path_, *danglingTo}
                         : StoreNotice{StoreNotice::Kind::LeftAlone, path_};
    logError(kLogTarget, "store file " + path_.string() + " is left alone (" + reason +
                             "); the defaults are used in memory and changes are not saved");
    const std::lock_guard lock(dataMutex_);
    data_ = defaultData();
    measureAll();
    savedGeneration_ = ++generation_;
}

// Called with saveMutex_ held. Nothing of the old file is lost: it is renamed, never rewritten, and
// when it cannot be renamed it is left alone.
void StoreFile::keepAsideAndStartAnew(const std::string &reason, StoreNotice::Kind kind)
{
    if (!mayBeSetAside(path_)) {
        // The user's link of a store's name to a file of theirs: not ours to rename.
        if (name_ != path_ && name_.extension() == ".json") {
            leaveAloneAndHoldInMemory("it does not load: " + reason + "; it is not a store file, so it was left as it is");
            return;
        }
        throw std::runtime_error("failed to read " + path_.string() + ": " + reason +
                                 "; it is not a store file, so it was left as it is");
    }
    const auto aside = asideName(path_, kind);
    std::error_code renameError;
    std::filesystem::rename(path_, aside, renameError);
    if (renameError) {
        leaveAloneAndHoldInMemory("it does not load: " + reason + "; it could not be kept aside: " + renameError.message());
        return;
    }
    leftAloneBecause_.reset();
    notice_ = StoreNotice{kind, aside};
    logError(kLogTarget, "store file " + path_.string() + " did not load (" + reason + "); kept it as " +
                             aside.string() + " and started anew with the defaults");
    std::uint64_t generation = 0;
    BoundedText text;
    {
        const std::lock_guard lock(dataMutex_);
        data_ = defaultData();
        measureAll();
        generation = ++generation_;
        text = boundedFileText(data_);
    }
    try {
        writeBoundedText(path_, text);
        const std::lock_guard lock(dataMutex_);
        savedGeneration_ = std::max(savedGeneration_, generation);
    } catch (const std::exception &error) {
        // Stays unsaved, so the next save or the flush at exit tries again.
        logError(kLogTarget, error.what());
    }
}

std::optional<StoreNotice> StoreFile::takeNotice()
{
    const std::lock_guard saveLock(saveMutex_);
    return std::exchange(notice_, std::nullopt);
}

void StoreFile::save()
{
    const std::lock_guard saveLock(saveMutex_);
    if (leftAloneBecause_)
        throw std::runtime_error("cannot save store file " + path_.string() + ": it was left alone when it loaded (" +
                                 *leftAloneBecause_ + "); the changes are kept in memory only");
    std::uint64_t generation = 0;
    BoundedText text;
    {
        const std::lock_guard lock(dataMutex_);
        generation = generation_;
        text = boundedFileText(data_);
    }
    // Saved, it would be set aside at the next load, and every key with it.
    writeBoundedText(path_, text);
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
    // A member of the file's object stands inside one bracket.
    if (!storeMayNest(deepestBracket(value, 1)))
        throw std::runtime_error("cannot set " + key + " in store file " + path_.string() + ": the file would " +
                                 deeperThanTheBound() + "; nothing was changed");
    const std::uint64_t added = memberBytes(key, value);
    {
        const std::lock_guard lock(dataMutex_);
        const auto old = memberBytes_.find(key);
        const std::uint64_t removed = old == memberBytes_.end() ? 0 : old->second;
        const std::size_t members = memberBytes_.size() + (old == memberBytes_.end() ? 1 : 0);
        const std::uint64_t total = fileBytes(memberBytesTotal_ - removed + added, members);
        if (total > kMaxStoreFileBytes)
            throw std::runtime_error("cannot set " + key + " in store file " + path_.string() + ": the file would be " +
                                     largerThanTheBound() + " (" + mebibytes(total) + "); nothing was changed");
        data_[key] = std::move(value);
        memberBytes_[key] = added;
        memberBytesTotal_ = memberBytesTotal_ - removed + added;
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
        if (const auto old = memberBytes_.find(key); old != memberBytes_.end()) {
            memberBytesTotal_ -= old->second;
            memberBytes_.erase(old);
        }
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
        measureAll();
        ++generation_;
    }
    changed();
}

void StoreFile::reset()
{
    {
        const std::lock_guard lock(dataMutex_);
        data_ = defaultData();
        measureAll();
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
