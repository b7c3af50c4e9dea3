// A crowded, busy desktop for `scripts/bench cover`: maps COUNT small top-level windows of its own,
// prints "ready", then moves one of them RATE times a second until its standard input closes.
//   busy_windows COUNT RATE
#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: busy_windows COUNT RATE\n");
        return 2;
    }
    const int count = std::atoi(argv[1]);
    const int rate = std::max(1, std::atoi(argv[2]));
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "busy_windows: no X display\n");
        return 1;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    std::vector<xcb_window_t> windows;
    for (int i = 0; i < count; ++i) {
        const xcb_window_t id = xcb_generate_id(connection);
        // Spread over the screen's top rows, small enough to cover nothing of anyone.
        const std::int16_t x = std::int16_t((i * 37) % std::max(1, screen->width_in_pixels - 40));
        const std::int16_t y = std::int16_t(((i * 37) / std::max(1, screen->width_in_pixels - 40)) * 3 % 60);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, id, screen->root, x, y, 30, 20, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_map_window(connection, id);
        windows.push_back(id);
    }
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    std::printf("ready\n");
    std::fflush(stdout);

    const auto step = std::chrono::microseconds(1'000'000 / rate);
    auto next = std::chrono::steady_clock::now();
    for (int move = 0;; ++move) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (::poll(&input, 1, 0) > 0) {
            char byte;
            if (::read(STDIN_FILENO, &byte, 1) <= 0)
                break;
        }
        if (!windows.empty()) {
            const std::uint32_t place[] = {std::uint32_t(move % 600), 700};
            xcb_configure_window(connection, windows.front(), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
            xcb_flush(connection);
        }
        next += step;
        std::this_thread::sleep_until(next);
    }
    xcb_disconnect(connection);
    return 0;
}
