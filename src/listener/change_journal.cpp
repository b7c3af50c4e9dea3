#include "listener/change_journal.h"

#include "host/log.h"
#include "listener/change_description.h"
#include "listener/unstored_journal.h"
#include "host/services/descriptor_read.h"
#include "host/services/descriptor_write.h"

#include <cerrno>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace vellumine::listener {

namespace {

constexpr std::string_view kTarget = "vellumine_lib::listener";
constexpr std::string_view kTooLarge = "剪贴板变化过大，不为下次启动保留: ";
// What the end loses with the run: a change the writer never came to, and one whose write failed.
constexpr std::string_view kNotWritten = "程序退出，放弃尚未写入磁盘的剪贴板变化: ";
constexpr std::string_view kWriteFailed = "程序退出，未能为下次启动保留剪贴板变化: ";

// Writes the pieces whole, however the system splits the write; false with errno set when it fails
// (EIO for a write that wrote nothing, which would else be tried for ever).
bool writeAll(int fd, std::vector<iovec> pieces)
{
    std::size_t first = 0;
    while (first < pieces.size()) {
        const ssize_t written = ::writev(fd, pieces.data() + first, int(std::min<std::size_t>(pieces.size() - first, IOV_MAX)));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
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

// What a kept change's line starts with; "}\n" ends it.
std::string changeLineStart(std::uint64_t id)
{
    return "{\"id\":" + std::to_string(id) + ",\"change\":";
}

std::string takenOverLine(const std::vector<std::filesystem::path> &from)
{
    nlohmann::json names = nlohmann::json::array();
    for (const auto &file : from)
        names.push_back(file.filename().string());
    return nlohmann::json{{"taken_over", names}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

} // namespace

// The reader's bound, with room for a rewrite: the changes kept take at most a quarter of it, so
// the file, which is rewritten once it is mostly changes done with, stays well within it.
const ChangeJournal::Bounds ChangeJournal::kBounds{kMaxJournalBytes, kMaxJournalLineBytes, std::size_t(16) << 20};

struct ChangeJournal::State {
    struct Work {
        enum class Kind { Keep, Forget, TakeOver, Close };
        explicit Work(Kind kind = Kind::Close) : kind(kind) {}
        Kind kind;
        std::uint64_t id = 0;
        std::shared_ptr<const nlohmann::json> payload; // Keep
        std::string about;                             // Keep
        // TakeOver: the caller's, which waits until they are written.
        const KeptChanges *kept = nullptr;
        std::shared_ptr<std::promise<bool>> done;
    };
    struct Span {
        std::uint64_t offset;
        std::size_t length;
        std::string about;
    };

    State(std::filesystem::path file, Bounds bounds) : file_(std::move(file)), bounds_(bounds) {}
    void push(Work work);
    bool forget(std::uint64_t id);
    bool finish(std::chrono::milliseconds bound);
    void logUnwrittenGivenUp();
    void run();
    // On the writer thread.
    void write(std::uint64_t id, const nlohmann::json &payload, const std::string &about);
    // Logs WHY and ABOUT for change ID, which is not kept for the next start, unless the delivery let
    // go of it meanwhile (it said so then, or the change is stored).
    void tellNotKept(std::uint64_t id, std::string_view why, const std::string &about);
    // The write of change ID is over; one that FAILED is told at the end, unless it is done with by
    // then.
    void writeEnded(std::uint64_t id, const std::string &about, bool failed);
    // Whether the delivery has let go of change ID and the writer has not come to it yet; with the
    // mutex held.
    bool forgetQueued(std::uint64_t id) const;
    void drop(std::uint64_t id);
    bool moveIn(const KeptChanges &kept);
    void shut();
    bool ensureOpen();
    bool append(std::initializer_list<std::string_view> pieces, std::uint64_t *offset = nullptr);
    void writeFailed(int error);
    // FIRST, a line of its own, goes first into the new file.
    bool rewrite(std::initializer_list<std::string_view> first = {});
    std::size_t keptBytes() const;

    const std::filesystem::path file_;
    const Bounds bounds_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Work> queue_;
    bool closed_ = false; // nothing more is taken
    bool ended_ = false;  // the writer is done
    std::atomic<std::uint64_t> written_{0};
    std::set<std::uint64_t> told_; // said not to be kept, until forgotten
    // Those whose write failed, until forgotten; and the one being written.
    std::map<std::uint64_t, std::string> unwritten_;
    std::optional<std::pair<std::uint64_t, std::string>> writing_;
    bool givenUp_ = false; // the end told what is not written: the writer tells nothing more

    // The writer thread's own.
    int fd_ = -1;
    bool failed_ = false; // a write failed: told once
    std::uint64_t size_ = 0;
    std::map<std::uint64_t, Span> kept_; // by id
    std::size_t keptBytes_ = 0;
    std::string takenOverFrom_; // the line naming the journals taken over, while it counts
    std::uint64_t rewriteAgainFrom_ = 0; // after a rewrite that failed: the size to try again from
};

ChangeJournal::ChangeJournal(std::filesystem::path file, Bounds bounds)
    : state_(std::make_shared<State>(std::move(file), bounds)), writer_([state = state_] { state->run(); })
{
}

ChangeJournal::~ChangeJournal()
{
    close();
    if (state_->finish(std::chrono::seconds(1))) {
        writer_.join();
        return;
    }
    // Held by a hung disk: the program ends without it.
    state_->logUnwrittenGivenUp();
    writer_.detach();
}

std::uint64_t ChangeJournal::bytesWritten() const
{
    return state_->written_.load();
}

void ChangeJournal::State::push(Work work)
{
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            if (work.done)
                work.done->set_value(false);
            return;
        }
        if (work.kind == Work::Kind::Close)
            closed_ = true;
        queue_.push_back(std::move(work));
    }
    changed_.notify_all();
}

void ChangeJournal::keep(std::uint64_t id, std::shared_ptr<const nlohmann::json> payload, std::string about)
{
    State::Work work{State::Work::Kind::Keep};
    work.id = id;
    work.about = about.empty() ? describeChange(*payload) : std::move(about);
    work.payload = std::move(payload);
    state_->push(std::move(work));
}

bool ChangeJournal::forget(std::uint64_t id)
{
    return state_->forget(id);
}

bool ChangeJournal::State::forget(std::uint64_t id)
{
    {
        std::lock_guard lock(mutex_);
        if (closed_)
            return false;
        // Not in the file: nothing to say of it there.
        if (told_.erase(id) > 0)
            return true;
        unwritten_.erase(id);
        // Not written yet: it never is.
        const auto queued = std::find_if(queue_.rbegin(), queue_.rend(),
                                         [id](const Work &work) { return work.kind == Work::Kind::Keep && work.id == id; });
        if (queued != queue_.rend()) {
            queue_.erase(std::next(queued).base());
            return false;
        }
    }
    Work work{Work::Kind::Forget};
    work.id = id;
    push(std::move(work));
    return false;
}

void ChangeJournal::logUnwrittenGivenUp()
{
    state_->logUnwrittenGivenUp();
}

void ChangeJournal::State::logUnwrittenGivenUp()
{
    std::vector<std::string> lines;
    {
        std::lock_guard lock(mutex_);
        for (const auto &[id, about] : unwritten_)
            lines.push_back(std::string(kWriteFailed) + about);
        if (writing_)
            lines.push_back(std::string(kNotWritten) + writing_->second + ", being written");
        for (const Work &work : queue_)
            if (work.kind == Work::Kind::Keep)
                lines.push_back(std::string(kNotWritten) + work.about);
        // Told once: the writer, should it go on, has nothing left to tell.
        givenUp_ = true;
        writing_.reset();
        std::erase_if(queue_, [](const Work &work) { return work.kind == Work::Kind::Keep; });
        unwritten_.clear();
    }
    for (const std::string &line : lines)
        host::logWarn(kTarget, line);
}

void ChangeJournal::State::tellNotKept(std::uint64_t id, std::string_view why, const std::string &about)
{
    {
        std::lock_guard lock(mutex_);
        if (givenUp_ || forgetQueued(id))
            return;
        told_.insert(id);
    }
    host::logWarn(kTarget, std::string(why) + about);
}

bool ChangeJournal::State::forgetQueued(std::uint64_t id) const
{
    return std::any_of(queue_.begin(), queue_.end(), [id](const Work &work) { return work.kind == Work::Kind::Forget && work.id == id; });
}

void ChangeJournal::State::writeEnded(std::uint64_t id, const std::string &about, bool failed)
{
    std::lock_guard lock(mutex_);
    writing_.reset();
    if (!failed || givenUp_ || told_.contains(id))
        return;
    // Forgotten meanwhile: stored, or let go and told.
    if (!forgetQueued(id))
        unwritten_[id] = about;
}

bool ChangeJournal::takeOver(const KeptChanges &kept)
{
    State::Work work{State::Work::Kind::TakeOver};
    work.kept = &kept;
    work.done = std::make_shared<std::promise<bool>>();
    std::future<bool> done = work.done->get_future();
    state_->push(std::move(work));
    return done.get();
}

void ChangeJournal::close()
{
    state_->push(State::Work{State::Work::Kind::Close});
}

bool ChangeJournal::finish(std::chrono::milliseconds bound)
{
    return state_->finish(bound);
}

bool ChangeJournal::State::finish(std::chrono::milliseconds bound)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [this] { return ended_; });
}

