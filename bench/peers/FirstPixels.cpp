// first_pixels: starts a program and watches the X screen it draws on, the way
// a player's eye would: when the root window first shows anything but its
// blank background (the first frame), and when the picture changes after a
// given time by more than a share of its pixels (the menu replacing the
// splash, not a spinner turning on it). Works for any windowed program, our
// game or another, with no change to it.
//
//   first_pixels [--after S] [--share F] [--timeout S] -- PROGRAM ARGS...
//
// Prints one line of JSON: {"first_frame_s": .., "change_after_s": .., "exit": ..}
// (null for what was not seen), then stops the program. Needs DISPLAY (run it
// under xvfb-run -a).

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// A cheap fingerprint of the screen: a sparse grid of pixels, so a poll costs
// well under a millisecond and cannot slow the program watched.
struct ScreenWatch {
    Display* display = nullptr;
    Window root = 0;
    int width = 0, height = 0;

    bool open() {
        display = XOpenDisplay(nullptr);
        if (!display) return false;
        root = DefaultRootWindow(display);
        XWindowAttributes a;
        XGetWindowAttributes(display, root, &a);
        width = a.width;
        height = a.height;
        return width > 0 && height > 0;
    }
    // False when the screen could not be read (between frames of a resize).
    bool sample(std::vector<uint32_t>& out) {
        out.clear();
        XImage* img = XGetImage(display, root, 0, 0, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (!img) return false;
        for (int y = 4; y < height; y += 16)
            for (int x = 4; x < width; x += 16)
                out.push_back(static_cast<uint32_t>(XGetPixel(img, x, y) & 0xffffffu));
        XDestroyImage(img);
        return true;
    }
};

double changedShare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size() || a.empty()) return 1.0;
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return static_cast<double>(n) / static_cast<double>(a.size());
}

bool blank(const std::vector<uint32_t>& px, uint32_t background) {
    for (uint32_t p : px)
        if (p != background) return false;
    return true;
}

[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr,
                 "first_pixels: %s\nusage: first_pixels [--after S] [--timeout S] -- PROGRAM "
                 "ARGS...\n",
                 why);
    std::exit(2);
}

double number(const char* flag, const char* text) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (!end || *end || !(v >= 0.0) || v > 3600.0)
        usage((std::string(flag) + " takes seconds from 0 to 3600").c_str());
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    double after = -1.0, timeout = 30.0, share = 0.3;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (i + 1 >= argc) usage("a flag needs a value");
        if (a == "--after")
            after = number("--after", argv[++i]);
        else if (a == "--share")
            share = std::min(number("--share", argv[++i]), 1.0);
        else if (a == "--timeout")
            timeout = number("--timeout", argv[++i]);
        else
            usage(("unknown flag " + a).c_str());
    }
    if (i >= argc) usage("no program to start");

    ScreenWatch screen;
    if (!screen.open()) usage("cannot open the X display (run under xvfb-run -a)");
    std::vector<uint32_t> before, now;
    if (!screen.sample(before)) usage("cannot read the X screen");
    const uint32_t background = before.empty() ? 0u : before.front();

    const Clock::time_point t0 = Clock::now();
    const pid_t child = fork();
    if (child < 0) usage("cannot start the program");
    if (child == 0) {
        execvp(argv[i], argv + i);
        std::perror("first_pixels: exec");
        _exit(127);
    }

    double firstFrame = -1.0, changeAfter = -1.0;
    std::vector<uint32_t> reference;  // the picture as it was at --after
    int status = 0;
    bool exited = false;
    while (seconds(t0, Clock::now()) < timeout) {
        if (waitpid(child, &status, WNOHANG) == child) {
            exited = true;
            break;
        }
        if (screen.sample(now)) {
            const double t = seconds(t0, Clock::now());
            if (firstFrame < 0 && !blank(now, background)) firstFrame = t;
            if (after >= 0 && t <= after) reference = now;
            if (after >= 0 && changeAfter < 0 && t > after && !reference.empty() &&
                changedShare(reference, now) > share)
                changeAfter = t;
        }
        const bool done = firstFrame >= 0 && (after < 0 || changeAfter >= 0);
        if (done) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!exited) {
        kill(child, SIGTERM);
        for (int k = 0; k < 200 && waitpid(child, &status, WNOHANG) != child; ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (waitpid(child, &status, WNOHANG) == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
    }
    auto show = [](double v) { return v < 0 ? std::string("null") : std::to_string(v); };
    std::printf("{\"first_frame_s\": %s, \"change_after_s\": %s, \"exited_early\": %s}\n",
                show(firstFrame).c_str(), show(changeAfter).c_str(), exited ? "true" : "false");
    XCloseDisplay(screen.display);
    return 0;
}
