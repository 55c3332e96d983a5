/*
 * Applies stored or previewed modification options to a car's materials and wheels. On start it
 * finds the car controller, waits a second, then reads six choices under the car's index and
 * passes each to its setter. The paint setters write to material slot 0 of the listed renderers;
 * camber and suspension go through the controller's wheels. A display copy is also moved so that
 * its wheels stay on the ground, measured from the height recorded in awake, which must therefore
 * run before any suspension change.
 */
#include "game/menu/vehicledata.h"

#include <glm/gtc/quaternion.hpp>

#include "engine/core/Log.h"
#include "engine/render/MeshRenderer.h"
#include "engine/vehicle/CarController.h"
#include "game/startup/SavedGame.h"
#include "game/startup/StoreKeys.h"

namespace rr {

namespace {

// The share of its travel a wheel's spring is out at rest, as the cooked
// cars are built: the garage's copies stand at it.
constexpr float kRestShare = 0.6f;

// Unset references and renderers without materials are passed over; only slot 0 is handed to f.
template <class F>
void eachMaterial(const std::vector<Ref<MeshRenderer>>& renderers, F&& f) {
    for (const Ref<MeshRenderer>& r : renderers)
        if (MeshRenderer* live = r.get(); live && live->materialCount() > 0) f(live->material(0));
}

}  // namespace

void vehicledata::texture::describe(TypeBuilder<texture>& t) {
    t.field("tiling", &texture::tiling)
        .field("Texture", &texture::Texture)
        .field("color", &texture::color)
        .field("btnColor", &texture::btnColor)
        .field("bodycolor2", &texture::bodycolor2)
        .field("reflectColor", &texture::reflectColor)
        .field("btnTexture", &texture::btnTexture);
}

void vehicledata::wheeltexture::describe(TypeBuilder<wheeltexture>& t) {
    t.field("btnTexture", &wheeltexture::btnTexture).field("Texture", &wheeltexture::Texture);
}

void vehicledata::awake() {
    // Recorded once, before any setter moves the car, so later height changes start from the same
    // base.
    restHeight_ = object().localPosition().y;
}

void vehicledata::onEnable() {
    CheckLights();
}

void vehicledata::start() {
    // Must be in place before setvalues runs: without a controller the camber and suspension
    // setters return without doing anything.
    controller = Ref<CarController>(getComponent<CarController>());
    invoke(&vehicledata::setvalues, 1.0f);
}

// The fallback to 0 is a valid index only for a list that is not empty, so the setters test for
// empty lists before calling this.
int vehicledata::checked(int k, size_t count, const char* family) const {
    if (k >= 0 && static_cast<size_t>(k) < count) return k;
    logWarning("vehicledata on '{}': {} option {} is not one of its {}; showing option 0",
               object().path(), family, k, count);
    return 0;
}

void vehicledata::setvalues() {
    const Store& s = savedGame(*this);
    setBodyTexture(s.getInt(keys::vehicleMod(no, keys::ModFamily::BodyColor)));
    setWindowTintColor(s.getInt(keys::vehicleMod(no, keys::ModFamily::WindowColor)));
    setRimTexture(s.getInt(keys::vehicleMod(no, keys::ModFamily::RimColor)));
    setSpoilerColor(s.getInt(keys::vehicleMod(no, keys::ModFamily::SpoilerColor)));
    setCamberSettings(s.getInt(keys::vehicleMod(no, keys::ModFamily::CamberSetting)));
    setSuspensionSettings(s.getInt(keys::vehicleMod(no, keys::ModFamily::SuspensionSetting)));
}

void vehicledata::setBodyTexture(int k) {
    // Either renderer list is enough to go on, since a car may use just one of them.
    if (bodyMaterial1.empty() && bodyMaterial2.empty()) return;
    if (bodyTexture.empty()) return;
    const texture& r = bodyTexture[static_cast<size_t>(checked(k, bodyTexture.size(), "paint"))];
    eachMaterial(bodyMaterial1, [&](Material& m) {
        m.setColor("_Color", r.color);
        if (!r.Texture.empty()) {
            m.setTexture("_MainTex", r.Texture);
            m.setTextureScale("_MainTex", r.tiling);
            if (m.hasProperty("_ReflectColor")) m.setColor("_ReflectColor", r.reflectColor);
        } else {
            // Clears the picture left by an earlier option, so plain paint does not show the
            // previous pattern under the new colour.
            m.setTexture("_MainTex", {});
        }
    });
    eachMaterial(bodyMaterial2, [&](Material& m) { m.setColor("_Color", r.bodycolor2); });
}

void vehicledata::setWindowTintColor(int k) {
    if (windowTintMaterial.empty() || windowTintColor.empty()) return;
    const Color c =
        windowTintColor[static_cast<size_t>(checked(k, windowTintColor.size(), "window tint"))];
    eachMaterial(windowTintMaterial, [&](Material& m) { m.setColor("_Color", c); });
}

void vehicledata::setRimTexture(int k) {
    if (rimMaterial.empty() || rimTexture.empty()) return;
    const TextureHandle& t =
        rimTexture[static_cast<size_t>(checked(k, rimTexture.size(), "rim"))].Texture;
    eachMaterial(rimMaterial, [&](Material& m) { m.setTexture("_MainTex", t); });
}

void vehicledata::setSpoilerColor(int k) {
    if (spoilerMaterial.empty() || spoilerColor.empty()) return;
    const Color c = spoilerColor[static_cast<size_t>(checked(k, spoilerColor.size(), "spoiler"))];
    eachMaterial(spoilerMaterial, [&](Material& m) { m.setColor("_Color", c); });
}

void vehicledata::setCamberSettings(int k) {
    CarController* car = controller.get();
    if (!car || camber.empty()) return;
    const glm::vec2 v = camber[static_cast<size_t>(checked(k, camber.size(), "camber"))];
    // Wheels 0 and 1 are the front pair and take x; 2 and 3 are the rear pair and take y.
    for (int i = 0; i < 4; ++i)
        if (Wheel* w = car->wheel(i)) w->camber = i < 2 ? v.x : v.y;
    car->WakeUp();
    // A second pass, so that every wheel has its new camber before the first one realigns.
    for (int i = 0; i < 4; ++i)
        if (Wheel* w = car->wheel(i)) w->realign();
}

void vehicledata::setSuspensionSettings(int k) {
    CarController* car = controller.get();
    if (!car || suspension.empty()) return;
    const glm::vec2 v =
        suspension[static_cast<size_t>(checked(k, suspension.size(), "suspension"))];
    for (int i = 0; i < 4; ++i)
        if (Wheel* w = car->wheel(i)) w->suspensionDistance = i < 2 ? v.x : v.y;
    // A playable car needs just the new travel; its height is not set here.
    if (!menu) return;
    // The display copy has no springs running: hang each wheel at its rest
    // length and stand the car on its wheels, so a shorter travel shows as a
    // lower car.
    float drop = 0.0f;
    // Counts the wheels found, so a missing one does not distort the average.
    int wheels = 0;
    for (int i = 0; i < 4; ++i) {
        Wheel* w = car->wheel(i);
        if (!w) continue;
        // A travel of 0.2 m gives a hang of 0.12 m.
        const float hang = w->suspensionDistance * kRestShare;
        SceneObject* visual = w->visual.get();
        if (!visual) visual = w->object().child(0);  // as the car controller finds it
        if (visual) {
            glm::vec3 p = visual->localPosition();
            p.y = -hang;
            visual->setLocalPosition(p);
        }
        // Height of the wheel's lowest point relative to the car's origin. A mount at 0.5, radius
        // 0.3 and hang 0.12 give 0.08; cutting the travel from 0.2 to 0.1 gives 0.14, so the car
        // stands 0.06 lower. A wheel without a visual still counts.
        drop += w->object().localPosition().y - w->radius - hang;
        ++wheels;
    }
    // Avoids dividing by zero; a car without wheels keeps its height.
    if (wheels == 0) return;
    glm::vec3 p = object().localPosition();
    // Worked out from restHeight_ and not from the current height, so previewing options one after
    // another does not add up their shifts.
    p.y = restHeight_ - drop / static_cast<float>(wheels);
    object().setLocalPosition(p);
}

void vehicledata::CheckLights() {
    if (!menu || lights.empty()) return;
    // Below 1 the lights keep the state they have; nothing here switches them off.
    if (savedGame(*this).getInt(keys::kQuality) < 1) return;
    for (const Ref<SceneObject>& l : lights)
        if (SceneObject* o = l.get()) o->setActive(true);
}

void vehicledata::describe(TypeBuilder<vehicledata>& t) {
    t.field("bodyTexture", &vehicledata::bodyTexture)
        .field("bodyMaterial1", &vehicledata::bodyMaterial1)
        .field("bodyMaterial2", &vehicledata::bodyMaterial2)
        .field("windowTintColor", &vehicledata::windowTintColor)
        .field("windowTintMaterial", &vehicledata::windowTintMaterial)
        .field("rimTexture", &vehicledata::rimTexture)
        .field("rimMaterial", &vehicledata::rimMaterial)
        .field("spoilerColor", &vehicledata::spoilerColor)
        .field("spoilerMaterial", &vehicledata::spoilerMaterial)
        .field("camber", &vehicledata::camber)
        .field("suspension", &vehicledata::suspension)
        .field("controller", &vehicledata::controller)
        .field("no", &vehicledata::no)
        .field("menu", &vehicledata::menu)
        .field("lights", &vehicledata::lights);
    t.op("setvalues", &vehicledata::setvalues)
        .op("setBodyTexture", &vehicledata::setBodyTexture)
        .op("setWindowTintColor", &vehicledata::setWindowTintColor)
        .op("setRimTexture", &vehicledata::setRimTexture)
        .op("setSpoilerColor", &vehicledata::setSpoilerColor)
        .op("setCamberSettings", &vehicledata::setCamberSettings)
        .op("setSuspensionSettings", &vehicledata::setSuspensionSettings)
        .op("CheckLights", &vehicledata::CheckLights);
}

}  // namespace rr