void ChangeJournal::State::run()
{
    for (;;) {
        Work work;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !queue_.empty(); });
            work = std::move(queue_.front());
            queue_.pop_front();
            if (work.kind == Work::Kind::Keep)
                writing_.emplace(work.id, work.about);
            else if (work.kind == Work::Kind::Forget)
                unwritten_.erase(work.id);
        }
        switch (work.kind) {
        case Work::Kind::Keep:
            write(work.id, *work.payload, work.about);
            break;
        case Work::Kind::Forget:
            drop(work.id);
            break;
        case Work::Kind::TakeOver:
            work.done->set_value(moveIn(*work.kept));
            break;
        case Work::Kind::Close:
            shut();
            {
                std::lock_guard lock(mutex_);
                ended_ = true;
            }
            changed_.notify_all();
            return;
        }
    }
}

bool ChangeJournal::State::ensureOpen()
{
    if (fd_ >= 0)
        return true;
    // A new name (numbered after every journal found): what stands there is no journal of this run.
    fd_ = ::open(file_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_APPEND | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        writeFailed(errno);
        return false;
    }
    return true;
}

void ChangeJournal::State::writeFailed(int error)
{
    // Told once: a full disk would say it for every copy.
    if (failed_)
        return;
    failed_ = true;
    host::logError(kTarget, "保留未存储的剪贴板变化失败: " + file_.string() + ": " + std::strerror(error));
}

