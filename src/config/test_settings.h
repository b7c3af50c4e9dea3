#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Settings that only a build configured for tests can change: the shipped executable links the
// implementation that answers "no override" for every one, the testing executable
// (vellumine-testing) the one that reads the environment variable named here. Add a setting with
// one line below; read it where the built-in value is used, falling back to that value.
namespace vellumine::config {

struct TestSetting {
    std::string_view environmentName;
};

// Manifest addresses, separated by blanks, in the order they are tried.
inline constexpr TestSetting kTestUpdaterEndpoints{"VELLUMINE_TEST_UPDATER_ENDPOINTS"};
// The updater's public key: the base64 text of a minisign public-key file.
inline constexpr TestSetting kTestUpdaterPubkey{"VELLUMINE_TEST_UPDATER_PUBKEY"};
// A PEM file of certificates that the native HTTPS clients trust in place of the system's store.
inline constexpr TestSetting kTestExtraCaFile{"VELLUMINE_TEST_EXTRA_CA_FILE"};
// Origins ("http://127.0.0.1:8123"), separated by blanks, that page fetches may reach besides the built-in ones.
inline constexpr TestSetting kTestExtraFetchOrigins{"VELLUMINE_TEST_EXTRA_FETCH_ORIGINS"};
// Address of the plugin catalogue.
inline constexpr TestSetting kTestPluginCatalogueUrl{"VELLUMINE_TEST_PLUGIN_CATALOGUE_URL"};
// The folder looked in for the machine's GPU devices, in place of /dev.
inline constexpr TestSetting kTestDeviceFolder{"VELLUMINE_TEST_DEVICE_FOLDER"};

// What the host holds of large messages on their way to and from the pages, in MiB: one page's
// bound, the bound of all pages together, and each page's own room within it ("8 16 4").
inline constexpr TestSetting kTestMessageBudget{"VELLUMINE_TEST_MESSAGE_BUDGET"};

// The override's value; none in the shipped executable, and none for an unset or empty variable.
std::optional<std::string> testSetting(const TestSetting &setting);

// The override split at blanks; none when testSetting answers none.
std::optional<std::vector<std::string>> testSettingList(const TestSetting &setting);

} // namespace vellumine::config
