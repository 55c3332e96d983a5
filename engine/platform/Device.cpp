/*
 * Holds the state of a simulated device and tells subscribers when it changes, and checks and
 * launches web addresses. The Device constructor validates the profile, then seeds the screen,
 * quality level and network from it. Setters for screen size, quality and reachability share one
 * pattern: reject bad input before touching anything, return early when nothing changes, store the
 * new value, then notify, so a listener that reads the object back sees the new state. Addresses
 * pass through problemWith before anything is started, and the child processes that result are
 * collected on later calls.
 */
#include "engine/platform/Device.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

// Handed to posix_spawnp so the opener inherits this process's environment, which includes the
// display variables it needs.
extern char** environ;

namespace rr {

namespace {

// Limits only the drawing size given to setResolution; display sizes are held to the profile's own
// range.
constexpr int kMaxResolutionSide = 16384;
constexpr size_t kShownUrlLength = 200;

// The address as it may go into a log line: bytes that would garble the line
// are escaped, and a very long one is cut.
std::string printable(std::string_view url) {
    // The cut counts input bytes, not output characters: a byte 0x0a is written as the four
    // characters \x0a, so the result can be longer than the limit. The loop variable is unsigned
    // so that bytes from 0x80 up compare as large values and get escaped.
    std::string out;
    for (unsigned char c : url.substr(0, kShownUrlLength)) {
        if (c < 0x20 || c >= 0x7f)
            out += fmt::format("\\x{:02x}", c);
        else
            out += static_cast<char>(c);
    }
    if (url.size() > kShownUrlLength) out += "...";
    return out;
}

// The cast matters because isxdigit is undefined for negative values, which a plain char can hold.
bool isHex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Returns an empty string for a valid host, otherwise the reason. The host is split at its dots
// and each label is checked by itself, so an empty host, a leading or trailing dot and two dots in
// a row all fail through an empty label.
std::string hostProblem(std::string_view host) {
    const std::string bad = fmt::format("its host '{}' is not a valid host name", host);
    if (host.size() > 253) return bad;
    std::vector<std::string_view> labels;
    size_t start = 0;
    while (true) {
        const size_t dot = host.find('.', start);
        // On the last label dot is npos, which as a length takes the rest of the host.
        labels.push_back(host.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    bool allDigits = true;
    for (std::string_view label : labels) {
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return bad;
        for (char c : label) {
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return bad;
            allDigits = allDigits && isDigit(c);
        }
    }
    if (allDigits) {
        // Only a dotted IPv4 address is all digits.
        if (labels.size() != 4) return bad;
        for (std::string_view label : labels)
            if (label.size() > 3 || std::stoi(std::string(label)) > 255) return bad;
    }
    return "";
}

// Empty text means the port is fine. Five digits at most keeps stoi within int, so 99999 parses
// and is then refused by the range; a colon with nothing after it is refused as well.
std::string portProblem(std::string_view port) {
    bool ok = !port.empty() && port.size() <= 5 && std::all_of(port.begin(), port.end(), isDigit);
    if (ok) {
        const int n = std::stoi(std::string(port));
        ok = n >= 1 && n <= 65535;
    }
    return ok ? "" : fmt::format("its port must be a number from 1 to 65535, not '{}'", port);
}

}  // namespace

// ---- screen ----

const char* orientationName(ScreenOrientation o) {
    switch (o) {
        case ScreenOrientation::Portrait:
            return "portrait";
        case ScreenOrientation::PortraitUpsideDown:
            return "portraitUpsideDown";
        case ScreenOrientation::LandscapeLeft:
            return "landscapeLeft";
        case ScreenOrientation::LandscapeRight:
            return "landscapeRight";
        case ScreenOrientation::AutoRotation:
            return "autoRotation";
    }
    // Reached only by a value outside the enum, such as one cast from a bad integer.
    return "?";
}

// Drawing starts at the display's own size, until a later call changes it.
Screen::Screen(ScreenSize display, float dpi)
    : display_(display), resolution_(display), dpi_(dpi) {}

void Screen::setDisplayResolution(ScreenSize size) {
    auto inRange = [](int side) {
        return side >= DeviceProfile::kMinScreenSide && side <= DeviceProfile::kMaxScreenSide;
    };
    // Both sides are checked before display_ is written, so a throw leaves the screen as it was.
    if (!inRange(size.width) || !inRange(size.height))
        throw std::invalid_argument(
            fmt::format("a screen of {} x {} pixels: each side must be from {} to {}", size.width,
                        size.height, DeviceProfile::kMinScreenSide, DeviceProfile::kMaxScreenSide));
    display_ = size;
    // This also replaces a drawing size chosen earlier through setResolution.
    changeTo(size);
}

void Screen::setResolution(int width, int height, bool fullScreen) {
    if (width < 1 || height < 1 || width > kMaxResolutionSide || height > kMaxResolutionSide)
        throw std::invalid_argument(
            fmt::format("cannot draw at {} x {}: each side must be from 1 to {}", width, height,
                        kMaxResolutionSide));
    // Counts every accepted call, even one that asks for the current size; a rejected call has
    // already thrown.
    ++requests_;
    fullScreen_ = fullScreen;
    logInfo("screen: drawing at {} x {}{}", width, height, fullScreen ? ", full screen" : "");
    changeTo({width, height});
}

void Screen::changeTo(ScreenSize size) {
    // Listeners hear of size changes only, so switching fullScreen at the same size notifies
    // nobody.
    if (size == resolution_) return;
    resolution_ = size;
    resized_.notify("screen size", *this);
}

// Stores the set without turning the screen: it takes effect in allows() only while orientation_
// is AutoRotation. A refused set leaves the old one in place.
void Screen::setAutoRotation(const AutoRotation& allowed) {
    if (!allowed.portrait && !allowed.portraitUpsideDown && !allowed.landscapeLeft &&
        !allowed.landscapeRight)
        throw std::invalid_argument("automatic rotation must allow at least one orientation");
    autoRotation_ = allowed;
}

bool Screen::allows(ScreenOrientation o) const {
    // A fixed orientation allows just itself, and the automatic set is not consulted.
    if (orientation_ != ScreenOrientation::AutoRotation) return o == orientation_;
    switch (o) {
        case ScreenOrientation::Portrait:
            return autoRotation_.portrait;
        case ScreenOrientation::PortraitUpsideDown:
            return autoRotation_.portraitUpsideDown;
        case ScreenOrientation::LandscapeLeft:
            return autoRotation_.landscapeLeft;
        case ScreenOrientation::LandscapeRight:
            return autoRotation_.landscapeRight;
        // AutoRotation is a mode rather than a way to hold the screen, so it is not something the
        // screen can show.
        case ScreenOrientation::AutoRotation:
            return false;
    }
    return false;
}

// ---- quality levels ----

const char* shadowQualityName(ShadowQuality s) {
    switch (s) {
        case ShadowQuality::None:
            return "none";
        case ShadowQuality::Hard:
            return "hard";
        case ShadowQuality::Soft:
            return "soft";
    }
    return "?";
}

const char* textureQualityName(TextureQuality t) {
    switch (t) {
        case TextureQuality::Full:
            return "full";
        case TextureQuality::Half:
            return "half";
        case TextureQuality::Quarter:
            return "quarter";
    }
    return "?";
}

// The index is the quality level. The table is static, so references from current() stay valid
// after the level changes.
const std::array<QualityLevel, QualitySettings::kLevelCount>& QualitySettings::levels() {
    // Each level costs more than the one before in every respect, so a step
    // up never makes anything look worse.
    static const std::array<QualityLevel, kLevelCount> kLevels = {{
        {"Very Low", 0.75f, ShadowQuality::None, 0.0f, 150.0f, 0, TextureQuality::Quarter},
        {"Low", 0.85f, ShadowQuality::None, 0.0f, 250.0f, 0, TextureQuality::Half},
        {"Medium", 1.0f, ShadowQuality::Hard, 40.0f, 400.0f, 0, TextureQuality::Half},
        {"High", 1.0f, ShadowQuality::Hard, 80.0f, 600.0f, 0, TextureQuality::Full, true},
        {"Very High", 1.0f, ShadowQuality::Soft, 150.0f, 1000.0f, 0, TextureQuality::Full, true},
    }};
    return kLevels;
}

namespace {
// Returns its argument so that the constructor can check the level inside its initializer list;
// current() indexes the table with level_ and relies on this.
int checkedLevel(int level) {
    if (level < 0 || level >= QualitySettings::kLevelCount)
        throw std::out_of_range(
            fmt::format("quality level {} does not exist: the levels are 0 to {}", level,
                        QualitySettings::kLevelCount - 1));
    return level;
}
}  // namespace

QualitySettings::QualitySettings(int level) : level_(checkedLevel(level)) {}

void QualitySettings::setQualityLevel(int level) {
    checkedLevel(level);
    // Setting the level already in force logs nothing and notifies nobody.
    if (level == level_) return;
    level_ = level;
    logInfo("quality level {} ({})", level, current().name);
    changed_.notify("quality level", level_, current());
}

// ---- network ----

void Network::setReachability(NetworkReachability now) {
    // The exchange swaps the value in one atomic step, so other threads read either the old or the
    // new state, and the old one is kept for the comparison and the listeners.
    const NetworkReachability before = reachability_.exchange(now);
    if (before == now) return;
    ++changes_;
    logInfo("network: {} (was {})", networkName(now), networkName(before));
    changed_.notify("network", now, before);
}

// ---- busy indicator ----

void BusyIndicator::start() {
    // Starts are counted but not nested: after two starts, a single stop turns the indicator off.
    ++starts_;
    active_ = true;
}

void BusyIndicator::stop() {
    active_ = false;
}

// ---- web addresses ----

UrlOpener::UrlOpener(UrlLaunch launch, std::string opener)
    : launch_(launch), opener_(std::move(opener)) {}

// Collects openers that have already exited without waiting for the rest; call waitForLaunches
// first when they must be finished.
UrlOpener::~UrlOpener() {
    reap(false);
}

// Checks run from the whole string inwards: length and characters, scheme, host and port, then
// path, query and fragment. The first failure is the reason returned.
std::string UrlOpener::problemWith(std::string_view url) {
    if (url.empty()) return "the address is empty";
    if (url.size() > kMaxLength) return fmt::format("it is longer than {} characters", kMaxLength);
    for (unsigned char c : url) {
        if (c == ' ') return "it contains a space";
        if (c < 0x20 || c == 0x7f) return "it contains a control character";
        if (c >= 0x80) return "it contains a character outside ASCII (percent-encode it)";
        // The control character test above must come first: strchr also matches the terminating
        // zero, so a zero byte would otherwise be reported as one of these characters.
        if (std::strchr("\"<>\\^`{|}", c))
            return fmt::format("it contains '{}', which a web address may not hold unencoded",
                               static_cast<char>(c));
    }

    const size_t colon = url.find(':');
    if (colon == std::string_view::npos)
        return "it has no scheme; only http and https addresses are opened";
    std::string scheme(url.substr(0, colon));
    // Only this copy is lowered for the comparison, so HTTPS is accepted and the address is opened
    // as it was written.
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "http" && scheme != "https")
        return fmt::format("only http and https addresses are opened, not '{}:'",
                           printable(scheme.substr(0, 20)));

    std::string_view rest = url.substr(colon + 1);
    if (rest.substr(0, 2) != "//") return fmt::format("it needs // and a host after '{}:'", scheme);
    rest.remove_prefix(2);
    // The authority ends at the first slash, question mark or hash. With none of them it is the
    // whole rest and the tail is empty.
    const size_t authorityEnd = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, authorityEnd);
    const std::string_view tail =
        authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);

