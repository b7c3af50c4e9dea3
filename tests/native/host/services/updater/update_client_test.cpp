/*
 * Runs the update search and the download against a real HTTPS server on the loopback address.
 * UpdateClient makes the certificates once per suite and gives each test a fresh server, with an
 * environment variable naming the authority to trust. UpdateDownload builds on it with a key pair
 * and a signed archive. Helpers turn exceptions into text, so the tables can compare messages, and
 * a test sets its routes before it calls the client.
 */
#include "host/services/updater/update_client.h"

#include "host/services/temp_folder.h"
#include "host/services/updater/https_test_server.h"
#include "host/services/updater/signing_tools.h"
#include "host/services/updater/test_certificates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace vellumine;
using host::SemanticVersion;
using nlohmann::json;
using test::httpAnswer;

namespace {

// A complete manifest for one platform. Tests that need a broken one start from this and change a
// single part, so that only that part can cause the error.
json manifestFor(const std::string &version, const std::string &url = "https://127.0.0.1:1/update.tar.gz")
{
    return {{"version", version},
            {"date", "2025-03-01T10:00:00Z"},
            {"notes", "## Fixed\n- lost copies"},
            {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", "c2ln"}}}}}};
}

// The header text ends in its own line break, as the other callers of httpAnswer do with theirs.
std::string jsonAnswer(const json &body)
{
    return httpAnswer("200 OK", body.dump(), "Content-Type: application/json\r\n");
}

// Shares the folder and the certificates across the suite, because generating RSA keys for every
// test would be slow. The server and the environment variable belong to a single test.
class UpdateClient : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = std::make_unique<test::TempFolder>();
        certificates = std::make_unique<test::TestCertificates>(test::TestCertificates::make(*folder));
    }
    static void TearDownTestSuite()
    {
        certificates.reset();
        folder.reset();
    }

    // Set anew before each test and removed after it, so a test may change the variable without
    // affecting the next one.
    UpdateClient() { ::setenv("VELLUMINE_TEST_EXTRA_CA_FILE", certificates->caFile.c_str(), 1); }
    ~UpdateClient() override { ::unsetenv("VELLUMINE_TEST_EXTRA_CA_FILE"); }

    std::optional<host::updater::UpdateManifest> find(const std::vector<std::string> &endpoints,
                                                      const std::string &current = "0.3.0")
    {
        // The parsed version is dereferenced without a check, so CURRENT must be a valid semantic
        // version.
        return host::updater::findUpdate(endpoints, *SemanticVersion::parse(current), "linux-x86_64", notCancelled);
    }

    // "" means only that nothing was thrown. It does not tell a found update from none.
    std::string findError(const std::vector<std::string> &endpoints)
    {
        try {
            find(endpoints);
            return "";
        } catch (const std::exception &error) {
            return error.what();
        }
    }

    static inline std::unique_ptr<test::TempFolder> folder;
    static inline std::unique_ptr<test::TestCertificates> certificates;
    // Built for each test after the suite has made the certificates, so routes do not carry over
    // from one test to another.
    test::HttpsTestServer server{certificates->serverCertificate, certificates->serverKey};
    const std::atomic_bool notCancelled{false};
};

TEST_F(UpdateClient, ComparesTheManifestVersionWithTheRunningOne)
{
    // NEWER is whether an update should be offered. An equal version and an older one both expect
    // an empty result, not an error.
    struct Case {
        std::string current;
        std::string published;
        bool newer;
    };
    for (const auto &c : std::vector<Case>{
             {"0.3.0", "0.4.0", true},
             {"0.3.0", "0.3.0", false},
             {"0.3.0", "0.2.9", false},
             {"0.3.0", "0.3.1-beta.1", true},
             {"0.3.0", "0.3.0-rc.1", false},     // a pre-release orders before its release
             {"0.4.0-beta.1", "0.4.0-beta.2", true},
             {"0.4.0-beta.2", "0.4.0-beta.10", true}, // numeric identifiers compare as numbers
             {"0.4.0-beta.1", "0.4.0", true},
             {"0.3.0", "0.3.0+build.7", false}, // build metadata takes no part
         }) {
        // The route refers to c instead of copying it, which holds because it is called only while
        // find() runs in the same round.
        server.route("/latest.json", [&] { return jsonAnswer(manifestFor(c.published)); });
        const auto found = find({server.url("/latest.json")}, c.current);
        EXPECT_EQ(found.has_value(), c.newer) << c.current << " -> " << c.published;
    }
}

TEST_F(UpdateClient, AnswersTheReleaseOfThisTarget)
{
    server.route("/latest.json", [] { return jsonAnswer(manifestFor("0.4.0")); });
    // The version, date and notes come from the top of the manifest, the url and signature from
    // the entry for linux-x86_64.
    const auto found = find({server.url("/latest.json")});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->version, "0.4.0");
    EXPECT_EQ(found->date, "2025-03-01T10:00:00Z");
    EXPECT_EQ(found->notes, "## Fixed\n- lost copies");
    EXPECT_EQ(found->url, "https://127.0.0.1:1/update.tar.gz");
    EXPECT_EQ(found->signature, "c2ln");
}

