/*
 * Calls the updater's commands through the command table, as a window would, and checks their
 * answers, their events and the program folder left on disk. The signing key, the certificates and
 * the packed release are made once for the suite; the HTTPS server, the installed folder and the
 * service are new for each test. A test starts with a check, which gives the release id (rid) that
 * the later commands take.
 */
#include "host/services/updater/updater_service.h"

#include "host/command_table.h"
#include "host/event_bus.h"
#include "host/services/temp_folder.h"
#include "host/services/updater/https_test_server.h"
#include "host/services/updater/signing_tools.h"
#include "host/services/updater/test_certificates.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>

using namespace vellumine;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// QCoreApplication keeps referring to argc and argv as long as it lives, so they stand at
// namespace scope and outlive the fixture.
int argc = 1;
char arg0[] = "updater_service_test";
char *argv[] = {arg0, nullptr};

// The updater's commands against a release served over HTTPS, installing into a folder of the test.
class UpdaterCommands : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = std::make_unique<test::TempFolder>();
        certificates = std::make_unique<test::TestCertificates>(test::TestCertificates::make(*folder));
        signer = std::make_unique<test::MinisignKeyPair>(*folder, "signer");
        // The update: a program folder packed with tar, as scripts/package makes it.
        folder->write("release/vellumine", "new program");
        folder->write("release/vellumine.install", "Vellumine 0.4.0\n");
        fs::permissions(*folder / "release/vellumine", fs::perms(0755));
        // With -C and "." the archive holds the files at its root, without the name of the release
        // folder, and carries the execute permission set above.
        test::runTool("tar", {"-C", QString::fromStdString(*folder / "release"), "-czf",
                              QString::fromStdString(*folder / "update.tar.gz"), "."});
        archive = test::readFile(*folder / "update.tar.gz");
        signature = signer->sign(*folder / "update.tar.gz");
    }
    static void TearDownTestSuite()
    {
        signer.reset();
        certificates.reset();
        folder.reset();
    }

    UpdaterCommands()
    {
        ::setenv("VELLUMINE_TEST_EXTRA_CA_FILE", certificates->caFile.c_str(), 1);
        install.write("Vellumine/vellumine", "old program");
        install.write("Vellumine/vellumine.install", "Vellumine 0.3.0\n");
        server.route("/update.tar.gz", [] { return test::httpAnswer("200 OK", archive); });
        serveManifest(signature);
        // The installed version, 0.3.0, is lower than the served 0.4.0, which makes a check find
        // an update. The manifest's address comes from the server, a member that already exists
        // when this body runs.
        service = std::make_unique<host::updater::UpdaterService>(
            host::updater::UpdaterSettings{{server.url("/latest.json")}, signer->pubkey()},
            *host::SemanticVersion::parse("0.3.0"), host::updater::InstallTarget{install / "Vellumine", "vellumine"}, events);
        host::updater::registerUpdaterCommands(table, *service);
        events.addSink([this](const host::HostEvent &event) {
            if (event.targetLabel)
                received.push_back(event.targetLabel->toStdString() + " " + event.name + " " +
                                   event.payload.at("event").get<std::string>());
        });
    }
    ~UpdaterCommands() override { ::unsetenv("VELLUMINE_TEST_EXTRA_CA_FILE"); }

    // Calling it again replaces the manifest, which the test with a foreign signature relies on.
    // The route owns its copy of the text.
    void serveManifest(const std::string &withSignature)
    {
        const json manifest{{"version", "0.4.0"},
                            {"notes", "notes"},
                            {"platforms", {{"linux-x86_64", {{"url", server.url("/update.tar.gz")}, {"signature", withSignature}}}}}};
        server.route("/latest.json", [text = manifest.dump()] { return test::httpAnswer("200 OK", text); });
    }

    // Runs a command as window LABEL would; its value or "error: " and the text.
    json call(const std::string &command, const json &args = json::object(), const char *label = "updater")
    {
        host::CallContext context;
        context.windowLabel = QString::fromLatin1(label);
        // A command that throws becomes a text, so tests compare success and failure through one
        // returned value; success without a result is JSON null.
        try {
            return std::get<host::CommandBody>(table.find(command)->body)(args, context);
        } catch (const std::exception &error) {
            return std::string("error: ") + error.what();
        }
    }

    std::string installedProgram() const { return test::readFile(install / "Vellumine/vellumine"); }

    static inline std::unique_ptr<test::TempFolder> folder;
    static inline std::unique_ptr<test::TestCertificates> certificates;
    static inline std::unique_ptr<test::MinisignKeyPair> signer;
    static inline std::string archive, signature;

    // Members are destroyed from the bottom up: the service goes before the event bus it was
    // given, and the application goes last.
    QCoreApplication application{argc, argv};
    test::TempFolder install;
    test::HttpsTestServer server{certificates->serverCertificate, certificates->serverKey};
    host::EventBus events;
    host::CommandTable table;
    std::unique_ptr<host::updater::UpdaterService> service;
    std::vector<std::string> received;
};

