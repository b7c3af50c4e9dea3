#include "listener/handler.h"

#include "host/log.h"
#include "host/utf8_decoder.h"
#include "listener/change_description.h"
#include "listener/copies_in_hand.h"
#include "listener/file_list_json.h"
#include "listener/picture_leftovers.h"

#include <QByteArrayView>

#include <cstdio>

namespace vellumine::listener {

namespace {

constexpr std::string_view kTarget = "vellumine_lib::listener::handler";

// Copied texts and file paths stay out of the log; their size tells enough.
std::string sizeNote(std::size_t count, const char *unit)
{
    return "<" + std::to_string(count) + " " + unit + ">";
}

std::size_t utf16Length(const std::string &utf8)
{
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if ((c & 0xC0) != 0x80)
            units += c >= 0xF0 ? 2 : 1;
    }
    return units;
}

std::string windowId(std::uint32_t window)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", window);
    return text;
}

std::string sourceOf(const platform::ReadProblem &problem)
{
    return "target " + problem.target + ", owner " + windowId(problem.owner);
}

// Logs why a read gave up, unless the owner was only silent: that is handed back for a retry.
// Either ends the handling of this change.
std::optional<platform::ReadProblem> silenceOrLog(const platform::ReadProblem &problem)
{
    using Kind = platform::ReadProblem::Kind;
    switch (problem.kind) {
    case Kind::OwnerSilent:
        return problem;
    case Kind::DataTooLarge:
        host::logWarn(kTarget, "剪贴板内容超过 " + std::to_string(problem.limit) + " 字节，放弃读取: " + sourceOf(problem));
        break;
    case Kind::ImageTooLarge:
        host::logError(kTarget, "剪贴板图片过大，未读取: " + std::to_string(problem.width) + " x " +
                                    std::to_string(problem.height) + ", " + sourceOf(problem));
        break;
    }
    return std::nullopt;
}

// A copy read as the program ends, after the copies were handed over for the next start.
constexpr std::string_view kTooLate = "程序正在退出，不再保留剪贴板变化: ";

// Hands PAYLOAD on, or gives it up with HAND once the program is ending.
void handOn(const HandlerContext &app, nlohmann::json payload, CopiesInHand::Hold &hand)
{
    const std::string about = describeChange(payload);
    hand.describe(about);
    if (!app.broadcast(std::move(payload), about))
        hand.giveUp(kTooLate);
}

