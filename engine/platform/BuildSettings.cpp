/*
 * Turns two build-time macros into a BuildSettings by position, and stops the compile if either is
 * undefined.
 */
#include "engine/platform/BuildSettings.h"

#ifndef RR_PRIVACY_POLICY_URL
#error "RR_PRIVACY_POLICY_URL is set by engine/CMakeLists.txt"
#endif
#ifndef RR_STORE_PAGE_URL
#error "RR_STORE_PAGE_URL is set by engine/CMakeLists.txt"
#endif

namespace rr {

BuildSettings BuildSettings::compiledIn() {
    return {RR_PRIVACY_POLICY_URL, RR_STORE_PAGE_URL};
}

}  // namespace rr
