// Content outside what the game can use is refused where it is read, naming
// the file, the object and the field: nonsense physics, numbers a float
// cannot hold, and nesting that would run the builder out of stack.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "engine/core/JsonRead.h"
#include "engine/core/World.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/scene/ContentLibrary.h"
#include "engine/scene/SceneFile.h"
#include "engine/vehicle/VehicleTypes.h"

namespace rr {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// The component sits on a child, not on the root object, so an error has to give the whole path,
// 'Car/Body'. The fields argument is pasted in as raw JSON text and must itself be a complete JSON
// object.
std::string objectWith(const std::string& type, const std::string& fields) {
    return R"({"objects": [{"name": "Car", "children": [{"name": "Body", "components": [{"type": ")" +
           type + R"(", "fields": )" + fields + "}]}]}]}";
}

// Writes all the openers, then as many closers, in plain loops, so making the text needs no
// recursion at any depth. Each level adds an object and an array: depth 30 gives 2 + 2 * 30 = 62
// nested brackets, and depth 0 gives an empty object list.
std::string deepChildren(int depth) {
    std::string text = R"({"objects": [)";
    for (int i = 0; i < depth; ++i) text += R"({"name": "n", "children": [)";
    for (int i = 0; i < depth; ++i) text += "]}";
    return text + "]}";
}

// Builds a document, or says why not.
std::string errorOfDoc(const nlohmann::json& doc) {
    // The documents name component types by string, so the types are registered before the build.
    // This runs again for every document, so registering the same types twice has to be harmless.
    registerPhysicsTypes(TypeRegistry::global());
    registerVehicleTypes(TypeRegistry::global());
    World world;
    Scene& scene = world.createScene("Yard", 0, false);
    try {
        buildSceneFile(doc, "Yard.scene.json", SceneFileContext{world, &scene});
    } catch (const std::exception& e) {
        // The text is copied into the returned string before the exception goes away.
        return e.what();
    }
    // Empty text stands for a document that was built, so callers test for emptiness before they
    // look at the wording.
    return "";
}

// Reads and builds a file's text as the content library would.
std::string errorOf(const std::string& text) {
    // Parsing finishes before errorOfDoc makes a world, and errorOfDoc turns the builder's
    // exceptions into text itself. The "json: " prefix therefore marks what the reader refused, as
    // against what the builder refused.
    try {
        return errorOfDoc(parseJson(text));
    } catch (const JsonReadError& e) {
        return std::string("json: ") + e.what();
    }
}

// The large numbers are refused at different stages. 1e30 fits a float and meets the range check,
// 1e308 fits a double but no float, and 1e999 fits neither, so the reader stops it. Its column 43
// is where the number starts, after 42 characters of text.
TEST(ContentLimits, NonsenseValuesAreRefusedNamingFileObjectAndField) {
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> says;
    } cases[] = {
        {"a car of mass 0",
         objectWith("Rigidbody", R"({"mass": 0})"),
         {"Yard.scene.json", "object 'Car/Body'", "Rigidbody.mass",
          "from 0.001 to 1000000, not 0"}},
        {"a negative mass",
         objectWith("Rigidbody", R"({"mass": -1500})"),
         {"Rigidbody.mass", "not -1500"}},
        {"a mass of 1e30", objectWith("Rigidbody", R"({"mass": 1e30})"), {"Rigidbody.mass"}},
        {"1e308 in a float field",
         objectWith("Rigidbody", R"({"drag": 1e308})"),
         {"Rigidbody.drag", "does not fit a float"}},
        {"one axis out of range",
         objectWith("BoxCollider", R"({"size": [1, -2, 1]})"),
         {"BoxCollider.size", "y must be from 0"}},
        {"a wheel of radius 0", objectWith("Wheel", R"({"radius": 0})"), {"Wheel.radius"}},
        {"a position of 1e30",
         R"({"objects": [{"name": "Far", "position": [0, 1e30, 0]}]})",
         {"object 'Far'", "position", "y must be from -1000000"}},
        {"a position of 1e308",
         R"({"objects": [{"name": "Far", "position": [1e308, 0, 0]}]})",
         {"object 'Far'", "position", "does not fit a float"}},
        {"1e999",
         R"({"objects": [{"name": "Far", "position": [1e999, 0, 0]}]})",
         {"json: line 1, column 43", "number out of range"}},
        {"children 30,000 deep", deepChildren(30000), {"json: ", "deeper than 100 levels"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string error = errorOf(c.text);
        ASSERT_FALSE(error.empty()) << "taken";
        for (const std::string& s : c.says) EXPECT_THAT(error, HasSubstr(s));
        // The message has to stay short whatever the input, even for children 30,000 deep.
        EXPECT_LT(error.size(), 400u);
    }
    // Values inside the limits must still build, or a check that refused everything would pass the
    // cases above.
    EXPECT_EQ(errorOf(objectWith("Rigidbody", R"({"mass": 1200, "drag": 0.01})")), "");
    EXPECT_EQ(errorOf(deepChildren(30)), "");
    // A document made in code has no reader to limit it; the builder does.
    const std::string inCode = errorOfDoc(nlohmann::json::parse(deepChildren(2000)));
    // nlohmann's own parser was used here because parseJson would have refused the depth first,
    // and the builder's limit would never be reached.
    EXPECT_THAT(inCode, HasSubstr("objects nest deeper than 50 levels"));
}

TEST(ContentLimits, AContentFileOutOfRangeNamesTheFileAndThePlace) {
    // mkdtemp overwrites the X's in place, so it needs a writable string, and the folder's real
    // name can be read from it only after the call.
    std::string pattern = (fs::path(testing::TempDir()) / "rr-content-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    // The line break inside the list puts the bad number on the second line, so the check below
    // shows that lines are counted and not just reported as 1.
    std::ofstream(dir / "build.json") << "{\"scenes\": [\n  \"Yard\", 1e999]}";
    try {
        ContentLibrary content(dir);
        ADD_FAILURE() << "taken";
    } catch (const ContentError& e) {
        EXPECT_THAT(e.what(), HasSubstr((dir / "build.json").string()));
        EXPECT_THAT(e.what(), HasSubstr("line 2"));
        EXPECT_THAT(e.what(), HasSubstr("number out of range"));
    }
    // Reached after failed checks too, since EXPECT and ADD_FAILURE do not leave the test.
    fs::remove_all(dir);
}

}  // namespace
}  // namespace rr
