// The start-up benchmark's stopwatch: starts a program and says when its first window became
// visible, to the millisecond, from the X server's own map notification.
//
//   startup_window_watch [--timeout-ms N] [--output FILE] -- PROGRAM [ARGS...]
//
// The program's standard output and error go to FILE (default: the watch's own standard error).
// Prints "pid <pid>" once the program is started, then "visible <ms>" (ms from the exec) when a
// top-level window carrying the program's _NET_WM_PID is mapped, and exits 0 leaving the program
// running. Exits 1 when the program ends first, 2 on a time-out or a bad command line, 3 without a
// display. Polling with xdotool instead would add its own start and the poll interval (tens of
// milliseconds on a slow machine) to every figure.
#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

// The display may still be starting: retry for up to two seconds.
xcb_connection_t* connectToDisplay() {
    for (int attempt = 0; attempt < 200; ++attempt) {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (!xcb_connection_has_error(c)) return c;
        xcb_disconnect(c);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

long windowPid(xcb_connection_t* c, xcb_window_t window, xcb_atom_t pidAtom) {
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!reply || xcb_get_property_value_length(reply.get()) < 4) return -1;
    return *static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
}

// A display server started a moment ago has never drawn most of its framebuffer, and the first
// window it draws pays for first touching those pages (about 30 ms for the full screen here),
// which a real desktop paid long ago. A screen-sized window mapped and taken down once settles
// that before the program starts.
void primeDisplay(xcb_connection_t* c, const xcb_screen_t* screen) {
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = {screen->white_pixel, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, screen->width_in_pixels,
                      screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, window);
    xcb_destroy_window(c, window);
    // A round trip: the server has drawn and removed it.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

int usage() {
    std::fprintf(stderr, "usage: startup_window_watch [--timeout-ms N] [--output FILE] -- PROGRAM [ARGS...]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    long timeoutMs = 15000;
    const char* output = nullptr;
    int first = 1;
    for (; first < argc; ++first) {
        const std::string arg = argv[first];
        if (arg == "--") {
            ++first;
            break;
        }
        if (arg == "--timeout-ms" && first + 1 < argc) {
            char* end = nullptr;
            timeoutMs = std::strtol(argv[++first], &end, 10);
            if (!end || *end || timeoutMs <= 0) return usage();
        } else if (arg == "--output" && first + 1 < argc) {
            output = argv[++first];
        } else {
            return usage();
        }
    }
    if (first >= argc) return usage();
    const int outputFd = output ? open(output, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : STDERR_FILENO;
    if (outputFd < 0) {
        std::perror(output);
        return 2;
    }

    xcb_connection_t* c = connectToDisplay();
    if (!c) {
        std::fprintf(stderr, "startup_window_watch: no X display\n");
        return 3;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    primeDisplay(c, screen);
    const xcb_window_t root = screen->root;
    const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    // A round trip: the selection is in force before the program starts.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    std::fflush(stdout);
    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        return 2;
    }
    if (pid == 0) {
        close(xcb_get_file_descriptor(c));
        dup2(outputFd, STDOUT_FILENO);
        dup2(outputFd, STDERR_FILENO);
        execvp(argv[first], argv + first);
        std::perror(argv[first]);
        _exit(127);
    }
    std::printf("pid %d\n", static_cast<int>(pid));
    std::fflush(stdout);

    const auto elapsedMs = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    };
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    while (elapsedMs() < timeoutMs) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const XcbReply<xcb_generic_event_t> owned(event);
            if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY) continue;
            const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            const long at = elapsedMs();
            if (windowPid(c, map->window, pidAtom) == pid) {
                std::printf("visible %ld\n", at);
                std::fflush(stdout);
                return 0;
            }
        }
        if (xcb_connection_has_error(c)) return 3;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "startup_window_watch: the program ended before showing a window\n");
            return 1;
        }
        if (poll(&fd, 1, 5) < 0 && errno != EINTR) return 3;
    }
    std::fprintf(stderr, "startup_window_watch: no window within %ld ms\n", timeoutMs);
    return 2;
}
