// The GL renderer on SDL's offscreen driver (Mesa's software rasterizer):
// small scenes built in code, drawn, and checked pixel by pixel within a
// tolerance. Skipped, saying why, only where no GL context can be made.

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/render/Assets.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RawRgba.h"
#include "engine/render/gl/GlContext.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/render/gl/ImageFiles.h"
#include "engine/render/gl/UiRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/MeshEffect.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "tests/engine/render/AssetTestSupport.h"

namespace rr::test {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 180;
const Color kSky{0.2f, 0.4f, 0.8f, 1.0f};

struct Rgb {
    int r, g, b;
};

Rgb at(const RgbaImage& img, int x, int y) {
    const uint8_t* p = img.pixel(x, y);
    return {p[0], p[1], p[2]};
}

int luminance(const Rgb& c) {
    return (c.r * 3 + c.g * 6 + c.b) / 10;
}

::testing::AssertionResult near(const Rgb& got, const Color& want, int tolerance = 3) {
    const int w[3] = {int(std::lround(want.r * 255)), int(std::lround(want.g * 255)),
                      int(std::lround(want.b * 255))};
    const int g[3] = {got.r, got.g, got.b};
    for (int i = 0; i < 3; ++i)
        if (std::abs(g[i] - w[i]) > tolerance)
            return ::testing::AssertionFailure()
                   << "pixel is (" << got.r << ", " << got.g << ", " << got.b << "), expected ("
                   << w[0] << ", " << w[1] << ", " << w[2] << ") within " << tolerance;
    return ::testing::AssertionSuccess();
}

class RenderGlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        try {
            GlContextOptions o;
            o.visible = false;
            o.vsync = false;
            o.preferOffscreen = true;
            o.width = kWidth;
            o.height = kHeight;
            context_ = new GlContext(o);
        } catch (const GlContextError& e) {
            whyNot_ = e.what();
        }
    }
    static void TearDownTestSuite() {
        delete context_;
        context_ = nullptr;
    }

    void SetUp() override {
        if (!context_) GTEST_SKIP() << "no GL context can be made here: " << whyNot_;
        world.provide<Assets>(&assets);
        world.addSystem(&ui);
        ui.setScreenSize(kWidth, kHeight);
        world.createScene("Test");
        content.write(
            "materials/red.material.json",
            R"({"shader": "Standard", "properties": {"_Color": [0.9, 0.1, 0.1], "_Glossiness": 0.2}})");
        content.write(
            "materials/grey.material.json",
            R"({"shader": "Standard", "properties": {"_Color": [0.6, 0.6, 0.6], "_Glossiness": 0.0}})");
        renderer = std::make_unique<GlRenderer>(content.outside() / "cooked");
    }
    void TearDown() override {
        renderer.reset();
        world.removeSystem(&ui);
    }

    Camera& camera(glm::vec3 position, glm::vec3 euler, const Color& clear = kSky) {
        SceneObject& o = world.createObject("Camera");
        o.setTag("MainCamera");
        o.setLocalPosition(position);
        o.setLocalEulerAngles(euler);
        Camera& c = o.addComponent<Camera>();
        c.clearColor = clear;
        c.farClipPlane = 100.0f;
        return c;
    }
    Light& sun(glm::vec3 euler, LightShadows shadows = LightShadows::None) {
        SceneObject& o = world.createObject("Sun");
        o.setLocalEulerAngles(euler);
        Light& l = o.addComponent<Light>();
        l.type = LightType::Directional;
        l.shadows = shadows;
        return l;
    }
    SceneObject& mesh(const std::string& name, const char* shape, const char* material,
                      glm::vec3 position, glm::vec3 scale = glm::vec3(1.0f)) {
        SceneObject& o = world.createObject(name);
        o.setLocalPosition(position);
        o.setLocalScale(scale);
        o.addComponent<MeshFilter>().mesh = MeshHandle{shape};
        o.addComponent<MeshRenderer>().materials = {MaterialHandle{material}};
        return o;
    }
    SceneObject& canvas() {
        SceneObject& o = world.createObject("Canvas");
        o.addComponent<Canvas>();
        return o;
    }
    // An element anchored at the canvas's bottom-left corner, in reference units.
    SceneObject& element(SceneObject& parent, glm::vec2 min, glm::vec2 size) {
        SceneObject& o = world.createObject("Element", &parent);
        RectTransform& rt = o.addComponent<RectTransform>();
        rt.place({0, 0}, min, size);
        rt.pivot = {0, 0};
        return o;
    }
    // Reference units (1920 x 1080) to pixels of the 320 x 180 frame, y down.
    static glm::ivec2 pixel(glm::vec2 reference) {
        const float s = kWidth / 1920.0f;
        return {int(reference.x * s), int(kHeight - reference.y * s)};
    }

    RgbaImage draw() {
        renderer->renderFrame(world);
        return renderer->readFrame();
    }

    static inline GlContext* context_ = nullptr;
    static inline std::string whyNot_;
    TempContent content;
    Assets assets{content.root()};
    World world;
    UiSystem ui{world};
    std::unique_ptr<GlRenderer> renderer;
};