    // Only the authority is searched, so an @ in the path or query is allowed.
    if (authority.find('@') != std::string_view::npos)
        return "it holds a user name or password, which can disguise the host";
    if (authority.empty()) return "it has no host";
    if (authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos) return "its IPv6 host has no closing ']'";
        const std::string_view ip = authority.substr(1, close - 1);
        // Two colons at least, and only hex digits, colons and dots: ::1 passes, 1:2 does not.
        const bool ok = std::count(ip.begin(), ip.end(), ':') >= 2 &&
                        std::all_of(ip.begin(), ip.end(),
                                    [](char c) { return isHex(c) || c == ':' || c == '.'; });
        if (!ok) return fmt::format("its host '[{}]' is not an IPv6 address", ip);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return "it has characters after its IPv6 host";
            if (auto p = portProblem(after.substr(1)); !p.empty()) return p;
        }
    } else {
        // Without a colon portColon is npos, so the host is the whole authority and the port check
        // is skipped.
        const size_t portColon = authority.find(':');
        if (auto p = hostProblem(authority.substr(0, portColon)); !p.empty()) return p;
        if (portColon != std::string_view::npos)
            if (auto p = portProblem(authority.substr(portColon + 1)); !p.empty()) return p;
    }

    for (size_t i = 0; i < tail.size(); ++i) {
        const char c = tail[i];
        if (c == '[' || c == ']') return fmt::format("it contains '{}' outside the host", c);
        // In a tail of /%41 the percent sign is at index 1 and the last digit at 3, inside the
        // size of 4; /%4 stops one short and is refused.
        if (c == '%' && (i + 2 >= tail.size() || !isHex(tail[i + 1]) || !isHex(tail[i + 2])))
            return "it has a '%' not followed by two hex digits";
    }
    return "";
}

