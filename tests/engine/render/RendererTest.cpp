// Render state on scene objects: renderers sharing or owning materials,
// lights and cameras as content writes them, and the main camera.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/render/Assets.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderTypes.h"
#include "engine/scene/SceneFile.h"
#include "tests/engine/render/AssetTestSupport.h"

namespace rr::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Sets up objects in a World that has an Assets service and an in-memory scene source, then checks
// which state a renderer, light or camera would use; nothing is drawn. A renderer slot starts from
// a shared material, and asking for its own material makes an instance that takes over in that
// slot. Some tests use the components directly, others go by field name through the type registry
// as content and scripts do, so the types must be registered first. The "paint" asset starts out
// green, so another colour on it or its instances comes from a test.
const Color kRed{1, 0, 0, 1};
const Color kGreen{0, 1, 0, 1};
const Color kBlue{0, 0, 1, 1};

// Scenes from JSON text, built the way the content library builds them.
class JsonScenes : public SceneSource {
public:
    // The transparent comparator lets the lookup take a string_view without building a string
    // first.
    std::map<std::string, nlohmann::json, std::less<>> scenes;
    // Index 0 only means that the scene exists. It is the same for each known name, so scenes here
    // have to be loaded by name.
    int buildIndexOf(std::string_view name) const override { return scenes.count(name) ? 0 : -1; }
    std::string nameOf(int) const override { return {}; }
    void build(World& world, Scene& scene) override {
        buildSceneFile(scenes.at(scene.name), scene.name + ".scene.json",
                       SceneFileContext{world, &scene});
    }
};

class RendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The registry is global while this runs before each test, so registering the same types
        // again has to be harmless.
        registerRenderTypes(TypeRegistry::global());
        content.write("materials/paint.material.json",
                      R"({"shader": "Reflective", "properties": {"_Color": [0, 1, 0]}})");
        content.write("materials/glass.material.json", R"({"shader": "Transparent"})");
        content.write("sprites/cars/stripes.png", TempContent::png(16, 16));
        world.provide<Assets>(&assets);
        world.setSceneSource(&scenes);
        world.createScene("Test");
    }

    MeshRenderer& renderer(const std::string& name, std::vector<MaterialHandle> materials) {
        // The handles are assigned after the component is added and are not resolved here. A
        // handle with no file therefore causes no error until a material is asked for.
        auto& r = world.createObject(name).addComponent<MeshRenderer>();
        r.materials = std::move(materials);
        return r;
    }
    // Loads the JSON as scene "S" and returns its first top-level object, so the text must contain
    // at least one.
    SceneObject& load(const char* json) {
        scenes.scenes["S"] = nlohmann::json::parse(json);
        world.loadSceneNow("S");
        return *world.activeScene()->roots.front();
    }
    // The lookup result is dereferenced unchecked, so the name must be one that SetUp registered.
    static const TypeInfo& type(const char* name) { return *TypeRegistry::global().find(name); }

    // The order matters: members are destroyed in reverse, so the world goes first, while the
    // service and scene source it points to still exist.
    TempContent content;
    Assets assets{content.root()};
    JsonScenes scenes;
    World world;
};

// ---- shared materials and instances ----

TEST_F(RendererTest, AnInstanceStaysOnItsRendererWhileSharedChangesReachTheOthers) {
    MeshRenderer& a = renderer("A", {{"paint"}});
    MeshRenderer& b = renderer("B", {{"paint"}});
    // The same address, not just an equal colour: both renderers and the service hold one object.
    EXPECT_EQ(&a.sharedMaterial(), &b.sharedMaterial());
    EXPECT_EQ(&a.sharedMaterial(), &assets.material({"paint"}));

    // This first call to material() is what makes the instance. The sharedMaterial() and
    // renderMaterial() calls make none, which is why B stays without one.
    a.material().setColor(kRed);
    EXPECT_TRUE(a.hasInstance());
    EXPECT_FALSE(b.hasInstance());
    EXPECT_EQ(a.renderMaterial().color(), kRed);
    EXPECT_EQ(b.renderMaterial().color(), kGreen);
    EXPECT_EQ(a.sharedMaterial().color(), kGreen);
    EXPECT_EQ(&a.material(), &a.material());  // made once, then kept

    // A change to the shared asset reaches every renderer drawing it, not the instance.
    b.sharedMaterial().setColor(kBlue);
    EXPECT_EQ(b.renderMaterial().color(), kBlue);
    // A renderer created after the change sees it too, since the cached asset itself was edited
    // and not reread from its file.
    EXPECT_EQ(renderer("C", {{"paint"}}).renderMaterial().color(), kBlue);
    EXPECT_EQ(a.renderMaterial().color(), kRed);
}