TEST_F(RenderGlTest, SkyLitBoxAndTextShowWhereTheyShould) {
    camera({0, 0, -5}, {0, 0, 0});
    sun({30, 20, 0});
    mesh("Box", "box", "red", {0, 0, 0}, glm::vec3(2.0f));
    SceneObject& ui = canvas();
    SceneObject& label = element(ui, {60, 780}, {900, 240});
    Text& text = label.addComponent<Text>();
    text.text = "HELLO";
    text.fontSize = 160;
    text.alignment = TextAlignment::MiddleLeft;
    text.color = Color::white();

    const RgbaImage img = draw();
    ASSERT_EQ(img.width, kWidth);
    ASSERT_EQ(img.height, kHeight);
    // Sky in the corners, away from the box and the text.
    EXPECT_TRUE(near(at(img, 2, kHeight - 3), kSky));
    EXPECT_TRUE(near(at(img, kWidth - 3, kHeight - 3), kSky));
    // The box's face towards the camera: red, and brighter than ambient light alone gives it.
    const Rgb face = at(img, kWidth / 2, kHeight / 2);
    EXPECT_GT(face.r, 120);
    EXPECT_LT(face.g, face.r / 3);
    EXPECT_LT(face.b, face.r / 3);
    // The text: white glyph pixels and sky between them inside its rect.
    const glm::ivec2 a = pixel({60, 1020}), b = pixel({960, 780});
    int bright = 0, sky = 0;
    for (int y = a.y; y < b.y; ++y)
        for (int x = a.x; x < b.x; ++x) {
            const Rgb c = at(img, x, y);
            if (c.r > 230 && c.g > 230 && c.b > 230) ++bright;
            if (near(c, kSky)) ++sky;
        }
    EXPECT_GT(bright, 40) << "no glyph pixels in the text's rect";
    EXPECT_GT(sky, 200) << "the text's rect is filled solid";
    EXPECT_GE(renderer->stats().uiElements, 1);

    // The next frame draws the same: the UI's drawing leaves nothing behind
    // that the 3D view then draws with.
    for (int level : {0, 4}) {
        SCOPED_TRACE("quality level " + std::to_string(level));
        renderer->setQualityLevel(level);
        draw();
        const Rgb again = at(draw(), kWidth / 2, kHeight / 2);
        EXPECT_GT(again.r, 120);
        EXPECT_LT(again.g, again.r / 3);
    }

    // An image after the text goes into the text's draw and still shows its sprite.
    RgbaImage green{4, 4, {}};
    for (int i = 0; i < 16; ++i) green.pixels.insert(green.pixels.end(), {0, 255, 0, 255});
    writePng(content.root() / "sprites/green.png", green);
    element(ui, {1400, 100}, {300, 300}).addComponent<Image>().setSprite(std::string("green"));
    const RgbaImage both = draw();
    const glm::ivec2 g = pixel({1550, 250});
    EXPECT_TRUE(near(at(both, g.x, g.y), Color{0, 1, 0, 1}, 6));
    EXPECT_EQ(renderer->stats().uiDrawCalls, 1);
}

TEST_F(RenderGlTest, LightFromBehindLeavesOnlyAmbientLight) {
    camera({0, 0, -5}, {0, 0, 0});
    Light& light = sun({0, 180, 0});  // travelling along -z: lights the box's far side
    mesh("Box", "box", "red", {0, 0, 0}, glm::vec3(2.0f));
    const int back = at(draw(), kWidth / 2, kHeight / 2).r;
    light.object().setLocalEulerAngles({0, 0, 0});  // from behind the camera
    const int front = at(draw(), kWidth / 2, kHeight / 2).r;
    EXPECT_GT(front, back + 60);
    light.color = Color{0, 0, 0, 1};
    EXPECT_EQ(at(draw(), kWidth / 2, kHeight / 2).r, back);
}

