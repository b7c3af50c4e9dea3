#pragma once

#include "host/services/temp_folder.h"

#include <QByteArray>
#include <QProcess>
#include <QStringList>

#include <fstream>
#include <stdexcept>
#include <string>

namespace vellumine::test {

// Runs PROGRAM with ARGUMENTS and fails the caller when it does not end with 0.
inline void runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error(program.toStdString() + " failed: " + process.readAll().toStdString());
}

inline std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string base64Of(const std::string &bytes)
{
    return QByteArray::fromStdString(bytes).toBase64().toStdString();
}

// A minisign key pair made with the minisign tool, without a password.
class MinisignKeyPair {
public:
    MinisignKeyPair(const TempFolder &folder, const std::string &name)
        : publicKeyFile_(folder / (name + ".pub")), secretKeyFile_(folder / (name + ".key"))
    {
        runTool("minisign", {"-G", "-W", "-f", "-p", QString::fromStdString(publicKeyFile_), "-s",
                             QString::fromStdString(secretKeyFile_)});
    }

    // The form the updater's settings hold: base64 of the public-key file.
    std::string pubkey() const { return base64Of(readFile(publicKeyFile_)); }
    const std::string &secretKeyFile() const { return secretKeyFile_; }

    // Base64 of the .minisig file for FILE: prehashed ("ED"), or the legacy form ("Ed").
    std::string sign(const std::string &file, bool legacy = false,
                     const std::string &trustedComment = "timestamp:1700000000\tfile:update.tar.gz") const
    {
        QStringList arguments{"-S", "-s", QString::fromStdString(secretKeyFile_), "-m", QString::fromStdString(file),
                              "-t", QString::fromStdString(trustedComment)};
        if (legacy)
            arguments << "-l";
        runTool("minisign", arguments);
        return base64Of(readFile(file + ".minisig"));
    }

private:
    std::string publicKeyFile_;
    std::string secretKeyFile_;
};

} // namespace vellumine::test