bool ChangeJournal::State::append(std::initializer_list<std::string_view> pieces, std::uint64_t *offset)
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

std::size_t ChangeJournal::State::keptBytes() const
{
    return keptBytes_ + takenOverFrom_.size();
}

void ChangeJournal::State::write(std::uint64_t id, const nlohmann::json &payload, const std::string &about)
{
    const std::string text = journalText(payload);
    const std::string prefix = changeLineStart(id);
    const std::size_t length = prefix.size() + text.size() + 2;
    if (length > bounds_.maxKeptBytes || length > bounds_.maxFileBytes) {
        tellNotKept(id, kTooLarge, about);
        writeEnded(id, about, false);
        return;
    }
    // The newest is kept: the oldest make room for it.
    while (!kept_.empty() && keptBytes() + length > bounds_.maxKeptBytes) {
        const auto oldest = kept_.begin();
        tellNotKept(oldest->first, kOldestLetGo, oldest->second.about);
        drop(oldest->first);
    }
    const bool mostlyDone = size_ >= std::max<std::uint64_t>(bounds_.rewriteFrom, rewriteAgainFrom_) && size_ - keptBytes() > size_ / 2;
    if (mostlyDone || size_ + length > bounds_.maxFileBytes) {
        // The change goes into the new file, first: until it has the journal's name, the old one
        // still holds the others.
        if (ensureOpen() && rewrite({prefix, text, "}\n"})) {
            kept_[id] = {0, length, about};
            keptBytes_ += length;
            writeEnded(id, about, false);
            return;
        }
        // A disk with room for a line but not for the whole file: not tried again for every copy.
        rewriteAgainFrom_ = size_ + bounds_.rewriteFrom;
        // Told by the write that failed.
        if (size_ + length > bounds_.maxFileBytes) {
            writeEnded(id, about, true);
            return;
        }
    }
    std::uint64_t offset = 0;
    if (!append({prefix, text, "}\n"}, &offset)) {
        writeEnded(id, about, true);
        return;
    }
    kept_[id] = {offset, length, about};
    keptBytes_ += length;
    writeEnded(id, about, false);
}

void ChangeJournal::State::drop(std::uint64_t id)
{
    const auto found = kept_.find(id);
    if (found == kept_.end())
        return;
    keptBytes_ -= found->second.length;
    kept_.erase(found);
    if (kept_.empty() && fd_ >= 0 && ::ftruncate(fd_, 0) == 0) {
        // Nothing left to keep: the file starts again from nothing.
        size_ = 0;
        rewriteAgainFrom_ = 0;
        takenOverFrom_.clear();
        return;
    }
    append({"{\"stored\":" + std::to_string(id) + "}\n"});
}