TEST_F(RenderGlTest, CamerasClearAndCullAsTheySay) {
    Camera& c = camera({0, 0, -5}, {0, 0, 0});
    sun({30, 20, 0});
    SceneObject& box = mesh("Box", "box", "red", {0, 0, 0}, glm::vec3(2.0f));
    mesh("Behind", "box", "red", {0, 0, -20});

    draw();
    EXPECT_EQ(renderer->stats().objects, 2);
    EXPECT_EQ(renderer->stats().visible, 1) << "the box behind the camera is culled";

    box.setLayer(5);
    c.cullingMask = ~(1 << 5);
    EXPECT_TRUE(near(at(draw(), kWidth / 2, kHeight / 2), kSky)) << "a hidden layer is not drawn";

    c.object().setActive(false);
    EXPECT_TRUE(near(at(draw(), kWidth / 2, kHeight / 2), Color::black()))
        << "no camera: the 3D view is black";
}

TEST_F(RenderGlTest, ShadowsDarkenTheGroundUnderABoxAtEveryQualityLevel) {
    camera({0, 6, -8}, {35, 0, 0});
    sun({60, 90, 0}, LightShadows::Soft);  // from high on the left: the shadow falls to the right
    mesh("Ground", "plane", "grey", {0, 0, 0}, glm::vec3(40, 1, 40));
    mesh("Box", "box", "red", {0, 0.75f, 0}, glm::vec3(1.5f));
    // Where the ground under the box and open ground beside it land on screen.
    // Found by projecting: the camera looks 35 degrees down from (0, 6, -8).
    auto project = [&](glm::vec3 p) {
        const glm::vec3 d = p - glm::vec3(0, 6, -8);
        const float pitch = glm::radians(35.0f);
        const float z = d.z * std::cos(pitch) - d.y * std::sin(pitch);
        const float y = d.y * std::cos(pitch) + d.z * std::sin(pitch);
        const float f = 1.0f / std::tan(glm::radians(30.0f));
        return glm::ivec2(int((d.x / z * f / (float(kWidth) / kHeight) * 0.5f + 0.5f) * kWidth),
                          int((0.5f - y / z * f * 0.5f) * kHeight));
    };
    const glm::ivec2 under = project({0.85f, 0, -0.3f}), open = project({3.5f, 0, -0.3f});
    for (int level = 0; level < QualitySettings::kLevelCount; ++level) {
        SCOPED_TRACE("quality level " + std::to_string(level));
        renderer->setQualityLevel(level);
        const RgbaImage img = draw();
        EXPECT_LT(luminance(at(img, under.x, under.y)) + 25, luminance(at(img, open.x, open.y)));
        EXPECT_EQ(renderer->frameSize(), glm::ivec2(kWidth, kHeight))
            << "the frame keeps the screen's size whatever the render scale";
    }
}

// The top levels smooth the 3D view's edges with a filter pass: a slanted
// white edge on black gets in-between pixels there and none without it, while
// flat areas and the UI drawn over the filtered view keep their exact colours.
TEST_F(RenderGlTest, TheEdgeFilterSmoothsEdgesAndLeavesFlatAreasAlone) {
    content.write("materials/white.material.json",
                  R"({"shader": "Unlit", "properties": {"_Color": [1, 1, 1]}})");
    camera({0, 0, -5}, {0, 0, 0}, Color::black());
    mesh("Box", "box", "white", {0, 0, 0}, glm::vec3(2.0f)).setLocalEulerAngles({0, 0, 25});
    SceneObject& ui = canvas();
    element(ui, {0, 0}, {300, 300}).addComponent<Image>().color = Color{0, 0, 1, 1};
    auto inBetween = [](const RgbaImage& img) {
        int n = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int l = at(img, x, y).g;
                n += l > 20 && l < 235;
            }
        return n;
    };
    ASSERT_FALSE(QualitySettings::levels()[2].edgeFilter);
    renderer->setQualityLevel(2);
    EXPECT_EQ(inBetween(draw()), 0);
    int filtered = 0;
    for (int level = 0; level < QualitySettings::kLevelCount; ++level) {
        if (!QualitySettings::levels()[static_cast<size_t>(level)].edgeFilter) continue;
        ++filtered;
        SCOPED_TRACE("quality level " + std::to_string(level));
        renderer->setQualityLevel(level);
        const RgbaImage img = draw();
        EXPECT_GT(inBetween(img), 100) << "the box's four slanted edges are smoothed";
        EXPECT_TRUE(near(at(img, kWidth / 2, kHeight / 2), Color::white(), 0));
        EXPECT_TRUE(near(at(img, kWidth - 3, 3), Color::black(), 0));
        const glm::ivec2 blue = pixel({150, 150});
        EXPECT_TRUE(near(at(img, blue.x, blue.y), Color{0, 0, 1, 1}, 0)) << "the UI is not filtered";
    }
    EXPECT_GT(filtered, 0) << "no level filters its edges";
}

