#include "host/path_threads.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <limits>
#include <system_error>

namespace vellumine::host {

namespace {

// The group of the work that names no path: it waits on no mount, and takes room of its own.
constexpr MountTable::MountId kNoPath = std::numeric_limits<MountTable::MountId>::max();

// PATH as the order of work goes: one name for the ways of writing one path.
std::string orderName(const std::string &path)
{
    std::filesystem::path absolute(path);
    if (!absolute.is_absolute()) {
        std::error_code error;
        absolute = std::filesystem::current_path(error) / absolute;
    }
    std::string name = absolute.lexically_normal().string();
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    return name;
}

// The folders above an order name, "/" first.
std::vector<std::string> foldersAbove(const std::string &name)
{
    std::vector<std::string> folders;
    for (std::size_t at = name.find('/'); at != std::string::npos && at + 1 < name.size(); at = name.find('/', at + 1))
        folders.push_back(at == 0 ? std::string("/") : name.substr(0, at));
    return folders;
}

// What the order names of the paths below NAME start with.
std::string belowPrefix(const std::string &name)
{
    return name == "/" ? name : name + '/';
}

constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

} // namespace

// Askers of one look that has not started yet; the look answers them all.
struct PathThreads::Shared {
    std::string key;
    std::vector<AnswerFn> answers;
};

struct PathThreads::Piece {
    std::uint64_t serial = 0;
    std::vector<std::string> paths; // order names, each once
    std::vector<std::string> asked; // each as it was asked for
    std::vector<MountWalk> walks;   // one for each path
    std::set<MountId> mounts;       // what it waits on now
    std::function<void()> task;
    PathEffect effect = PathEffect::Changes;
    std::shared_ptr<Shared> shared;
    bool started = false;  // its paths are its own until it finishes
    bool detached = false; // held by a mount no path reaches any more: its paths are not its own
    std::atomic<bool> inTask{false}; // its task runs: what it waits on now is the mount it was placed on

