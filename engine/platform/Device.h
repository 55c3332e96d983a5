#pragma once

// The device the game runs on, as one service the game reaches through
// world.service<Device>(): the screen, system memory, quality levels, network
// reachability, the busy indicator, opening web addresses and the build's
// settings. Every fact comes from a DeviceProfile, so a headless run or a test
// can be any phone. Main thread only, except Network::reachability(), which
// the simulated services read from their own threads.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "engine/core/Log.h"
#include "engine/platform/BuildSettings.h"
#include "engine/platform/DeviceProfile.h"

namespace rr {

// Keeps a listener registered; dropping it (or cancel()) removes the listener.
// Safe to outlive what it listens to.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& o) noexcept : cancel_(std::exchange(o.cancel_, nullptr)) {}
    Subscription& operator=(Subscription&& o) noexcept {
        if (this != &o) {
            cancel();
            cancel_ = std::exchange(o.cancel_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    void cancel() {
        if (!cancel_) return;
        auto c = std::exchange(cancel_, nullptr);
        c();
    }
    bool active() const { return static_cast<bool>(cancel_); }

private:
    std::function<void()> cancel_;
};

template <class... Args>
class Listeners {
public:
    using Fn = std::function<void(Args...)>;

    [[nodiscard]] Subscription add(Fn fn) {
        const uint64_t id = state_->next++;
        state_->entries.emplace_back(id, std::make_shared<Fn>(std::move(fn)));
        std::weak_ptr<State> weak = state_;
        return Subscription([weak, id] {
            if (auto s = weak.lock())
                std::erase_if(s->entries, [id](const Entry& e) { return e.first == id; });
        });
    }

    // Calls the listeners registered now, in the order they came. One removed
    // on the way is skipped; one added on the way waits for the next change. A
    // listener that throws is logged and the others still hear of the change.
    void notify(const char* what, const Args&... args) const {
        const std::vector<Entry> now = state_->entries;
        for (const auto& [id, fn] : now) {
            if (!registered(id)) continue;
            try {
                (*fn)(args...);
            } catch (const std::exception& e) {
                logError("{} listener failed: {}", what, e.what());
            } catch (...) {
                logError("{} listener failed: unknown exception", what);
            }
        }
    }

    size_t size() const { return state_->entries.size(); }

private:
    using Entry = std::pair<uint64_t, std::shared_ptr<Fn>>;
    struct State {
        uint64_t next = 1;
        std::vector<Entry> entries;
    };
    bool registered(uint64_t id) const {
        for (const Entry& e : state_->entries)
            if (e.first == id) return true;
        return false;
    }
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// ---- screen ----

enum class ScreenOrientation {
    Portrait,
    PortraitUpsideDown,
    LandscapeLeft,
    LandscapeRight,
    AutoRotation
};
// "portrait", "portraitUpsideDown", "landscapeLeft", "landscapeRight", "autoRotation".
const char* orientationName(ScreenOrientation o);

// Which orientations automatic rotation may turn to.
struct AutoRotation {
    bool portrait = true;
    bool portraitUpsideDown = true;
    bool landscapeLeft = true;
    bool landscapeRight = true;
    bool operator==(const AutoRotation&) const = default;
};

class Screen {
public:
    Screen(ScreenSize display, float dpi);

    // The screen's current resolution: what the display shows, as the device
    // reports it. The start-up scene reads this one.
    ScreenSize displayResolution() const { return display_; }
    // The display changed (a rotation, a resized window, a script). What the
    // game draws at follows it. Throws std::invalid_argument outside the
    // profile's range of sides.
    void setDisplayResolution(ScreenSize size);

    // What the game draws at: the display's resolution until setResolution.
    ScreenSize resolution() const { return resolution_; }
    int width() const { return resolution_.width; }
    int height() const { return resolution_.height; }
    bool fullScreen() const { return fullScreen_; }
    // Draw at this size (the start-up scene lowers it on big screens of small
    // devices). Throws std::invalid_argument for sides outside 1 to 16384.
    void setResolution(int width, int height, bool fullScreen);
    // Calls of setResolution so far, so a report shows whether start-up chose one.
    int resolutionRequests() const { return requests_; }

    float dpi() const { return dpi_; }

    ScreenOrientation orientation() const { return orientation_; }
    void setOrientation(ScreenOrientation o) { orientation_ = o; }
    const AutoRotation& autoRotation() const { return autoRotation_; }
    // Throws std::invalid_argument when it allows no orientation at all.
    void setAutoRotation(const AutoRotation& allowed);
    // Whether the screen may show `o` under the current setting.
    bool allows(ScreenOrientation o) const;
    // Automatic rotation between the two landscape orientations only, as
    // every scene of a landscape game sets it when it starts.
    void rotateInLandscape() {
        AutoRotation landscape;
        landscape.portrait = false;
        landscape.portraitUpsideDown = false;
        setAutoRotation(landscape);
        setOrientation(ScreenOrientation::AutoRotation);
    }

    // Told after resolution() changes.
    [[nodiscard]] Subscription onResize(std::function<void(const Screen&)> listener) {
        return resized_.add(std::move(listener));
    }

private:
    void changeTo(ScreenSize size);

    ScreenSize display_;
    ScreenSize resolution_;
    bool fullScreen_ = true;
    int requests_ = 0;
    float dpi_;
    ScreenOrientation orientation_ = ScreenOrientation::AutoRotation;
    AutoRotation autoRotation_;
    Listeners<const Screen&> resized_;
};

// ---- quality levels ----

enum class ShadowQuality { None, Hard, Soft };
// Full size, or the largest mip level skipped once or twice.
enum class TextureQuality { Full, Half, Quarter };
const char* shadowQualityName(ShadowQuality s);
const char* textureQualityName(TextureQuality t);

// What one quality level switches. The renderer and cameras read the current one.
struct QualityLevel {
    const char* name;
    float renderScale;  // of the screen's resolution
    ShadowQuality shadows;
    float shadowDistance;  // metres from the camera; 0 without shadows
    float drawDistance;    // far plane of cameras that do not set their own, metres
    int msaaSamples;       // 0 is off
    TextureQuality textures;
    // An edge filter over the finished 3D view: smooth edges for one cheap
    // pass, where MSAA shades every pixel several times over.
    bool edgeFilter = false;
};

class QualitySettings {
public:
    static constexpr int kLevelCount = 5;
    // Where a device starts when its profile names no level; it stays there
    // on the smallest devices, which the start-up scene leaves alone.
    static constexpr int kDefaultLevel = 0;

    static const std::array<QualityLevel, kLevelCount>& levels();

    explicit QualitySettings(int level = kDefaultLevel);

    int qualityLevel() const { return level_; }
    const QualityLevel& current() const { return levels()[static_cast<size_t>(level_)]; }
    // A level outside 0 to 4 is a mistake in the caller: throws
    // std::out_of_range naming it and leaves the level as it was (no clamping,
    // which would quietly pick a level nobody asked for).
    void setQualityLevel(int level);

    // Told after the level changes, with the new level.
    [[nodiscard]] Subscription onChange(std::function<void(int, const QualityLevel&)> listener) {
        return changed_.add(std::move(listener));
    }

private:
    int level_;
    Listeners<int, const QualityLevel&> changed_;
};

// ---- network ----

class Network {
public:
    explicit Network(NetworkReachability initial) : reachability_(initial) {}

    // Any thread.
    NetworkReachability reachability() const { return reachability_.load(); }
    // Reachable is anything but none.
    bool reachable() const { return reachability() != NetworkReachability::None; }

    // Main thread. Listeners hear only of real changes.
    void setReachability(NetworkReachability now);
    int changes() const { return changes_; }

    // Told (now, before) after the reachability changes.
    [[nodiscard]] Subscription onChange(
        std::function<void(NetworkReachability, NetworkReachability)> listener) {
        return changed_.add(std::move(listener));
    }

private:
    std::atomic<NetworkReachability> reachability_;
    int changes_ = 0;
    Listeners<NetworkReachability, NetworkReachability> changed_;
};

// ---- busy indicator ----

// The spinner the device shows while a scene loads. Starting it while it runs
// keeps it running; stopping it when it is off does nothing.
class BusyIndicator {
public:
    void start();
    void stop();
    bool active() const { return active_; }
    int starts() const { return starts_; }

private:
    bool active_ = false;
    int starts_ = 0;
};

// ---- web addresses ----

enum class UrlLaunch {
    Record,   // headless runs and tests: remember the address, launch nothing
    Desktop,  // a desktop with a display: also hand it to the desktop's opener
};

class UrlOpener {
public:
    static constexpr size_t kMaxLength = 2048;

    // `opener` is the program run with the address as its one argument; it
    // is found on PATH and never comes from outside input.
    explicit UrlOpener(UrlLaunch launch, std::string opener = "xdg-open");
    ~UrlOpener();
    UrlOpener(const UrlOpener&) = delete;
    UrlOpener& operator=(const UrlOpener&) = delete;

    // Opens an http or https address: records it and, on a desktop, starts
    // the opener with it (no shell is involved). Anything else is refused
    // with a warning naming the address and why. Returns whether it was
    // opened; a desktop opener that cannot be started is a warning and false.
    bool open(std::string_view url);

    UrlLaunch launch() const { return launch_; }
    const std::vector<std::string>& opened() const { return opened_; }
    struct Refusal {
        std::string url;  // cut to 200 characters
        std::string reason;
    };
    const std::vector<Refusal>& refused() const { return refused_; }

    // Why `url` is not an address we open, or empty when it is: http or https,
    // a host name, IPv4 or [IPv6] host, an optional port, and only characters
    // a web address may hold (others percent-encoded). No user name or
    // password, which can disguise the host.
    static std::string problemWith(std::string_view url);

    // Waits for the openers started so far to exit (tests, shutdown).
    void waitForLaunches();

private:
    bool start(const std::string& url);
    void reap(bool wait);

    UrlLaunch launch_;
    std::string opener_;
    std::vector<std::string> opened_;
    std::vector<Refusal> refused_;
    std::vector<pid_t> children_;
};

// ---- the device ----

class Device {
public:
    // Throws DeviceProfileError for a profile with a value out of range.
    explicit Device(const DeviceProfile& profile = {}, UrlLaunch launch = UrlLaunch::Record,
                    const BuildSettings& build = BuildSettings::compiledIn());

    // The facts the device started with (the ad and consent services read
    // theirs from here).
    const DeviceProfile& profile() const { return profile_; }
    int systemMemoryMb() const { return profile_.memoryMb; }

    Screen& screen() { return screen_; }
    const Screen& screen() const { return screen_; }
    QualitySettings& quality() { return quality_; }
    const QualitySettings& quality() const { return quality_; }
    Network& network() { return network_; }
    const Network& network() const { return network_; }
    BusyIndicator& busyIndicator() { return busy_; }
    const BusyIndicator& busyIndicator() const { return busy_; }
    UrlOpener& urlOpener() { return urls_; }
    const UrlOpener& urlOpener() const { return urls_; }
    // The build's settings with the profile's replacements.
    const BuildSettings& buildSettings() const { return build_; }

    // The game asks to be closed (a menu's quit button); the window loop
    // ends at the end of the frame. Phones have no such button.
    void requestQuit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }

    // Whether this process has a desktop session to open addresses in.
    static bool desktopHasDisplay();

private:
    DeviceProfile profile_;
    Screen screen_;
    QualitySettings quality_;
    Network network_;
    BusyIndicator busy_;
    UrlOpener urls_;
    BuildSettings build_;
    bool quitRequested_ = false;
};

}  // namespace rr
