// Materials on their own: properties by name, kinds, instances.

#include "engine/render/Material.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace rr::test {
namespace {

using testing::AllOf;
using testing::HasSubstr;

// A shader with one property of every kind.
ShaderInfo allKinds() {
    ShaderInfo s;
    s.name = "Test";
    MaterialProperty c;
    c.name = "_Color";
    c.kind = MaterialPropertyKind::Color;
    MaterialProperty f;
    f.name = "_Amount";
    f.kind = MaterialPropertyKind::Float;
    // Deliberately not zero, so a test can tell the shader's default from a number that was never
    // filled in.
    f.number = 0.5f;
    MaterialProperty v;
    v.name = "_Wind";
    v.kind = MaterialPropertyKind::Vector;
    v.vector = {1, 0, 0, 0};
    MaterialProperty t;
    t.name = "_MainTex";
    t.kind = MaterialPropertyKind::Texture;
    s.properties = {c, f, v, t};
    return s;
}

TEST(MaterialTest, PropertiesSetByNameReadBackAndEachChangeCounts) {
    const ShaderInfo shader = allKinds();
    Material m("test", shader);
    EXPECT_FLOAT_EQ(m.getFloat("_Amount"), 0.5f);  // the shader's default
    // Taken before the setters, so the later check counts their changes alone, whatever number a
    // new material starts with.
    const uint64_t before = m.version();

    m.setColor("_Color", {0.2f, 0.4f, 0.6f, 0.8f});
    m.setFloat("_Amount", 2.0f);
    m.setVector("_Wind", {0, 1, 2, 3});
    m.setTexture("_MainTex", {"cars/rim"});
    m.setTextureScale("_MainTex", {4, 2});
    m.setTextureOffset("_MainTex", {0.25f, 0.75f});

    EXPECT_EQ(m.color("_Color"), (Color{0.2f, 0.4f, 0.6f, 0.8f}));
    EXPECT_EQ(m.color(), m.color("_Color"));
    EXPECT_FLOAT_EQ(m.getFloat("_Amount"), 2.0f);
    EXPECT_EQ(m.vector("_Wind"), glm::vec4(0, 1, 2, 3));
    EXPECT_EQ(m.mainTexture().path, "cars/rim");
    // Path, scale and offset belong to one texture property but are set separately; setting the
    // later ones must leave the earlier ones as they were.
    EXPECT_EQ(m.textureScale("_MainTex"), glm::vec2(4, 2));
    EXPECT_EQ(m.textureOffset("_MainTex"), glm::vec2(0.25f, 0.75f));
    // Six setters ran, each with a new value, and each must add exactly one. The reads in between
    // must add nothing.
    EXPECT_EQ(m.version(), before + 6);

    m.setMainTexture({});  // clearing keeps the tiling
    EXPECT_TRUE(m.mainTexture().empty());
    EXPECT_EQ(m.textureScale("_MainTex"), glm::vec2(4, 2));
}

TEST(MaterialTest, WrongKindOrUnknownPropertyIsATypedErrorAndChangesNothing) {
    const ShaderInfo shader = allKinds();
    Material m("cars/body", shader);
    m.setColor("_Color", {1, 0, 0, 1});
    // Read after the valid colour change, so any difference at the end comes from a call that
    // should have failed.
    const uint64_t version = m.version();
    struct Case {
        const char* what;
        std::function<void()> access;
        const char* message;
    };
    // The rows mix getters and setters, because both must check the kind. Texture scale has its
    // own row since it goes through a different setter from the texture itself.
    const Case cases[] = {
        {"colour as texture", [&] { m.setTexture("_Color", {"x"}); },
         "material 'cars/body': '_Color' is a colour, not a texture"},
        {"texture scale of a colour",
         [&] {
             m.setTextureScale("_Color", {2, 2});
         },
         "'_Color' is a colour, not a texture"},
        {"float as colour", [&] { m.color("_Amount"); }, "'_Amount' is a float, not a colour"},
        {"vector as float", [&] { m.setFloat("_Wind", 1); }, "'_Wind' is a vector, not a float"},
        {"texture as vector", [&] { m.vector("_MainTex"); },
         "'_MainTex' is a texture, not a vector"},
        {"misspelt name",
         [&] {
             m.setColor("_Colour", {0, 0, 1, 1});
         },
         "material 'cars/body': shader Test has no property '_Colour'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.access();
            // Reached only when the access did not throw. ADD_FAILURE does not stop the test, so
            // the remaining rows still run.
            ADD_FAILURE() << "no error";
        } catch (const MaterialError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }
    // Checked once after all the rows: a setter that changed something before throwing would show
    // in the version or the colour.
    EXPECT_EQ(m.version(), version);
    EXPECT_EQ(m.color(), (Color{1, 0, 0, 1}));
    // The failed write to the misspelt name must not have created the property.
    EXPECT_FALSE(m.hasProperty("_Colour"));
}

TEST(MaterialTest, AnInstanceStartsAsACopyAndGoesItsOwnWay) {
    const ShaderInfo shader = allKinds();
    Material shared("lamp", shader);
    shared.setColor({0, 1, 0, 1});
    std::shared_ptr<Material> mine = shared.makeInstance();
    EXPECT_TRUE(mine->isInstance());
    EXPECT_EQ(mine->name(), "lamp (instance)");
    EXPECT_EQ(mine->color(), (Color{0, 1, 0, 1}));

    mine->setColor({1, 0, 0, 1});
    // Both sides are changed, a different property on each, to show that neither writes through to
    // the other: the instance keeps 0.5 while the shared material has 9.
    shared.setFloat("_Amount", 9);
    EXPECT_EQ(shared.color(), (Color{0, 1, 0, 1}));
    EXPECT_FLOAT_EQ(mine->getFloat("_Amount"), 0.5f);
    // An instance of an instance does not get the suffix twice.
    EXPECT_EQ(mine->makeInstance()->name(), "lamp (instance)");
}

TEST(MaterialTest, BuiltInShadersOfferTheNamesTheGameUses) {
    for (const char* shader : {"Standard", "Reflective", "Unlit", "Transparent"}) {
        SCOPED_TRACE(shader);
        const ShaderInfo* s = findShader(shader);
        // An ASSERT, because the pointer is dereferenced on the next line.
        ASSERT_NE(s, nullptr);
        Material m("m", *s);
        EXPECT_EQ(m.kindOf("_Color"), MaterialPropertyKind::Color);
        EXPECT_EQ(m.kindOf("_MainTex"), MaterialPropertyKind::Texture);
    }
    EXPECT_EQ(Material("m", *findShader("Reflective")).kindOf("_ReflectColor"),
              MaterialPropertyKind::Color);
    // Shader names are case-sensitive, and an unknown one gives null, not an exception, so callers
    // have to check.
    EXPECT_EQ(findShader("standard"), nullptr);
}

}  // namespace
}  // namespace rr::test