bool ChangeJournal::State::moveIn(const KeptChanges &kept)
{
    const std::vector<nlohmann::json> &payloads = kept.changes;
    const std::size_t oldest = firstTakenOver(payloads.size());
    const auto idOf = [oldest](std::size_t index) { return std::uint64_t(index - oldest + 1); };
    const auto lineLength = [&](std::size_t index) {
        return changeLineStart(idOf(index)).size() + journalText(payloads[index]).size() + 2;
    };
    const std::string line = takenOverLine(kept.files);
    // As for a change read in this run, the bound keeps the newest: the oldest taken over go first.
    // One that alone is past it costs only itself.
    std::vector<std::size_t> taken; // newest first
    // Those not taken, oldest first once reversed, and why: told once the files are let go, which
    // until then still keep them.
    std::vector<std::pair<std::size_t, std::string_view>> notTaken;
    std::size_t bytes = line.size();
    std::size_t i = payloads.size();
    for (; i > oldest; --i) {
        const std::size_t length = lineLength(i - 1);
        if (length + line.size() > bounds_.maxKeptBytes) {
            notTaken.emplace_back(i - 1, kTooLarge);
            continue;
        }
        if (keptBytes() + bytes + length > bounds_.maxKeptBytes)
            break;
        bytes += length;
        taken.push_back(i - 1);
    }
    for (; i > oldest; --i)
        notTaken.emplace_back(i - 1, kOldestLetGo);
    std::reverse(notTaken.begin(), notTaken.end());
    if (size_ + bytes > bounds_.maxFileBytes)
        rewrite();
    if (size_ + bytes > bounds_.maxFileBytes)
        return false;
    std::vector<std::uint64_t> written;
    const auto undo = [&] {
        for (const std::uint64_t id : written)
            drop(id);
        return false;
    };
    for (auto index = taken.rbegin(); index != taken.rend(); ++index) {
        const std::uint64_t id = idOf(*index);
        const std::string prefix = changeLineStart(id);
        const std::string text = journalText(payloads[*index]);
        const std::size_t length = prefix.size() + text.size() + 2;
        std::uint64_t offset = 0;
        if (!append({prefix, text, "}\n"}, &offset))
            return undo();
        kept_[id] = {offset, length, describeChange(payloads[*index])};
        keptBytes_ += length;
        written.push_back(id);
    }
    if (!written.empty()) {
        if (!append({line}))
            return undo();
        takenOverFrom_ = line;
    }
    // From here on this journal holds what they kept.
    letGoOf(kept);
    for (const auto &[index, why] : notTaken)
        tellNotKept(idOf(index), why, describeChange(payloads[index]));
    return true;
}

bool ChangeJournal::State::rewrite(std::initializer_list<std::string_view> first)
{
    const std::filesystem::path fresh = journalRewritePath(file_);
    // One a failed rewrite of this run left; never a file through a link.
    ::unlink(fresh.c_str());
    const int out = ::open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_APPEND | O_CLOEXEC, 0600);
    if (out < 0) {
        writeFailed(errno);
        return false;
    }
    const auto fail = [&](int error) {
        writeFailed(error);
        ::close(out);
        ::unlink(fresh.c_str());
        return false;
    };
    std::map<std::uint64_t, Span> moved;
    std::uint64_t size = 0;
    for (const std::string_view piece : first) {
        if (const int error = host::writeAll(out, piece))
            return fail(error);
        size += piece.size();
    }
    // The line naming the journals taken over counts while changes taken from them are kept.
    const bool takenOverKept = !kept_.empty() && kept_.begin()->first <= kMaxKeptChanges;
    if (takenOverKept && !takenOverFrom_.empty()) {
        if (const int error = host::writeAll(out, takenOverFrom_))
            return fail(error);
        size += takenOverFrom_.size();
    }
    for (const auto &[id, span] : kept_) {
        int error = 0;
        std::string line = host::readAt(fd_, span.offset, span.length, &error);
        if (!error && line.size() != span.length)
            error = EIO;
        if (error || (error = host::writeAll(out, line)) != 0)
            return fail(error);
        moved[id] = {size, span.length, span.about};
        size += span.length;
    }
    if (::rename(fresh.c_str(), file_.c_str()) != 0)
        return fail(errno);
    ::close(fd_);
    fd_ = out;
    written_ += size;
    size_ = size;
    kept_ = std::move(moved);
    if (!takenOverKept)
        takenOverFrom_.clear();
    failed_ = false;
    rewriteAgainFrom_ = 0;
    return true;
}

void ChangeJournal::State::shut()
{
    std::map<std::uint64_t, std::string> unwritten;
    {
        std::lock_guard lock(mutex_);
        unwritten.swap(unwritten_);
    }
    // Their failed writes were told once for all; now each is lost.
    for (const auto &[id, about] : unwritten)
        host::logWarn(kTarget, std::string(kWriteFailed) + about);
    if (fd_ < 0)
        return;
    ::close(fd_);
    fd_ = -1;
    if (kept_.empty())
        ::unlink(file_.c_str());
    else
        host::logInfo(kTarget, "尚未存储的 " + std::to_string(kept_.size()) + " 条剪贴板变化已保留，下次启动时存储");
}

} // namespace vellumine::listener