TEST_F(RendererTest, RenderersThatAlwaysWantInstancesMakeThemWhenTheyWake) {
    SceneObject& root = load(R"({"objects": [
        {"name": "Lamps", "children": [
          {"name": "Red", "components": [{"type": "MeshRenderer",
              "fields": {"materials": ["paint", "glass"], "materialInstances": true}}]},
          {"name": "Plain", "components": [{"type": "MeshRenderer",
              "fields": {"materials": ["paint"]}}]}]}]})");
    auto& lamp = *root.child(0)->getComponent<MeshRenderer>();
    auto& plain = *root.child(1)->getComponent<MeshRenderer>();
    // The flag covers the whole list, so the second slot must have its instance as well, though no
    // code asked for either.
    EXPECT_TRUE(lamp.hasInstance(0));
    EXPECT_TRUE(lamp.hasInstance(1));
    EXPECT_FALSE(plain.hasInstance(0));

    // The lamp's instance was copied during loading, when the asset was still green, so this later
    // change reaches only the plain renderer.
    assets.material({"paint"}).setColor(kBlue);
    EXPECT_EQ(lamp.renderMaterial(0).color(), kGreen);
    EXPECT_EQ(plain.renderMaterial(0).color(), kBlue);
}

TEST_F(RendererTest, ReplacingASlotsMaterialDropsItsInstance) {
    // Both slots name the same asset on purpose: instances belong to slots, not to handles, so
    // dropping one must leave the other.
    MeshRenderer& r = renderer("Floor", {{"paint"}, {"paint"}});
    r.material(0).setColor(kRed);
    r.material(1).setColor(kRed);

    r.setSharedMaterial(0, {"glass"});
    EXPECT_FALSE(r.hasInstance(0));
    EXPECT_EQ(r.renderMaterial(0).shader().name, "Transparent");
    EXPECT_EQ(r.renderMaterial(1).color(), kRed);  // the other slot keeps its own

    // Content and scripts write the list directly; that counts as replacing too.
    type("MeshRenderer")
        .set(r, "materials",
             ValueList{AssetRefValue{"material", "paint"}, AssetRefValue{"material", "glass"}});
    // Slot 1 still had its red instance up to the list write; slot 0 had lost its own earlier.
    EXPECT_TRUE(r.hasInstance(0) == false && r.hasInstance(1) == false);
    EXPECT_EQ(r.renderMaterial(0).color(), kGreen);

    r.setSharedMaterial(3, {"paint"});  // past the end: the list grows
    // Writing slot 3 of a two-slot list makes four slots: 0 and 1 as before, 2 empty, 3 the new
    // material.
    EXPECT_EQ(r.materialCount(), 4u);
    EXPECT_THROW(r.sharedMaterial(2), AssetError);  // the gap is an empty slot
}

TEST_F(RendererTest, AMaterialMadeInCodeNeedsNoAssetAndGoesWhenTheSlotIsReplaced) {
    World bare;  // no Assets service: nothing may be looked up
    bare.createScene("Bare");
    auto& r = bare.createObject("Zone").addComponent<MeshRenderer>();
    auto own = std::make_shared<Material>("zone", *findShader("Transparent"));
    own->setColor(kRed);
    // The list is empty here, so setting slot 0 also has to create it.
    r.setMaterialInstance(0, own);
    EXPECT_EQ(r.materialCount(), 1u);
    EXPECT_EQ(&r.renderMaterial(0), own.get());
    EXPECT_EQ(&r.material(0), own.get()) << "taken as the slot's instance, not copied";
    EXPECT_EQ(type("MeshRenderer").get(r, "color").as<Color>(), kRed);
    // The slot already has an instance, so the field writes into that object. No second one is
    // made and no asset is looked up.
    type("MeshRenderer").set(r, "color", Color(kBlue));
    EXPECT_EQ(own->color(), kBlue);

    MeshRenderer& floor = renderer("Floor", {{"paint"}});
    // The same object now sits in a slot that does name an asset, and it must give way when that
    // slot is replaced.
    floor.setMaterialInstance(0, own);
    floor.setSharedMaterial(0, {"glass"});
    EXPECT_FALSE(floor.hasInstance(0));
    EXPECT_EQ(floor.renderMaterial(0).shader().name, "Transparent");
}

