#include "commands/regedit/move_registry_key.h"

#include "commands/regedit/key_snapshot.h"
#include "commands/regedit/regedit_log.h"

namespace vellumine::commands::regedit {

namespace {

// The copy in NEW goes again, so that OLD stays the only copy.
void dropNewCopy(platform::Registry &registry, const std::string &newPath)
{
    if (auto failure = registry.deleteTree(newPath))
        logLine("无法删除新注册表项: " + *failure);
}

// The delete of OLD failed. If it took part of OLD with it, OLD is written back from memory; only
// when OLD is whole again does NEW go, since otherwise NEW holds the last whole copy.
void keepOneWholeCopy(platform::Registry &registry, const std::string &newPath, const std::string &oldPath,
                      const KeySnapshot &snapshot)
{
    KeySnapshot remaining;
    const bool oldWhole = !readKeyTree(registry, oldPath, remaining) && remaining == snapshot;
    if (!oldWhole) {
        bool created = false;
        auto failure = registry.createKey(oldPath, created);
        if (!failure)
            failure = writeKeyTree(registry, oldPath, snapshot);
        if (failure) {
            logLine("无法恢复原注册表项: " + *failure);
            return;
        }
    }
    dropNewCopy(registry, newPath);
}

} // namespace

std::string decimalBytes(const std::vector<std::uint8_t> &bytes)
{
    std::string text = "[";
    for (std::size_t i = 0; i < bytes.size(); ++i)
        text += (i ? ", " : "") + std::to_string(bytes[i]);
    return text + "]";
}

bool moveRegistryKey(platform::Registry &registry, const std::string &newPath, const std::string &oldPath)
{
    if (auto failure = registry.openForReading(oldPath)) {
        logLine("没有找到注册表配置: " + *failure);
        return false;
    }
    logLine("开始修改注册表配置，原注册表文件夹：" + oldPath + ", 新注册表文件夹：" + newPath);

    // The whole of OLD is in memory before the first write.
    KeySnapshot snapshot;
    if (auto failure = readKeyTree(registry, oldPath, snapshot)) {
        logLine("无法枚举注册表项: " + *failure);
        return false;
    }

    bool created = false;
    if (auto failure = registry.createKey(newPath, created)) {
        logLine("无法创建备份注册表项: " + *failure);
        return false;
    }
    if (!created) {
        logLine("注册表项已存在");
        return false;
    }

    const ValueWriteObserver logged{
        [](const platform::RegistryValue &value) {
            logLine("正在修改注册表项: " + value.name + ", " + decimalBytes(value.data) + ", " +
                    std::string(platform::registryTypeName(value.type)));
        },
        [](const platform::RegistryValue &value) { logLine("已修改注册表项：" + value.name); },
    };
    if (auto failure = writeKeyTree(registry, newPath, snapshot, logged)) {
        logLine("无法设置注册表项" + *failure);
        dropNewCopy(registry, newPath);
        return false;
    }

    if (auto failure = registry.deleteTree(oldPath)) {
        logLine("无法删除原注册表项: " + *failure);
        keepOneWholeCopy(registry, newPath, oldPath, snapshot);
        return false;
    }
    logLine("已删除原注册表项");
    return true;
}

} // namespace vellumine::commands::regedit
