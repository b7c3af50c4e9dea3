#include "host/window_drawing.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

using vellumine::host::engineDrawsWithoutGpu;

TEST(WindowDrawing, SeesTheGpuTurnedOffInTheEngineFlagsOrTheArguments)
{
    struct Case {
        const char *name;
        std::string_view flags;
        std::vector<std::string_view> arguments;
        bool withoutGpu;
    };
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
