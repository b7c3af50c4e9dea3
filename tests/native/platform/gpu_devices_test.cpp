/*
 * Builds small device folders and checks which file names count as a GPU.
 */
#include "platform/gpu_devices.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <vector>

using vellumine::platform::hasGpuDevice;

namespace fs = std::filesystem;

TEST(GpuDevices, FindsRenderCardAndNvidiaNodesOnly)
{
    struct Case {
        const char *name;
        std::vector<const char *> entries; // paths under the device folder; a trailing "/" makes a folder
        bool gpu;
    };
    // A number has to follow the prefix: "card0" counts, "cardX" and a bare "renderD" do not, and
    // "nvidiactl" needs a numbered node such as "nvidia0" beside it.
    const Case cases[] = {
        {"no dri folder", {"null", "tty0"}, false},
        {"an empty dri folder", {"dri/"}, false},
        {"a render node", {"dri/renderD128"}, true},
        {"a card node alone", {"dri/card0"}, true},
        {"dri names that are no nodes", {"dri/by-path/", "dri/cardX", "dri/renderD"}, false},
        {"an NVIDIA card", {"nvidiactl", "nvidia0"}, true},
        {"NVIDIA's control nodes alone", {"nvidiactl", "nvidia-modeset", "nvidia-uvm"}, false},
    };
    for (const auto &c : cases) {
        QTemporaryDir dev;
        ASSERT_TRUE(dev.isValid());
        const fs::path root = dev.path().toStdString();
        for (std::string entry : c.entries) {
            if (entry.ends_with('/')) {
                fs::create_directories(root / entry);
            } else {
                // An output stream does not create folders, so "dri" has to exist first. Ordinary
                // files take the place of device nodes, so the check must not depend on the file
                // type.
                fs::create_directories((root / entry).parent_path());
                std::ofstream(root / entry).put('\n');
            }
        }
        EXPECT_EQ(hasGpuDevice(root), c.gpu) << c.name;
    }
    // A missing device folder means no GPU, not an exception.
    EXPECT_FALSE(hasGpuDevice("/nonexistent/device/folder"));
}
