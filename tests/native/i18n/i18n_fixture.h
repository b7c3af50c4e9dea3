/*
 * Gives the language tests a temporary folder, a settings store in memory and builders for
 * language JSON. The builders join raw text instead of using a JSON library, so a test can produce
 * repeated keys, odd values or a chosen order; PagesText makes the pages object and languageText
 * wraps it into a whole language.
 */
#pragma once

#include "i18n/settings_access.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace i18n_test {

// A folder of its own for one test, removed afterwards.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vellumine-i18n-XXXXXX").string();
        // mkdtemp writes the real name over the X characters in this string, so the path is taken
        // from it afterwards.
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        // The form with an error code is used because an exception leaving a destructor would end
        // the test program.
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the folder while the other object still uses it.
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &path() const { return path_; }
    std::string str() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

// Creates missing parent folders and replaces an existing file. Binary mode keeps line breaks as
// given.
inline void writeFile(const std::filesystem::path &path, const std::string &bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// settings.json as the language code sees it; can refuse to open or to save.
class FakeSettings : public vellumine::i18n::SettingsAccess {
public:
    std::map<std::string, nlohmann::json> values;
    bool failOpen = false;
    std::string saveError; // non-empty: saving fails with this text
    std::vector<std::pair<std::string, nlohmann::json>> writes;

    std::optional<nlohmann::json> get(const std::string &key) override
    {
        if (failOpen)
            throw std::runtime_error("cannot open settings.json");
        // A missing key gives no value, which differs from a key stored as JSON null.
        const auto it = values.find(key);
        if (it == values.end())
            return std::nullopt;
        return it->second;
    }
    void set(const std::string &key, const nlohmann::json &value) override
    {
        // The value and the write are recorded before the failure, so a test can see what was
        // attempted when saving throws.
        values[key] = value;
        writes.emplace_back(key, value);
        if (!saveError.empty())
            throw std::runtime_error(saveError);
    }
};

// The members of a `pages` object as raw JSON texts, so a test can drop, replace or repeat one.
class PagesText {
public:
    PagesText()
    {
        for (const char *section : {"settings", "themeEditor", "list", "itemEditor", "itemSearch", "tags", "about",
                                    "updater", "preview", "pluginStore", "pluginView", "plugins"})
            members_.emplace_back(section, "{}");
        members_.emplace_back("tray", trayText("Settings"));
    }

    static std::string trayText(const std::string &settingsLabel)
    {
        // The label goes in unescaped, so it must already be valid inside a JSON string.
        return R"({"settings":")" + settingsLabel +
               R"(","checkUpdate":"Check","about":"About","restart":"Restart","exit":"Exit","clipboardMonitor":"Watch"})";
    }

    // Replaces the first member of that name in its place, or adds one at the end.
    PagesText &set(const std::string &key, const std::string &raw)
    {
        for (auto &[name, value] : members_)
            if (name == key) {
                value = raw;
                return *this;
            }
        members_.emplace_back(key, raw);
        return *this;
    }
    PagesText &remove(const std::string &key)
    {
        // Removes every member of that name, repeated ones included.
        std::erase_if(members_, [&](const auto &member) { return member.first == key; });
        return *this;
    }
    // Adds without looking for the name, which is how a test gets a repeated key.
    PagesText &append(const std::string &key, const std::string &raw)
    {
        members_.emplace_back(key, raw);
        return *this;
    }

    std::string text() const
    {
        std::string out = "{";
        for (const auto &[name, value] : members_) {
            // More than the opening brace means that a member has been written and a comma is due.
            if (out.size() > 1)
                out += ",";
            out += "\"" + name + "\":" + value;
        }
        return out + "}";
    }

private:
    std::vector<std::pair<std::string, std::string>> members_;
};

inline std::string languageText(const std::string &id, const std::string &name = "Language",
                                const std::string &pages = PagesText().text(), const std::string &uiLocale = "")
{
    // An empty uiLocale falls back to the id. The id, the name and the pages are inserted as they
    // stand, so callers escape them first.
    return R"({"id":")" + id + R"(","name":")" + name + R"(","uiLocale":")" + (uiLocale.empty() ? id : uiLocale) +
           R"(","pages":)" + pages + "}";
}

} // namespace i18n_test