TEST_F(UpdaterCommands, DownloadAndInstallReportsToTheCallingWindowAndSwapsTheFolder)
{
    const json update = call("plugin:updater|check");
    ASSERT_TRUE(update.is_object()) << update;
    EXPECT_EQ(update.at("version"), "0.4.0");
    EXPECT_EQ(update.at("date"), "");
    const std::string eventName = "updater://download/" + std::to_string(update.at("rid").get<int>());

    EXPECT_EQ(call("plugin:updater|download_and_install", {{"rid", update.at("rid")}}), nullptr);
    // Lets events still queued reach the sink before they are counted. Three is the least:
    // Started, one or more in between, and Finished.
    QCoreApplication::processEvents();
    ASSERT_GE(received.size(), 3u);
    EXPECT_EQ(received.front(), "updater " + eventName + " Started");
    EXPECT_EQ(received.back(), "updater " + eventName + " Finished");
    EXPECT_EQ(installedProgram(), "new program");
    // Installed: the release and its bytes are gone.
    EXPECT_EQ(call("plugin:updater|install", {{"rid", update.at("rid")}}),
              "error: no update with id " + std::to_string(update.at("rid").get<int>()) + "; check for updates again");
}

TEST_F(UpdaterCommands, AReleaseBelongsToTheWindowThatFoundItUntilItCloses)
{
    const json rid = call("plugin:updater|check").at("rid");
    const std::string unknown = "error: no update with id " + std::to_string(rid.get<int>()) + "; check for updates again";
    EXPECT_EQ(call("plugin:updater|install", {{"rid", rid}}), "error: this update has not been downloaded");
    EXPECT_EQ(call("plugin:updater|download", {{"rid", rid}}, "list"), unknown);

    EXPECT_EQ(call("plugin:updater|download", {{"rid", rid}}), nullptr);
    // Closing the window drops the release with its downloaded bytes, so even a finished download
    // can no longer be installed.
    service->dropWindow("updater");
    EXPECT_EQ(call("plugin:updater|install", {{"rid", rid}}), unknown);
    EXPECT_EQ(installedProgram(), "old program");
}

TEST_F(UpdaterCommands, AFailedDownloadLeavesNothingToInstall)
{
    const test::MinisignKeyPair other(*folder, "other");
    // The archive is unchanged and just the key differs. The manifest must be replaced before the
    // check, since the release takes its signature from there.
    serveManifest(other.sign(*folder / "update.tar.gz"));
    const json rid = call("plugin:updater|check").at("rid");
    EXPECT_NE(call("plugin:updater|download", {{"rid", rid}}).get<std::string>().find("signed with another key"),
              std::string::npos);
    // Without this a Finished event still in the queue would go unseen and the next line would
    // pass for the wrong reason.
    QCoreApplication::processEvents();
    EXPECT_TRUE(std::none_of(received.begin(), received.end(), [](const std::string &e) { return e.ends_with("Finished"); }));
    // The id is still known after the failure; what is missing is the bytes, hence this text and
    // not the one about an unknown id.
    EXPECT_EQ(call("plugin:updater|install", {{"rid", rid}}), "error: this update has not been downloaded");
    EXPECT_EQ(installedProgram(), "old program");
}

} // namespace
