// The appearance component on the cooked cars: options land on the car's own
// materials and wheels, the stored look one second after the car starts, and
// damaged or missing options fall back instead of failing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>

#include "engine/platform/Store.h"
#include "engine/render/Assets.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/ContentLibrary.h"
#include "engine/vehicle/CarController.h"
#include "engine/vehicle/Wheel.h"
#include "game/GameTypes.h"
#include "game/menu/vehicledata.h"
#include "game/startup/StoreKeys.h"
#include "tests/support/LogWatch.h"

namespace rr::test {
namespace {

using keys::ModFamily;

// Places cooked car copies in a bare world, without the whole game, and checks what their
// renderers and wheels end up with. Each test gets a store in its own directory, provided to the
// world together with the assets before any car is placed. A test writes options to the store,
// places a car, steps the world by a number of seconds and reads the result, or calls the car's
// setters directly. Time matters: the stored options are applied one second after the car starts,
// so they have to be written before that.
class VehicleDataTest : public ::testing::Test, public LogWatch {
protected:
    // The process id and test name keep runs that happen side by side from sharing a store.
    std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) /
                                ("rr_vehicledata_" + std::to_string(::getpid()) + "_" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::unique_ptr<Store> store;
    Assets assets{RR_TEST_CONTENT_DIR};
    ContentLibrary content{RR_TEST_CONTENT_DIR};
    // Declared last and so destroyed first: the world holds plain pointers to the store and the
    // assets, which have to outlive it.
    World world;

    void SetUp() override {
        registerContentTypes(TypeRegistry::global());
        // Clears what an interrupted run with the same name may have left, so each store starts
        // empty.
        std::filesystem::remove_all(dir);
        store = Store::open(dir / "store.db");
        world.provide<Store>(store.get());
        world.provide<Assets>(&assets);
        world.createScene("Garage");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // A copy of a cooked car: "cars/display/Sports" and the like.
    vehicledata& place(const std::string& prefab, glm::vec3 at = glm::vec3(0.0f)) {
        SceneObject& car =
            world.instantiate(content.prefab(world, prefab), at, glm::quat(1, 0, 0, 0));
        // The component has to sit on the prefab's root object. The world owns the car, so the
        // reference ends when the car is destroyed.
        return *car.getComponent<vehicledata>();
    }
    // Rounds to the nearest whole frame at 60 a second: 0.05 s is 3 frames and 1.1 s is 66.
    void seconds(float s) { world.frames(static_cast<int>(s * 60.0f + 0.5f), 1.0f / 60.0f); }
    // Reads the material the renderer draws with in its first slot, not the asset it came from.
    static const Material& shown(const Ref<MeshRenderer>& r) { return r.get()->renderMaterial(0); }
};

TEST_F(VehicleDataTest, EachCarCopyIsRepaintedOnItsOwnMaterials) {
    vehicledata& a = place("cars/display/Sports");
    vehicledata& b = place("cars/display/Sports", {5, 0, 0});
    // Lets both copies start. The test then ends well short of one second, so the stored look
    // cannot overwrite the options set below.
    seconds(0.1f);
    const Color factory = shown(b.bodyMaterial1[0]).color("_Color");
    a.setBodyTexture(3);
    a.setWindowTintColor(2);
    a.setRimTexture(4);
    a.setSpoilerColor(1);
    // One paint option carries two colours: color goes to the first group of body renderers and
    // bodycolor2 to the second.
    EXPECT_EQ(shown(a.bodyMaterial1[0]).color("_Color"), a.bodyTexture[3].color);
    EXPECT_EQ(shown(a.bodyMaterial2[0]).color("_Color"), a.bodyTexture[3].bodycolor2);
    EXPECT_EQ(shown(a.windowTintMaterial[0]).color("_Color"), a.windowTintColor[2]);
    for (const Ref<MeshRenderer>& rim : a.rimMaterial)
        EXPECT_EQ(shown(rim).texture("_MainTex").path, a.rimTexture[4].Texture.path);
    EXPECT_EQ(shown(a.spoilerMaterial[0]).color("_Color"), a.spoilerColor[1]);
    // The other copy, and the shared assets behind both, keep the factory look.
    EXPECT_EQ(shown(b.bodyMaterial1[0]).color("_Color"), factory);
    EXPECT_NE(shown(b.windowTintMaterial[0]).color("_Color"), a.windowTintColor[2]);
    EXPECT_EQ(shown(b.rimMaterial[0]).texture("_MainTex").path, "swatches/rim_0");
    // If a setter wrote to the shared material, every car using it would change colour, including
    // ones placed later.
    EXPECT_EQ(assets.material({"cars/paint_sports"}).color("_Color"), factory);
}

TEST_F(VehicleDataTest, TheStoredLookArrivesOneSecondAfterTheCarStarts) {
    const int n = 6;  // the sports car
    store->setInt(keys::vehicleMod(n, ModFamily::BodyColor), 2);
    store->setInt(keys::vehicleMod(n, ModFamily::WindowColor), 3);
    store->setInt(keys::vehicleMod(n, ModFamily::RimColor), 4);
    store->setInt(keys::vehicleMod(n, ModFamily::SpoilerColor), 5);
    store->setInt(keys::vehicleMod(n, ModFamily::CamberSetting), 2);
    store->setInt(keys::vehicleMod(n, ModFamily::SuspensionSetting), 2);
    vehicledata& car = place("cars/display/Sports");
    // The options above are saved under car number 6, so with any other number this car would
    // never look at them.
    ASSERT_EQ(car.no, n);
    // Taken before the look is applied, as the reference for the lowered car further down.
    const float height = car.object().position().y;
    // 54 frames, then 12 more: the one-second mark at frame 60 falls between the two checks.
    seconds(0.9f);
    EXPECT_NE(shown(car.bodyMaterial1[0]).color("_Color"), car.bodyTexture[2].color);
    seconds(0.2f);
    EXPECT_EQ(shown(car.bodyMaterial1[0]).color("_Color"), car.bodyTexture[2].color);
    EXPECT_EQ(shown(car.windowTintMaterial[0]).color("_Color"), car.windowTintColor[3]);
    EXPECT_EQ(shown(car.rimMaterial[3]).texture("_MainTex").path, car.rimTexture[4].Texture.path);
    EXPECT_EQ(shown(car.spoilerMaterial[0]).color("_Color"), car.spoilerColor[5]);
    CarController& c = *car.controller.get();
    // Each camber and suspension option is a pair: x goes to wheels 0 and 1, y to wheels 2 and 3.
    EXPECT_FLOAT_EQ(c.wheel(0)->camber, car.camber[2].x);
    EXPECT_FLOAT_EQ(c.wheel(1)->camber, car.camber[2].x);
    EXPECT_FLOAT_EQ(c.wheel(2)->camber, car.camber[2].y);
    EXPECT_FLOAT_EQ(c.wheel(3)->camber, car.camber[2].y);
    EXPECT_FLOAT_EQ(c.wheel(0)->suspensionDistance, car.suspension[2].x);
    EXPECT_FLOAT_EQ(c.wheel(3)->suspensionDistance, car.suspension[2].y);
    // The display copy shows the shorter springs as a lower car, tyres on the floor.
    EXPECT_LT(car.object().position().y, height - 0.02f);
    const Wheel& w = *c.wheel(0);
    // A tyre whose centre is one radius above height 0 just touches the floor, so lowering the
    // body must not sink the wheels into it.
    EXPECT_NEAR(w.object().child(0)->position().y, w.radius, 0.01f);
}

TEST_F(VehicleDataTest, ADamagedStoredOptionShowsOptionZeroAndSaysSo) {
    struct Case {
        ModFamily family;
        int stored;
    };
    // Covers values far too large, a negative one and the first past the end: rim 4, spoiler 5 and
    // camber 2 are used as valid options in the test above, so 5, 6 and 3 are the nearest misses.
    // Each family has to fall back by itself.
    for (const Case& k :
         {Case{ModFamily::BodyColor, 99}, Case{ModFamily::WindowColor, -1},
          Case{ModFamily::RimColor, 5}, Case{ModFamily::SpoilerColor, 6},
          Case{ModFamily::CamberSetting, 3}, Case{ModFamily::SuspensionSetting, 40}})
        store->setInt(keys::vehicleMod(6, k.family), k.stored);
    vehicledata& car = place("cars/display/Sports");
    seconds(1.1f);
    EXPECT_EQ(shown(car.bodyMaterial1[0]).color("_Color"), car.bodyTexture[0].color);
    EXPECT_EQ(shown(car.windowTintMaterial[0]).color("_Color"), car.windowTintColor[0]);
    EXPECT_EQ(shown(car.rimMaterial[0]).texture("_MainTex").path, car.rimTexture[0].Texture.path);
    EXPECT_EQ(shown(car.spoilerMaterial[0]).color("_Color"), car.spoilerColor[0]);
    // Wheel 2 takes the y half of option 0.
    EXPECT_FLOAT_EQ(car.controller.get()->wheel(2)->camber, car.camber[0].y);
    EXPECT_FLOAT_EQ(car.controller.get()->wheel(2)->suspensionDistance, car.suspension[0].y);
    for (const char* family : {"paint option 99", "window tint option -1", "rim option 5",
                               "spoiler option 6", "camber option 3", "suspension option 40"})
        EXPECT_TRUE(logged({"Sports", family, "showing option 0"})) << family;
    // The store is left as it was: the choice is the garage's to mend.
    EXPECT_EQ(store->getInt(keys::vehicleMod(6, ModFamily::BodyColor)), 99);
}

TEST_F(VehicleDataTest, PaintWithAndWithoutATexture) {
    vehicledata& car = place("cars/display/Compact");
    seconds(0.1f);
    // The options are changed on this car's own component, which gives option 1 a picture, a
    // tiling and a reflection that can be told apart from the defaults.
    car.bodyTexture[1].Texture = {"swatches/paint_4"};
    car.bodyTexture[1].tiling = {2.0f, 3.0f};
    car.bodyTexture[1].reflectColor = {0.1f, 0.2f, 0.3f, 1.0f};
    car.setBodyTexture(1);
    const Material& m = shown(car.bodyMaterial1[0]);
    EXPECT_EQ(m.texture("_MainTex").path, "swatches/paint_4");
    EXPECT_EQ(m.textureScale("_MainTex"), glm::vec2(2.0f, 3.0f));
    EXPECT_EQ(m.color("_ReflectColor"), car.bodyTexture[1].reflectColor);
    // Plain paint clears the picture and leaves the reflection alone.
    car.bodyTexture[2].reflectColor = Color::black();
    // Option 2 has no picture, and its black reflection is there to be ignored. The reflection
    // checked below must still be the one from option 1, while the picture from option 1 must be
    // gone, or it would show through the new colour.
    car.setBodyTexture(2);
    EXPECT_TRUE(shown(car.bodyMaterial1[0]).texture("_MainTex").empty());
    EXPECT_EQ(shown(car.bodyMaterial1[0]).color("_ReflectColor"), car.bodyTexture[1].reflectColor);
    EXPECT_EQ(shown(car.bodyMaterial1[0]).color("_Color"), car.bodyTexture[2].color);
}

TEST_F(VehicleDataTest, ACarWithoutSpoilerOrWheelListsTakesThoseChoicesWithoutEffect) {
    vehicledata& car = place("cars/display/Estate");
    // Makes sure the cooked car really has no spoiler renderers, since the rest of the test
    // depends on it.
    EXPECT_TRUE(car.spoilerMaterial.empty());
    // Emptied before the one-second mark, so the stored camber option 1 meets a list with no
    // entries at all.
    car.camber.clear();
    car.suspension.clear();
    store->setInt(keys::vehicleMod(car.no, ModFamily::SpoilerColor), 3);
    store->setInt(keys::vehicleMod(car.no, ModFamily::CamberSetting), 1);
    seconds(1.1f);
    car.setSpoilerColor(2);
    EXPECT_FLOAT_EQ(car.controller.get()->wheel(0)->camber, 0.0f);
    // An empty list is not a damaged save: the stored choices are dropped quietly and the wheel
    // keeps a camber of 0, with no fallback reported.
    EXPECT_FALSE(logged({"showing option 0"}));
}

TEST_F(VehicleDataTest, TheGaragesLightsComeOnAtQualityOneOrMore) {
    struct Case {
        const char* prefab;
        int quality;
        bool on;
    };
    // The first two rows are the two sides of the quality limit on the display car. The third is
    // the car from outside the display set, whose lights stay off even at quality 2.
    for (const Case& k : {Case{"cars/display/Van", 0, false}, Case{"cars/display/Van", 1, true},
                          Case{"cars/Van", 2, false}}) {
        // Written before the car is placed, so the value is there when the car starts.
        store->setInt(keys::kQuality, k.quality);
        vehicledata& car = place(k.prefab);
        ASSERT_EQ(car.lights.size(), 2u);
        seconds(0.05f);
        for (const Ref<SceneObject>& l : car.lights)
            EXPECT_EQ(l.get()->activeSelf(), k.on) << k.prefab << " at quality " << k.quality;
        // Removes the car and runs a few frames so that the next row starts without it.
        world.destroy(&car.object());
        seconds(0.05f);
    }
}

}  // namespace
}  // namespace rr::test
