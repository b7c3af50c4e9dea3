#pragma once

#include "listener/image_utils.h"
#include "listener/read_retry.h"
#include "platform/clipboard_backend.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vellumine::listener {

// What the change handler needs of the application.
struct HandlerContext {
    // clipboard-change to the list page, with what a log line may say of it (empty: what the payload
    // tells). False when it is not taken: the program is ending.
    std::function<bool(nlohmann::json payload, const std::string &about)> broadcast;
    SettingReader settings;                                        // settings.json, read at the moment
    // Where images go while `imageBasePath` names no folder: its `images`, the folder a first start
    // stores in the setting.
    std::string localDataFolder;
    std::function<std::chrono::system_clock::time_point()> now = std::chrono::system_clock::now;
    std::function<ReadRetrySchedule::Clock::time_point()> steadyNow = ReadRetrySchedule::Clock::now;
};

// Reacts to one clipboard update on the watcher thread: a file list first, else text, else an
// image (saved as a JPEG only while `enableImageSave` is true), and broadcasts what it found with
// the time it was read. A copy its owner marks secret is not recorded. A copy whose owner did not
// answer is read again later, until a newer update replaces it.
class ClipboardChangeHandler {
public:
    ClipboardChangeHandler(HandlerContext app, std::unique_ptr<platform::ClipboardBackend> clipboard);

    void handleClipboardChange();
    // Has what saves cut short (a kill, an end that left a save behind) left in the picture folder
    // removed, beside the watch: the next picture may be long in coming.
    void tidyPictureFolder();
    // Reads the unanswered copy again when its time has come; the watcher calls it when idle.
    void retryUnansweredRead();

private:
    struct UnansweredRead {
        platform::ReadProblem silence;
        ReadRetrySchedule schedule;
    };
    enum class Secrecy { Open, Secret, Unread };
    // Reads the change and broadcasts what it holds; the owner's silence is handed back.
    std::optional<platform::ReadProblem> readChange();
    // Whether the owner marks its copy secret (logged once when it does); SILENCE is set when the
    // mark could not be read because the owner is silent.
    Secrecy secrecy(std::optional<platform::ReadProblem> &silence);

    HandlerContext app_;
    std::unique_ptr<platform::ClipboardBackend> clipboard_;
    std::optional<UnansweredRead> unanswered_;
};

// The payloads, keys in sorted order. COPYTIME is when the copy was read, in ms since the epoch:
// the list stores that as the row's time, however long the row takes to be stored.
nlohmann::json filePayload(const std::vector<std::string> &paths, std::int64_t copyTime);
nlohmann::json textPayload(std::string text, std::int64_t copyTime);
nlohmann::json imagePayload(const std::string &path, std::int64_t copyTime);
// A picture that was read but could not be saved: FAILURE says why, for the list to tell the user.
nlohmann::json imageFailurePayload(const std::string &failure);

} // namespace vellumine::listener
