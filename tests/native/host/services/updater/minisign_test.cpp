/*
 * Verifies minisign signatures and public keys, some made by the minisign tool and some built byte
 * by byte with libsodium, and expects a particular error for each kind of damage. The suite signs
 * one content file once, and the table of cases then takes those signatures as they are or edits a
 * single line through SignatureFile. HandKey covers what the tool will not produce, such as a
 * signature by one key that names the id of another. verifyError turns a thrown exception into
 * text, so that good and bad cases run through the same loop.
 */
#include "host/services/updater/minisign.h"

#include "host/services/temp_folder.h"
#include "host/services/updater/signing_tools.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>

#include <sodium.h>

#include <functional>
#include <memory>

using namespace vellumine;
using host::updater::asBytes;

namespace {

// The four lines of a .minisig file, to edit one and write them back.
struct SignatureFile {
    QList<QByteArray> lines;

    static SignatureFile of(const std::string &base64)
    {
        return {QByteArray::fromBase64(QByteArray::fromStdString(base64)).split('\n')};
    }
    QByteArray decoded(int line) const { return QByteArray::fromBase64(lines[line]); }
    void encode(int line, const QByteArray &bytes) { lines[line] = bytes.toBase64(); }
    std::string base64() const { return lines.join('\n').toBase64().toStdString(); }
};

// A key pair made with libsodium, written in minisign's formats by hand.
struct HandKey {
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    // Every HandKey carries this same id, so the id alone cannot tell two of them apart.
    QByteArray keyId = QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8);

    HandKey() { crypto_sign_keypair(publicKey, secretKey); }

    std::string pubkey() const
    {
        // 2 + 8 + 32 = 42 bytes. A key is tagged "Ed" even when the signatures it checks are the
        // prehashed "ED" ones.
        const QByteArray line = (QByteArray("Ed") + keyId + QByteArray(reinterpret_cast<const char *>(publicKey), 32)).toBase64();
        return ("untrusted comment: hand-made key\n" + line + "\n").toBase64().toStdString();
    }

    QByteArray signBytes(const QByteArray &message) const
    {
        // Sized up front, because libsodium writes its 64 bytes straight into the buffer.
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(message.data()), message.size(), secretKey);
        return signature;
    }

    // A prehashed ("ED") signature of CONTENT naming ID as its key.
    std::string sign(const std::string &content, const QByteArray &id, const QByteArray &trustedComment = "hand") const
    {
        // What gets signed is the 64-byte hash, not the content, which is what the "ED" tag in the
        // file tells the verifier.
        QByteArray hash(crypto_generichash_BYTES_MAX, '\0');
        crypto_generichash(reinterpret_cast<unsigned char *>(hash.data()), hash.size(),
                           reinterpret_cast<const unsigned char *>(content.data()), content.size(), nullptr, 0);
        const QByteArray signature = signBytes(hash);
        // Covers the raw signature followed by the comment's text without its "trusted comment: "
        // prefix. This ties the comment to the signature, so neither can be exchanged alone.
        const QByteArray global = signBytes(signature + trustedComment);
        const QByteArray file = "untrusted comment: hand-made signature\n" + (QByteArray("ED") + id + signature).toBase64() +
                                "\ntrusted comment: " + trustedComment + "\n" + global.toBase64() + "\n";
        return file.toBase64().toStdString();
    }
};

class MinisignVerification : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // sodium_init answers 0 the first time, 1 when it was already initialised and -1 on
        // failure, so 1 has to pass too.
        ASSERT_GE(sodium_init(), 0);
        folder = std::make_unique<test::TempFolder>();
        content = "the update's bytes\n" + std::string(70000, 'z');
        contentFile = folder->write("update.tar.gz", content);
        signer = std::make_unique<test::MinisignKeyPair>(*folder, "signer");
        other = std::make_unique<test::MinisignKeyPair>(*folder, "other");
        // The three calls write the same update.tar.gz.minisig. sign() reads the file back before
        // it returns, so the next call may overwrite it.
        prehashed = signer->sign(contentFile);
        legacy = signer->sign(contentFile, true);
        byOther = other->sign(contentFile);
    }
    static void TearDownTestSuite() { folder.reset(); }

    static std::string verifyError(const std::string &bytes, const std::string &signature, const std::string &pubkey)
    {
        // The key is parsed inside the try as well, so "" means that both the key and the
        // signature were accepted.
        try {
            host::updater::verifyMinisign(asBytes(bytes), signature, host::updater::parseMinisignKey(pubkey));
            return "";
        } catch (const std::exception &error) {
            return error.what();
        }
    }

    static inline std::unique_ptr<test::TempFolder> folder;
    static inline std::unique_ptr<test::MinisignKeyPair> signer, other;
    static inline std::string content, contentFile, prehashed, legacy, byOther;
};

