/*
 * Connects the two package commands to the manifest finder and the installer. Reading opens the
 * file and returns what the finder reports; installing checks the arguments, decodes inline data
 * if given, and hands the installer a callback that opens the package. Both let command errors
 * through unchanged, and only installing writes to the log.
 */
#include "commands/plugin/plugin_package_commands.h"

#include "commands/plugin/package_install.h"
#include "commands/plugin/package_manifest.h"
#include "host/command_args.h"
#include "host/command_error.h"
#include "host/command_table.h"
#include "host/log.h"

#include <QByteArray>

namespace vellumine::commands::plugin {

namespace {

constexpr std::string_view kTarget = "vellumine_lib::commands::plugin";
constexpr const char *kReadPluginPackage = "read_plugin_package";
constexpr const char *kInstallPluginPackage = "install_plugin_package";

std::string decodeBase64(const host::CommandArgs &args, const std::string &data)
{
    // Decoding is strict: one bad character fails the whole argument instead of being skipped,
    // which would yield a damaged package.
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(data),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        args.fail("data", "invalid base64 data");
    return (*decoded).toStdString();
}

} // namespace

void registerPluginPackageCommands(host::CommandTable &table, utils::PluginPathReader pluginPath)
{
    table.addPathCommand(kReadPluginPackage, [](const nlohmann::json &args, const host::CallContext &) {
        const std::string path = host::CommandArgs(args, kReadPluginPackage).string("path");
        try {
            // The reader is a temporary that lives until the full expression ends, so it stays
            // open during the whole search.
            return findPackageManifest(*ZipReader::openFile(path));
        } catch (const host::CommandError &) {
            throw;
        } catch (const std::exception &error) {
            throw host::CommandError(std::string("The package cannot be read: ") + error.what());
        }
    }, {.pathsOf = {}, .effect = host::PathEffect::Looks});

    table.add(kInstallPluginPackage, host::RunOn::Task,
              [pluginPath = std::move(pluginPath)](const nlohmann::json &args, const host::CallContext &) {
                  const host::CommandArgs taken(args, kInstallPluginPackage);
                  const std::string pluginId = taken.string("pluginId");
                  const auto path = taken.optionalString("path");
                  const auto data = taken.optionalString("data");
                  // Equal means both or neither were given. With both, the error names data; with
                  // neither, it names path.
                  if (path.has_value() == data.has_value())
                      taken.fail(path ? "data" : "path", "give either the package's path or its data");
                  // The reader works on these bytes without owning them, so they are kept here, in
                  // a frame that outlasts the install.
                  const std::string bytes = data ? decodeBase64(taken, *data) : std::string();
                  // Capturing by reference works because the installer calls this before it
                  // returns.
                  const OpenPackage open = [&] {
                      return path ? ZipReader::openFile(*path) : ZipReader::openBytes(bytes);
                  };
                  try {
                      // The plugin root is worked out at each install, not at registration.
                      installPluginPackage(utils::pluginRoot(pluginPath), pluginId, open);
                  } catch (const host::CommandError &error) {
                      // The failure is logged here and then rethrown, so the caller still gets it.
                      host::logError(kTarget, "插件包安装失败: " + std::string(error.what()));
                      throw;
                  }
                  host::logInfo(kTarget, "插件包已安装: " + pluginId);
                  return nlohmann::json();
              });
}

} // namespace vellumine::commands::plugin