TEST_F(RenderGlTest, ATranslucentBoxMadeInCodeTintsWhatIsBehindAndInsideIt) {
    camera({0, 0, -6}, {0, 0, 0});
    sun({0, 0, 0});  // from behind the camera
    mesh("Wall", "box", "grey", {0, 0, 4}, glm::vec3(30, 30, 1));
    mesh("Inside", "box", "red", {-2.5f, -1.0f, 0}, glm::vec3(0.6f));
    // A volume over the left half of the view, with a material no asset stands behind.
    SceneObject& volume = world.createObject("Volume");
    volume.setLocalPosition({-2.5f, 0, 0});
    volume.setLocalScale({4, 4, 4});
    volume.addComponent<MeshFilter>().mesh = MeshHandle{"box"};
    auto amber = std::make_shared<Material>("amber", *findShader("Transparent"));
    amber->setColor(Color{1.0f, 0.65f, 0.0f, 0.35f});
    volume.addComponent<MeshRenderer>().setMaterialInstance(0, amber);

    const RgbaImage img = draw();
    const Rgb open = at(img, kWidth * 3 / 4, kHeight / 3);
    const Rgb tinted = at(img, kWidth / 4 - 10, kHeight / 3);
    EXPECT_GT(tinted.r - tinted.b, open.r - open.b + 40) << "amber over the wall";
    EXPECT_GT(tinted.b, 20) << "the wall still shows through";
    const Rgb red = at(img, 92, 117);  // the red box inside the volume
    EXPECT_GT(red.r, red.g + 60);
    EXPECT_GT(red.g, 10) << "tinted by the volume in front of it";
}

TEST_F(RenderGlTest, EveryMeshShaderVariantBuilds) {
    // Most variants are only built when a scene first needs them; a mistake
    // in one would otherwise show as an object missing from some scene.
    EXPECT_NO_THROW(renderer->prepareShaders());
}

// Each kind of material, at the levels that light per vertex without shadow
// maps (0), per vertex with them (2) and per pixel with soft ones and the edge
// filter (4).
TEST_F(RenderGlTest, MaterialsLookTheSameWhetherLitPerVertexOrPerPixel) {
    RgbaImage green{8, 8, {}};
    for (int i = 0; i < 64; ++i) green.pixels.insert(green.pixels.end(), {40, 200, 60, 255});
    writePng(content.root() / "sprites/green.png", green);
    content.write(
        "materials/matte.material.json",
        R"({"shader": "Standard", "properties": {"_Color": [0.6, 0.6, 0.6], "_Glossiness": 0}})");
    content.write(
        "materials/glowing.material.json",
        R"({"shader": "Standard", "properties": {"_Color": [0.6, 0.6, 0.6], "_Glossiness": 0,)"
        R"( "_EmissionColor": [0.3, 0.0, 0.0]}})");
    content.write("materials/flat.material.json",
                  R"({"shader": "Unlit", "properties": {"_Color": [0.2, 0.7, 0.3]}})");
    content.write("materials/decal.material.json",
                  R"({"shader": "Unlit", "properties": {"_MainTex": "green"}})");
    content.write("materials/paint.material.json",
                  R"({"shader": "Reflective", "properties": {"_Color": [0.8, 0.1, 0.1],)"
                  R"( "_ReflectColor": [1, 1, 1], "_Shininess": 0.8}})");
    content.write("materials/painted.material.json",
                  R"({"shader": "Standard", "properties": {"_Color": [1, 1, 1], "_Glossiness": 0,)"
                  R"( "_MainTex": "green"}})");

    camera({0, 0, -5}, {0, 0, 0});
    sun({30, 20, 0}, LightShadows::Hard);
    SceneObject& box = mesh("Box", "box", "matte", {0, 0, 0}, glm::vec3(2.0f));
    MeshRenderer& r = *box.getComponent<MeshRenderer>();
    const glm::ivec2 c{kWidth / 2, kHeight / 2};
    auto faceAt = [&](const char* material, int level) {
        r.materials = {MaterialHandle{material}};
        renderer->setQualityLevel(level);
        return at(draw(), c.x, c.y);
    };

    struct Case {
        const char* material;
        int tolerance;  // between the levels
    };
    // Highlights and reflections differ a little per vertex and per pixel.
    const Case cases[] = {{"matte", 4}, {"glowing", 4}, {"flat", 2},
                          {"decal", 2}, {"paint", 25},  {"painted", 4}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.material);
        const Rgb low = faceAt(k.material, 0), mid = faceAt(k.material, 2),
                  high = faceAt(k.material, 4);
        for (const Rgb& other : {mid, high}) {
            SCOPED_TRACE("against level 0");
            EXPECT_NEAR(other.r, low.r, k.tolerance);
            EXPECT_NEAR(other.g, low.g, k.tolerance);
            EXPECT_NEAR(other.b, low.b, k.tolerance);
        }
    }
    // And each shows what it should: unlit colours as they are, textures, emission.
    EXPECT_TRUE(near(faceAt("flat", 2), Color{0.2f, 0.7f, 0.3f, 1.0f}));
    EXPECT_TRUE(near(faceAt("decal", 2), Color{40 / 255.0f, 200 / 255.0f, 60 / 255.0f, 1.0f}));
    const Rgb painted = faceAt("painted", 2);
    EXPECT_GT(painted.g, 2 * painted.r) << "the texture tints a lit material";
    EXPECT_GT(faceAt("glowing", 2).r, faceAt("matte", 2).r + 50);
    const Rgb paint = faceAt("paint", 4);
    EXPECT_GT(paint.r, 2 * paint.g);
}