TEST_F(RendererTest, BadSlotsAndMissingServiceAreClearErrors) {
    // The second handle is empty: the slot exists but holds nothing, which is a different error
    // from a slot number past the end.
    MeshRenderer& r = renderer("Sign", {{"paint"}, {}});
    try {
        // A slot number out of range is a mistake in the calling code, so it raises
        // std::out_of_range and not AssetError.
        r.sharedMaterial(5);
        ADD_FAILURE() << "no error";
    } catch (const std::out_of_range& e) {
        EXPECT_THAT(e.what(), HasSubstr("MeshRenderer on 'Sign': no material slot 5 (it has 2)"));
    }
    try {
        r.material(1);
        ADD_FAILURE() << "no error";
    } catch (const AssetError& e) {
        EXPECT_THAT(e.what(), HasSubstr("MeshRenderer on 'Sign': material slot 1 is empty"));
    }
    renderer("Odd", {{"nowhere"}});
    EXPECT_THROW(world.find("Odd")->getComponent<MeshRenderer>()->sharedMaterial(), AssetError);

    World bare;
    bare.createScene("Bare");
    auto& lonely = bare.createObject("Lonely").addComponent<MeshRenderer>();
    // The handle is valid in the fixture's world, but this world has no service to resolve it, and
    // that too must be an AssetError.
    lonely.materials = {{"paint"}};
    EXPECT_THROW(lonely.sharedMaterial(), AssetError);
}

// ---- what scripts see: the first material's colour and texture ----

TEST_F(RendererTest, ScriptFieldsShowTheFirstMaterialAndSettingThemMakesAnInstance) {
    MeshRenderer& a = renderer("A", {{"paint"}});
    MeshRenderer& b = renderer("B", {{"paint"}});
    const TypeInfo& t = type("MeshRenderer");
    EXPECT_EQ(t.get(a, "color").as<Color>(), kGreen);
    EXPECT_TRUE(t.get(a, "texture").as<AssetRefValue>().path.empty());

    // Making an instance here would cut the renderer off from later changes to the shared asset
    // without any visible gain.
    t.set(a, "color", Color(kGreen));  // the value it has: nothing changes
    EXPECT_FALSE(a.hasInstance());
    t.set(a, "color", Color(kRed));
    // A script may give a plain string where the field reads back as an asset reference.
    t.set(a, "texture", std::string("cars/stripes"));
    EXPECT_TRUE(a.hasInstance());
    EXPECT_EQ(t.get(a, "color").as<Color>(), kRed);
    EXPECT_EQ(a.renderMaterial().mainTexture().path, "cars/stripes");
    // The other renderer is still green, so the field edits went to A's instance and not into the
    // shared asset.
    EXPECT_EQ(t.get(b, "color").as<Color>(), kGreen);
    // A missing texture is refused when it is set, and as a FieldError, the type that field access
    // reports, not the AssetError of a direct lookup.
    EXPECT_THROW(t.set(b, "texture", std::string("cars/none")), FieldError);

    // A copy shows what its original shows.
    SceneObject& copy = world.instantiate(a.object());
    auto& c = *copy.getComponent<MeshRenderer>();
    EXPECT_EQ(c.renderMaterial().color(), kRed);
    EXPECT_EQ(c.renderMaterial().mainTexture().path, "cars/stripes");
    // The colours match but the objects must differ, or recolouring the copy would recolour its
    // original.
    EXPECT_NE(&c.renderMaterial(), &a.renderMaterial());
    // A copy of an untouched renderer keeps drawing the shared asset.
    auto& d = *world.instantiate(b.object()).getComponent<MeshRenderer>();
    EXPECT_FALSE(d.hasInstance());
}

TEST_F(RendererTest, ScriptFieldsOfARendererWithoutMaterialsReadWhiteAndRefuseChanges) {
    MeshRenderer& r = renderer("Empty", {});
    const TypeInfo& t = type("MeshRenderer");
    EXPECT_EQ(t.get(r, "color").as<Color>(), Color::white());
    // White is what the field already reads, so this counts as no change and passes. Red would
    // need a material to change, and there is none.
    EXPECT_NO_THROW(t.set(r, "color", Color::white()));
    EXPECT_THROW(t.set(r, "color", Color(kRed)), FieldError);
    EXPECT_NO_THROW(world.instantiate(r.object()));
}

