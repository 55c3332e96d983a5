/*
 * Lets a script change the device, check it and report on it. Two steps write to it (network
 * reachability, display size) and two read it back through one JSON snapshot, deviceStateJson. The
 * expecting step compares its own values with that snapshot key by key, while the inspecting one
 * puts the snapshot whole into the report. A bad argument or a failed expectation leaves as a
 * std::runtime_error.
 */
#include "app/steps/DeviceSteps.h"

#include <fmt/format.h>

#include <stdexcept>
#include <string>

#include "app/ScriptRunner.h"
#include "engine/core/JsonRead.h"
#include "engine/platform/Device.h"

namespace rr {

namespace {

using nlohmann::json;

[[noreturn]] void fail(const std::string& message) {
    throw std::runtime_error(message);
}

// A value that is not a string and a word parseNetwork does not know end in the same message,
// which quotes the key and the value.
NetworkReachability networkArgument(const json& step, const char* key) {
    const json& v = script::required(step, key);
    if (v.is_string())
        if (auto n = parseNetwork(v.get<std::string>())) return *n;
    fail(fmt::format("\"{}\" must be \"none\", \"carrier\" or \"wifi\", not {}", key,
                     jsonExcerpt(v)));
}

void setNetworkStep(ScriptRun& run, const json& step) {
    run.game().device().network().setReachability(networkArgument(step, "reachability"));
}

void setDeviceScreenStep(ScriptRun& run, const json& step) {
    const int32_t w = script::int32(script::required(step, "width"), "\"width\"");
    const int32_t h = script::int32(script::required(step, "height"), "\"height\"");
    // Set only once both numbers have been read, so a bad height does not leave a half-applied
    // size.
    run.game().device().screen().setDisplayResolution({w, h});
}

// Both the keys the step accepts and the ones it compares, in message order. Each must also be a
// key of deviceStateJson: the snapshot is const there, and reading a missing key of a const json
// is undefined.
const std::vector<std::string> kExpectKeys = {"network", "busy",         "busyStarts",
                                              "opened",  "qualityLevel", "resolution",
                                              "display", "fullScreen",   "orientation"};

void expectDeviceStep(ScriptRun& run, const json& step) {
    const json now = deviceStateJson(run.game().device());
    std::string mismatches;
    bool any = false;
    for (const std::string& key : kExpectKeys) {
        if (!step.contains(key)) continue;
        any = true;
        json expected = step[key];
        // Goes from word to enum and back, so the comparison uses the snapshot's spelling and an
        // unknown word fails as a bad argument, not as a mismatch.
        if (key == "network") expected = networkName(networkArgument(step, "network"));
        // Mismatches are gathered rather than thrown one by one, so a single failure names them
        // together.
        if (expected != now[key])
            mismatches += fmt::format("{}expected {} {}; it is {}", mismatches.empty() ? "" : "; ",
                                      key, jsonExcerpt(expected), jsonExcerpt(now[key]));
    }
    // A step without a key to compare would otherwise pass having checked nothing.
    if (!any) {
        std::string keys;
        for (const auto& k : kExpectKeys) keys += (keys.empty() ? "" : ", ") + k;
        fail("name at least one of " + keys);
    }
    if (!mismatches.empty()) fail(mismatches);
}

void inspectDeviceStep(ScriptRun& run, const json& step) {
    const std::string name = step.contains("name") ? script::text(step, "name") : "device";
    run.inspect(name, deviceStateJson(run.game().device()));
}

}  // namespace

// A braced pair of numbers becomes a JSON array, so a 1280 by 720 display reads [1280, 720], width
// first, and expectations must use that order.
json deviceStateJson(const Device& device) {
    const Screen& screen = device.screen();
    const AutoRotation& rotation = screen.autoRotation();
    json refused = json::array();
    for (const auto& r : device.urlOpener().refused())
        refused.push_back({{"url", r.url}, {"reason", r.reason}});
    return {
        {"profile", device.profile().name},
        {"memoryMb", device.systemMemoryMb()},
        {"display", {screen.displayResolution().width, screen.displayResolution().height}},
        {"resolution", {screen.width(), screen.height()}},
        {"fullScreen", screen.fullScreen()},
        {"resolutionRequests", screen.resolutionRequests()},
        {"orientation", orientationName(screen.orientation())},
        {"autoRotation",
         {{"portrait", rotation.portrait},
          {"portraitUpsideDown", rotation.portraitUpsideDown},
          {"landscapeLeft", rotation.landscapeLeft},
          {"landscapeRight", rotation.landscapeRight}}},
        {"qualityLevel", device.quality().qualityLevel()},
        {"qualityName", device.quality().current().name},
        {"network", networkName(device.network().reachability())},
        {"busy", device.busyIndicator().active()},
        {"busyStarts", device.busyIndicator().starts()},
        {"opened", device.urlOpener().opened()},
        {"refused", refused},
    };
}

void registerDeviceSteps(ScriptSteps& steps) {
    steps.add("setNetwork", {{"reachability"}, setNetworkStep});
    steps.add("setDeviceScreen", {{"width", "height"}, setDeviceScreenStep});
    steps.add("expectDevice", {kExpectKeys, expectDeviceStep});
    steps.add("inspectDevice", {{"name"}, inspectDeviceStep});
}

}  // namespace rr
