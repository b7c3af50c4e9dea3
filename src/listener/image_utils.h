#pragma once

#include "listener/picture_file.h"
#include "platform/clipboard_backend.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vellumine::listener {

// One setting of settings.json as the pages read it (host::readSetting); throws when the store
// cannot be opened.
using SettingReader = std::function<nlohmann::json(const std::string &key)>;

// A path, or why there is none: the text that was logged, for the user to read too.
struct PathOrFailure {
    std::optional<std::filesystem::path> path;
    std::string failure;
    explicit operator bool() const { return path.has_value(); }
};

// "Vellumine_" + local time as %Y-%m-%d_%H-%M-%S-%3f + SUFFIX + ".jpg".
std::string imageFileName(std::chrono::system_clock::time_point when, const std::string &suffix = {});

// The folder for the next image: `imageBasePath` when it is a text other than the empty one, else
// LOCAL_DATA_FOLDER/images, the value a first start gives the setting, so that a picture copied
// before that lands where the later ones do; it is created when nothing is there. A failure when
// it cannot be made, logged with PICTURE, what is known of the picture given up for it.
PathOrFailure imageFolder(const SettingReader &settings, const std::string &localDataFolder, const std::string &picture);
// The folder imageFolder answers, without looking at the disk; nothing without a folder to name.
std::optional<std::filesystem::path> imageFolderPath(const SettingReader &settings, const std::string &localDataFolder);

// The picture in the form a JPEG holds: 8-bit grey for grey sources, else 8-bit RGB; where it is
// transparent it is drawn on white.
QImage jpegReady(const platform::ClipboardImage &image);

// A picture saved, with its size in bytes, or why there is none: the text that was logged, for the
// user to read too.
struct SavedPicture {
    std::optional<WrittenPicture> picture;
    std::size_t bytes = 0;
    std::string failure;
    explicit operator bool() const { return picture.has_value(); }
};

// What a log line says of IMAGE: "type image, 640 x 480 pixels".
std::string describePicture(const platform::ClipboardImage &image);

// Writes the picture as a JPEG (quality 75) into FOLDER under a new name for WHEN and answers it.
// An existing file is never replaced (a "-1", "-2", ... suffix keeps the name pattern), on a file
// system that can move a file to a free name in one step or not (see writeNewPictureFile), and a
// failed write leaves no file behind (and is logged, with the picture's type and size). The first
// save into a folder has what killed saves left in it removed beside it, without waiting for that.
SavedPicture saveClipboardImage(const platform::ClipboardImage &image, const std::filesystem::path &folder,
                                std::chrono::system_clock::time_point when);

} // namespace vellumine::listener
