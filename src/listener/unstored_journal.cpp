#include "listener/unstored_journal.h"

#include "host/log.h"
#include "host/services/atomic_file.h"
#include "host/services/readable_file.h"
#include "host/services/descriptor_read.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace vellumine::listener {

namespace {

constexpr std::string_view kTarget = "vellumine_lib::listener";
constexpr std::string_view kNumberedSuffix = ".jsonl";
// Read in pieces: a journal of hundreds of megabytes is never held twice.
constexpr std::size_t kReadPiece = std::size_t(1) << 20;

bool isChange(const nlohmann::json &payload)
{
    const auto type = payload.is_object() ? payload.find("type") : payload.end();
    return payload.is_object() && type != payload.end() && type->is_string();
}

// A journal that cannot be used is kept aside for the user, and never read again.
void setAside(const std::filesystem::path &file, const std::string &why)
{
    std::error_code ignored;
    std::filesystem::path aside = file;
    aside += ".unreadable";
    std::filesystem::rename(file, aside, ignored);
    host::logError(kTarget, "未存储剪贴板记录文件无法读取，已移至 " + aside.string() + ": " + why);
}

// The number of a numbered journal's name, or none.
std::optional<std::uint64_t> numberOf(const std::string &name)
{
    const std::string stem = std::string(kJournalStem) + ".";
    if (name.size() <= stem.size() + kNumberedSuffix.size() || name.compare(0, stem.size(), stem) != 0 ||
        !name.ends_with(kNumberedSuffix))
        return std::nullopt;
    const char *first = name.data() + stem.size();
    const char *last = name.data() + name.size() - kNumberedSuffix.size();
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(first, last, number);
    if (error != std::errc() || end != last || number == 0)
        return std::nullopt;
    return number;
}

// What one journal holds, as read.
struct Journal {
    std::filesystem::path file;
    std::map<std::uint64_t, nlohmann::json> changes; // by id: the order read
    std::vector<std::string> takenOver;               // the names of the journals it took over
};

// Every line of the journal FD, SIZE bytes long, to EACH; a last line without its end was cut
// short by the end of the run that wrote it and is no line.
template <class Each> void eachLine(int fd, std::uint64_t size, Each each)
{
    std::string line;
    for (std::uint64_t at = 0; at < size;) {
        const std::string piece = host::readAt(fd, at, std::size_t(std::min<std::uint64_t>(kReadPiece, size - at)));
        if (piece.empty())
            return;
        at += piece.size();
        std::size_t from = 0;
        for (std::size_t end; (end = piece.find('\n', from)) != std::string::npos; from = end + 1) {
            line.append(piece, from, end - from);
            each(line);
            line.clear();
        }
        line.append(piece, from, std::string::npos);
    }
}

void readLines(int fd, std::uint64_t size, Journal &journal)
{
    std::set<std::uint64_t> stored;
    eachLine(fd, size, [&](const std::string &text) {
        nlohmann::json line = nlohmann::json::parse(text, nullptr, false);
        if (!line.is_object())
            return;
        const auto id = line.find("id");
        const auto change = line.find("change");
        if (id != line.end() && id->is_number_unsigned() && change != line.end() && isChange(*change)) {
            journal.changes[id->get<std::uint64_t>()] = std::move(*change);
            return;
        }
        const auto done = line.find("stored");
        if (done != line.end() && done->is_number_unsigned()) {
            stored.insert(done->get<std::uint64_t>());
            return;
        }
        const auto takenOver = line.find("taken_over");
        if (takenOver != line.end() && takenOver->is_array())
            for (const auto &name : *takenOver)
                if (name.is_string())
                    journal.takenOver.push_back(name.get<std::string>());
    });
    for (const std::uint64_t id : stored)
        journal.changes.erase(id);
    // What this journal took over counts only once it says where from: until then those journals
    // still hold it.
    if (journal.takenOver.empty())
        journal.changes.erase(journal.changes.begin(), journal.changes.lower_bound(kMaxKeptChanges + 1));
}

// The journal in FILE; none when it cannot be read (it is set aside then).
std::optional<Journal> readJournal(const std::filesystem::path &file)
{
    try {
        host::finishInterruptedRewrite(file);
    } catch (const host::AtomicWriteError &error) {
        host::logError(kTarget, error.what());
    }
    const host::ReadableFile opened(file.string());
    if (opened.error() == ENOENT)
        return Journal{file, {}, {}};
    if (!opened.isRegular()) {
        setAside(file, opened.error() ? std::strerror(opened.error()) : "not a regular file");
        return std::nullopt;
    }
    if (std::size_t(opened.size()) > kMaxJournalBytes) {
        setAside(file, "larger than " + std::to_string(kMaxJournalBytes) + " bytes");
        return std::nullopt;
    }
    Journal journal{file, {}, {}};
    if (file.filename() != kUnstoredJournalName) {
        readLines(opened.fd(), std::uint64_t(opened.size()), journal);
        return journal;
    }
    // Earlier versions wrote one array at their end.
    const nlohmann::json parsed =
        nlohmann::json::parse(host::readAt(opened.fd(), 0, std::size_t(opened.size())), nullptr, false);
    if (!parsed.is_array()) {
        setAside(file, "not a JSON array");
        return std::nullopt;
    }
    std::uint64_t id = kMaxKeptChanges;
    for (const auto &payload : parsed)
        if (isChange(payload))
            journal.changes[++id] = payload;
    return journal;
}

} // namespace

std::filesystem::path journalPath(const std::filesystem::path &folder, std::uint64_t number)
{
    return folder / (std::string(kJournalStem) + "." + std::to_string(number) + std::string(kNumberedSuffix));
}

JournalsFound findUnstoredJournals(const std::filesystem::path &folder)
{
    JournalsFound found;
    std::map<std::uint64_t, std::filesystem::path> numbered;
    bool older = false;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name == kUnstoredJournalName)
            older = true;
        else if (const auto number = numberOf(name))
            numbered[*number] = entry->path();
    }
    if (older)
        found.files.push_back(folder / kUnstoredJournalName);
    for (const auto &[number, file] : numbered)
        found.files.push_back(file);
    found.nextNumber = numbered.empty() ? 1 : numbered.rbegin()->first + 1;
    return found;
}

KeptChanges readUnstoredJournals(const std::vector<std::filesystem::path> &files, std::size_t maxChanges)
{
    std::vector<Journal> journals;
    for (const auto &file : files)
        if (auto journal = readJournal(file))
            journals.push_back(std::move(*journal));
    // A journal that a later one took over holds nothing the later one does not.
    std::set<std::string> takenOver;
    for (const Journal &journal : journals)
        takenOver.insert(journal.takenOver.begin(), journal.takenOver.end());
    KeptChanges kept;
    for (Journal &journal : journals) {
        kept.files.push_back(journal.file);
        if (takenOver.contains(journal.file.filename().string()))
            continue;
        for (auto &[id, change] : journal.changes)
            kept.changes.push_back(std::move(change));
    }
    if (kept.changes.size() > maxChanges) {
        const std::size_t dropped = kept.changes.size() - maxChanges;
        host::logWarn(kTarget, "未存储的剪贴板变化过多，不再为下次启动保留最早的 " + std::to_string(dropped) + " 条");
        kept.changes.erase(kept.changes.begin(), kept.changes.begin() + std::ptrdiff_t(dropped));
    }
    return kept;
}

std::string journalText(const nlohmann::json &payload)
{
    return payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace vellumine::listener
