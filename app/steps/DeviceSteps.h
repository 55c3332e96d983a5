#pragma once

// Script steps for the device (docs/device.md): setNetwork,
// setDeviceScreen, expectDevice and inspectDevice.

#include <nlohmann/json.hpp>

namespace rr {

class Device;
class ScriptSteps;

void registerDeviceSteps(ScriptSteps& steps);

// What the device shows now: screen, quality level, network, busy indicator,
// opened and refused addresses. inspectDevice puts it into the report.
nlohmann::json deviceStateJson(const Device& device);

}  // namespace rr
