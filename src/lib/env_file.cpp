/*
 * Finds an environment file above the working directory and applies its variables to an
 * Environment. The path is searched first, readEnvironmentFile then checks and reads it, and the
 * text goes line by line through decoding, LineParser and finally the environment. Lines take
 * effect one at a time, so a reference can use what an earlier line set and a bad line leaves the
 * earlier ones in place. Only a refused file or an overlong value yields a message.
 */
#include "lib/env_file.h"

#include "host/utf8_decoder.h"
#include "lib/env_file_access.h"

#include <QChar>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string_view>
#include <system_error>

namespace vellumine::lib {

namespace {

constexpr std::string_view kFileName = ".env.production";

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool decodeUtf8(std::string_view bytes, std::u32string *out)
{
    host::Utf8Decoder decoder;
    for (const char byte : bytes) {
        const auto step = decoder.feed(static_cast<unsigned char>(byte));
        if (step == host::Utf8Decoder::Step::Invalid || step == host::Utf8Decoder::Step::Broken)
            return false;
        if (step == host::Utf8Decoder::Step::Complete && out)
            out->push_back(decoder.codePoint());
    }
    // A sequence cut off by the end of the input raises no error in feed, so it has to be caught
    // here: the bytes E2 82 alone are refused.
    return !decoder.pending();
}

bool isValidUtf8(std::string_view bytes) { return decodeUtf8(bytes, nullptr); }

std::string toUtf8(std::u32string_view text)
{
    std::string out;
    for (const char32_t code : text)
        host::appendUtf8(out, code);
    return out;
}

// The Unicode White_Space property.
bool isWhiteSpace(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Narrower than isWhiteSpace on purpose of the value rules: a no-break space is trimmed at the
// ends of a line but is ordinary text inside a value.
bool isBlank(char32_t c) { return c == U' ' || c == U'\t'; }

bool isAsciiLetter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

bool isNameStart(char32_t c) { return isAsciiLetter(c) || c == U'_'; }

// Accepts ASCII only, which is why readName can narrow each character to char without loss.
bool isNameChar(char32_t c) { return isNameStart(c) || (c >= U'0' && c <= U'9') || c == U'.'; }

// The unbraced `$NAME` takes any Unicode letter or digit.
bool isReferenceChar(char32_t c) { return QChar::isLetterOrNumber(c); }

struct Variable {
    std::string name;
    std::string value;
};

// Malformed and TooLong both end the load, but only TooLong is reported to the caller.
enum class LineOutcome { Skipped, Variable, Malformed, TooLong };

// Parses one line at a time and is reused for the whole input. It keeps references to the
// environment and to the map of earlier variables, so both must outlive it, and it sees entries
// added between calls.
class LineParser {
public:
    LineParser(const Environment &environment, const std::map<std::string, std::string> &seen)
        : environment_(environment), seen_(seen)
    {
    }

    LineOutcome parse(std::u32string_view line, Variable &variable)
    {
        while (!line.empty() && isWhiteSpace(line.back()))
            line.remove_suffix(1);
        while (!line.empty() && isWhiteSpace(line.front()))
            line.remove_prefix(1);
        if (line.empty() || line.front() == U'#')
            return LineOutcome::Skipped;
        text_ = line;
        at_ = 0;

        std::string name;
        if (!readName(name))
            return LineOutcome::Malformed;
        skipWhiteSpace();
        // `export` is a prefix only when no `=` follows it. `export A=1` sets A, while `export=1`
        // and `export = 1` set a variable called export.
        if (name == "export" && !next(U'=')) {
            name.clear();
            if (!readName(name))
                return LineOutcome::Malformed;
            skipWhiteSpace();
        }
        if (!next(U'='))
            return LineOutcome::Malformed;
        ++at_;
        skipWhiteSpace();

        variable.name = std::move(name);
        variable.value.clear();
        // A `#` starts a comment here only as the first character of the value: `A=#x` gives an
        // empty value, but `A=b#c` gives "b#c", since readValue looks for comments only after a
        // blank.
        if (at_ == text_.size() || text_[at_] == U'#')
            return LineOutcome::Variable;
        valueTooLong_ = false;
        if (readValue(variable.value))
            return LineOutcome::Variable;
        return valueTooLong_ ? LineOutcome::TooLong : LineOutcome::Malformed;
    }

private:
    bool next(char32_t c) const { return at_ < text_.size() && text_[at_] == c; }

    void skipWhiteSpace()
    {
        while (at_ < text_.size() && isWhiteSpace(text_[at_]))
            ++at_;
    }

    bool readName(std::string &name)
    {
        if (at_ == text_.size() || !isNameStart(text_[at_]))
            return false;
        while (at_ < text_.size() && isNameChar(text_[at_]))
            name += char(text_[at_++]);
        return true;
    }

    // The environment's value wins when it is valid UTF-8, then what an earlier line of the file gave.
    std::string lookUp(const std::string &name) const
    {
        // An environment value that is not UTF-8 counts as unset here, just as it does in
        // loadEnvironmentLines.
        if (const auto value = environment_.get(name); value && isValidUtf8(*value))
            return *value;
        if (const auto it = seen_.find(name); it != seen_.end())
            return it->second;
        return {};
    }

    // Appends the value piece by piece; quotes only switch modes and are not copied, so adjacent
    // pieces join. `"x y"'z' # n` gives "x yz": the blank in quotes is kept, the one after them
    // sets ended, and the `#` stops the loop. False means malformed unless valueTooLong_ is set.
    bool readValue(std::string &value)
    {
        bool singleQuoted = false;
        bool doubleQuoted = false;
        bool ended = false; // a blank outside quotes ended the value; only a comment may follow
        while (at_ < text_.size()) {
            // Checked as it grows: references to long values could otherwise build gigabytes.
            if (value.size() > kMaxEnvironmentValueBytes) {
                valueTooLong_ = true;
                return false;
            }
            const char32_t c = text_[at_];
            if (ended) {
                if (c == U'#')
                    break;
                // Unquoted text after a blank makes the line malformed, so `A=b c` is refused and
                // not cut to "b".
                if (!isBlank(c))
                    return false;
                ++at_;
            } else if (singleQuoted) {
                // Single quotes switch off escapes and references, so `'$A\n'` stays as written.
                // This branch must come before those for the backslash and the `$`.
                if (c == U'\'')
                    singleQuoted = false;
                else
                    host::appendUtf8(value, c);
                ++at_;
            } else if (c == U'\\') {
                if (at_ + 1 == text_.size()) {
                    ++at_; // a backslash that ends the line is dropped
                    break;
                }
                const char32_t escaped = text_[at_ + 1];
                // The accepted escapes are the same inside and outside double quotes; another one,
                // such as `\t`, makes the line malformed.
                if (escaped == U'n')
                    value += '\n';
                else if (escaped == U'\\' || escaped == U'\'' || escaped == U'"' || escaped == U'$' || escaped == U' ')
                    host::appendUtf8(value, escaped);
                else
                    return false;
                at_ += 2;
            } else if (c == U'$') {
                if (!readReference(value))
                    return false;
            } else if (c == U'"') {
                doubleQuoted = !doubleQuoted;
                ++at_;
            } else if (!doubleQuoted && c == U'\'') {
                singleQuoted = true;
                ++at_;
            } else if (!doubleQuoted && isBlank(c)) {
                ended = true;
                ++at_;
            } else {
                host::appendUtf8(value, c);
                ++at_;
            }
        }
        // The check in the loop runs before each step, so what the last step appended is measured
        // only here.
        if (value.size() > kMaxEnvironmentValueBytes) {
            valueTooLong_ = true;
            return false;
        }
        // A quote still open at the end of the line is an error; values cannot span lines.
        return !singleQuoted && !doubleQuoted;
    }

    // At a `$`: `${NAME}` or `$NAME`. The character that ends an unbraced NAME is read again with its
    // usual meaning, so "$HOME" closes its quotes and `$A #note` still has its comment.
    bool readReference(std::string &value)
    {
        ++at_;
        if (next(U'{')) {
            // In `${AB}` the brace is at 1 and the close at 4, so the name is the 2 characters
            // from 2, and reading goes on at 5. The value found is appended as it is: a `$` or a
            // quote in it is not interpreted again.
            const std::size_t close = text_.find(U'}', at_ + 1);
            if (close == std::u32string_view::npos)
                return false;
            value += lookUp(toUtf8(text_.substr(at_ + 1, close - at_ - 1)));
            at_ = close + 1;
            return true;
        }
        // An underscore or a dot ends an unbraced name, so `$MY_VAR` looks up MY and then appends
        // "_VAR"; `${MY_VAR}` reads the full name.
        const std::size_t start = at_;
        while (at_ < text_.size() && isReferenceChar(text_[at_]))
            ++at_;
        value += lookUp(toUtf8(text_.substr(start, at_ - start)));
        return true;
    }

    const Environment &environment_;
    const std::map<std::string, std::string> &seen_;
    // A view into the caller's line, valid only during parse.
    std::u32string_view text_;
    std::size_t at_ = 0;
    bool valueTooLong_ = false;
};

class ProcessEnvironment final : public Environment {
public:
    std::optional<std::string> get(const std::string &name) const override
    {
        // getenv would match "A=B" against the entry "A=B=..."
        if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string::npos)
            return std::nullopt;
        const char *value = std::getenv(name.c_str());
        if (!value)
            return std::nullopt;
        return std::string(value);
    }

    bool set(const std::string &name, const std::string &value) override
    {
        // Overwriting matters for a name whose present value is not UTF-8: the loader treats it as
        // unset and replaces it.
        return ::setenv(name.c_str(), value.c_str(), 1) == 0;
    }
};

} // namespace

std::optional<std::filesystem::path> findEnvironmentFile(const std::filesystem::path &workingDirectory)
{
    std::filesystem::path folder = workingDirectory;
    // A trailing slash leaves an empty last component. Removing it turns /a/b/ into /a/b, so the
    // first step upwards is a real one; the root itself is left alone.
    if (!folder.has_filename() && folder.has_relative_path())
        folder = folder.parent_path();
    for (;;) {
        // From /a/b this tests /a first, then the root, so a file in the working directory itself
        // is not considered.
        const std::filesystem::path candidate = folder / ".." / kFileName;
        std::error_code error;
        const auto status = std::filesystem::status(candidate, error);
        if (status.type() == std::filesystem::file_type::regular)
            return candidate;
        // A folder of that name, or nothing there: go on above. Anything else ends the search.
        if (error && status.type() != std::filesystem::file_type::not_found)
            return std::nullopt;
        const std::filesystem::path parent = folder.parent_path();
        if (parent.empty() || parent == folder)
            return std::nullopt;
        folder = parent;
    }
}

std::optional<std::string> loadEnvironmentLines(std::istream &input, Environment &environment)
{
    std::map<std::string, std::string> seen;
    LineParser parser(environment, seen);
    std::string bytes;
    std::u32string line;
    Variable variable;
    for (std::size_t number = 1; std::getline(input, bytes); ++number) {
        if (!bytes.empty() && bytes.back() == '\r')
            bytes.pop_back();
        line.clear();
        if (!decodeUtf8(bytes, &line))
            return std::nullopt;
        const LineOutcome outcome = parser.parse(line, variable);
        if (outcome == LineOutcome::Malformed)
            return std::nullopt;
        if (outcome == LineOutcome::TooLong)
            return "line " + std::to_string(number) + " is not applied, nor is any line after it: its value is longer than " +
                   std::to_string(kMaxEnvironmentValueBytes) + " bytes";
        if (outcome == LineOutcome::Skipped)
            continue;

        // Recorded even if the environment keeps its own value. With `A=1` followed by `A=2` in
        // the process environment, the first line sets A, the second finds it set, and later
        // references still read 1 because lookUp asks the environment first.
        seen[variable.name] = variable.value;
        if (const auto existing = environment.get(variable.name); existing && isValidUtf8(*existing))
            continue;
        // A C string ends at the first NUL, so setenv would store a shortened value; the load
        // stops instead.
        if (variable.value.find('\0') != std::string::npos || !environment.set(variable.name, variable.value))
            return std::nullopt;
    }
    return std::nullopt;
}

std::vector<std::string> loadEnvironmentFile(const std::filesystem::path &workingDirectory, Environment &environment)
{
    const auto file = findEnvironmentFile(workingDirectory);
    if (!file)
        return {};
    const EnvironmentFileContent content = readEnvironmentFile(*file);
    // Normalising removes the ".." that the search leaves in the path, so the log shows
    // /a/.env.production and not /a/b/../.env.production.
    const std::string named = "environment file " + file->lexically_normal().string();
    if (content.refusal)
        return {named + " is not read: " + *content.refusal};
    if (!content.text)
        return {};
    std::istringstream input(*content.text);
    if (const auto refusal = loadEnvironmentLines(input, environment))
        return {named + ": " + *refusal};
    return {};
}

std::vector<std::string> loadEnvironmentFile()
{
    std::error_code error;
    const std::filesystem::path workingDirectory = std::filesystem::current_path(error);
    if (error)
        return {};
    ProcessEnvironment environment;
    return loadEnvironmentFile(workingDirectory, environment);
}

} // namespace vellumine::lib