    // What it waits on from now on: the mounts its walks wait on, or the room of the work on no path.
    void waitOnWalks()
    {
        mounts.clear();
        for (const MountWalk &walk : walks)
            mounts.insert(walk.mount());
        if (walks.empty())
            mounts.insert(kNoPath);
    }
};

std::uint64_t PathThreads::PathQueue::first() const
{
    if (running != 0)
        return running;
    return waiting.empty() ? kNone : waiting.front();
}

std::uint64_t PathThreads::PathQueue::firstChange() const
{
    return changes.empty() ? kNone : changes.front();
}

PathThreads::PathThreads(QThreadPool *threads, std::shared_ptr<platform::MountPoints> mounts, MountWalk::LinkReader readLink)
    : threads_(threads), mounts_(std::move(mounts)), readLink_(std::move(readLink))
{
}

std::shared_ptr<const MountTable> PathThreads::mountTable(bool *changed)
{
    auto list = mounts_ ? mounts_->current() : nullptr;
    const bool anew = !mountTable_ || list != mountList_;
    if (anew) {
        mountList_ = list;
        mountTable_ = std::make_shared<const MountTable>(list ? *list : std::vector<platform::MountPoint>());
        leaveGoneMounts(*mountTable_);
    }
    if (changed)
        *changed = anew;
    return mountTable_;
}

void PathThreads::placeOnMounts(Piece &piece, const MountTable &table)
{
    piece.walks.clear();
    for (const std::string &path : piece.asked)
        piece.walks.emplace_back(path, table);
    piece.waitOnWalks();
}

void PathThreads::leaveGoneMounts(const MountTable &table)
{
    const auto gone = [&table](MountId mount) { return mount != kNoPath && !table.reaches(mount); };
    for (const auto &[serial, piece] : waiting_) {
        if (std::none_of(piece->mounts.begin(), piece->mounts.end(), gone))
            continue;
        unqueue(*piece);
        placeOnMounts(*piece, table);
        for (const MountId mount : piece->mounts)
            waitingOnMount_[mount].insert(serial);
    }
    // Its room there stays taken until it ends; what it does meanwhile is on a file system no path
    // leads to, so nothing asked from now on waits for it.
    for (const auto &[serial, piece] : onThreads_) {
        // One still finding its mount goes on to the mount now there, its paths its own.
        if (piece->detached || !piece->inTask || !std::all_of(piece->mounts.begin(), piece->mounts.end(), gone))
            continue;
        piece->detached = true;
        releasePaths(*piece);
    }
}

std::shared_ptr<PathThreads::Piece> PathThreads::enqueue(const Paths &paths, std::function<void()> task, PathEffect effect)
{
    auto piece = std::make_shared<Piece>();
    piece->serial = nextSerial_++;
    piece->task = std::move(task);
    piece->effect = effect;
    const auto table = mountTable();
    for (const std::string &path : paths) {
        if (path.empty())
            continue;
        std::string name = orderName(path);
        if (std::find(piece->paths.begin(), piece->paths.end(), name) != piece->paths.end())
            continue;
        piece->paths.push_back(std::move(name));
        piece->asked.push_back(path);
    }
    placeOnMounts(*piece, *table);
    for (const std::string &path : piece->paths) {
        const auto [found, made] = paths_.try_emplace(path);
        PathQueue &queue = found->second;
        if (made) {
            const auto names = pathNames(path);
            queue.depth = names.size();
            queue.mountDepth = table->mountPointLength(names);
        }
        queue.waiting.push_back(piece->serial);
        if (effect == PathEffect::Changes)
            queue.changes.push_back(piece->serial);
    }
    return piece;
}

void PathThreads::queue(const std::shared_ptr<Piece> &piece)
{
    waiting_[piece->serial] = piece;
    for (const MountId mount : piece->mounts)
        waitingOnMount_[mount].insert(piece->serial);
}

void PathThreads::unqueue(const Piece &piece)
{
    for (const MountId mount : piece.mounts) {
        const auto waiting = waitingOnMount_.find(mount);
        if (waiting == waitingOnMount_.end())
            continue;
        waiting->second.erase(piece.serial);
        if (waiting->second.empty())
            waitingOnMount_.erase(waiting);
    }
}

void PathThreads::start(const Paths &paths, std::function<void()> task, PathEffect effect)
{
    const std::lock_guard lock(mutex_);
    const auto piece = enqueue(paths, std::move(task), effect);
    // What comes after other work for a path sees what that work did: no look made before it counts.
    for (const std::string &path : piece->paths) {
        if (effect == PathEffect::Changes)
            closeLooksAround(path);
        else
            closeLooks(paths_.at(path));
    }
    queue(piece);
    startReady();
}

void PathThreads::closeLooks(PathQueue &queue)
{
    for (const std::string &key : queue.openLooks)
        shared_.erase(key);
    queue.openLooks.clear();
}

void PathThreads::closeLooksAround(const std::string &path)
{
    PathQueue &own = paths_.at(path);
    closeLooks(own);
    for (const std::string &folder : foldersAbove(path))
        if (const auto above = paths_.find(folder); above != paths_.end() && above->second.depth >= own.mountDepth)
            closeLooks(above->second);
    const std::string prefix = belowPrefix(path);
    for (auto below = paths_.lower_bound(prefix); below != paths_.end() && below->first.starts_with(prefix); ++below)
        if (below->first != path)
            closeLooks(below->second);
}

void PathThreads::share(const Paths &paths, const std::string &key, std::function<CommandAnswer()> work, AnswerFn answer)
{
    const std::lock_guard lock(mutex_);
    if (const auto found = shared_.find(key); found != shared_.end()) {
        found->second->answers.push_back(std::move(answer));
        return;
    }
    auto entry = std::make_shared<Shared>();
    entry->key = key;
    entry->answers.push_back(std::move(answer));
    // Once started, the entry has left the map: nobody adds to its answers any more.
    const auto piece = enqueue(paths, [entry, work = std::move(work)] {
        CommandAnswer result;
        try {
            result = work();
        } catch (const std::exception &error) {
            result = CommandAnswer::error(error.what());
        } catch (...) {
            result = CommandAnswer::error("command failed");
        }
        for (const AnswerFn &waiter : entry->answers)
            waiter(result);
    }, PathEffect::Looks);
    piece->shared = entry;
    shared_[key] = entry;
    for (const std::string &path : piece->paths)
        paths_[path].openLooks.insert(key);
    queue(piece);
    startReady();
}

bool PathThreads::full(MountId mount) const
{
    const auto running = runningOnMount_.find(mount);
    return running != runningOnMount_.end() && running->second >= kPerMount;
}

bool PathThreads::mayStart(const Piece &piece) const
{
    for (const MountId mount : piece.mounts)
        if (full(mount))
            return false;
    if (piece.started)
        return true;
    for (const std::string &path : piece.paths) {
        const PathQueue &queue = paths_.at(path);
        if (queue.running != 0 || queue.waiting.front() != piece.serial)
            return false;
    }
    for (const std::string &path : piece.paths)
        if (followsFolders(piece, path))
            return false;
    return true;
}

// A change reaches the paths below it, and the folders above it on its mount see it (their entries,
// the folders it made); what came before must be done first. Looks alone keep no order.
bool PathThreads::followsFolders(const Piece &piece, const std::string &path) const
{
    const PathQueue &own = paths_.at(path);
    const bool changes = piece.effect == PathEffect::Changes;
    for (const std::string &folder : foldersAbove(path)) {
        const auto above = paths_.find(folder);
        if (above == paths_.end())
            continue;
        if (above->second.firstChange() < piece.serial)
            return true;
        if (changes && above->second.depth >= own.mountDepth && above->second.first() < piece.serial)
            return true;
    }
    const std::string prefix = belowPrefix(path);
    for (auto below = paths_.lower_bound(prefix); below != paths_.end() && below->first.starts_with(prefix); ++below) {
        if (below->first == path)
            continue;
        if (changes && below->second.first() < piece.serial)
            return true;
        if (below->second.firstChange() < piece.serial && own.depth >= below->second.mountDepth)
            return true;
    }
    return false;
}

void PathThreads::startReady()
{
    for (auto mount = waitingOnMount_.begin(); mount != waitingOnMount_.end() && onThreads_.size() < std::size_t(kTotal);) {
        std::set<std::uint64_t> &serials = mount->second;
        for (auto serial = serials.begin(); serial != serials.end() && !full(mount->first) && onThreads_.size() < std::size_t(kTotal);) {
            const std::shared_ptr<Piece> piece = waiting_.at(*serial);
            if (!mayStart(*piece)) {
                ++serial;
                continue;
            }
            serial = serials.erase(serial);
            launch(piece);
        }
        mount = serials.empty() ? waitingOnMount_.erase(mount) : std::next(mount);
    }
}

void PathThreads::launch(const std::shared_ptr<Piece> &piece)
{
    waiting_.erase(piece->serial);
    for (const MountId mount : piece->mounts) {
        if (const auto other = waitingOnMount_.find(mount); other != waitingOnMount_.end())
            other->second.erase(piece->serial);
        ++runningOnMount_[mount];
    }
    onThreads_[piece->serial] = piece;
    if (!piece->started) {
        piece->started = true;
        for (const std::string &path : piece->paths) {
            PathQueue &queue = paths_.at(path);
            queue.waiting.pop_front();
            queue.running = piece->serial;
        }
        if (piece->shared) {
            for (const std::string &path : piece->paths)
                paths_.at(path).openLooks.erase(piece->shared->key);
            if (const auto found = shared_.find(piece->shared->key); found != shared_.end() && found->second == piece->shared)
                shared_.erase(found);
        }
    }
    threads_->start([this, piece] { run(piece); });
}

void PathThreads::run(const std::shared_ptr<Piece> &piece)
{
    bool walked = true;
    if (std::any_of(piece->walks.begin(), piece->walks.end(), [](const MountWalk &walk) { return !walk.done(); })) {
        std::shared_ptr<const MountTable> table;
        {
            const std::lock_guard lock(mutex_);
            bool changed = false;
            table = mountTable(&changed);
            if (changed)
                startReady();
        }
        const auto held = [&piece](MountId mount) { return piece->mounts.contains(mount); };
        for (MountWalk &walk : piece->walks) {
            walk.walk(held, *table, readLink_);
            walked = walked && walk.done();
        }
    }
    if (!walked) {
        // A link leads to another mount: the piece waits for room there, its paths still its own.
        const std::lock_guard lock(mutex_);
        leaveThreads(*piece);
        piece->waitOnWalks();
        queue(piece);
        startReady();
        return;
    }
    piece->inTask = true;
    try {
        piece->task();
    } catch (...) {
        // Tasks answer their own failures; nothing may stop the mount's room from coming back.
    }
    // What the task held goes here, never under the lock.
    piece->task = nullptr;
    finished(piece);
}

void PathThreads::leaveThreads(const Piece &piece)
{
    for (const MountId mount : piece.mounts)
        if (const auto running = runningOnMount_.find(mount); running != runningOnMount_.end() && --running->second == 0)
            runningOnMount_.erase(running);
    onThreads_.erase(piece.serial);
}

void PathThreads::finished(const std::shared_ptr<Piece> &piece)
{
    const std::lock_guard lock(mutex_);
    leaveThreads(*piece);
    if (!piece->detached)
        releasePaths(*piece);
    startReady();
}

void PathThreads::releasePaths(const Piece &piece)
{
    for (const std::string &path : piece.paths) {
        PathQueue &queue = paths_.at(path);
        queue.running = 0;
        // Its changes end in the order they started, one at a time.
        if (piece.effect == PathEffect::Changes)
            queue.changes.pop_front();
        forgetPath(path);
    }
}

void PathThreads::forgetPath(const std::string &path)
{
    const auto found = paths_.find(path);
    if (found != paths_.end() && found->second.running == 0 && found->second.waiting.empty() && found->second.openLooks.empty())
        paths_.erase(found);
}

std::size_t PathThreads::waiting() const
{
    const std::lock_guard lock(mutex_);
    return waiting_.size();
}

std::size_t PathThreads::running() const
{
    const std::lock_guard lock(mutex_);
    return onThreads_.size();
}

} // namespace vellumine::host
