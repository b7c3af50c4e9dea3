#include "platform/x11/selection_formats.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>

namespace vellumine::platform {

std::string decodeSelectionText(const std::string &type, const std::string &data)
{
    const std::string_view bytes = std::string_view(data).substr(0, data.find('\0'));
    const QByteArrayView view(bytes.data(), qsizetype(bytes.size()));
    const bool utf8Type = type == "UTF8_STRING" || type == "text/plain;charset=utf-8";
    if (type != "STRING" && view.isValidUtf8()) {
        // Taken as it stands, megabytes too: only a leading byte-order mark goes, as in the
        // conversion below.
        constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
        return std::string(bytes.starts_with(byteOrderMark) ? bytes.substr(byteOrderMark.size()) : bytes);
    }
    const QString text = utf8Type ? QString::fromUtf8(view) : QString::fromLatin1(view);
    return text.toStdString();
}

std::optional<std::vector<std::string>> parseUriList(const std::string &data)
{
    std::vector<std::string> paths;
    const QByteArray list(data.data(), qsizetype(data.size()));
    for (const QByteArray &line : list.split('\n')) {
        const QByteArray entry = line.trimmed();
        if (entry.isEmpty() || entry.startsWith('#'))
            continue;
        const QUrl url = QUrl::fromEncoded(entry);
        if (!url.isValid())
            continue;
        if (!url.isLocalFile())
            return std::nullopt;
        paths.push_back(url.toLocalFile().toStdString());
    }
    if (paths.empty())
        return std::nullopt;
    return paths;
}

} // namespace vellumine::platform
