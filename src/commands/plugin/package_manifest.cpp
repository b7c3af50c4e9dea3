/*
 * Walks the entries in archive order and returns at the first name that matches, leaving the rest
 * unread. A folder is answered from its header alone, a file after its data is collected.
 */
#include "commands/plugin/package_manifest.h"

#include "host/command_error.h"
#include "host/utf8_decoder.h"

namespace vellumine::commands::plugin {

nlohmann::json findPackageManifest(ZipReader &reader, std::size_t maxBytes)
{
    ZipEntry entry;
    while (reader.next(entry)) {
        if (!entry.name.ends_with("manifest.json") && entry.name.find("/manifest.json") == std::string::npos)
            continue;
        if (entry.kind == ZipEntry::Kind::Folder)
            return {{"name", entry.name}, {"isDirectory", true}};
        std::string bytes;
        reader.readData([&](std::string_view piece) {
            // bytes never exceeds maxBytes, so the subtraction cannot wrap: with 1000 of 1024 KiB
            // held, a 64 KiB piece throws.
            if (piece.size() > maxBytes - bytes.size())
                throw host::CommandError("The package's " + entry.name + " is larger than " +
                                         std::to_string(maxBytes / 1024) + " KiB");
            bytes.append(piece);
        });
        return {{"name", entry.name}, {"isDirectory", false}, {"text", host::replaceInvalidUtf8(bytes)}};
    }
    return nullptr;
}

} // namespace vellumine::commands::plugin
