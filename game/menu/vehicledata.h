#pragma once

// On every car model, the garage's display copies and the playable cars
// alike: the car's catalogue of modification options and the code that puts
// one on the car. A placed car dresses itself from the stored choices one
// second after it starts; the garage previews options through the set*
// operations.
//
// The material lists name the renderers whose own material instance (slot
// 0) is changed, so repainting one car never repaints another: each car's
// renderers make their instances when they wake (materialInstances).
//
// An option index outside its list (a damaged store, a list shorter than the
// garage thought) applies option 0 and says so in the log; empty camber and
// suspension lists leave the wheels as they are.

#include <glm/vec2.hpp>

#include <string>
#include <vector>

#include "engine/core/AssetKinds.h"
#include "engine/core/SceneObject.h"

namespace rr {

class CarController;
class MeshRenderer;

class vehicledata : public Component {
public:
    // A body paint option.
    struct texture {
        static constexpr const char* kRecordName = "texture";
        glm::vec2 tiling{1.0f, 1.0f};
        TextureHandle Texture;  // may be empty: plain paint
        Color color = Color::white();
        Color btnColor = Color::white();
        Color bodycolor2 = Color::white();
        Color reflectColor = Color::white();
        SpriteHandle btnTexture;
        static void describe(TypeBuilder<texture>& t);
    };
    // A rim option.
    struct wheeltexture {
        static constexpr const char* kRecordName = "wheeltexture";
        SpriteHandle btnTexture;
        TextureHandle Texture;
        static void describe(TypeBuilder<wheeltexture>& t);
    };

    std::vector<texture> bodyTexture;
    std::vector<Ref<MeshRenderer>> bodyMaterial1;  // colour, texture, reflection
    std::vector<Ref<MeshRenderer>> bodyMaterial2;  // colour only
    std::vector<Color> windowTintColor;
    std::vector<Ref<MeshRenderer>> windowTintMaterial;
    std::vector<wheeltexture> rimTexture;
    std::vector<Ref<MeshRenderer>> rimMaterial;
    std::vector<Color> spoilerColor;
    std::vector<Ref<MeshRenderer>> spoilerMaterial;  // empty: the car has no spoiler
    std::vector<glm::vec2> camber;                   // x front wheels, y rear, degrees
    std::vector<glm::vec2> suspension;               // x front travel, y rear, m
    Ref<CarController> controller;                   // found on the same object at start
    int32_t no = 0;                                  // the car's index in the stored keys
    bool menu = false;                               // the garage's display copy
    std::vector<Ref<SceneObject>> lights;

    void awake() override;
    void onEnable() override;
    void start() override;

    void setvalues();
    void setBodyTexture(int k);
    void setWindowTintColor(int k);
    void setRimTexture(int k);
    void setSpoilerColor(int k);
    void setCamberSettings(int k);
    void setSuspensionSettings(int k);
    void CheckLights();

    static void describe(TypeBuilder<vehicledata>& t);

private:
    // k when it names one of `count` options, else 0 with a log line.
    int checked(int k, size_t count, const char* family) const;
    float restHeight_ = 0.0f;  // a display copy's own height, before any suspension change
};

}  // namespace rr
