#include "listener/unstored_journal.h"

#include "host/log.h"
#include "listener/change_description.h"
#include "host/services/atomic_file.h"
#include "host/services/readable_file.h"
#include "host/services/descriptor_read.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <stdio.h>

namespace vellumine::listener {

namespace {

constexpr std::string_view kTarget = "vellumine_lib::listener";
constexpr std::string_view kNumberedSuffix = ".jsonl";
constexpr std::string_view kRewriteSuffix = ".rewrite";
// Read in pieces: a journal of hundreds of megabytes is never held twice.
constexpr std::size_t kReadPiece = std::size_t(1) << 20;

bool isChange(const nlohmann::json &payload)
{
    const auto type = payload.is_object() ? payload.find("type") : payload.end();
    return payload.is_object() && type != payload.end() && type->is_string();
}

// FILE renamed to a name of its own beside it, never over another file: ".unreadable", or with
// "-2", "-3", ... after it. Answers the new name, or nothing when it could not be renamed.
std::optional<std::filesystem::path> renameAside(const std::filesystem::path &file)
{
    for (int n = 1; n < 1000; ++n) {
        std::filesystem::path aside = file;
        aside += n == 1 ? ".unreadable" : ".unreadable-" + std::to_string(n);
        if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
            return aside;
        if (errno == EEXIST)
            continue;
        // A file system that cannot be asked not to replace: a look first.
        std::error_code error;
        if ((errno != EINVAL && errno != ENOSYS) || std::filesystem::symlink_status(aside, error).type() != std::filesystem::file_type::not_found)
            return std::nullopt;
        std::filesystem::rename(file, aside, error);
        if (!error)
            return aside;
        if (error.value() != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

// A journal that cannot be used is kept aside for the user, and never read again.
void setAside(const std::filesystem::path &file, const std::string &why)
{
    const auto aside = renameAside(file);
    host::logError(kTarget, "未存储剪贴板记录文件无法读取，已移至 " + (aside ? aside->string() : file.string() + " (未能移走)") + ": " + why);
}

// The number of a numbered journal's name (or of its rewrite's), or none.
std::optional<std::uint64_t> numberOf(const std::string &name)
{
    const std::string stem = std::string(kJournalStem) + ".";
    std::string_view rest(name);
    if (rest.ends_with(kRewriteSuffix))
        rest.remove_suffix(kRewriteSuffix.size());
    if (rest.size() <= stem.size() + kNumberedSuffix.size() || !rest.starts_with(stem) || !rest.ends_with(kNumberedSuffix))
        return std::nullopt;
    const char *first = rest.data() + stem.size();
    const char *last = rest.data() + rest.size() - kNumberedSuffix.size();
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(first, last, number);
    if (error != std::errc() || end != last || number == 0)
        return std::nullopt;
    return number;
}

// What one journal holds, as read, with the rewrite of it a killed run left.
struct Journal {
    std::filesystem::path file;
    std::map<std::uint64_t, nlohmann::json> changes; // by id: the order read
    std::set<std::uint64_t> stored;
    std::vector<std::string> takenOver; // the names of the journals it took over
    std::vector<std::filesystem::path> files; // those read to the end
    std::map<std::filesystem::path, std::size_t> skippedLines;
};

// Whether TEXT, a last line without its end, may be one the writer began and a kill cut short.
bool cutShortByAKill(std::string_view text)
{
    for (const std::string_view start : {std::string_view("{\"id\":"), std::string_view("{\"stored\":"), std::string_view("{\"taken_over\":")})
        if (text.starts_with(start) || start.starts_with(text))
            return true;
    return false;
}

// Every line of the journal FD, SIZE bytes long, to EACH, and nullptr for each longer than any the
// writer writes, which is not held. A last line without its end is no line when the writer began it
// (a kill cut it short): any other is told as a line that cannot be read. Answers 0, or the error
// number of a read that failed before the end.
template <class Each> int eachLine(int fd, std::uint64_t size, Each each)
{
    std::string line;
    bool overlong = false;
    const auto take = [&](const std::string &piece, std::size_t from, std::size_t count) {
        if (overlong || line.size() + count > kMaxJournalLineBytes) {
            overlong = true;
            line.clear();
            return;
        }
        line.append(piece, from, count);
    };
    for (std::uint64_t at = 0; at < size;) {
        int error = 0;
        const std::string piece = host::readAt(fd, at, std::size_t(std::min<std::uint64_t>(kReadPiece, size - at)), &error);
        if (error)
            return error;
        if (piece.empty())
            break; // cut short since it was opened
        at += piece.size();
        std::size_t from = 0;
        for (std::size_t end; (end = piece.find('\n', from)) != std::string::npos; from = end + 1) {
            take(piece, from, end - from);
            each(overlong ? nullptr : &line);
            line.clear();
            overlong = false;
        }
        take(piece, from, piece.size() - from);
    }
    if (overlong || (!line.empty() && !cutShortByAKill(line)))
        each(nullptr);
    return 0;
}

// The lines of FD into JOURNAL; answers how many were of no form this version knows, and in *ERROR
// whether a read failed before the end.
std::size_t readLines(int fd, std::uint64_t size, Journal &journal, int *error)
{
    std::size_t skipped = 0;
    *error = eachLine(fd, size, [&](const std::string *text) {
        if (!text) {
            ++skipped;
            return;
        }
        nlohmann::json line = nlohmann::json::parse(*text, nullptr, false);
        const auto id = line.is_object() ? line.find("id") : line.end();
        const auto change = line.is_object() ? line.find("change") : line.end();
        if (id != line.end() && id->is_number_unsigned() && change != line.end() && isChange(*change)) {
            journal.changes[id->get<std::uint64_t>()] = std::move(*change);
            return;
        }
        const auto done = line.is_object() ? line.find("stored") : line.end();
        if (done != line.end() && done->is_number_unsigned()) {
            journal.stored.insert(done->get<std::uint64_t>());
            return;
        }
        const auto takenOver = line.is_object() ? line.find("taken_over") : line.end();
        if (takenOver != line.end() && takenOver->is_array()) {
            for (const auto &name : *takenOver)
                if (name.is_string())
                    journal.takenOver.push_back(name.get<std::string>());
            return;
        }
        ++skipped;
    });
    return skipped;
}

// Whether OPENED, FILE opened without following a link, can be read as a journal: what cannot is
// set aside; one that is not there is not read.
bool readable(const std::filesystem::path &file, const host::ReadableFile &opened)
{
    if (opened.error() == ENOENT)
        return false;
    std::error_code ignored;
    if (opened.error() == ELOOP && std::filesystem::is_symlink(std::filesystem::symlink_status(file, ignored))) {
        setAside(file, "it is a link, not a regular file");
        return false;
    }
    if (!opened.isRegular()) {
        setAside(file, opened.error() ? std::strerror(opened.error()) : "not a regular file");
        return false;
    }
    if (std::size_t(opened.size()) > kMaxJournalBytes) {
        setAside(file, "larger than " + std::to_string(kMaxJournalBytes) + " bytes");
        return false;
    }
    return true;
}

// The lines of FILE into JOURNAL, if it can be read.
void readJournalFile(const std::filesystem::path &file, Journal &journal)
{
    const host::ReadableFile opened(file.string(), host::ReadableFile::Links::Refused);
    if (!readable(file, opened))
        return;
    int error = 0;
    const std::size_t skipped = readLines(opened.fd(), std::uint64_t(opened.size()), journal, &error);
    // What was read of it is taken over; the rest is kept aside, never removed.
    if (error) {
        setAside(file, std::strerror(error));
        return;
    }
    if (skipped)
        journal.skippedLines[file] = skipped;
    journal.files.push_back(file);
}

// Earlier versions wrote one array at their end, through the writer of whole files.
void readOlderJournal(const std::filesystem::path &file, Journal &journal)
{
    std::error_code error;
    if (std::filesystem::symlink_status(file, error).type() == std::filesystem::file_type::regular) {
        try {
            host::finishInterruptedRewrite(file);
        } catch (const host::AtomicWriteError &failed) {
            host::logError(kTarget, failed.what());
        }
    }
    // What a write of it that a kill broke off left beside it is of no use any more.
    host::removeLeftoverTemporaries(file);
    const host::ReadableFile opened(file.string(), host::ReadableFile::Links::Refused);
    if (!readable(file, opened))
        return;
    const nlohmann::json parsed = nlohmann::json::parse(host::readAt(opened.fd(), 0, std::size_t(opened.size())), nullptr, false);
    if (!parsed.is_array()) {
        setAside(file, "not a JSON array");
        return;
    }
    std::uint64_t id = kMaxKeptChanges;
    std::size_t skipped = 0;
    for (const auto &payload : parsed) {
        if (isChange(payload))
            journal.changes[++id] = payload;
        else
            ++skipped;
    }
    if (skipped)
        journal.skippedLines[file] = skipped;
    journal.files.push_back(file);
}

// The journal FILE with the rewrite of it left over, if any; what cannot be read of either is set
// aside.
Journal readJournal(const std::filesystem::path &file)
{
    Journal journal{file, {}, {}, {}, {}, {}};
    if (file.filename() == kUnstoredJournalName) {
        readOlderJournal(file, journal);
        return journal;
    }
    // The rewrite holds what the journal kept when it was begun, and the change that set it off.
    readJournalFile(file, journal);
    readJournalFile(journalRewritePath(file), journal);
    for (const std::uint64_t id : journal.stored)
        journal.changes.erase(id);
    // What this journal took over counts only once it says where from: until then those journals
    // still hold it.
    if (journal.takenOver.empty())
        journal.changes.erase(journal.changes.begin(), journal.changes.lower_bound(kMaxKeptChanges + 1));
    return journal;
}

} // namespace

std::filesystem::path journalPath(const std::filesystem::path &folder, std::uint64_t number)
{
    return folder / (std::string(kJournalStem) + "." + std::to_string(number) + std::string(kNumberedSuffix));
}

std::filesystem::path journalRewritePath(const std::filesystem::path &journal)
{
    std::filesystem::path rewrite = journal;
    rewrite += kRewriteSuffix;
    return rewrite;
}

JournalsFound findUnstoredJournals(const std::filesystem::path &folder)
{
    JournalsFound found;
    std::set<std::uint64_t> numbered;
    bool older = false;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name == kUnstoredJournalName)
            older = true;
        else if (const auto number = numberOf(name))
            numbered.insert(*number);
    }
    if (older)
        found.files.push_back(folder / kUnstoredJournalName);
    for (const std::uint64_t number : numbered)
        found.files.push_back(journalPath(folder, number));
    found.nextNumber = numbered.empty() ? 1 : *numbered.rbegin() + 1;
    return found;
}

KeptChanges readUnstoredJournals(const std::vector<std::filesystem::path> &files, std::size_t maxChanges)
{
    std::vector<Journal> journals;
    for (const auto &file : files)
        journals.push_back(readJournal(file));
    // A journal that a later one took over holds nothing the later one does not.
    std::set<std::string> takenOver;
    for (const Journal &journal : journals)
        takenOver.insert(journal.takenOver.begin(), journal.takenOver.end());
    KeptChanges kept;
    for (Journal &journal : journals) {
        kept.files.insert(kept.files.end(), journal.files.begin(), journal.files.end());
        kept.skippedLines.merge(journal.skippedLines);
        if (takenOver.contains(journal.file.filename().string()))
            continue;
        for (auto &[id, change] : journal.changes)
            kept.changes.push_back(std::move(change));
    }
    if (kept.changes.size() > maxChanges) {
        const auto dropped = kept.changes.begin() + std::ptrdiff_t(kept.changes.size() - maxChanges);
        for (auto change = kept.changes.begin(); change != dropped; ++change)
            kept.dropped.push_back(describeChange(*change));
        kept.changes.erase(kept.changes.begin(), dropped);
    }
    return kept;
}

void letGoOf(const KeptChanges &kept)
{
    for (const std::string &change : kept.dropped)
        host::logWarn(kTarget, std::string(kOldestLetGo) + change);
    for (const auto &file : kept.files) {
        const auto skipped = kept.skippedLines.find(file);
        if (skipped == kept.skippedLines.end()) {
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
            continue;
        }
        // What could be read is taken over; the file stays whole for what could not.
        const auto aside = renameAside(file);
        host::logError(kTarget, "未存储剪贴板记录文件中有 " + std::to_string(skipped->second) + " 行无法读取，已跳过；文件已移至 " +
                                    (aside ? aside->string() : file.string() + " (未能移走)"));
    }
}

std::string journalText(const nlohmann::json &payload)
{
    return payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace vellumine::listener
