#pragma once

// Light state for the renderer: kind, colour, reach, how it is lit (per pixel
// or cheaper) and which layers it lights.

#include <array>
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/render/LayerMask.h"
#include "engine/render/NamedEnum.h"

namespace rr {

enum class LightType { Directional, Point, Spot };
// Auto leaves it to the quality step; important lights are always lit per
// pixel, not-important ones the cheap way.
enum class LightRenderMode { Auto, Important, NotImportant };
enum class LightShadows { None, Hard, Soft };

template <>
struct EnumNames<LightType> {
    static constexpr std::array<const char*, 3> kNames = {"directional", "point", "spot"};
    static constexpr const char* kWhat = "light type";
};
template <>
struct EnumNames<LightRenderMode> {
    static constexpr std::array<const char*, 3> kNames = {"auto", "important", "notImportant"};
    static constexpr const char* kWhat = "light render mode";
};
template <>
struct EnumNames<LightShadows> {
    static constexpr std::array<const char*, 3> kNames = {"none", "hard", "soft"};
    static constexpr const char* kWhat = "shadow kind";
};
template <>
struct FieldTraits<LightType> : NamedEnumTraits<LightType> {};
template <>
struct FieldTraits<LightRenderMode> : NamedEnumTraits<LightRenderMode> {};
template <>
struct FieldTraits<LightShadows> : NamedEnumTraits<LightShadows> {};

class Light : public Component {
public:
    LightType type = LightType::Point;
    Color color = Color::white();
    float intensity = 1.0f;
    float range = 10.0f;      // point and spot lights, world units
    float spotAngle = 30.0f;  // full cone angle in degrees
    LightRenderMode renderMode = LightRenderMode::Auto;
    int32_t cullingMask = -1;
    LightShadows shadows = LightShadows::None;

    bool lightsLayer(int layer) const { return maskHasLayer(cullingMask, layer); }

    static void describe(TypeBuilder<Light>& t) {
        t.field("type", &Light::type)
            .field("color", &Light::color)
            .field("intensity", &Light::intensity)
            .field("range", &Light::range)
            .field("spotAngle", &Light::spotAngle)
            .field("renderMode", &Light::renderMode)
            .field("cullingMask", &Light::cullingMask)
            .field("shadows", &Light::shadows);
    }
};

}  // namespace rr
