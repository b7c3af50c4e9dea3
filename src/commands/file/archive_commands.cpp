/*
 * Registers three archive-listing commands that differ only in their name and lister function.
 * addListing builds one handler for each, which takes the path argument, runs the lister on it and
 * returns the encoded entries.
 */
#include "commands/file/archive_commands.h"

#include "host/command_args.h"
#include "utils/compress_utils/rar_listing.h"
#include "utils/compress_utils/tar_listing.h"

namespace vellumine::commands::file {

namespace {

using Lister = utils::compress_utils::ArchiveEntries (*)(const std::string &path);

// Reads the archive a row names, beside the page's lane: it may lie on a hung mount.
void addListing(host::CommandTable &table, const char *name, Lister lister)
{
    // The handler keeps the name as a bare pointer, so it must outlive the table; the string
    // literals passed below do.
    table.addPathCommand(name, [name, lister](const nlohmann::json &args, const host::CallContext &) {
        const std::string path = host::CommandArgs(args, name).string("path");
        return nlohmann::json(utils::compress_utils::encodeArchiveEntries(lister(path)));
    }, {.pathsOf = {}, .effect = host::PathEffect::Looks});
}

} // namespace

void registerArchiveCommands(host::CommandTable &table)
{
    addListing(table, "read_rar_data", utils::compress_utils::list_rar_entries);
    addListing(table, "read_tar_data", utils::compress_utils::list_tar_entries);
    // This one expects a gzip-compressed tar, as its lister shows.
    addListing(table, "read_gzip_data", utils::compress_utils::list_tar_gz_entries);
}

} // namespace vellumine::commands::file