TEST_F(RenderGlTest, PointLightsLightWhatIsInTheirRangeAtEveryLevel) {
    camera({0, 0, -5}, {0, 0, 0}, Color::black());
    mesh("Box", "box", "grey", {0, 0, 0}, glm::vec3(2.0f));
    SceneObject& lamp = world.createObject("Lamp");
    lamp.setLocalPosition({0, 0, -2});
    Light& l = lamp.addComponent<Light>();
    l.type = LightType::Point;
    l.range = 4.0f;
    for (int level : {0, 2, 4}) {
        SCOPED_TRACE("quality level " + std::to_string(level));
        renderer->setQualityLevel(level);
        lamp.setActive(true);
        const int lit = luminance(at(draw(), kWidth / 2, kHeight / 2));
        lamp.setActive(false);
        const int dark = luminance(at(draw(), kWidth / 2, kHeight / 2));
        EXPECT_GT(lit, dark + 60);
    }
}

TEST_F(RenderGlTest, FogTurnsFarThingsIntoTheClearColour) {
    content.write("materials/flat.material.json",
                  R"({"shader": "Unlit", "properties": {"_Color": [0.9, 0.1, 0.1]}})");
    Camera& c = camera({0, 0, -5}, {0, 0, 0});
    SceneObject& box = mesh("Box", "box", "flat", {0, 0, 0}, glm::vec3(2.0f));
    EXPECT_TRUE(near(at(draw(), kWidth / 2, kHeight / 2), Color{0.9f, 0.1f, 0.1f, 1.0f}))
        << "well inside the fog's start";
    // Its face 1 m short of the far plane, where the fog (from 55 % of the
    // far plane to all of it) has all but covered it.
    c.farClipPlane = 100.0f;
    box.setLocalPosition({0, 0, 98});
    box.setLocalScale(glm::vec3(8.0f));
    EXPECT_TRUE(near(at(draw(), kWidth / 2, kHeight / 2), kSky, 12));
}

TEST_F(RenderGlTest, ImagesShowSpritesFillsAndGroupAlpha) {
    // A red SVG and a green PNG from their own files, a blue one from the atlas.
    content.write("sprites/red.svg",
                  R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16">)"
                  R"(<rect width="16" height="16" fill="#FF0000"/></svg>)");
    RgbaImage green{8, 8, {}};
    for (int i = 0; i < 64; ++i) green.pixels.insert(green.pixels.end(), {0, 255, 0, 255});
    writePng(content.root() / "sprites/green.png", green);
    RgbaImage atlas{8, 4, {}};
    for (int i = 0; i < 32; ++i)
        atlas.pixels.insert(atlas.pixels.end(),
                            i % 8 < 4 ? std::initializer_list<uint8_t>{0, 0, 255, 255}
                                      : std::initializer_list<uint8_t>{255, 255, 0, 255});
    writePng(content.outside() / "cooked/sprites/atlas.png", atlas);
    content.write(
        "../cooked/sprites/atlas.json",
        R"({"width": 8, "height": 4, "sprites": {"blue": {"x": 0, "y": 0, "w": 4, "h": 4}}})");

    SceneObject& ui = canvas();
    struct Case {
        const char* sprite;
        Color shown;
    };
    const Case cases[] = {{"red", {1, 0, 0, 1}}, {"green", {0, 1, 0, 1}}, {"blue", {0, 0, 1, 1}}};
    for (int i = 0; i < 3; ++i)
        element(ui, {100.0f + i * 400.0f, 100}, {300, 300})
            .addComponent<Image>()
            .setSprite(std::string(cases[i].sprite));
    // A horizontal gauge half full, a hidden image, and an image under a faded group.
    Image& gauge = element(ui, {100, 600}, {600, 200}).addComponent<Image>();
    gauge.color = Color::white();
    gauge.fillMethod = FillMethod::Horizontal;
    gauge.setFillAmount(0.5f);
    Image& hidden = element(ui, {1300, 600}, {200, 200}).addComponent<Image>();
    hidden.color = Color::black();
    hidden.setEnabled(false);
    SceneObject& faded = element(ui, {1600, 600}, {200, 200});
    faded.addComponent<CanvasGroup>().alpha = 0.0f;
    element(faded, {0, 0}, {200, 200}).addComponent<Image>().color = Color::black();

    const RgbaImage img = draw();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].sprite);
        const glm::ivec2 p = pixel({250.0f + i * 400.0f, 250});
        EXPECT_TRUE(near(at(img, p.x, p.y), cases[i].shown, 6));
    }
    const glm::ivec2 filled = pixel({250, 700}), empty = pixel({550, 700});
    EXPECT_TRUE(near(at(img, filled.x, filled.y), Color::white()));
    EXPECT_TRUE(near(at(img, empty.x, empty.y), Color::black()))
        << "no camera: black behind the UI";
    const glm::ivec2 h = pixel({1400, 700}), f = pixel({1700, 700});
    EXPECT_TRUE(near(at(img, h.x, h.y), Color::black()));
    EXPECT_TRUE(near(at(img, f.x, f.y), Color::black()));
    // Nothing but the three sprites, the gauge: hidden and faded images are not drawn.
    EXPECT_EQ(renderer->stats().uiElements, 4);
}