bool UrlOpener::open(std::string_view url) {
    reap(false);
    const std::string problem = problemWith(url);
    if (!problem.empty()) {
        const std::string shown = printable(url);
        logWarning("not opening '{}': {}", shown, problem);
        refused_.push_back({shown, problem});
        return false;
    }
    std::string address(url);
    // A failed start returns before the address is recorded, so it appears in neither opened_ nor
    // refused_.
    if (launch_ == UrlLaunch::Desktop && !start(address)) return false;
    logInfo("opened {}{}", address,
            launch_ == UrlLaunch::Record ? " (recorded, not launched)" : "");
    opened_.push_back(std::move(address));
    return true;
}

bool UrlOpener::start(const std::string& url) {
    // The address is the opener's one argument: no shell sees it, so nothing
    // in it can run as a command. Standard output is the script report's, so
    // the opener gets none.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    // The signal mask is inherited across a spawn, so an empty one keeps signals blocked in this
    // thread from staying blocked in the opener.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

    // argv needs writable char pointers, hence the copies, which must live until the spawn call
    // returns.
    std::string program = opener_;
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, opener_.c_str(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself, so the message is built from rc and not from
    // errno.
    if (rc != 0) {
        logWarning("could not open {}: cannot start {}: {}", url, opener_, std::strerror(rc));
        return false;
    }
    // Kept so that reap can collect the process later.
    children_.push_back(pid);
    return true;
}

void UrlOpener::reap(bool wait) {
    // Openers hand the address on and exit at once; collect them so none is
    // left a zombie, without ever blocking a frame.
    std::erase_if(children_, [wait](pid_t pid) {
        int status = 0;
        pid_t r;
        do {
            // With WNOHANG a result of 0 means the child is still running, so it stays in the
            // list. A pid means it was collected, and an error other than an interruption means
            // there is nothing to wait for; both drop the entry.
            r = waitpid(pid, &status, wait ? 0 : WNOHANG);
        } while (r < 0 && errno == EINTR);
        return r != 0;
    });
}

void UrlOpener::waitForLaunches() {
    reap(true);
}

// ---- the device ----

namespace {
// Lets validation run inside the initializer list. profile_ is the first member declared, so a bad
// profile throws before the screen, quality or network is built from it.
const DeviceProfile& checked(const DeviceProfile& p) {
    p.validate();
    return p;
}
}  // namespace

Device::Device(const DeviceProfile& profile, UrlLaunch launch, const BuildSettings& build)
    : profile_(checked(profile)),
      screen_(profile.screen, profile.dpi),
      quality_(profile.qualityLevel.value_or(QualitySettings::kDefaultLevel)),
      network_(profile.network),
      urls_(launch),
      build_(build) {
    // An address in the profile wins over the compiled one, and an absent one leaves it alone.
    if (profile.privacyPolicyUrl) build_.privacyPolicyUrl = *profile.privacyPolicyUrl;
    if (profile.storePageUrl) build_.storePageUrl = *profile.storePageUrl;
}

bool Device::desktopHasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no display.
    return (x && *x) || (wayland && *wayland);
}

}  // namespace rr
