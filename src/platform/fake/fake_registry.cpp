/*
 * Keeps a registry in memory as a map from full key path to values, with backslashes between the
 * levels. Creating or seeding a key adds its parents too, and deleting one takes everything
 * beneath it. Operations report failures as return values, and a test's fault hook can make a
 * chosen operation fail on a chosen path. Writes check writable_ before anything else.
 */
#include "platform/fake/fake_registry.h"

#include <algorithm>

namespace vellumine::platform {

namespace {

// The separator check keeps siblings apart: Soft\App2 begins with Soft\App, but the character
// after that prefix is 2, so it is not below it.
bool isBelow(const std::string &path, const std::string &key)
{
    return path.size() > key.size() && path.compare(0, key.size(), key) == 0 && path[key.size()] == '\\';
}

std::vector<std::string> withParents(const std::string &path)
{
    // For A\B\C this gives A, A\B and A\B\C, parents first.
    std::vector<std::string> paths;
    for (auto end = path.find('\\'); end != std::string::npos; end = path.find('\\', end + 1))
        paths.push_back(path.substr(0, end));
    paths.push_back(path);
    return paths;
}

} // namespace

RegistryFailure FakeRegistry::fault(Operation operation, const std::string &path) const
{
    return fault_ ? fault_(operation, path) : std::nullopt;
}

RegistryFailure FakeRegistry::existing(Operation operation, const std::string &path) const
{
    // The fault is asked first, so a planned failure shows even where the key is missing.
    if (auto failure = fault(operation, path))
        return failure;
    if (!keys_.contains(path))
        return kNotFound;
    return std::nullopt;
}

RegistryFailure FakeRegistry::openForReading(const std::string &path)
{
    return existing(Operation::Open, path);
}

RegistryFailure FakeRegistry::readValues(const std::string &path, std::vector<RegistryValue> &values)
{
    if (auto failure = existing(Operation::ReadValues, path))
        return failure;
    // Replaces what the caller passed in, while readSubkeys appends to its list.
    values = keys_.at(path);
    return std::nullopt;
}

RegistryFailure FakeRegistry::readSubkeys(const std::string &path, std::vector<std::string> &names)
{
    if (auto failure = existing(Operation::ReadSubkeys, path))
        return failure;
    for (const auto &[key, values] : keys_) {
        // Direct children only: below A, the key A\B gives B, while A\B\C is passed over for its
        // further backslash.
        if (isBelow(key, path) && key.find('\\', path.size() + 1) == std::string::npos)
            names.push_back(key.substr(path.size() + 1));
    }
    return std::nullopt;
}

RegistryFailure FakeRegistry::createKey(const std::string &path, bool &created)
{
    if (!writable_)
        return kAccessDenied;
    if (auto failure = fault(Operation::CreateKey, path))
        return failure;
    // Must be worked out before the loop adds the key. Keys already there keep their values.
    created = !keys_.contains(path);
    for (const auto &key : withParents(path))
        keys_.try_emplace(key);
    return std::nullopt;
}

RegistryFailure FakeRegistry::setValue(const std::string &path, const RegistryValue &value)
{
    if (!writable_)
        return kAccessDenied;
    if (auto failure = existing(Operation::SetValue, path))
        return failure;
    auto &values = keys_.at(path);
    // Names are compared exactly; a match is replaced in place, so the order of values stays.
    const auto same = std::find_if(values.begin(), values.end(), [&](const RegistryValue &v) { return v.name == value.name; });
    if (same != values.end())
        *same = value;
    else
        values.push_back(value);
    return std::nullopt;
}

RegistryFailure FakeRegistry::deleteTree(const std::string &path)
{
    if (!writable_)
        return kAccessDenied;
    if (!keys_.contains(path))
        return kNotFound;
    // Collected first, since erasing while walking the map would invalidate the loop's iterator.
    std::vector<std::string> doomed;
    for (const auto &[key, values] : keys_) {
        if (key == path || isBelow(key, path))
            doomed.push_back(key);
    }
    // Deepest first: a key goes after everything beneath it.
    std::sort(doomed.begin(), doomed.end(), std::greater<>());
    for (const auto &key : doomed) {
        // Asked for each key, so a failure partway leaves the keys already erased gone and the
        // rest in place.
        if (auto failure = fault(Operation::DeleteKey, key))
            return failure;
        keys_.erase(key);
    }
    return std::nullopt;
}

void FakeRegistry::seed(const std::string &path, std::vector<RegistryValue> values)
{
    // Works without the writable check or the fault hook, so a test can fill a read-only registry.
    // Values the key had before are replaced.
    for (const auto &key : withParents(path))
        keys_.try_emplace(key);
    keys_[path] = std::move(values);
}

} // namespace vellumine::platform