// A frame in nine slices keeps its corners at their own size however large
// it is drawn: the sprite's corner blocks (red), edges (green) and middle
// (blue), 48 px each, over a rect far larger than the sprite.
TEST_F(RenderGlTest, AFrameInNineSlicesKeepsItsCornersAtTheirSize) {
    std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="144" height="144">)";
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            const int edges = (x == 1) + (y == 1);
            const char* fill = edges == 0 ? "#FF0000" : edges == 1 ? "#00FF00" : "#0000FF";
            svg += "<rect x=\"" + std::to_string(x * 48) + "\" y=\"" + std::to_string(y * 48) +
                   "\" width=\"48\" height=\"48\" fill=\"" + fill + "\"/>";
        }
    content.write("sprites/frame.svg", svg + "</svg>");
    Image& frame = element(canvas(), {300, 240}, {1200, 600}).addComponent<Image>();
    frame.setSprite(std::string("frame"));
    frame.border = 48;
    const Color red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1};
    struct Probe {
        glm::vec2 at;  // from the rect's bottom-left corner
        Color shown;
    };
    const Probe probes[] = {
        {{20, 20}, red},    {{1180, 580}, red},  // corners
        {{120, 20}, green}, {{20, 300}, green},  // edges, beyond where a stretched corner would reach
        {{600, 300}, blue}, {{120, 120}, blue},  // the middle, close to a corner too
    };
    const RgbaImage img = draw();
    for (const Probe& probe : probes) {
        SCOPED_TRACE(testing::Message() << probe.at.x << ", " << probe.at.y);
        const glm::ivec2 p = pixel(glm::vec2(300, 240) + probe.at);
        EXPECT_TRUE(near(at(img, p.x, p.y), probe.shown, 40));
    }
}

// An effect beside an image colours its vertices: here the top of a frame in
// nine slices one colour and the bottom another, whatever the image's own
// colour, under the alpha of the groups above; switched off, the image's own
// colour is back.
struct TopAndBottom : MeshEffect {
    Color top, bottom;
    void ModifyMesh(std::vector<UiVertex>& vertices) const override {
        float lo = vertices.front().position.y, hi = lo;
        for (const UiVertex& v : vertices)
            lo = std::min(lo, v.position.y), hi = std::max(hi, v.position.y);
        for (UiVertex& v : vertices) v.color = v.position.y > (lo + hi) * 0.5f ? top : bottom;
    }
};

