/*
 * Splits URL patterns into scheme, host, port and path when a scope is built, then tests URLs
 * against those parts. A URL must pass them in turn: equal scheme, host glob, equal port, and path
 * glob if the pattern has a path. UrlScope looks at the deny patterns first and needs an allow
 * match after that.
 */
#include "host/scope/url_pattern.h"

#include "host/command_error.h"
#include "host/permission_authority.h"
#include "host/scope/call_scope.h"

#include <QUrl>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace vellumine::host::scope {

namespace {

std::string lowerCase(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower;
}

int defaultPort(const std::string &scheme)
{
    if (scheme == "https" || scheme == "wss")
        return 443;
    if (scheme == "http" || scheme == "ws")
        return 80;
    // With -1 on both sides, a pattern and a URL of some other scheme still agree when neither
    // names a port.
    return -1;
}

std::vector<UrlPattern> compile(const std::vector<nlohmann::json> &values)
{
    std::vector<UrlPattern> patterns;
    for (const auto &text : patternTexts(values, "url"))
        patterns.emplace_back(text);
    return patterns;
}

bool anyMatches(const std::vector<UrlPattern> &patterns, std::string_view url)
{
    return std::any_of(patterns.begin(), patterns.end(), [&](const UrlPattern &p) { return p.matches(url); });
}

} // namespace

UrlPattern::UrlPattern(std::string_view pattern)
{
    const auto schemeEnd = pattern.find("://");
    if (schemeEnd == std::string_view::npos || schemeEnd == 0)
        return;
    scheme_ = lowerCase(pattern.substr(0, schemeEnd));
    auto rest = pattern.substr(schemeEnd + 3);
    const auto authorityEnd = rest.find('/');
    auto authority = rest.substr(0, authorityEnd);
    if (authorityEnd != std::string_view::npos)
        path_ = std::string(rest.substr(authorityEnd));

    // A port is digits after the last ':' (no IPv6 literals in these patterns).
    if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        const auto digits = authority.substr(colon + 1);
        int port = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
        // The parser stops at the first character that is no digit, so the end is checked too;
        // otherwise "80a" would pass as 80.
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || port > 65535)
            return;
        port_ = port;
        authority = authority.substr(0, colon);
    }
    if (authority.empty())
        return;
    host_ = lowerCase(authority);
    // Set only once scheme, port and host have all been read; the returns above leave before it.
    valid_ = true;
}

bool UrlPattern::matches(std::string_view url) const
{
    if (!valid_)
        return false;
    // Strict parsing refuses the texts that parsers read differently (back slashes, blanks, ...).
    const QUrl parsed(QString::fromUtf8(url.data(), qsizetype(url.size())), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.isRelative() || parsed.host().isEmpty())
        return false;

    const auto scheme = parsed.scheme().toLower().toStdString();
    if (scheme != scheme_)
        return false;
    // A star in the host also spans dots, so "*.a.b" fits "x.y.a.b". The host is compared in its
    // encoded ASCII form, so patterns for other names must be written that way.
    if (!labelMatches(host_, parsed.host(QUrl::FullyEncoded).toLower().toStdString()))
        return false;
    const int port = parsed.port(defaultPort(scheme));
    if (port != port_.value_or(defaultPort(scheme_)))
        return false;
    if (path_.empty())
        return true;
    const auto path = parsed.path(QUrl::FullyEncoded).toStdString();
    return labelMatches(path_, path.empty() ? "/" : path);
}

UrlScope::UrlScope(const ScopeRecord &record) : allow_(compile(record.allow)), deny_(compile(record.deny)) {}

UrlScope UrlScope::forCall(std::span<const std::uint64_t> scopeNumbers)
{
    // The global table has no "http" record, so only the numbered command scopes can admit a URL
    // here.
    return UrlScope(scopeForCall(scopeNumbers, "http"));
}

bool UrlScope::admits(std::string_view url) const
{
    return !anyMatches(deny_, url) && anyMatches(allow_, url);
}

void UrlScope::check(std::string_view url) const
{
    if (!admits(url))
        throw CommandError("url not allowed on the configured scope: " + std::string(url));
}

} // namespace vellumine::host::scope
