#pragma once

// Settings fixed when the game is built: the web pages the settings panel and
// the rating prompt open. Set with the CMake cache variables
// RR_PRIVACY_POLICY_URL and RR_STORE_PAGE_URL; a device profile may replace
// them (tests point them somewhere harmless).

#include <string>

namespace rr {

struct BuildSettings {
    std::string privacyPolicyUrl;
    std::string storePageUrl;

    // The values compiled into this program.
    static BuildSettings compiledIn();
};

}  // namespace rr
