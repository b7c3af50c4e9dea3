#pragma once

#include "platform/registry.h"

#include <map>

namespace vellumine::platform {

// The registry in memory, with faults on demand; for tests and as the start of a new platform.
class FakeRegistry : public Registry {
public:
    enum class Operation { Open, ReadValues, ReadSubkeys, CreateKey, SetValue, DeleteKey };
    // Answers a failure text to make one operation on one key fail, or nothing to let it run. A tree
    // delete asks once for every key it removes, deepest first, so a fault can stop it part-way.
    using Fault = std::function<RegistryFailure(Operation, const std::string &path)>;

    RegistryFailure openForReading(const std::string &path) override;
    RegistryFailure readValues(const std::string &path, std::vector<RegistryValue> &values) override;
    RegistryFailure readSubkeys(const std::string &path, std::vector<std::string> &names) override;
    RegistryFailure createKey(const std::string &path, bool &created) override;
    RegistryFailure setValue(const std::string &path, const RegistryValue &value) override;
    RegistryFailure deleteTree(const std::string &path) override;

    void setFault(Fault fault) { fault_ = std::move(fault); }
    // Without write access (no administrator rights) every change is refused.
    void setWritable(bool writable) { writable_ = writable; }

    // Seeds a key (and its parents) with values, past faults and access.
    void seed(const std::string &path, std::vector<RegistryValue> values = {});
    // Every key with its values, by path.
    const std::map<std::string, std::vector<RegistryValue>> &keys() const { return keys_; }

    static constexpr const char *kNotFound = "The system cannot find the file specified. (os error 2)";
    static constexpr const char *kAccessDenied = "Access is denied. (os error 5)";

private:
    RegistryFailure fault(Operation operation, const std::string &path) const;
    RegistryFailure existing(Operation operation, const std::string &path) const;

    std::map<std::string, std::vector<RegistryValue>> keys_;
    Fault fault_;
    bool writable_ = true;
};

} // namespace vellumine::platform