TEST_F(RenderGlTest, AMeshEffectColoursTheImageItStandsBeside) {
    content.write("sprites/white.svg",
                  R"(<svg xmlns="http://www.w3.org/2000/svg" width="96" height="96">)"
                  R"(<rect width="96" height="96" fill="#FFFFFF"/></svg>)");
    SceneObject& ui = canvas();
    SceneObject& panel = element(ui, {200, 200}, {800, 600});
    Image& image = panel.addComponent<Image>();
    image.setSprite(std::string("white"));
    image.border = 32;
    image.color = Color{0.1f, 0.1f, 0.1f, 1.0f};
    TopAndBottom& effect = panel.addComponent<TopAndBottom>();
    // Flat within each half: the split falls on the frame's middle row.
    effect.top = effect.bottom = Color{0, 1, 0, 1};
    const glm::ivec2 top = pixel({600, 700}), bottom = pixel({600, 300});
    RgbaImage img = draw();
    EXPECT_TRUE(near(at(img, top.x, top.y), Color{0, 1, 0, 1}, 6));
    EXPECT_TRUE(near(at(img, bottom.x, bottom.y), Color{0, 1, 0, 1}, 6));

    effect.bottom = Color{1, 0, 0, 1};
    img = draw();
    const Rgb t = at(img, top.x, top.y), b = at(img, bottom.x, bottom.y);
    EXPECT_GT(t.g, t.r + 60) << "the top leans green";
    EXPECT_GT(b.r, b.g + 60) << "the bottom leans red";

    // Under a half-faded group the effect's colours fade too.
    SceneObject& faded = element(ui, {1200, 200}, {600, 600});
    faded.addComponent<CanvasGroup>().alpha = 0.5f;
    SceneObject& inner = element(faded, {0, 0}, {600, 600});
    inner.addComponent<Image>().color = Color::black();
    TopAndBottom& white = inner.addComponent<TopAndBottom>();
    white.top = white.bottom = Color{1, 1, 1, 1};
    img = draw();
    const glm::ivec2 f = pixel({1500, 500});
    EXPECT_NEAR(at(img, f.x, f.y).g, 128, 12);

    effect.setEnabled(false);
    img = draw();
    EXPECT_TRUE(near(at(img, top.x, top.y), image.color, 6)) << "off: the image's own colour";
}

// A sprite on a later page of the atlas is drawn from that page, not from the
// same place on the first.
TEST_F(RenderGlTest, EveryPageOfTheAtlasIsRead) {
    const auto dir = content.outside() / "cooked/sprites";
    auto page = [](uint8_t r, uint8_t g, uint8_t b) {
        RgbaImage img{4, 4, {}};
        for (int i = 0; i < 16; ++i) img.pixels.insert(img.pixels.end(), {r, g, b, 255});
        return img;
    };
    writePng(dir / "atlas.png", page(0, 0, 255));
    writePng(dir / "atlas1.png", page(0, 255, 0));
    content.write("../cooked/sprites/atlas.json", R"({"width": 4, "height": 4,
        "pages": ["atlas.png", "atlas1.png"],
        "sprites": {"first": {"x": 0, "y": 0, "w": 4, "h": 4, "page": 0},
                    "second": {"x": 0, "y": 0, "w": 4, "h": 4, "page": 1}}})");
    SceneObject& ui = canvas();
    element(ui, {100, 100}, {300, 300}).addComponent<Image>().setSprite(std::string("first"));
    element(ui, {600, 100}, {300, 300}).addComponent<Image>().setSprite(std::string("second"));
    renderer = std::make_unique<GlRenderer>(content.outside() / "cooked");
    const RgbaImage img = draw();
    const glm::ivec2 a = pixel({250, 250}), b = pixel({750, 250});
    EXPECT_TRUE(near(at(img, a.x, a.y), Color{0, 0, 1, 1}, 6));
    EXPECT_TRUE(near(at(img, b.x, b.y), Color{0, 1, 0, 1}, 6));

    // An index that names a page it does not have is not used at all: the
    // sprites come from their own files (none here), with a warning.
    content.write("../cooked/sprites/atlas.json", R"({"width": 4, "height": 4,
        "sprites": {"second": {"x": 0, "y": 0, "w": 4, "h": 4, "page": 1}}})");
    const uint64_t before = Log::get().sequence();
    renderer = std::make_unique<GlRenderer>(content.outside() / "cooked");
    const RgbaImage broken = draw();
    EXPECT_FALSE(near(at(broken, b.x, b.y), Color{0, 0, 1, 1}, 6)) << "not page 0's pixels";
    bool warned = false;
    for (const LogLine& l : Log::get().linesSince(before))
        warned |= l.level == LogLevel::Warning && l.text.find("page 1") != std::string::npos;
    EXPECT_TRUE(warned);
}