TEST_F(UpdateClient, RefusesAManifestThatDoesNotRead)
{
    json noLinux = manifestFor("0.4.0");
    // The Linux entry is copied under the Windows name before the old object is replaced, so the
    // manifest stays well formed but has nothing for this target.
    noLinux["platforms"] = {{"windows-x86_64", noLinux["platforms"]["linux-x86_64"]}};
    json noSignature = manifestFor("0.4.0");
    // The url stays, so the missing signature is the only reason to refuse the entry.
    noSignature["platforms"]["linux-x86_64"].erase("signature");
    struct Case {
        const char *name;
        std::string answer;
        std::string error;
    };
    // Each answer has one defect. The oversize body pads to 2 MiB against a limit of 1 MiB, and
    // the last redirect keeps the host and the port and changes only the scheme.
    for (const auto &c : std::vector<Case>{
             {"unreadable version", jsonAnswer(manifestFor("0.4")), "version \"0.4\" is not a semantic version"},
             {"no version", jsonAnswer(json{{"platforms", json::object()}}), "version \"\" is not a semantic version"},
             {"no Linux entry", jsonAnswer(noLinux), "has no update for linux-x86_64"},
             {"http url", jsonAnswer(manifestFor("0.4.0", "http://127.0.0.1:1/u.tar.gz")), "does not use https"},
             {"no signature", jsonAnswer(noSignature), "has no signature"},
             {"not JSON", httpAnswer("200 OK", "<html>"), "not a JSON object"},
             {"status", httpAnswer("503 Service Unavailable", "{}"), "answered 503 Service Unavailable"},
             {"oversize body", jsonAnswer(json{{"padding", std::string(2u << 20, 'x')}}), "larger than 1 MiB"},
             {"redirect to http",
              httpAnswer("302 Found", "", "Location: http://127.0.0.1:" + std::to_string(server.port()) + "/x\r\n"),
              "url not allowed on the configured scope: http://127.0.0.1:"},
         }) {
        server.route("/latest.json", [&] { return c.answer; });
        const std::string error = findError({server.url("/latest.json")});
        // The error holds both a summary and the reason given for the endpoint, so each is looked
        // for separately.
        EXPECT_NE(error.find("no update endpoint answered with a valid manifest"), std::string::npos) << c.name;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
}

TEST_F(UpdateClient, TriesTheNextEndpointOnAnyFailure)
{
    auto down = std::make_unique<test::HttpsTestServer>(certificates->serverCertificate, certificates->serverKey);
    // The url has to be taken while the server exists, since it contains the server's port. After
    // the reset it stands for an endpoint that no longer answers.
    const std::string closed = down->url("/latest.json");
    down.reset();
    server.route("/missing.json", [] { return httpAnswer("404 Not Found", "gone"); });
    server.route("/moved.json", [this] { return httpAnswer("301 Moved Permanently", "", "Location: " + server.url("/latest.json") + "\r\n"); });
    server.route("/latest.json", [] { return jsonAnswer(manifestFor("0.4.0")); });

    // The first two endpoints fail and the third redirects to the valid manifest, so finding 0.4.0
    // takes both going on after a failure and following a redirect over https.
    const auto found = find({closed, server.url("/missing.json"), server.url("/moved.json")});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->version, "0.4.0");

    // With no good endpoint left, the message must name each url with its own reason, not just the
    // last one.
    const std::string error = findError({closed, server.url("/missing.json")});
    EXPECT_NE(error.find(closed + ": "), std::string::npos) << error;
    EXPECT_NE(error.find(server.url("/missing.json") + ": the manifest answered 404 Not Found"), std::string::npos) << error;
}

TEST_F(UpdateClient, TrustsOnlyValidCertificates)
{
    server.route("/latest.json", [] { return jsonAnswer(manifestFor("0.4.0")); });
    // Without the test's CA the server's certificate is one the system does not know.
    ::unsetenv("VELLUMINE_TEST_EXTRA_CA_FILE");
    EXPECT_NE(findError({server.url("/latest.json")}).find("SSL"), std::string::npos);

    // make() gives both authorities the same subject name, so they differ by key. Accepting the
    // server here would mean that the name was trusted without checking the signature.
    const auto stranger = test::TestCertificates::make(*folder, "stranger");
    ::setenv("VELLUMINE_TEST_EXTRA_CA_FILE", stranger.caFile.c_str(), 1);
    EXPECT_NE(findError({server.url("/latest.json")}).find("SSL"), std::string::npos);
}

