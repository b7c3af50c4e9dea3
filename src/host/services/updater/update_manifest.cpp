/*
 * Turns the text of a release manifest into an UpdateManifest for one target, or throws
 * CommandError for the first problem found. A semantic version, an entry for the target, an https
 * address and a signature are required, while the date and notes fall back to empty text. The
 * helpers turn missing or mistyped members into empty strings, and readUpdateManifest decides
 * which of those are errors.
 */
#include "host/services/updater/update_manifest.h"

#include "host/command_error.h"

#include <QDateTime>
#include <QString>

namespace vellumine::host::updater {

namespace {

std::string textMember(const nlohmann::json &object, const char *name)
{
    const auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Returns TEXT itself, not a reformatted date, so an accepted date keeps its own spelling.
std::string isoDateOrEmpty(const std::string &text)
{
    const QDateTime date = QDateTime::fromString(QString::fromStdString(text), Qt::ISODateWithMs);
    return date.isValid() ? text : std::string();
}

bool isHttps(const std::string &url)
{
    return url.size() > 8 && QString::fromStdString(url.substr(0, 8)).toLower() == u"https://";
}

} // namespace

UpdateManifest readUpdateManifest(std::string_view text, std::string_view target)
{
    UpdateManifest manifest;
    // With exceptions off, a syntax error gives a discarded value, which the next test turns into
    // a CommandError.
    manifest.raw = nlohmann::json::parse(text, nullptr, false);
    if (manifest.raw.is_discarded() || !manifest.raw.is_object())
        throw CommandError("the manifest is not a JSON object");

    manifest.version = textMember(manifest.raw, "version");
    const auto version = SemanticVersion::parse(manifest.version);
    if (!version)
        throw CommandError("the manifest's version \"" + manifest.version + "\" is not a semantic version");
    manifest.parsedVersion = *version;
    manifest.date = isoDateOrEmpty(textMember(manifest.raw, "date"));
    manifest.notes = textMember(manifest.raw, "notes");

    const auto platforms = manifest.raw.find("platforms");
    const std::string targetName(target);
    if (platforms == manifest.raw.end() || !platforms->is_object() || !platforms->contains(targetName) ||
        !platforms->at(targetName).is_object())
        throw CommandError("the manifest has no update for " + targetName);
    // This refers into manifest.raw, so raw must stay unchanged while the entry is read.
    const auto &entry = platforms->at(targetName);
    manifest.url = textMember(entry, "url");
    manifest.signature = textMember(entry, "signature");
    if (!isHttps(manifest.url))
        throw CommandError("the manifest's address for " + targetName + " does not use https");
    if (manifest.signature.empty())
        throw CommandError("the manifest's update for " + targetName + " has no signature");
    return manifest;
}

} // namespace vellumine::host::updater