// The cook's raw copy of the atlas is what the renderer reads; one that is
// broken or older than the PNG is passed over for the PNG, with a warning for
// a broken one. The two copies differ here to show which was read.
TEST_F(RenderGlTest, TheAtlasComesFromItsRawCopyUnlessThatIsBrokenOrStale) {
    const auto dir = content.outside() / "cooked/sprites";
    RgbaImage blue{4, 4, {}};
    for (int i = 0; i < 16; ++i) blue.pixels.insert(blue.pixels.end(), {0, 0, 255, 255});
    writePng(dir / "atlas.png", blue);
    content.write("../cooked/sprites/atlas.json",
                  R"({"width": 4, "height": 4, "sprites": {"tile": {"x": 0, "y": 0, "w": 4, "h": 4}}})");
    std::vector<uint8_t> green;
    for (int i = 0; i < 16; ++i) green.insert(green.end(), {0, 255, 0, 255});
    rawrgba::write(dir / "atlas.rgba", 4, 4, green);
    element(canvas(), {100, 100}, {300, 300}).addComponent<Image>().setSprite(std::string("tile"));
    const glm::ivec2 p = pixel({250, 250});
    auto shown = [&] {
        renderer = std::make_unique<GlRenderer>(content.outside() / "cooked");  // reads anew
        return at(draw(), p.x, p.y);
    };
    EXPECT_TRUE(near(shown(), Color{0, 1, 0, 1}, 6)) << "the raw copy is read";

    // Cut short: the PNG is decoded instead, and the log says why.
    const uint64_t before = Log::get().sequence();
    std::filesystem::resize_file(dir / "atlas.rgba", 40);
    EXPECT_TRUE(near(shown(), Color{0, 0, 1, 1}, 6));
    bool warned = false;
    for (const LogLine& l : Log::get().linesSince(before))
        warned |= l.level == LogLevel::Warning && l.text.find("atlas.rgba") != std::string::npos;
    EXPECT_TRUE(warned);

    // Whole again but older than the PNG: left from an earlier cook.
    rawrgba::write(dir / "atlas.rgba", 4, 4, green);
    std::filesystem::last_write_time(dir / "atlas.rgba",
                                     std::filesystem::last_write_time(dir / "atlas.png") -
                                         std::chrono::seconds(10));
    EXPECT_TRUE(near(shown(), Color{0, 0, 1, 1}, 6));
}

TEST(FillTriangles, CoverTheFilledShareOfTheRect) {
    auto area = [](const std::vector<glm::vec2>& t) {
        float sum = 0;
        for (size_t i = 0; i + 2 < t.size(); i += 3)
            sum += std::abs((t[i + 1].x - t[i].x) * (t[i + 2].y - t[i].y) -
                            (t[i + 2].x - t[i].x) * (t[i + 1].y - t[i].y)) *
                   0.5f;
        return sum;
    };
    for (FillMethod m : {FillMethod::Horizontal, FillMethod::Vertical, FillMethod::Radial360})
        for (float amount : {0.0f, 0.1f, 0.125f, 0.3f, 0.5f, 0.8f, 1.0f}) {
            SCOPED_TRACE(std::string(fillMethodName(m)) + " " + std::to_string(amount));
            const auto tris = fillTriangles(static_cast<int>(m), amount);
            // Radial shares are angles, not areas, except at the eighths where
            // the ray meets a corner or the middle of an edge.
            if (m != FillMethod::Radial360 || std::fmod(amount * 8.0f, 1.0f) == 0.0f) {
                EXPECT_NEAR(area(tris), amount, 1e-4);
            }
            for (const glm::vec2& p : tris) {
                EXPECT_GE(p.x, -1e-5f);
                EXPECT_LE(p.x, 1.0f + 1e-5f);
                EXPECT_GE(p.y, -1e-5f);
                EXPECT_LE(p.y, 1.0f + 1e-5f);
            }
        }
    // Radial fills start at the bottom and run clockwise: a quarter covers the bottom-left.
    for (const glm::vec2& p : fillTriangles(static_cast<int>(FillMethod::Radial360), 0.25f)) {
        EXPECT_LE(p.x, 0.5f + 1e-5f);
        EXPECT_LE(p.y, 0.5f + 1e-5f);
    }
}

TEST_F(RenderGlTest, CaptureWritesTheFrameAndSaysWhyItCannot) {
    camera({0, 0, -5}, {0, 0, 0});
    EXPECT_THROW(renderer->capture(content.outside() / "early.png"), std::runtime_error);
    draw();
    const auto file = content.outside() / "shots/deeper/frame.png";
    renderer->capture(file);
    const RgbaImage back = loadImageFile(file);
    EXPECT_EQ(back.width, kWidth);
    EXPECT_EQ(back.height, kHeight);
    EXPECT_TRUE(near(at(back, 5, 5), kSky));

    content.write("../blocker", "a file where a folder should be");
    try {
        renderer->capture(content.outside() / "blocker/frame.png");
        ADD_FAILURE() << "writing under a file succeeded";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("blocker/frame.png"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace rr::test
