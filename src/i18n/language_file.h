#pragma once

#include <optional>
#include <string>

namespace vellumine::i18n {

// An open language file; closed when the owner lets go of it, whatever the read gave.
class LanguageFile {
public:
    // Opens PATH for reading, or gives nothing and the system's error text in ERROR.
    static std::optional<LanguageFile> open(const std::string &path, std::string &error);

    LanguageFile(LanguageFile &&other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    LanguageFile &operator=(LanguageFile &&other) noexcept;
    LanguageFile(const LanguageFile &) = delete;
    LanguageFile &operator=(const LanguageFile &) = delete;
    ~LanguageFile();

    int fd() const { return fd_; }

private:
    explicit LanguageFile(int fd) : fd_(fd) {}

    int fd_ = -1;
};

} // namespace vellumine::i18n