class UpdateDownload : public UpdateClient {
protected:
    static void SetUpTestSuite()
    {
        // The base setup comes first because the key pair and the archive are written into its
        // folder. GoogleTest calls only the most derived version, so the base one has to be called
        // by hand.
        UpdateClient::SetUpTestSuite();
        signer = std::make_unique<test::MinisignKeyPair>(*folder, "signer");
        // 300003 bytes, well above the 100000 used as the small limit below.
        archive = std::string(300000, 'a') + "end";
        signature = signer->sign(folder->write("update.tar.gz", archive));
    }
    static void TearDownTestSuite()
    {
        signer.reset();
        UpdateClient::TearDownTestSuite();
    }

    // STARTED keeps every reported length in order, so its size also shows whether a start was
    // reported twice or not at all.
    struct Outcome {
        std::string bytes;
        std::string error;
        std::vector<std::optional<std::uint64_t>> started;
        std::uint64_t progressSum = 0;
    };

    Outcome download(const std::string &path, const std::string &withSignature, host::HttpLimits limits = host::updater::downloadLimits())
    {
        // Only the url and the signature are filled in. The other fields keep their defaults.
        host::updater::UpdateManifest update;
        update.url = server.url(path);
        update.signature = withSignature;
        Outcome outcome;
        host::updater::DownloadProgress progress{
            [&](std::optional<std::uint64_t> length) { outcome.started.push_back(length); },
            [&](std::size_t bytes) { outcome.progressSum += bytes; }};
        // When the download throws, BYTES stays empty, while the starts and the progress reported
        // until then are kept for the test to check.
        try {
            outcome.bytes = host::updater::downloadUpdate(update, host::updater::parseMinisignKey(signer->pubkey()), progress,
                                                          notCancelled, limits);
        } catch (const std::exception &error) {
            outcome.error = error.what();
        }
        return outcome;
    }

    static inline std::unique_ptr<test::MinisignKeyPair> signer;
    static inline std::string archive, signature;
};

TEST_F(UpdateDownload, ReportsProgressThatAddsUpAndAnswersVerifiedBytes)
{
    server.route("/update.tar.gz", [] { return httpAnswer("200 OK", archive); });
    server.route("/moved.tar.gz", [this] { return httpAnswer("302 Found", "", "Location: " + server.url("/update.tar.gz") + "\r\n"); });
    const auto outcome = download("/moved.tar.gz", signature);
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.bytes, archive);
    ASSERT_EQ(outcome.started.size(), 1u) << "the redirect is not a start";
    // The length is that of the final answer, 300003, and the progress adds up to the same number,
    // so a caller can show a percentage that ends at 100.
    EXPECT_EQ(outcome.started[0], archive.size());
    EXPECT_EQ(outcome.progressSum, archive.size());
}

TEST_F(UpdateDownload, FailsWithoutBytesWhenTheUpdateIsNotTheSignedOne)
{
    std::string altered = archive;
    // The length stays the same, so only the signature check can notice the change.
    altered[1000] = 'b';
    server.route("/altered.tar.gz", [&] { return httpAnswer("200 OK", altered); });
    server.route("/missing.tar.gz", [] { return httpAnswer("404 Not Found", "no"); });
    server.route("/update.tar.gz", [] { return httpAnswer("200 OK", archive); });
    // Written by hand to leave out Content-Length, so the body ends when the connection closes and
    // its size is not known beforehand.
    server.route("/unsized.tar.gz", [] { return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + archive; });
    host::HttpLimits small = host::updater::downloadLimits();
    small.maxBodyBytes = 100000;

    struct Case {
        const char *name;
        std::string path;
        std::string signature;
        host::HttpLimits limits;
        std::string error;
        std::size_t starts;
    };
    // STARTS shows how far each case got. A 404 or an announced 300003 bytes over the cap of
    // 100000 fails before any start. A missing length shows the excess only while reading, and a
    // bad signature is reported after the start.
    for (const auto &c : std::vector<Case>{
             {"altered bytes", "/altered.tar.gz", signature, host::updater::downloadLimits(), "does not match its content", 1},
             {"bad signature", "/update.tar.gz", "AAAA", host::updater::downloadLimits(), "not a minisign signature", 1},
             {"status", "/missing.tar.gz", signature, host::updater::downloadLimits(), "answered 404 Not Found", 0},
             {"announced size over the cap", "/update.tar.gz", signature, small, "larger than", 0},
             {"unannounced size over the cap", "/unsized.tar.gz", signature, small, "larger than", 1},
         }) {
        const auto outcome = download(c.path, c.signature, c.limits);
        EXPECT_NE(outcome.error.find(c.error), std::string::npos) << c.name << ": " << outcome.error;
        EXPECT_EQ(outcome.bytes, "") << c.name;
        EXPECT_EQ(outcome.started.size(), c.starts) << c.name;
    }
}

} // namespace
