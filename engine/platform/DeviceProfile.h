#pragma once

// What the device is: screen, memory, network, consent region and status, ad
// fill and latency. Read from a small JSON file (--device FILE, format in
// docs/device.md), overridden by flags, and handed to Device. In code
// a profile is one line:
//
//   DeviceProfile{.memoryMb = 3000, .network = NetworkReachability::None}

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace rr {

// Bad profile files and values. The message names the file and the field:
// "device profile phone.json: memoryMb: expected a whole number from 256 to
// 65536, got -5".
class DeviceProfileError : public std::runtime_error {
public:
    using runtime_error::runtime_error;
};

enum class NetworkReachability { None, Carrier, Wifi };
// "none", "carrier", "wifi".
const char* networkName(NetworkReachability n);
std::optional<NetworkReachability> parseNetwork(std::string_view text);

// What the consent service reports for the player.
enum class ConsentStatus { Unknown, NotRequired, Required, Obtained };
// "unknown", "notRequired", "required", "obtained".
const char* consentStatusName(ConsentStatus s);
std::optional<ConsentStatus> parseConsentStatus(std::string_view text);

struct ScreenSize {
    int width = 1920;
    int height = 1080;
    bool operator==(const ScreenSize&) const = default;
};

struct DeviceProfile {
    static constexpr int kMinMemoryMb = 256;
    static constexpr int kMaxMemoryMb = 65536;
    static constexpr int kMinScreenSide = 64;
    static constexpr int kMaxScreenSide = 16384;
    static constexpr int kMaxAdLatencyMs = 60000;
    // A profile is a few hundred bytes; anything near this is not one.
    static constexpr std::uintmax_t kMaxFileBytes = 1u << 20;

    std::string name = "default";
    ScreenSize screen{};
    float dpi = 160.0f;
    int memoryMb = 4000;
    NetworkReachability network = NetworkReachability::Wifi;
    std::string consentRegion = "other";
    ConsentStatus consentStatus = ConsentStatus::NotRequired;
    // Share of ad requests that get an ad, 0 to 1 (a file's true/false is 1/0).
    double adFillRate = 1.0;
    // How long the simulated ad network takes to answer a request.
    int adLatencyMs = 250;
    // Ad formats whose loads fail with an error: "banner", "interstitial",
    // "rewarded", "appOpen".
    std::vector<std::string> adFailing{};
    // The engine quality level the device starts in; unset keeps Device's default.
    std::optional<int> qualityLevel{};
    // Replace the build's addresses (tests point them somewhere harmless).
    std::optional<std::string> privacyPolicyUrl{};
    std::optional<std::string> storePageUrl{};

    // Throws DeviceProfileError prefixed with "device profile SOURCE: ".
    static DeviceProfile fromJson(const nlohmann::json& doc, const std::string& source);
    static DeviceProfile parse(std::string_view text, const std::string& source);
    // `source` in messages is the path as given.
    static DeviceProfile load(const std::filesystem::path& file);

    // The profile in the file format; fromJson(toJson()) gives it back.
    nlohmann::json toJson() const;
    // The checks fromJson makes, for a profile built in code. Throws
    // DeviceProfileError naming the profile and the field.
    void validate() const;
};

// The command-line flags that override a profile's values.
struct DeviceOverrides {
    std::optional<int> memoryMb{};       // --memory-mb N
    std::optional<ScreenSize> screen{};  // --screen WxH
    bool offline = false;                // --offline
    bool any() const { return memoryMb || screen || offline; }
};

// The profile with the flags applied; the flags win.
DeviceProfile applyOverrides(DeviceProfile profile, const DeviceOverrides& flags);

// "1280x720" with both sides in the profile's range; throws
// std::invalid_argument saying what is wrong.
ScreenSize parseScreenSize(std::string_view text);

}  // namespace rr