TEST_F(MinisignVerification, ChecksContentKeyAndTrustedComment)
{
    const HandKey hand;
    const HandKey stranger;
    // Skips the two-byte algorithm tag and takes the eight bytes of the key id.
    const QByteArray signerId = SignatureFile::of(prehashed).decoded(1).mid(2, 8);

    struct Case {
        const char *name;
        std::function<std::string()> signature;
        std::string bytes = content;
        std::string pubkey = signer->pubkey();
        std::string error; // "" for a signature that holds
    };
    // Fields are filled in order, so a case that expects an error must also spell out the content
    // and the key before it.
    const std::vector<Case> cases = {
        {"tool, prehashed", [] { return prehashed; }},
        {"tool, legacy", [] { return legacy; }},
        {"a line break after the text", [] { return prehashed + "\n"; }},
        {"by hand, prehashed", [&] { return hand.sign(content, hand.keyId); }, content, hand.pubkey()},
        {"a flipped byte", [] { return prehashed; }, "the update's bytes\n" + std::string(69999, 'z') + "y", signer->pubkey(),
         "does not match its content"},
        {"a flipped byte, legacy", [] { return legacy; }, "The" + content.substr(3), signer->pubkey(),
         "does not match its content"},
        {"another key", [] { return byOther; }, content, signer->pubkey(), "signed with another key"},
        {"another key under this key's id", [&] { return stranger.sign(content, hand.keyId); }, content, hand.pubkey(),
         "does not match its content"},
        {"another key id",
         [&] {
             auto file = SignatureFile::of(prehashed);
             QByteArray line = file.decoded(1);
             // The id fills bytes 2 to 9, so byte 5 changes the id and leaves the tag and the
             // signature intact.
             line[5] = char(line[5] ^ 1);
             file.encode(1, line);
             return file.base64();
         },
         content, signer->pubkey(), "signed with another key"},
        {"an edited trusted comment",
         [] {
             auto file = SignatureFile::of(prehashed);
             // The content signature still holds here. Only the global signature, made over the
             // old comment, can reveal the edit.
             file.lines[2] = "trusted comment: timestamp:1700000001\tfile:update.tar.gz";
             return file.base64();
         },
         content, signer->pubkey(), "trusted comment is not signed"},
        {"a bad global signature",
         [] {
             auto file = SignatureFile::of(legacy);
             QByteArray global = file.decoded(3);
             global[10] = char(global[10] ^ 0x40);
             file.encode(3, global);
             return file.base64();
         },
         content, signer->pubkey(), "trusted comment is not signed"},
        {"bad base64", [] { return std::string("not base64 at all!"); }, content, signer->pubkey(), "not valid base64"},
        {"a truncated signature",
         [] {
             auto file = SignatureFile::of(prehashed);
             file.lines = file.lines.mid(0, 2);
             return file.base64();
         },
         content, signer->pubkey(), "not a minisign signature"},
        {"a shortened signature line",
         [] {
             auto file = SignatureFile::of(prehashed);
             // Drops the last signature byte, 74 down to 73, and encodes again, so the line is
             // still valid base64 and only its length is wrong.
             file.encode(1, file.decoded(1).chopped(1));
             return file.base64();
         },
         content, signer->pubkey(), "not a minisign signature"},
    };
    ASSERT_EQ(signerId.size(), 8);
    for (const auto &c : cases) {
        const std::string error = verifyError(c.bytes, c.signature(), c.pubkey);
        // Searching for an empty string succeeds in any text, so a case that should verify needs
        // its own exact comparison.
        if (c.error.empty())
            EXPECT_EQ(error, "") << c.name;
        else
            EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
}

TEST_F(MinisignVerification, RefusesAPublicKeyThatIsNotOne)
{
    // Three ways to fail: text that is not base64, a key line far shorter than 42 bytes, and a
    // signature line of 74 bytes under a first line that is no comment.
    for (const std::string pubkey : {std::string("%%%"), test::base64Of("untrusted comment: x\nRWQ=\n"),
                                     test::base64Of("no comment\n" + SignatureFile::of(prehashed).lines[1].toStdString())}) {
        EXPECT_THROW(host::updater::parseMinisignKey(pubkey), std::exception) << pubkey;
    }
}

} // namespace
