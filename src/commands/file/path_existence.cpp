#include "commands/file/path_existence.h"

#include "host/command_args.h"
#include "host/command_table.h"
#include "host/path_threads.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>

namespace vellumine::commands::file {

namespace {

constexpr const char *kCheckPathsExist = "check_paths_exist";

// A path's look that has not answered by then (a hung mount) is answered null, as not found out.
constexpr std::chrono::milliseconds kPathsUnansweredAfter{2000};

// The answers of one call's paths as they come in; the call is answered once all are in, or once
// the bound has passed with what is in by then.
class Gathered {
public:
    Gathered(std::size_t count, host::AnswerFn answer) : found_(count, nullptr), left_(count), answer_(std::move(answer)) {}

    void set(std::size_t index, nlohmann::json exists)
    {
        std::unique_lock lock(mutex_);
        if (answered_)
            return;
        found_[index] = std::move(exists);
        if (--left_ == 0)
            answer(lock);
    }
    void giveUp()
    {
        std::unique_lock lock(mutex_);
        if (!answered_)
            answer(lock);
    }

private:
    void answer(std::unique_lock<std::mutex> &lock)
    {
        answered_ = true;
        nlohmann::json found = std::move(found_);
        lock.unlock();
        answer_(host::CommandAnswer::success(std::move(found)));
    }

    std::mutex mutex_;
    std::vector<nlohmann::json> found_;
    std::size_t left_;
    host::AnswerFn answer_;
    bool answered_ = false;
};

// True when PATH (a JSON text) exists, false when it does not, null when that could not be found out
// (no permission, not a text, empty).
nlohmann::json pathExists(const nlohmann::json &path)
{
    if (!path.is_string() || path.get_ref<const std::string &>().empty())
        return nullptr;
    std::error_code error;
    const bool exists = std::filesystem::exists(path.get_ref<const std::string &>(), error);
    if (error)
        return nullptr;
    return exists;
}

} // namespace

void registerPathExistenceCommands(host::CommandTable &table, host::PathThreads &threads)
{
    // A file row may name a file on a hung mount: each path is looked at on its own, on the path
    // threads with the other work for its mount, and the same path asked for again while its look
    // waits is looked at once.
    table.addDeferred(kCheckPathsExist, [&threads](const nlohmann::json &args, const host::CallContext &,
                                                    host::AnswerFn answer) {
        const host::CommandArgs taken(args, kCheckPathsExist);
        const nlohmann::json &paths = taken.value("paths");
        if (!paths.is_array())
            taken.fail("paths", "invalid type: " + host::describeJsonValue(paths) + ", expected a sequence");
        auto gathered = std::make_shared<Gathered>(paths.size(), std::move(answer));
        if (paths.empty()) {
            gathered->giveUp();
            return;
        }
        // What a hung mount holds is answered as not found out; the look goes on for the next call.
        QTimer::singleShot(kPathsUnansweredAfter, QCoreApplication::instance(), [gathered] { gathered->giveUp(); });
        for (std::size_t index = 0; index < paths.size(); ++index) {
            const nlohmann::json &path = paths[index];
            if (!path.is_string() || path.get_ref<const std::string &>().empty()) {
                gathered->set(index, nullptr);
                continue;
            }
            const std::string &text = path.get_ref<const std::string &>();
            threads.share({text}, std::string(kCheckPathsExist) + '\n' + text,
                          [path] { return host::CommandAnswer::success(pathExists(path)); },
                          // A look still held by a hung mount keeps nothing of a call answered meanwhile.
                          [weak = std::weak_ptr(gathered), index](host::CommandAnswer found) {
                              if (const auto gathering = weak.lock())
                                  gathering->set(index, std::move(found.value));
                          });
        }
    }, host::CommandLane::Paths);
}

} // namespace vellumine::commands::file