// ---- lights, cameras and meshes as content writes them ----

TEST_F(RendererTest, ContentWritesLightAndCameraModesAsWords) {
    SceneObject& root = load(R"({"objects": [{"name": "Rig", "tag": "MainCamera",
        "components": [
          {"type": "Camera", "fields": {"farClipPlane": 250, "clearFlags": "depth",
                                        "clearColor": "#000000", "cullingMask": 5}},
          {"type": "Light", "fields": {"type": "spot", "renderMode": "notImportant",
                                       "shadows": "soft", "cullingMask": 256, "spotAngle": 45}},
          {"type": "MeshFilter", "fields": {"mesh": "cone"}}]}]})");
    auto& cam = *root.getComponent<Camera>();
    EXPECT_FLOAT_EQ(cam.farClipPlane, 250);
    EXPECT_EQ(cam.clearFlags, CameraClearFlags::Depth);
    // Each bit of the mask is a layer: 5 is 1 + 4, so layers 0 and 2 are shown and layer 1 is not.
    EXPECT_TRUE(cam.showsLayer(2));
    EXPECT_FALSE(cam.showsLayer(1));
    auto& light = *root.getComponent<Light>();
    EXPECT_EQ(light.type, LightType::Spot);
    EXPECT_EQ(light.renderMode, LightRenderMode::NotImportant);
    EXPECT_EQ(light.shadows, LightShadows::Soft);
    // 256 is bit 8 alone, so the light reaches layer 8 and not layer 0.
    EXPECT_TRUE(light.lightsLayer(8));
    EXPECT_FALSE(light.lightsLayer(0));
    // "cone" is a built-in shape, so no mesh file had to be written for it.
    EXPECT_EQ(root.getComponent<MeshFilter>()->meshData().handle, "cone");

    // Game code sets modes in code; scripts read them back as words.
    light.renderMode = LightRenderMode::Important;
    EXPECT_EQ(type("Light").get(light, "renderMode").as<std::string>(), "important");
    try {
        // The words are case-sensitive, and the error lists the accepted ones.
        type("Light").set(light, "renderMode", std::string("Important"));
        ADD_FAILURE() << "no error";
    } catch (const FieldError& e) {
        EXPECT_THAT(e.what(), HasSubstr("expected a light render mode (auto, important, "
                                        "notImportant), got 'Important'"));
    }
    // A number is refused even if it might match an enum value: these fields take words only.
    EXPECT_THROW(type("Light").set(light, "type", int32_t(1)), FieldError);
}

TEST_F(RendererTest, MainCameraIsTheFirstLiveCameraOnAnObjectTaggedExactlyMainCamera) {
    auto camera = [&](const char* name, const char* tag, float depth = 0) -> Camera& {
        SceneObject& o = world.createObject(name);
        o.setTag(tag);
        Camera& c = o.addComponent<Camera>();
        c.depth = depth;
        return c;
    };
    // With no camera at all the result is null, not an exception.
    EXPECT_EQ(Camera::main(world), nullptr);
    Camera& lower = camera("Lower", "maincamera", -1);
    Camera& off = camera("Off", "MainCamera", 2);
    Camera& hidden = camera("Hidden", "MainCamera", 3);
    Camera& real = camera("Real", "MainCamera", 1);
    // The depths are 2 for Off, 3 for Hidden and 1 for Real, so the winner has neither the highest
    // nor the lowest. It was created first among those with the exact tag; Lower came earlier but
    // its tag differs in case.
    EXPECT_EQ(Camera::main(world), &off);

    off.setEnabled(false);
    hidden.object().setActive(false);
    EXPECT_EQ(Camera::main(world), &real);
    // The full list ignores tags, so Lower is in it, but it leaves out the disabled camera and the
    // one on an inactive object.
    EXPECT_THAT(Camera::all(world), ElementsAre(&lower, &real));

    // One trailing space is enough to break the match, as tags are compared without trimming.
    real.object().setTag("MainCamera ");
    EXPECT_EQ(Camera::main(world), nullptr);
    hidden.object().setActive(true);
    // Activating the object brings its camera back. Off is still disabled and Real has the wrong
    // tag, so Hidden is the only candidate.
    EXPECT_EQ(Camera::main(world), &hidden);
}

}  // namespace
}  // namespace rr::test
