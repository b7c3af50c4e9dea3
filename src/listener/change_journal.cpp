#include "listener/change_journal.h"

#include "host/log.h"
#include "listener/unstored_journal.h"
#include "utils/descriptor_read.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace vellumine::listener {

namespace {

constexpr std::string_view kTarget = "vellumine_lib::listener";

// Writes the pieces whole, however the system splits the write; false with errno set when it fails.
bool writeAll(int fd, std::vector<iovec> pieces)
{
    std::size_t first = 0;
    while (first < pieces.size()) {
        const ssize_t written = ::writev(fd, pieces.data() + first, int(std::min<std::size_t>(pieces.size() - first, IOV_MAX)));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        std::size_t left = std::size_t(written);
        while (first < pieces.size() && left >= pieces[first].iov_len)
            left -= pieces[first++].iov_len;
        if (first < pieces.size()) {
            pieces[first].iov_base = static_cast<char *>(pieces[first].iov_base) + left;
            pieces[first].iov_len -= left;
        }
    }
    return true;
}

std::string takenOverLine(const std::vector<std::filesystem::path> &from)
{
    nlohmann::json names = nlohmann::json::array();
    for (const auto &file : from)
        names.push_back(file.filename().string());
    return nlohmann::json{{"taken_over", names}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

} // namespace

// The reader's bound, with room for a rewrite: the changes kept take at most a quarter of it (the
// delivery's bound), so the file, which is rewritten once it is mostly changes done with, stays
// well within it.
const ChangeJournal::Bounds ChangeJournal::kBounds{kMaxJournalBytes, kMaxJournalBytes / 4, std::size_t(16) << 20};

ChangeJournal::ChangeJournal(std::filesystem::path file, Bounds bounds) : file_(std::move(file)), bounds_(bounds) {}

ChangeJournal::~ChangeJournal()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool ChangeJournal::ensureOpen()
{
    if (fd_ >= 0)
        return true;
    fd_ = ::open(file_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        writeFailed(errno);
        return false;
    }
    return true;
}

void ChangeJournal::writeFailed(int error)
{
    // Told once: a full disk would say it for every copy.
    if (failed_)
        return;
    failed_ = true;
    host::logError(kTarget, "保留未存储的剪贴板变化失败: " + file_.string() + ": " + std::strerror(error));
}

bool ChangeJournal::append(std::initializer_list<std::string_view> pieces, std::uint64_t *offset)
{
    if (!ensureOpen())
        return false;
    std::vector<iovec> vector;
    std::size_t total = 0;
    for (const std::string_view piece : pieces) {
        vector.push_back({const_cast<char *>(piece.data()), piece.size()});
        total += piece.size();
    }
    if (!writeAll(fd_, std::move(vector))) {
        writeFailed(errno);
        // A line cut short would run into the next one: the file ends where it did.
        [[maybe_unused]] const int cut = ::ftruncate(fd_, off_t(size_));
        return false;
    }
    if (offset)
        *offset = size_;
    size_ += total;
    written_ += total;
    failed_ = false;
    return true;
}

std::size_t ChangeJournal::keptBytes() const
{
    return keptBytes_ + takenOverFrom_.size();
}

bool ChangeJournal::keep(std::uint64_t id, std::string_view payload)
{
    std::lock_guard lock(mutex_);
    if (closed_)
        return false;
    if (payload.size() > bounds_.maxChangeBytes) {
        host::logWarn(kTarget, "剪贴板变化过大，不为下次启动保留: " + std::to_string(payload.size()) + " bytes");
        return false;
    }
    const std::string prefix = "{\"id\":" + std::to_string(id) + ",\"change\":";
    const std::size_t length = prefix.size() + payload.size() + 2;
    const bool mostlyDone = size_ >= bounds_.rewriteFrom && size_ - keptBytes() > size_ / 2;
    if (mostlyDone || size_ + length > bounds_.maxFileBytes)
        rewrite();
    if (size_ + length > bounds_.maxFileBytes)
        return false;
    std::uint64_t offset = 0;
    if (!append({prefix, payload, "}\n"}, &offset))
        return false;
    kept_[id] = {offset, length};
    keptBytes_ += length;
    return true;
}

void ChangeJournal::forget(std::uint64_t id)
{
    std::lock_guard lock(mutex_);
    const auto found = kept_.find(id);
    if (closed_ || found == kept_.end())
        return;
    keptBytes_ -= found->second.length;
    kept_.erase(found);
    if (kept_.empty()) {
        // Nothing left to keep: the file starts again from nothing.
        if (::ftruncate(fd_, 0) == 0) {
            size_ = 0;
            takenOverFrom_.clear();
            return;
        }
    }
    append({"{\"stored\":" + std::to_string(id) + "}\n"});
}

bool ChangeJournal::takeOver(const std::vector<std::string> &payloads, const std::vector<std::filesystem::path> &from)
{
    std::lock_guard lock(mutex_);
    if (closed_)
        return false;
    std::vector<std::uint64_t> written;
    const auto undo = [&] {
        for (const std::uint64_t id : written) {
            keptBytes_ -= kept_[id].length;
            kept_.erase(id);
        }
        return false;
    };
    for (std::size_t i = 0; i < payloads.size(); ++i) {
        const std::uint64_t id = i + 1;
        const std::string prefix = "{\"id\":" + std::to_string(id) + ",\"change\":";
        const std::size_t length = prefix.size() + payloads[i].size() + 2;
        if (payloads[i].size() > bounds_.maxChangeBytes || size_ + length > bounds_.maxFileBytes)
            return undo();
        std::uint64_t offset = 0;
        if (!append({prefix, payloads[i], "}\n"}, &offset))
            return undo();
        kept_[id] = {offset, length};
        keptBytes_ += length;
        written.push_back(id);
    }
    if (!payloads.empty()) {
        const std::string line = takenOverLine(from);
        if (!append({line}))
            return undo();
        takenOverFrom_ = line;
    }
    // From here on this journal holds what they kept.
    for (const auto &file : from) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }
    return true;
}

bool ChangeJournal::rewrite()
{
    std::filesystem::path fresh = file_;
    fresh += ".rewrite";
    const int out = ::open(fresh.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    if (out < 0)
        return false;
    const auto fail = [&] {
        ::close(out);
        ::unlink(fresh.c_str());
        return false;
    };
    std::map<std::uint64_t, Span> moved;
    std::uint64_t size = 0;
    // The line naming the journals taken over counts while changes taken from them are kept.
    const bool takenOverKept = !kept_.empty() && kept_.begin()->first <= kMaxKeptChanges;
    if (takenOverKept && !takenOverFrom_.empty()) {
        if (!writeAll(out, {{takenOverFrom_.data(), takenOverFrom_.size()}}))
            return fail();
        size += takenOverFrom_.size();
    }
    for (const auto &[id, span] : kept_) {
        int error = 0;
        std::string line = utils::readAt(fd_, span.offset, span.length, &error);
        if (error || line.size() != span.length || !writeAll(out, {{line.data(), line.size()}}))
            return fail();
        moved[id] = {size, span.length};
        size += span.length;
    }
    if (::rename(fresh.c_str(), file_.c_str()) != 0)
        return fail();
    ::close(fd_);
    fd_ = out;
    written_ += size;
    size_ = size;
    kept_ = std::move(moved);
    if (!takenOverKept)
        takenOverFrom_.clear();
    return true;
}

std::size_t ChangeJournal::close()
{
    std::lock_guard lock(mutex_);
    if (closed_)
        return kept_.size();
    closed_ = true;
    if (fd_ < 0)
        return kept_.size();
    ::close(fd_);
    fd_ = -1;
    if (kept_.empty()) {
        ::unlink(file_.c_str());
    } else {
        host::logInfo(kTarget, "尚未存储的 " + std::to_string(kept_.size()) + " 条剪贴板变化已保留，下次启动时存储");
    }
    return kept_.size();
}

std::uint64_t ChangeJournal::bytesWritten()
{
    std::lock_guard lock(mutex_);
    return written_;
}

} // namespace vellumine::listener
