#pragma once

#include "host/services/temp_folder.h"
#include "host/services/updater/signing_tools.h"

#include <string>

namespace vellumine::test {

// A certificate authority of the test's own and a certificate it issued for 127.0.0.1.
struct TestCertificates {
    std::string caFile;
    std::string serverCertificate;
    std::string serverKey;

    static TestCertificates make(const TempFolder &folder, const std::string &name = "ca")
    {
        // With the name "ca" these are ca.pem, ca-server.pem and ca-server.key. A second set in
        // the same folder needs another name, or it overwrites the first.
        TestCertificates made{folder / (name + ".pem"), folder / (name + "-server.pem"), folder / (name + "-server.key")};
        const auto caKey = QString::fromStdString(folder / (name + ".key"));
        const auto request = QString::fromStdString(folder / (name + "-server.csr"));
        // TLS clients match an IP address against subjectAltName, so the common name alone would
        // not do.
        const auto extensions = QString::fromStdString(folder.write(name + "-server.ext", "subjectAltName=IP:127.0.0.1\n"));
        runTool("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Vellumine test CA",
                            "-keyout", caKey, "-out", QString::fromStdString(made.caFile)});
        runTool("openssl", {"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout",
                            QString::fromStdString(made.serverKey), "-out", request});
        runTool("openssl", {"x509", "-req", "-in", request, "-CA", QString::fromStdString(made.caFile), "-CAkey", caKey,
                            "-CAcreateserial", "-days", "2", "-extfile", extensions, "-out",
                            QString::fromStdString(made.serverCertificate)});
        return made;
    }
};

} // namespace vellumine::test
