// One drawn frame at 1280 x 720 on SDL's offscreen driver (Mesa's software
// rasterizer here): a city of 3,000 boxes on a ground plane under a sun that
// casts shadows, with 200 UI elements (100 sprites, 100 labels) on top, at
// quality levels 0, 1, 2 and 4 (the settings panel sets 0 for steps 1 and 2,
// 1 for step 3, 3 for step 4 and 4 for step 5). The time
// includes waiting for the rasterizer to finish the frame.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include <fmt/format.h>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/render/Assets.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/gl/Gl.h"
#include "engine/render/gl/GlContext.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"

namespace rr {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

struct City {
    Assets assets{RR_BENCH_CONTENT_DIR};
    World world;
    UiSystem ui{world};
    Camera* camera = nullptr;

    City() {
        world.provide<Assets>(&assets);
        world.addSystem(&ui);
        ui.setScreenSize(kWidth, kHeight);
        world.createScene("City");

        SceneObject& cam = world.createObject("Main Camera");
        cam.setTag("MainCamera");
        cam.setLocalPosition({0, 25, -40});
        cam.setLocalEulerAngles({20, 0, 0});
        Camera& c = cam.addComponent<Camera>();
        camera = &c;
        c.clearColor = Color{0.55f, 0.7f, 0.86f, 1};
        SceneObject& sun = world.createObject("Sun");
        sun.setLocalEulerAngles({50, -30, 0});
        Light& l = sun.addComponent<Light>();
        l.type = LightType::Directional;
        l.shadows = LightShadows::Soft;
        SceneObject& ground = world.createObject("Ground");
        ground.setLocalScale({600, 1, 600});
        ground.addComponent<MeshFilter>().mesh = MeshHandle{"plane"};
        ground.addComponent<MeshRenderer>().materials = {MaterialHandle{"demo/ground"}};

        // 60 x 50 blocks 7 m apart, in front of the camera.
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> height(2.0f, 14.0f);
        for (int z = 0; z < 50; ++z)
            for (int x = 0; x < 60; ++x) {
                SceneObject& o = world.createObject(fmt::format("Block {} {}", x, z));
                const float h = height(rng);
                o.setLocalPosition({(x - 30) * 7.0f, h * 0.5f, z * 7.0f});
                o.setLocalScale({4.5f, h, 4.5f});
                o.addComponent<MeshFilter>().mesh = MeshHandle{"box"};
                o.addComponent<MeshRenderer>().materials = {MaterialHandle{"demo/paint"}};
            }

        SceneObject& canvas = world.createObject("Canvas");
        canvas.addComponent<Canvas>();
        for (int i = 0; i < 100; ++i) {
            const float x = 40.0f + (i % 20) * 92.0f, y = 60.0f + (i / 20) * 200.0f;
            SceneObject& icon = world.createObject(fmt::format("Icon {}", i), &canvas);
            icon.addComponent<RectTransform>().place({0, 0}, {x, y}, {72, 72});
            icon.addComponent<Image>().setSprite(std::string(i % 2 ? "demo/star" : "demo/button"));
            SceneObject& label = world.createObject(fmt::format("Label {}", i), &canvas);
            label.addComponent<RectTransform>().place({0, 0}, {x, y + 80}, {92, 40});
            Text& t = label.addComponent<Text>();
            t.text = fmt::format("{} km/h", i * 3);
            t.fontSize = 22;
        }
    }
    ~City() { world.removeSystem(&ui); }
};

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

void BM_RenderCity(benchmark::State& state) {
    Log::get().setEchoLevel(LogLevel::Warning);
    std::unique_ptr<GlContext> gl;
    try {
        GlContextOptions o;
        o.visible = false;
        o.vsync = false;
        o.preferOffscreen = true;
        o.width = kWidth;
        o.height = kHeight;
        gl = std::make_unique<GlContext>(o);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    {
        City city;
        // With a second argument of 1 the camera sees as far as a driving level sets it for
        // that graphics step (200, 250 and 360 m at steps 1, 3 and 5); 0 keeps the camera's
        // own far plane, so only the quality level's draw distance limits it.
        if (state.range(1)) {
            const float far[] = {200.0f, 200.0f, 250.0f, 300.0f, 360.0f};
            city.camera->farClipPlane = far[state.range(0)];
        }
        GlRenderer renderer;
        renderer.setQualityLevel(static_cast<int>(state.range(0)));
        renderer.renderFrame(city.world);  // uploads meshes, sprites and glyphs once
        glFinish();
        const double mainStart = threadCpuMs();
        for (auto _ : state) {
            renderer.renderFrame(city.world);
            renderer.present(gl->drawableSize());
            glFinish();
        }
        const double mainMs = threadCpuMs() - mainStart;
        // RR_BENCH_SHOTS=<folder> keeps a picture of each level, to see what a change costs in
        // looks.
        if (const char* shots = std::getenv("RR_BENCH_SHOTS"))
            renderer.capture(std::filesystem::path(shots) /
                             fmt::format("city-level{}.png", state.range(0)));
        const RenderStats& s = renderer.stats();
        state.counters["visible"] = s.visible;
        state.counters["casters"] = s.shadowCasters;
        state.counters["draws"] = s.drawCalls;
        state.counters["ui"] = s.uiElements;
        state.counters["ui_draws"] = s.uiDrawCalls;
        // The calling thread's own share: our code and the driver's work before the
        // rasterizer threads take over (vertices, triangle set-up and binning).
        state.counters["main_ms"] =
            mainMs / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
        state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
    }
}
// CPU time is the whole process, the rasterizer's threads included: on a busy machine it
// says what a frame costs better than the wall clock does.
BENCHMARK(BM_RenderCity)
    ->ArgsProduct({{0, 1, 2, 4}, {0, 1}})
    ->ArgNames({"level", "asDriven"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

}  // namespace
}  // namespace rr