bool imageSavingOn(const SettingReader &settings)
{
    try {
        const nlohmann::json value = settings("enableImageSave");
        return value.is_boolean() && value.get<bool>();
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

nlohmann::json filePayload(const std::vector<std::string> &paths, std::int64_t copyTime)
{
    return {{"copy_time", copyTime}, {"file_path", fileListJson(paths)}, {"type", "file"}};
}

nlohmann::json textPayload(std::string text, std::int64_t copyTime)
{
    return {{"content", std::move(text)}, {"copy_time", copyTime}, {"type", "text"}};
}

nlohmann::json imagePayload(const std::string &path, std::int64_t copyTime)
{
    return {{"copy_time", copyTime}, {"file_path", path}, {"type", "image"}};
}

nlohmann::json imageFailurePayload(const std::string &failure)
{
    return {{"save_error", failure}, {"type", "image"}};
}

ClipboardChangeHandler::ClipboardChangeHandler(HandlerContext app, std::unique_ptr<platform::ClipboardBackend> clipboard)
    : app_(std::move(app)), clipboard_(std::move(clipboard))
{
}

void ClipboardChangeHandler::handleClipboardChange()
{
    // A newer copy replaces the one still owed.
    if (unanswered_) {
        host::logInfo(kTarget, "剪贴板已变化，不再重试读取: " + sourceOf(unanswered_->silence));
        unanswered_.reset();
    }
    if (const auto silence = readChange()) {
        host::logWarn(kTarget, "剪贴板所有者未响应，稍后重试读取: " + sourceOf(*silence));
        unanswered_.emplace(UnansweredRead{*silence, ReadRetrySchedule(app_.steadyNow())});
    }
}

void ClipboardChangeHandler::tidyPictureFolder()
{
    if (const auto folder = imageFolderPath(app_.settings, app_.localDataFolder))
        tidyPictureFolderOnce(*folder);
}

void ClipboardChangeHandler::retryUnansweredRead()
{
    if (!unanswered_ || !unanswered_->schedule.due(app_.steadyNow()))
        return;
    // Taken out first: a read that throws is not tried again and again.
    UnansweredRead pending = std::move(*unanswered_);
    unanswered_.reset();
    const auto silence = readChange();
    if (!silence) {
        host::logInfo(kTarget, "剪贴板所有者已响应，重试读取完成: owner " + windowId(pending.silence.owner));
        return;
    }
    if (!pending.schedule.again(app_.steadyNow())) {
        host::logWarn(kTarget, "剪贴板所有者未响应，放弃读取: " + sourceOf(*silence));
        return;
    }
    pending.silence = *silence;
    unanswered_ = std::move(pending);
}

ClipboardChangeHandler::Secrecy ClipboardChangeHandler::secrecy(std::optional<platform::ReadProblem> &silence)
{
    const auto mark = clipboard_->readSecretMark();
    if (mark.problem) {
        silence = silenceOrLog(*mark.problem);
        return Secrecy::Unread;
    }
    if (!mark.value || !*mark.value)
        return Secrecy::Open;
    host::logInfo(kTarget, "剪贴板内容被所有者标记为机密，不记录");
    return Secrecy::Secret;
}

std::optional<platform::ReadProblem> ClipboardChangeHandler::readChange()
{
    // The mark is read before the content and again after it: a password manager that copies over
    // the copy being read must not have its text taken for the one before.
    std::optional<platform::ReadProblem> silence;
    if (secrecy(silence) != Secrecy::Open)
        return silence;
    // The clock's time of the read, as it stands: the order of the copies is kept apart from it.
    const auto readAt = app_.now();
    const auto copyTime = std::int64_t(std::chrono::duration_cast<std::chrono::milliseconds>(readAt.time_since_epoch()).count());

    // Until it is handed on: an end that cannot wait for this watcher names the copy it gives up.
    auto hand = copiesInHand().hold("type file, being read");
    auto files = clipboard_->readFileList();
    if (files.value) {
        if (secrecy(silence) != Secrecy::Open)
            return silence;
        host::logInfo(kTarget, "检测到剪贴板有复制到新的文件，files:" + sizeNote(files.value->size(), "files"));
        handOn(app_, filePayload(*files.value, copyTime), hand);
        return std::nullopt;
    }
    if (files.problem)
        return silenceOrLog(*files.problem);
    hand.describe("type text, being read");
    auto text = clipboard_->readText();
    if (text.value) {
        if (secrecy(silence) != Secrecy::Open)
            return silence;
        // An owner's broken UTF-8: one U+FFFD for each maximal invalid subsequence.
        if (!QByteArrayView(text.value->data(), qsizetype(text.value->size())).isValidUtf8())
            *text.value = host::replaceInvalidUtf8(*text.value);
        host::logInfo(kTarget, "检测到剪贴板有复制到新的文本，text:" + sizeNote(utf16Length(*text.value), "characters"));
        handOn(app_, textPayload(std::move(*text.value), copyTime), hand);
        return std::nullopt;
    }
    if (text.problem)
        return silenceOrLog(*text.problem);
    hand.describe("type image, being read");
    const auto read = clipboard_->readImage();
    if (read.problem)
        return silenceOrLog(*read.problem);
    if (!read.value)
        return std::nullopt;
    if (secrecy(silence) != Secrecy::Open)
        return silence;
    const platform::ClipboardImage &image = *read.value;
    const std::string pictureSize = describePicture(image);
    hand.describe(pictureSize);
    if (!imageSavingOn(app_.settings)) {
        host::logInfo(kTarget, "剪贴板有复制到新的图片，但未开启保存图片功能");
        return std::nullopt;
    }
    // A picture that cannot be saved is told to the list as a text that cannot be stored is; its
    // failure's line has named it, so an end that takes no more changes has nothing to add.
    const auto folder = imageFolder(app_.settings, app_.localDataFolder, pictureSize);
    if (!folder) {
        app_.broadcast(imageFailurePayload(folder.failure), pictureSize + ", not saved");
        return std::nullopt;
    }
    hand.describe(pictureSize + ", being saved as " + (*folder.path / imageFileName(readAt)).string());
    const auto saved = saveClipboardImage(image, *folder.path, readAt);
    if (!saved) {
        app_.broadcast(imageFailurePayload(saved.failure), pictureSize + ", not saved");
        return std::nullopt;
    }
    const std::string path = saved.picture->path.string();
    host::logInfo(kTarget, "检测到剪贴板有复制到新的图片，image_path:" + path);
    const std::string about = pictureSize + ", " + std::to_string(saved.bytes) + " bytes, saved as " + path;
    hand.describe(about);
    if (app_.broadcast(imagePayload(path, copyTime), about))
        return std::nullopt;
    // Too late for the next start to have it: nothing would ever name the file. Removed here, on
    // the watcher that has just written it into a folder that answered; one the end gives up while
    // the removal hangs is told with it.
    hand.describe(about + ", being removed");
    const bool removed = removeWrittenPicture(*saved.picture);
    hand.describe(about + (removed ? ", removed" : ", not removed"));
    hand.giveUp(kTooLate);
    return std::nullopt;
}

} // namespace vellumine::listener
