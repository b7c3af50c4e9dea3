/*
 * Checks two yes-or-no questions about drawing with tables of inputs: whether the engine was told
 * to work without the GPU, and whether an OpenGL renderer name stands for software drawing.
 */
#include "host/window_drawing.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

using vellumine::host::engineDrawsWithoutGpu;
using vellumine::host::isSoftwareOpenGl;

TEST(WindowDrawing, SeesTheGpuTurnedOffInTheEngineFlagsOrTheArguments)
{
    struct Case {
        const char *name;
        std::string_view flags;
        std::vector<std::string_view> arguments;
        bool withoutGpu;
    };
    // The switch counts as a whole word. Spaces, tabs and runs of them separate words in the
    // flags, while each argument is compared entire, so "--disable-gpu=1" does not count.
    const Case cases[] = {
        {"nothing said", "", {}, false},
        {"alone in the flags", "--disable-gpu", {}, true},
        {"among other flags", "--no-sandbox\t--disable-gpu  --lang=de", {}, true},
        {"another flag that starts the same", "--disable-gpu-compositing --disable-gpu-vsync", {}, false},
        {"among the arguments", "", {"--flag1", "--disable-gpu"}, true},
        {"an argument that only holds it", "", {"--disable-gpu=1", "x--disable-gpu"}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(engineDrawsWithoutGpu(c.flags, c.arguments), c.withoutGpu) << c.name;
}

TEST(WindowDrawing, TellsSoftwareOpenGlFromAGpu)
{
    struct Case {
        const char *renderer;
        bool software;
    };
    // A mention of LLVM does not decide: llvmpipe is software, yet the AMD row also names LLVM
    // 15.0.6 and is a GPU. An empty name counts as not software.
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Google SwiftShader", true},
        {"SwiftShader Device (Subzero)", true},
        {"GDI Generic", true},
        {"Microsoft Basic Render Driver", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"virgl (Intel(R) Iris(R) Xe Graphics)", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isSoftwareOpenGl(c.renderer), c.software) << c.renderer;
}
