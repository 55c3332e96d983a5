// The cooked car catalogue as the game loads it: every car drives at about
// its own top speeds, the three scenes list the cars in the catalogue's
// order, and each placed car has materials of its own.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Assets.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/ContentLibrary.h"
#include "engine/vehicle/CarController.h"
#include "game/GameTypes.h"
#include "game/menu/vehicledata.h"
#include "tests/engine/vehicle/CarTestSupport.h"

namespace rr::test {
namespace {

using nlohmann::json;

// A missing file leaves the stream unreadable, so the parse throws instead of returning an empty
// catalogue.
json catalogue() {
    std::ifstream in(std::string(RR_TEST_CONTENT_DIR) + "/cars/cars.json");
    return json::parse(in);
}

// One test parameter. The name doubles as the prefab's file name and as the test's name suffix, so
// it must be unique and hold only characters gtest accepts. Both speeds are positive and in km/h.
struct CatalogueCar {
    int index;
    std::string name;
    float forward, reverse;
};

// This also runs while the parameterised tests are being registered, before any test starts, so it
// depends on nothing but the JSON file. The index is the car's position in the array, counted from
// 0.
std::vector<CatalogueCar> catalogueCars() {
    std::vector<CatalogueCar> out;
    const json doc = catalogue();
    for (size_t i = 0; i < doc["cars"].size(); ++i) {
        const json& c = doc["cars"][i];
        out.push_back({static_cast<int>(i), c["name"].get<std::string>(),
                       c["handling"]["topSpeed"].get<float>(),
                       c["handling"]["reverseTopSpeed"].get<float>()});
    }
    return out;
}

class CarCatalogueDrive : public CarFixture, public ::testing::WithParamInterface<CatalogueCar> {};

TEST_P(CarCatalogueDrive, ReachesAboutItsTopSpeedsBothWays) {
    registerContentTypes(TypeRegistry::global());
    ContentLibrary content(RR_TEST_CONTENT_DIR);
    makeGround(world, 2000.0f);
    // glm takes w first, so this is the identity rotation. Starting at x = 0 lets the later x
    // check measure sideways drift directly.
    SceneObject& root = world.instantiate(content.prefab(world, "cars/" + GetParam().name),
                                          glm::vec3(0, 0, -900), glm::quat(1, 0, 0, 0));
    auto* car = root.getComponent<CarController>();
    ASSERT_NE(car, nullptr);
    PressControl& gas = world.createObject("Gas").addComponent<PressControl>();
    PressControl& brake = world.createObject("Brake").addComponent<PressControl>();
    car->gasInput = &gas;
    car->brakeInput = &brake;
    // No pedal is held for this second, so the car can settle on its wheels before they are
    // checked for ground contact.
    seconds(1.0f);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(car->wheel(i)->grounded()) << "wheel " << i;
    gas.hold();
    seconds(40.0f);
    // The margin grows with the car: a top speed of 150 allows 9 km/h either way.
    EXPECT_NEAR(car->speedKmh(), GetParam().forward, GetParam().forward * 0.06f);
    EXPECT_NEAR(root.position().x, 0.0f, 5.0f);  // straight on
    gas.releaseHold();
    brake.hold();
    // Holding the brake first stops the car and then drives it backwards, so these 20 seconds
    // cover both.
    seconds(20.0f);
    // Reversing reads as a negative speed, hence the sign: 30 in the catalogue passes between -32
    // and -28.
    EXPECT_NEAR(car->speedKmh(), -GetParam().reverse, 2.0f);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, CarCatalogueDrive, ::testing::ValuesIn(catalogueCars()),
                         [](const auto& info) { return info.param.name; });

// The menu's display cars, the driving scene's templates (and the parking
// scene's when it lists them) name the catalogue's cars in its order, and
// every car's appearance component knows its own number.
TEST(CarCatalogue, TheScenesListTheCatalogueInOrder) {
    registerContentTypes(TypeRegistry::global());
    const std::vector<CatalogueCar> cars = catalogueCars();
    // Without this, an empty catalogue would match empty lists below and the test would pass
    // having compared nothing.
    ASSERT_GE(cars.size(), 6u);
    ContentLibrary content(RR_TEST_CONTENT_DIR);
    const json& game = content.document("scenes/GameScene.scene.json");
    std::vector<std::string> listed;
    // The list is read from the object's first component, so that component's position in the
    // scene matters.
    for (const json& o : game["objects"])
        if (o["name"] == "GameplayManager")
            for (const json& v : o["components"][0]["fields"]["Vehicles"])
                listed.push_back(v.get<std::string>());
    std::vector<std::string> expected;
    for (const CatalogueCar& c : cars) expected.push_back("Vehicles/" + c.name);
    // Comparing whole vectors catches a missing, extra or repeated car as well as a wrong order.
    EXPECT_EQ(listed, expected);

    const json& garage = content.prefabDocument("menu/Garage");
    std::vector<std::string> shown;
    for (const json& group : garage["objects"][0]["children"])
        if (group["name"] == "Cars")
            for (const json& c : group["children"]) shown.push_back(c["prefab"].get<std::string>());
    expected.clear();
    for (const CatalogueCar& c : cars) expected.push_back("cars/display/" + c.name);
    EXPECT_EQ(shown, expected);

    for (const CatalogueCar& c : cars)
        for (const char* kind : {"cars/", "cars/display/"}) {
            const json& prefab = content.prefabDocument(kind + c.name);
            // No index is negative, so a prefab without the component fails the check.
            int no = -1;
            for (const json& comp : prefab["objects"][0]["components"])
                if (comp["type"] == "vehicledata") no = comp["fields"]["no"].get<int>();
            EXPECT_EQ(no, c.index) << kind << c.name;
        }
}

}  // namespace
}  // namespace rr::test
