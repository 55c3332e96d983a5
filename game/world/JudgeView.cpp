/*
 * Finds tagged trigger boxes in the loaded scenes and keeps a coloured volume and a name label on
 * each. setOn() or onEnable() leads to build(), which clears the old picture, creates two holder
 * objects, gathers the colliders and hands them to addZone(); follow() then places everything.
 * From there lateUpdate() builds again when the scene list differs and calls follow() each frame.
 * The zones_ list links collider, volume and label, and clear() drops all of it but keeps the
 * materials for the next build.
 */
#include "game/world/JudgeView.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/driving/GameplayManager.h"

namespace rr {

namespace {

// How strongly a volume tints what lies behind it: enough to read over the
// road, little enough that the lane lines show through.
constexpr float kVolumeAlpha = 0.33f;
// Labels stand this far (reference units) above the point they name.
constexpr float kLabelLift = 6.0f;
constexpr float kLabelPadding = 8.0f;
// A label whose point projects this far outside the screen (in screen
// widths or heights) is hidden rather than laid out off screen.
constexpr float kOffScreenMargin = 0.1f;
// The labels draw below the game's own canvases (sort order 0).
constexpr int32_t kLabelSortOrder = -1;

// The value indexes materials_, which has four entries, so a new kind needs a larger array and a
// place in the list build() walks.
int kindIndex(JudgeView::ZoneKind kind) {
    return static_cast<int>(kind);
}

// A colour's light variant, for the label text on its dark backing.
Color lighter(const Color& c) {
    // Moves each channel 45% of the way to white: 0.15 becomes 0.5325, and 1 stays 1. Alpha is set
    // to 1, so the text does not inherit the volume's transparency.
    return {c.r + (1.0f - c.r) * 0.45f, c.g + (1.0f - c.g) * 0.45f, c.b + (1.0f - c.b) * 0.45f,
            1.0f};
}

}  // namespace

std::optional<JudgeView::ZoneKind> JudgeView::kindOfTag(std::string_view tag) {
    if (tag == "sign") return ZoneKind::Rule;
    if (tag == "park") return ZoneKind::Finish;
    if (tag == "msgs") return ZoneKind::Message;
    if (tag == "roadEnd") return ZoneKind::RoadEnd;
    return std::nullopt;
}

Color JudgeView::colourOf(ZoneKind kind) {
    switch (kind) {
        case ZoneKind::Finish:
            return {0.15f, 0.85f, 0.25f, kVolumeAlpha};
        case ZoneKind::RoadEnd:
            return {0.95f, 0.12f, 0.10f, kVolumeAlpha};
        case ZoneKind::Message:
            return {0.15f, 0.45f, 1.0f, kVolumeAlpha};
        case ZoneKind::Rule:
            break;
    }
    return {1.0f, 0.68f, 0.05f, kVolumeAlpha};
}

std::optional<glm::vec2> JudgeView::project(const Camera& camera, const glm::vec3& point,
                                            const glm::vec2& screen) {
    const SceneObject& eye = camera.object();
    // Camera space: x right, y up, z along the view.
    const glm::vec3 d = glm::inverse(eye.rotation()) * (point - eye.position());
    // The 0.01 floor also keeps the divisions by d.z below away from zero when the near plane is
    // set to 0.
    if (d.z < std::max(camera.nearClipPlane, 0.01f)) return std::nullopt;
    const float f =
        1.0f / std::tan(glm::radians(std::clamp(camera.fieldOfView, 1.0f, 179.0f)) * 0.5f);
    const float aspect = screen.x / std::max(screen.y, 1.0f);
    // f comes from the vertical field of view, so only x is divided by the aspect. At 90 degrees f
    // is 1, and on a 1920x1080 screen d = (0, 5, 10) gives ndc (0, 0.5) and the pixel (960, 270).
    const glm::vec2 ndc(d.x / d.z * f / aspect, d.y / d.z * f);
    return glm::vec2((ndc.x + 1.0f) * 0.5f * screen.x, (1.0f - ndc.y) * 0.5f * screen.y);
}

JudgeView& JudgeView::of(World& world) {
    if (JudgeView* view = world.findObjectOfType<JudgeView>(true)) return *view;
    Scene* scene = nullptr;
    if (const auto* manager = world.findObjectOfType<GameplayManager>(true))
        scene = manager->object().scene();
    if (!scene) {
        for (Scene* s : world.loadedScenes())
            if (!s->persistent) {
                scene = s;
                break;
            }
    }
    SceneObject& holder = world.createObject("JudgeView", nullptr, scene);
    return holder.addComponent<JudgeView>();
}

void JudgeView::setOn(bool on) {
    if (on == on_) return;
    on_ = on;
    if (!on_) {
        clear();
        return;
    }
    if (isActiveAndEnabled()) switchOn();  // else when the view wakes
}

void JudgeView::switchOn() {
    build();
    logInfo("judge view: {} zones", zones_.size());
}

void JudgeView::onEnable() {
    if (on_) switchOn();
}

void JudgeView::onDisable() {
    // on_ keeps its value here, so onEnable() can rebuild the view when the component wakes again.
    clear();
}

void JudgeView::onDestroy() {
    clear();
}

void JudgeView::lateUpdate() {
    if (!on_) return;
    if (scenesChanged()) build();
    follow();
}

bool JudgeView::scenesChanged() const {
    const std::vector<Scene*> scenes = world().loadedScenes();
    if (scenes.size() != sceneHandles_.size()) return true;
    // Handles are compared position by position, so one scene swapped for another, or a changed
    // order, also triggers a rebuild.
    for (size_t i = 0; i < scenes.size(); ++i)
        if (scenes[i]->handle != sceneHandles_[i]) return true;
    return false;
}

void JudgeView::clear() {
    for (SceneObject* holder : {volumes_.get(), labels_.get()}) {
        // A holder already being destroyed is left alone. After the resets below a second call
        // finds nothing to do, so onDisable() may be followed by onDestroy().
        if (!holder || holder->isBeingDestroyed()) continue;
        holder->setActive(false);  // gone from the next picture, even before the frame ends
        world().destroy(holder);
    }
    volumes_.reset();
    labels_.reset();
    zones_.clear();
    sceneHandles_.clear();
    camera_.reset();
}

void JudgeView::build() {
    clear();
    World& w = world();
    // Recorded after clear(), which empties the list; without these handles lateUpdate() would
    // rebuild on every frame.
    for (Scene* s : w.loadedScenes()) sceneHandles_.push_back(s->handle);

    SceneObject& volumes = w.createObject("Volumes", &object());
    volumes_ = &volumes;
    SceneObject& labels = w.createObject("Labels", &object());
    labels.addComponent<Canvas>().sortOrder = kLabelSortOrder;
    labels_ = &labels;
    const ShaderInfo* seeThrough = findShader("Transparent");
    for (ZoneKind kind : {ZoneKind::Rule, ZoneKind::Finish, ZoneKind::Message, ZoneKind::RoadEnd}) {
        auto& m = materials_[kindIndex(kind)];
        // Materials survive clear() and are shared by all volumes of a kind, so later builds reuse
        // them.
        if (m) continue;
        m = std::make_shared<Material>("judge view", *seeThrough);
        m->setColor(colourOf(kind));
    }

    // Gathered first: making the volumes adds objects to the scenes being walked.
    std::vector<std::pair<BoxCollider*, ZoneKind>> found;
    w.forEachObject(
        [&](SceneObject& o) {
            const auto kind = kindOfTag(o.tag());
            if (!kind) return;
            // An object with several trigger boxes yields one zone for each, all labelled with the
            // object's name.
            for (BoxCollider* box : o.getComponents<BoxCollider>())
                if (box->isTrigger) found.emplace_back(box, *kind);
        },
        true);
    for (const auto& [box, kind] : found) addZone(*box, kind);
    follow();
}

void JudgeView::addZone(BoxCollider& collider, ZoneKind kind) {
    World& w = world();
    const std::string& name = collider.object().name();

    SceneObject& volume = w.createObject("Volume", volumes_.get());
    volume.addComponent<MeshFilter>().mesh = MeshHandle{"box"};
    auto& renderer = volume.addComponent<MeshRenderer>();
    renderer.castShadows = false;
    renderer.receiveShadows = false;
    renderer.setMaterialInstance(0, materials_[kindIndex(kind)]);

    // A dark backing sized to the name, the name in a light shade of the kind's colour.
    SceneObject& label = w.createObject("Label", labels_.get());
    // The width is estimated from the length of the name, not measured: 10 characters at size 22
    // give 10 * 22 * 0.62 + 16 = 152.4 units, with a height of 29.7.
    const float width =
        static_cast<float>(name.size()) * static_cast<float>(labelFontSize) * 0.62f +
        2.0f * kLabelPadding;
    const float height = static_cast<float>(labelFontSize) * 1.35f;
    auto& rect = label.addComponent<RectTransform>();
    rect.place({0, 0}, {0, 0}, {width, height});
    rect.pivot = {0.5f, 0.0f};
    auto& backing = label.addComponent<Image>();
    backing.color = {0.04f, 0.04f, 0.06f, 0.72f};
    backing.raycastTarget = false;
    SceneObject& textObject = w.createObject("Name", &label);
    textObject.addComponent<RectTransform>().stretch();
    auto& text = textObject.addComponent<Text>();
    text.text = name;
    text.fontSize = labelFontSize;
    text.color = lighter(colourOf(kind));
    text.raycastTarget = false;

    zones_.push_back({&collider, kind, &volume, &label});
}

Camera* JudgeView::mainCamera() {
    Camera* cam = camera_.get();
    // The cached camera serves until it is destroyed, switched off or loses its tag. Then the
    // lookup runs again, and follow() copes with a null result by hiding the labels.
    if (!cam || !cam->isActiveAndEnabled() || !cam->object().compareTag("MainCamera")) {
        cam = Camera::main(world());
        camera_ = cam;
    }
    return cam;
}

void JudgeView::follow() {
    SceneObject* volumes = volumes_.get();
    if (!volumes) return;
    const glm::vec3 holderScale = volumes->lossyScale();
    const Camera* cam = mainCamera();
    const Canvas* canvas = labels_ ? labels_->getComponent<Canvas>() : nullptr;
    const glm::vec2 screen = canvas ? canvas->screenSize() : glm::vec2(0.0f);

    auto gone = [](const Zone& z) {
        // A null collider means the zone's box no longer exists. The predicate destroys the volume
        // and label itself, because erasing the entry would only drop the references to them.
        if (z.collider) return false;
        for (SceneObject* o : {z.volume.get(), z.label.get()})
            if (o) {
                o->setActive(false);
                o->world().destroy(o);
            }
        return true;
    };
    zones_.erase(std::remove_if(zones_.begin(), zones_.end(), gone), zones_.end());

    for (Zone& z : zones_) {
        const BoxCollider& box = *z.collider;
        SceneObject* volume = z.volume.get();
        SceneObject* label = z.label.get();
        const bool shown = box.isActiveAndEnabled();
        if (volume) volume->setActive(shown);
        if (!shown) {
            if (label) label->setActive(false);
            continue;
        }

        // The collider's box in the world: its centre, its axes scaled by the
        // object's pose, and the top face's centre for the label.
        const glm::mat4& m = box.object().localToWorld();
        const glm::vec3 centre(m * glm::vec4(box.center, 1.0f));
        glm::vec3 axes[3];
        glm::vec3 scale;
        for (int i = 0; i < 3; ++i) {
            const glm::vec3 a(m[i]);
            const float len = glm::length(a);
            // Each matrix column carries the object's scale as its length: a length of 2 and a box
            // size of 4 give 8. An axis scaled to zero falls back to a unit axis, since dividing
            // by its length would put NaN into the rotation.
            scale[i] = len * std::abs(box.size[i]);
            axes[i] = len > 1e-6f ? a / len : glm::vec3(i == 0, i == 1, i == 2);
        }
        if (volume) {
            volume->setPositionAndRotation(centre,
                                           glm::quat_cast(glm::mat3(axes[0], axes[1], axes[2])));
            // The volume is a child of the holder, so its local scale is the world size divided by
            // the holder's scale: 8 under a holder scaled by 2 becomes 4.
            volume->setLocalScale({holderScale.x != 0.0f ? scale.x / holderScale.x : 0.0f,
                                   holderScale.y != 0.0f ? scale.y / holderScale.y : 0.0f,
                                   holderScale.z != 0.0f ? scale.z / holderScale.z : 0.0f});
        }
        if (!label) continue;

        const glm::vec3 top(m *
                            glm::vec4(box.center + glm::vec3(0.0f, box.size.y * 0.5f, 0.0f), 1.0f));
        std::optional<glm::vec2> at;
        if (cam && canvas && glm::length(top - cam->object().position()) <= labelDistance)
            at = project(*cam, top, screen);
        // On a screen 1920 pixels wide, x may run from -192 to 2112, so a label does not vanish
        // the moment its point leaves the screen. A true result also implies that at and canvas
        // are set, which the code below relies on.
        const bool onScreen = at && at->x >= -kOffScreenMargin * screen.x &&
                              at->x <= (1.0f + kOffScreenMargin) * screen.x &&
                              at->y >= -kOffScreenMargin * screen.y &&
                              at->y <= (1.0f + kOffScreenMargin) * screen.y;
        label->setActive(onScreen);
        if (!onScreen) continue;
        auto* rect = label->getComponent<RectTransform>();
        rect->anchoredPosition = canvas->screenToCanvas(*at) + glm::vec2(0.0f, kLabelLift);
    }
}

void JudgeView::describe(TypeBuilder<JudgeView>& t) {
    t.field("labelDistance", &JudgeView::labelDistance)
        .field("labelFontSize", &JudgeView::labelFontSize);
    // Writing goes through setOn(), so a change made by name builds or clears the view; binding
    // on_ directly would change the flag alone.
    t.property<bool>(
        "on", [](const JudgeView& v) { return v.on(); },
        [](JudgeView& v, bool on) { v.setOn(on); });
}

}  // namespace rr
