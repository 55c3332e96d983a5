#pragma once

// Camera state for the renderer: projection, what it shows and how it clears.

#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/render/LayerMask.h"
#include "engine/render/NamedEnum.h"

namespace rr {

class World;

// What a camera clears before drawing: colour and depth, depth only (it draws
// over the cameras before it), or nothing.
enum class CameraClearFlags { Color, Depth, Nothing };

template <>
struct EnumNames<CameraClearFlags> {
    static constexpr std::array<const char*, 3> kNames = {"color", "depth", "nothing"};
    static constexpr const char* kWhat = "camera clear mode";
};
template <>
struct FieldTraits<CameraClearFlags> : NamedEnumTraits<CameraClearFlags> {};

class Camera : public Component {
public:
    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    int32_t cullingMask = -1;
    CameraClearFlags clearFlags = CameraClearFlags::Color;
    Color clearColor{0.19f, 0.30f, 0.47f, 1.0f};
    float depth = 0.0f;  // drawing order: lower first

    bool showsLayer(int layer) const { return maskHasLayer(cullingMask, layer); }

    // The first enabled camera on an active object tagged exactly "MainCamera",
    // in load order; null when there is none.
    static Camera* main(const World& world);
    // Every enabled camera on an active object, in drawing order (depth, then load order).
    static std::vector<Camera*> all(const World& world);

    static void describe(TypeBuilder<Camera>& t) {
        t.field("fieldOfView", &Camera::fieldOfView)
            .field("nearClipPlane", &Camera::nearClipPlane)
            .field("farClipPlane", &Camera::farClipPlane)
            .field("cullingMask", &Camera::cullingMask)
            .field("clearFlags", &Camera::clearFlags)
            .field("clearColor", &Camera::clearColor)
            .field("depth", &Camera::depth);
    }
};

}  // namespace rr
