#include "app/steps/ScreenshotSteps.h"

#include <fmt/format.h>

#include <stdexcept>

#include "app/ScriptRunner.h"
#include "engine/core/Log.h"
#include "engine/render/gl/GlContext.h"
#include "engine/render/gl/GlRenderer.h"

namespace rr {

namespace {

using nlohmann::json;

// Relative names are under the report's folder when there is a report file,
// else under the current folder.
std::filesystem::path resolveShot(const Game& game, const std::string& name) {
    const std::filesystem::path file(name);
    if (file.is_absolute()) return file;
    const auto& report = game.options().report;
    if (report && report->has_parent_path()) return report->parent_path() / file;
    return file;
}

void screenshot(ScriptRun& run, const json& step) {
    const std::string name = script::text(step, "file");
    const std::filesystem::path file = resolveShot(run.game(), name);
    GlRenderer* renderer = run.game().renderer();
    if (!renderer) {
        try {
            renderer = &run.game().startRendering(false);
        } catch (const GlContextError& e) {
            throw std::runtime_error(
                fmt::format("cannot draw for {}: {}", file.string(), e.what()));
        }
    }
    // What the game looks like now, with whatever the steps since the last frame changed.
    renderer->renderFrame(run.world());
    renderer->capture(file);
    const glm::ivec2 size = renderer->frameSize();
    logInfo("screenshot {} ({} x {})", file.string(), size.x, size.y);
    json& shots = run.report()["screenshots"];
    if (!shots.is_array()) shots = json::array();
    shots.push_back({{"file", file.string()},
                     {"step", run.stepIndex()},
                     {"width", size.x},
                     {"height", size.y}});
}

}  // namespace

void registerScreenshotSteps(ScriptSteps& steps) {
    steps.add("screenshot", ScriptStep{{"file"}, screenshot});
}

}  // namespace rr
