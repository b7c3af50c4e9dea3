/*
 * Keeps the scope records in two maps, command scopes by number and global scopes by plugin name.
 * Each map is built at its first lookup and then shared, so the pointers and references handed out
 * stay valid until the program ends. An unknown number gives null, which callers must test for,
 * while an unknown plugin gives an empty record.
 */
#include "host/scope/scope_tables.h"

#include "config/fetch_origins.h"
#include "config/test_settings.h"

namespace vellumine::host::scope {

namespace {

// The key must be the one the reader asks patternTexts for, "path" here and "url" below; a value
// under another key is passed over.
nlohmann::json pathValue(std::string_view pattern)
{
    return nlohmann::json{{"path", std::string(pattern)}};
}

nlohmann::json urlValue(std::string_view pattern)
{
    return nlohmann::json{{"url", std::string(pattern)}};
}

ScopeRecord everyPath()
{
    return ScopeRecord{{pathValue("**/*")}, {}};
}

ScopeRecord fetchOrigins()
{
    ScopeRecord record;
    for (const auto origin : config::kFetchOrigins)
        record.allow.push_back(urlValue(origin));
    // The loop keeps the list that value_or returns alive. The setting is read while the table is
    // built, so later changes to it have no effect.
    for (const auto &origin : config::testSettingList(config::kTestExtraFetchOrigins).value_or(std::vector<std::string>{}))
        record.allow.push_back(urlValue(origin));
    return record;
}

CommandScopeTable buildCommandScopes()
{
    // 1-5: fs exists, read_file, read_dir, copy_file, remove; 6-10: the http fetch commands.
    CommandScopeTable table;
    for (std::uint64_t number = 1; number <= 5; ++number)
        table.emplace(number, everyPath());
    for (std::uint64_t number = 6; number <= 10; ++number)
        table.emplace(number, fetchOrigins());
    return table;
}

GlobalScopeTable buildGlobalScopes()
{
    // The configuration, data and local-data pairs stand twice; a repeat admits nothing more.
    ScopeRecord fs;
    for (const char *pattern : {"$APPCONFIG", "$APPCONFIG/*", "$APPCONFIG", "$APPCONFIG/*", "$APPDATA", "$APPDATA/*",
                                "$APPDATA", "$APPDATA/*", "$APPLOCALDATA", "$APPLOCALDATA/*", "$APPLOCALDATA",
                                "$APPLOCALDATA/*", "$RESOURCE", "$RESOURCE/**", "**/*"})
        fs.allow.push_back(pathValue(pattern));

    ScopeRecord opener;
    for (const char *pattern : {"mailto:*", "tel:*", "http://*", "https://*"})
        opener.allow.push_back(urlValue(pattern));

    GlobalScopeTable table;
    table.emplace("fs", std::move(fs));
    table.emplace("opener", std::move(opener));
    return table;
}

} // namespace

const CommandScopeTable &commandScopes()
{
    // The language lets one thread initialise a local static while others wait, so concurrent
    // first calls need no lock.
    static const CommandScopeTable table = buildCommandScopes();
    return table;
}

const GlobalScopeTable &globalScopes()
{
    static const GlobalScopeTable table = buildGlobalScopes();
    return table;
}

const ScopeRecord *commandScope(std::uint64_t number)
{
    const auto &table = commandScopes();
    const auto it = table.find(number);
    return it == table.end() ? nullptr : &it->second;
}

const ScopeRecord &globalScope(std::string_view plugin)
{
    // Static, because the function returns a reference to it.
    static const ScopeRecord empty;
    const auto &table = globalScopes();
    const auto it = table.find(plugin);
    return it == table.end() ? empty : it->second;
}

} // namespace vellumine::host::scope
