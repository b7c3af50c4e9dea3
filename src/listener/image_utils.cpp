#include "listener/image_utils.h"

#include "host/log.h"
#include "listener/picture_file.h"
#include "listener/picture_leftovers.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include <cstdio>
#include <ctime>

namespace vellumine::listener {

namespace {

constexpr std::string_view kTarget = "vellumine_lib::listener::image_utils";
constexpr int kJpegQuality = 75;
constexpr int kMaxNameTries = 1000;

} // namespace

std::string imageFileName(std::chrono::system_clock::time_point when, const std::string &suffix)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    char name[128];
    std::snprintf(name, sizeof name, "Vellumine_%s-%03d%s.jpg", stamp, int(millis < 0 ? millis + 1000 : millis),
                  suffix.c_str());
    return name;
}

namespace {

// The user reads TEXT; the log names the picture given up beside it.
PathOrFailure failed(std::string_view target, std::string text, const std::string &picture)
{
    host::logError(target, text + ": " + picture);
    return {std::nullopt, std::move(text)};
}

// The folder `imageBasePath` names, if it names one.
std::optional<std::filesystem::path> configuredImageFolder(const SettingReader &settings)
{
    nlohmann::json base;
    try {
        base = settings("imageBasePath");
    } catch (const std::exception &) {
        return std::nullopt;
    }
    // An empty folder setting means the default folder, as the retention's image-folder test reads it.
    if (base.is_string() && !base.get_ref<const std::string &>().empty())
        return std::filesystem::path(base.get<std::string>());
    return std::nullopt;
}

// LOCAL_DATA_FOLDER/images, where `imageBasePath` names no folder; nothing without a data folder.
std::optional<std::filesystem::path> defaultImageFolder(const std::string &localDataFolder)
{
    if (localDataFolder.empty())
        return std::nullopt;
    return std::filesystem::path(localDataFolder) / "images";
}

} // namespace

std::optional<std::filesystem::path> imageFolderPath(const SettingReader &settings, const std::string &localDataFolder)
{
    if (auto configured = configuredImageFolder(settings))
        return configured;
    return defaultImageFolder(localDataFolder);
}

PathOrFailure imageFolder(const SettingReader &settings, const std::string &localDataFolder, const std::string &picture)
{
    auto folder = configuredImageFolder(settings);
    if (folder)
        host::logInfo(kTarget, "获取图片保存路径:" + folder->string());
    else
        folder = defaultImageFolder(localDataFolder);
    if (!folder)
        return failed(kTarget, "获取图片目录失败", picture);
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(*folder, error)) &&
        !std::filesystem::create_directories(*folder, error))
        return failed(kTarget, "创建图片目录失败", picture);
    return {folder, {}};
}

namespace {

// A JPEG has no transparency: what lies under it (often black, or whatever colour the program
// left there) would show. It is drawn on white, as a viewer shows it.
QImage onWhite(const QImage &image)
{
    QImage source = image;
    source.setDevicePixelRatio(1);
    QImage flat(source.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(QPoint(0, 0), source);
    painter.end();
    return flat;
}

} // namespace

QImage jpegReady(const platform::ClipboardImage &source)
{
    const QImage opaque = source.image.hasAlphaChannel() ? onWhite(source.image) : source.image;
    return opaque.convertToFormat(source.grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
}

std::string describePicture(const platform::ClipboardImage &image)
{
    return "type image, " + std::to_string(image.image.width()) + " x " + std::to_string(image.image.height()) + " pixels";
}

SavedPicture saveClipboardImage(const platform::ClipboardImage &image, const std::filesystem::path &folder,
                                std::chrono::system_clock::time_point when)
{
    constexpr std::string_view handlerTarget = "vellumine_lib::listener::handler";
    const std::string saveFailed = "图片保存失败，" + (folder / imageFileName(when)).string();
    const auto failedSave = [&] { return SavedPicture{std::nullopt, 0, failed(handlerTarget, saveFailed, describePicture(image)).failure}; };
    tidyPictureFolderOnce(folder);
    const QImage ready = jpegReady(image);
    // Encoded in memory, then written with every error seen: a writer straight into the file
    // answers success for bytes still buffered when the disk is full, and an empty picture stays.
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(kJpegQuality);
        if (ready.isNull() || !writer.write(ready))
            return failedSave();
    }
    // An existing file is never replaced: a "-1", "-2", ... suffix keeps the name pattern.
    const auto saved = writeNewPictureFile(
        folder, [when](int attempt) { return imageFileName(when, attempt == 0 ? std::string() : "-" + std::to_string(attempt)); },
        kMaxNameTries, std::string_view(jpeg.constData(), std::size_t(jpeg.size())));
    if (!saved)
        return failedSave();
    return {std::move(saved), std::size_t(jpeg.size()), {}};
}

} // namespace vellumine::listener
