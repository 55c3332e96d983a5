#pragma once

// The judge view: every rule zone, the finish, the instruction-message zones
// and the road ends of the loaded scenes drawn as translucent boxes, each
// labelled with its name, so a player or a level designer sees what the car
// is measured against. Off until switched on (key J in the window, the script
// step "judgeView", or its `on` field).
//
// A zone is a trigger BoxCollider on an object tagged "sign" (rule zones,
// amber), "park" (the finish, green), "msgs" (messages, blue) or "roadEnd"
// (red). Zones are looked for when the view is switched on and again whenever
// the set of loaded scenes changes, never every frame. Every frame each volume
// follows its zone's collider (centre, size, rotation), hides while the zone's
// object is inactive or its collider is off, and each label sits at the
// projection of its volume's top centre through the main camera, hidden behind
// the camera and farther than `labelDistance`.
//
// The volumes and labels live under the view's own object, carry no collider
// and none of the zones' tags or names, so nothing that looks for zones finds
// them; the zones themselves are only read. Volumes are see-through, drawn
// after the opaque world without writing depth; the labels' canvas draws below
// the game's own screens, so a panel covers them.

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"

namespace rr {

class BoxCollider;
class Camera;
class Material;
class TypeRegistry;

class JudgeView : public Component {
public:
    enum class ZoneKind { Rule, Finish, Message, RoadEnd };

    float labelDistance = 120.0f;  // metres from the camera
    int32_t labelFontSize = 22;    // reference units of a 1080-high canvas

    // One zone the view shows.
    struct Zone {
        Ref<BoxCollider> collider;
        ZoneKind kind = ZoneKind::Rule;
        Ref<SceneObject> volume;  // a box of the collider's size and pose
        Ref<SceneObject> label;   // its name on the labels' canvas
    };

    bool on() const { return on_; }
    // Switching on finds the zones at once and logs "judge view: N zones";
    // switching off removes every volume and label.
    void setOn(bool on);
    void toggle() { setOn(!on_); }
    const std::vector<Zone>& zones() const { return zones_; }

    // The world's view: the first JudgeView in the loaded scenes, or a new one
    // on an object "JudgeView" in the scene of the GameplayManager, else in
    // the first loaded scene.
    static JudgeView& of(World& world);

    // The kind of zone a tag marks, or none.
    static std::optional<ZoneKind> kindOfTag(std::string_view tag);
    static Color colourOf(ZoneKind kind);
    // Where a world point shows through the camera on a screen of `screen`
    // pixels (origin top-left, y down), as the renderer projects it; none
    // when the point is behind the camera (nearer than its near plane).
    static std::optional<glm::vec2> project(const Camera& camera, const glm::vec3& point,
                                            const glm::vec2& screen);

    void onEnable() override;
    void onDisable() override;
    void lateUpdate() override;
    void onDestroy() override;

    static void describe(TypeBuilder<JudgeView>& t);

private:
    void switchOn();  // builds and says so
    void build();
    void clear();
    void follow();
    bool scenesChanged() const;
    void addZone(BoxCollider& collider, ZoneKind kind);
    Camera* mainCamera();

    bool on_ = false;
    std::vector<Zone> zones_;
    std::vector<int> sceneHandles_;  // the loaded scenes the zones were found in
    Ref<SceneObject> volumes_;
    Ref<SceneObject> labels_;
    Ref<Camera> camera_;
    std::shared_ptr<Material> materials_[4];
};

// Registers JudgeView with the registry, so content and scripts can name it.
void registerJudgeTypes(TypeRegistry& registry);

}  // namespace rr
