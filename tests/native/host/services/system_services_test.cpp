/*
 * Checks the app, OS, process and opener commands by name through a CommandTable, comparing the
 * reply's value, success flag or error text. Each test fills its own table with one service's
 * commands, so no state passes between tests. The process and opener tests hand the service a fake
 * platform object and then read back what it recorded, which shows both the reply and the effect
 * on the platform. One restart is called on the service directly, without a table.
 */
#include "host/services/app_service.h"
#include "host/services/opener_service.h"
#include "host/services/os_service.h"
#include "host/services/process_service.h"
#include "host/services/run_command.h"
#include "host/services/temp_folder.h"
#include "platform/fake/fake_desktop_opener.h"
#include "platform/fake/fake_process_control.h"

#include <gtest/gtest.h>

using namespace vellumine;
using namespace vellumine::host::services;
using nlohmann::json;
using test::runCommand;

TEST(AppService, AnswersTheProgramsIdentity)
{
    host::ApplicationContext context;
    context.configuration.identifier = "com.marn.Vellumine";
    context.packageInformation.name = "Vellumine";
    // The parse result is dereferenced unchecked, so this literal has to stay a version that
    // parses.
    context.packageInformation.version = *host::SemanticVersion::parse("0.3.0");
    host::CommandTable table;
    registerAppCommands(table, context);

    EXPECT_EQ(runCommand(table, "plugin:app|name", json::object()).value, "Vellumine");
    EXPECT_EQ(runCommand(table, "plugin:app|version", json::object()).value, "0.3.0");
    EXPECT_EQ(runCommand(table, "plugin:app|identifier", json::object()).value, "com.marn.Vellumine");
}

TEST(OsService, ReportsThisSystem)
{
    host::CommandTable table;
    registerOsCommands(table);
    const auto run = [&](const char *command) { return runCommand(table, std::string("plugin:os|") + command, json::object()); };

    EXPECT_EQ(run("platform").value, "linux");
    EXPECT_EQ(run("family").value, "unix");
    EXPECT_EQ(run("os_type").value, "linux");
    EXPECT_EQ(run("exe_extension").value, "");
    // The architecture and version depend on the machine running the test, so they only have to be
    // non-empty strings; get would throw on another JSON type.
    EXPECT_FALSE(run("arch").value.get<std::string>().empty());
    EXPECT_FALSE(run("version").value.get<std::string>().empty());
    // A null locale is accepted. Otherwise the form matters: "en-US" passes, while "en_US" fails
    // on its underscore.
    const auto locale = run("locale").value;
    if (!locale.is_null())
        EXPECT_EQ(locale.get<std::string>().find('_'), std::string::npos) << "BCP-47 uses '-': " << locale;
}

TEST(ProcessService, ExitAsksForTheCode)
{
    platform::FakeProcessControl process("/opt/vellumine/vellumine", {});
    ProcessService service(process, nullptr);
    host::CommandTable table;
    registerProcessCommands(table, service);

    EXPECT_TRUE(runCommand(table, "plugin:process|exit", {{"code", 3}}).ok);
    EXPECT_EQ(process.exitCode, 3);
    // The fake still holds 3 from the call before, so reading 0 next proves that a missing code is
    // passed on as 0 and not skipped.
    EXPECT_TRUE(runCommand(table, "plugin:process|exit", json::object()).ok);
    EXPECT_EQ(process.exitCode, 0);
    EXPECT_TRUE(process.started.empty());
    // 4294967296 is 2^32, one more than 32 bits can hold. Cut to 32 bits it would become 0 and
    // look like a successful exit, so the command has to refuse it.
    EXPECT_FALSE(runCommand(table, "plugin:process|exit", {{"code", 4294967296LL}}).ok);
}

TEST(ProcessService, RestartReleasesTheLockBeforeTheNewProcessStarts)
{
    platform::FakeProcessControl process("/opt/vellumine/vellumine", {"--flag1", "--flag2"});
    // The callback writes into the same list in which the fake notes "start" and "exit", so a
    // single comparison proves the order of all three steps.
    ProcessService service(process, [&] { process.steps.push_back("release lock"); });
    host::CommandTable table;
    registerProcessCommands(table, service);

    EXPECT_TRUE(runCommand(table, "plugin:process|restart", json::object()).ok);
    EXPECT_EQ(process.steps, (std::vector<std::string>{"release lock", "start", "exit"}));
    // ASSERT stops the test here when the count is wrong, because the next lines index started[0].
    ASSERT_EQ(process.started.size(), 1u);
    EXPECT_EQ(process.started[0].program, "/opt/vellumine/vellumine");
    EXPECT_EQ(process.started[0].arguments, (std::vector<std::string>{"--flag1", "--flag2"}));
    EXPECT_EQ(process.exitCode, 0);

    // A new process that does not start still ends this one.
    platform::FakeProcessControl failing("/opt/vellumine/vellumine", {});
    // The attempt is still recorded as "start" when it fails. With a null callback there is no
    // release step, so the expected list has two entries.
    failing.startSucceeds = false;
    ProcessService(failing, nullptr).restart();
    EXPECT_EQ(failing.steps, (std::vector<std::string>{"start", "exit"}));
    EXPECT_EQ(failing.exitCode, 0);
}

TEST(OpenerService, OpensOnlyAdmittedUrls)
{
    platform::FakeDesktopOpener opener;
    host::CommandTable table;
    registerOpenerCommands(table, opener);
    const auto open = [&](const std::string &url) { return runCommand(table, "plugin:opener|open_url", {{"url", url}}); };

    for (const char *url : {"https://example.com/a", "http://example.com", "mailto:a@example.com", "tel:+123"})
        EXPECT_TRUE(open(url).ok) << url;
    // The refusal has its own wording, "Not allowed to", which tells it apart from an admitted URL
    // that the desktop fails to open.
    EXPECT_EQ(open("file:///etc/passwd").error, "Not allowed to open url file:///etc/passwd");
    EXPECT_EQ(open("javascript:alert(1)").error, "Not allowed to open url javascript:alert(1)");
    // The list holds just the four admitted URLs in call order, so the two refused ones never
    // reached the opener.
    EXPECT_EQ(opener.openedUrls(),
              (std::vector<std::string>{"https://example.com/a", "http://example.com", "mailto:a@example.com", "tel:+123"}));

    // From here the opener itself reports failure, so an admitted https URL gets the other error
    // text.
    opener.setOpenUrlResult(false);
    EXPECT_EQ(open("https://example.com/b").error, "Failed to open url https://example.com/b");
}

TEST(OpenerService, RevealsExistingItems)
{
    test::TempFolder root;
    const auto file = root.write("images/a.png", "x");
    platform::FakeDesktopOpener opener;
    host::CommandTable table;
    registerOpenerCommands(table, opener);
    const auto reveal = [&](const std::string &path) {
        return runCommand(table, "plugin:opener|reveal_item_in_dir", {{"path", path}});
    };

    EXPECT_TRUE(reveal(file).ok);
    // TempFolder resolves its root when created, so this path compares equal whether or not the
    // command resolves symbolic links itself.
    EXPECT_EQ(opener.revealedItems(), std::vector<std::string>{file});
    EXPECT_EQ(reveal(root / "missing.png").error, "path does not exist: " + (root / "missing.png"));
    // The count is still one, so the missing path was turned down before the opener was asked.
    EXPECT_EQ(opener.revealedItems().size(), 1u);

    // The file exists, so the failure comes from the opener, and its text must arrive as the
    // command's error unchanged.
    opener.setRevealFailure("no file manager");
    EXPECT_EQ(reveal(file).error, "no file manager");
}
