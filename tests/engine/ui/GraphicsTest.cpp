// Images, texts and canvas groups as content and scripts see them through
// the type registry.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/engine/ui/UiTestSupport.h"

namespace rr::test {
namespace {

using ::testing::HasSubstr;

// Writes fields by name through TypeInfo::set, reads them back through TypeInfo::get and compares
// the result with the C++ accessors on the same component, so the two routes cannot drift apart.
// Fill amounts are clamped on both routes, while choice fields take strings from a fixed list and
// throw FieldError for others. The group test leaves the registry aside and reads effectiveColor()
// as the settings of two nested groups change.
TEST_F(UiTest, FillAmountStaysBetweenZeroAndOne) {
    SceneObject& root = makeCanvas();
    Image& image = *box(root, "Gauge", {0, 0}, {100, 100}).getComponent<Image>();
    const TypeInfo& type = *TypeRegistry::global().find("Image");
    const std::pair<float, float> cases[] = {
        {0.25f, 0.25f}, {-0.5f, 0.0f}, {1.5f, 1.0f},
        {0.0f, 0.0f},   {1.0f, 1.0f},  {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (auto [given, kept] : cases) {
        SCOPED_TRACE(given);
        // Starting from 0.5, which no case expects, shows that the setter really stored something:
        // NaN has to become 0 and not leave the old value in place.
        image.setFillAmount(0.5f);
        image.setFillAmount(given);
        EXPECT_EQ(image.fillAmount(), kept);
        image.setFillAmount(0.5f);
        type.set(image, "fillAmount", Value(given));  // as a scene file or a script sets it
        EXPECT_EQ(type.get(image, "fillAmount").as<float>(), kept);
    }
}

TEST_F(UiTest, ChoicesAreReadAndWrittenByName) {
    SceneObject& root = makeCanvas();
    SceneObject& o = box(root, "Gauge", {0, 0}, {100, 100});
    Image& image = *o.getComponent<Image>();
    Text& text = o.addComponent<Text>();
    const TypeInfo& imageType = *TypeRegistry::global().find("Image");
    const TypeInfo& textType = *TypeRegistry::global().find("Text");

    for (const char* m : {"none", "horizontal", "vertical", "radial360"}) {
        imageType.set(image, "fillMethod", Value(std::string(m)));
        EXPECT_EQ(imageType.get(image, "fillMethod").as<std::string>(), m);
    }
    EXPECT_EQ(image.fillMethod, FillMethod::Radial360);
    // A try block is used because the message is checked as well as the exception type;
    // ADD_FAILURE covers the path where nothing is thrown.
    try {
        imageType.set(image, "fillMethod", Value(std::string("radial")));
        ADD_FAILURE() << "an unknown fill method was taken";
    } catch (const FieldError& e) {
        EXPECT_THAT(e.what(), HasSubstr("unknown fill method 'radial' (one of none, horizontal"));
    }
    // A rejected name leaves the field as the loop left it, on its last entry.
    EXPECT_EQ(image.fillMethod, FillMethod::Radial360);

    textType.set(text, "alignment", Value(std::string("lowerRight")));
    EXPECT_EQ(text.alignment, TextAlignment::LowerRight);
    EXPECT_THROW(textType.set(text, "alignment", Value(std::string("centre"))), FieldError);

    // The enabled flag reads and writes as a field too.
    imageType.set(image, "enabled", Value(false));
    EXPECT_FALSE(image.enabled());
    EXPECT_EQ(imageType.get(image, "enabled").as<bool>(), false);
}

TEST_F(UiTest, GroupAlphaMultipliesDownTheTree) {
    SceneObject& root = makeCanvas();
    SceneObject& panel = box(root, "Panel", {0, 0}, {400, 400});
    SceneObject& inner = box(panel, "Inner", {0, 0}, {200, 200});
    Image& image = *inner.getComponent<Image>();
    image.color = {1, 0, 0, 0.8f};
    auto& outerGroup = panel.addComponent<CanvasGroup>();
    outerGroup.alpha = 0.5f;
    auto& innerGroup = inner.addComponent<CanvasGroup>();
    innerGroup.alpha = 0.5f;

    // The image's own alpha is multiplied by both groups: 0.8 * 0.5 * 0.5 = 0.2. Only alpha is
    // scaled, so red stays at 1.
    EXPECT_NEAR(image.effectiveColor().a, 0.2f, 1e-6f);
    EXPECT_EQ(image.effectiveColor().r, 1.0f);
    // The walk up the tree stops at the inner group, which still counts itself: 0.8 * 0.5 = 0.4.
    innerGroup.ignoreParentGroups = true;
    EXPECT_NEAR(image.effectiveColor().a, 0.4f, 1e-6f);
    // A disabled group loses its ignoreParentGroups flag along with its alpha, so the outer 0.5
    // applies again. The result matches the previous one because both alphas are equal.
    innerGroup.setEnabled(false);
    EXPECT_NEAR(image.effectiveColor().a, 0.4f, 1e-6f) << "only the outer group counts now";
}

}  // namespace
}  // namespace rr::test
