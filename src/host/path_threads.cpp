#include "host/path_threads.h"

#include <exception>
#include <set>
#include <vector>

namespace vellumine::host {

// Askers of one look that has not started yet. Each owner that asked has a piece waiting for it, so
// that it starts in whichever share frees first; the first to start answers them all, and later
// askers make a new one: every answer comes from a look made after it was asked for.
struct PathThreads::Shared {
    std::vector<AnswerFn> answers;
    std::set<std::string> owners;
    bool started = false;
};

PathThreads::PathThreads(QThreadPool *threads) : threads_(threads) {}

void PathThreads::start(const std::string &owner, const std::string &path, std::function<void()> task)
{
    const std::lock_guard lock(mutex_);
    waiting_[owner].push_back({owner, path, std::move(task), nullptr, {}});
    startReady();
}

void PathThreads::share(const std::string &owner, const std::string &path, const std::string &key,
                        std::function<CommandAnswer()> work, AnswerFn answer)
{
    const std::lock_guard lock(mutex_);
    std::shared_ptr<Shared> &entry = shared_[key];
    if (!entry)
        entry = std::make_shared<Shared>();
    entry->answers.push_back(std::move(answer));
    if (!entry->owners.insert(owner).second)
        return;
    // Started, the entry has left the map: nobody adds to its answers any more.
    auto run = [entry, work] {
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
    };
    waiting_[owner].push_back({owner, path, std::move(run), entry, key});
    startReady();
}

void PathThreads::startReady()
{
    for (auto queue = waiting_.begin(); queue != waiting_.end();) {
        int &running = runningByOwner_[queue->first];
        for (auto piece = queue->second.begin(); piece != queue->second.end() && running < kPerOwner;) {
            // Its look has started in another share.
            if (piece->shared && piece->shared->started) {
                piece = queue->second.erase(piece);
                continue;
            }
            if (!piece->path.empty() && runningByPath_.contains(piece->path)) {
                ++piece;
                continue;
            }
            if (piece->shared) {
                piece->shared->started = true;
                if (const auto found = shared_.find(piece->key); found != shared_.end() && found->second == piece->shared)
                    shared_.erase(found);
            }
            ++running;
            ++running_;
            if (!piece->path.empty())
                ++runningByPath_[piece->path];
            threads_->start([this, started = std::move(*piece)] {
                try {
                    started.task();
                } catch (...) {
                    // Tasks answer their own failures; nothing may stop the share from coming back.
                }
                finished(started);
            });
            piece = queue->second.erase(piece);
        }
        if (running == 0)
            runningByOwner_.erase(queue->first);
        queue = queue->second.empty() ? waiting_.erase(queue) : std::next(queue);
    }
}

void PathThreads::finished(const Piece &piece)
{
    const std::lock_guard lock(mutex_);
    if (const auto owner = runningByOwner_.find(piece.owner); owner != runningByOwner_.end() && --owner->second == 0)
        runningByOwner_.erase(owner);
    if (const auto path = runningByPath_.find(piece.path); path != runningByPath_.end() && --path->second == 0)
        runningByPath_.erase(path);
    --running_;
    startReady();
}

std::size_t PathThreads::waiting() const
{
    const std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const auto &[owner, queue] : waiting_)
        count += queue.size();
    return count;
}

std::size_t PathThreads::running() const
{
    const std::lock_guard lock(mutex_);
    return running_;
}

} // namespace vellumine::host
