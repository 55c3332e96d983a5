#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/render/Light.h"

namespace rr {

class CarController;
class Collider;
class GameplayManager;
class Rigidbody;
class WarningPanelScript;

// On the player's car: turns the rule zones it drives through into credits
// (checkSign) and closures (evaluateRule) of the level controller's rule
// judge, reaches the finish, shows the one instruction message of a run and
// runs the speed and lane warnings. The level controller enables it on the
// spawned car and sets gameplay and wps.
class PlayerScript : public Component {
public:
    Ref<GameplayManager> gameplay;
    Ref<WarningPanelScript> wps;
    Ref<CarController> controller;
    std::vector<Ref<Collider>> signColliders;  // the zones the car is in, by identity
    bool NOstopORyield = false;
    bool entryBool = false;
    bool exitBool = false;
    bool noUTurnPath = true;
    bool noUTurnSuccess = false;
    bool correctSignalPath = false;
    bool yesUTurn = true;
    bool msgShown = false;
    bool speedLimitBool = true;
    bool speedZone = false;
    bool speedLimitFollowed = true;
    bool BicycleBusBool = false;
    bool Bool2HelpBicycleBus = true;
    float speedLimitFloat = 0.0f;  // km/h
    int32_t textNo = 0;
    Ref<Light> leftLight;
    Ref<Light> rightLight;
    int32_t mask = -1;
    LightRenderMode renderMode = LightRenderMode::Auto;
    int32_t enterInd = 0;

    void start() override;  // car start
    void Starts();
    void onTriggerEnter(Collider& other) override;
    void onTriggerStay(Collider& other) override;
    void onTriggerExit(Collider& other) override;
    void onCollisionEnter(const Collision& collision) override;

    Sequence TurnOffIndicator(int side);
    Sequence ColliderActivation(Ref<Collider> col);
    Sequence SpeedWarning();
    Sequence BicycleBusWarning(int warningtime, std::string LaneName);

    static void describe(TypeBuilder<PlayerScript>& t);

private:
    // A car with several colliders meets a zone once per collider; the rules
    // are about the car, so each zone is entered when the first collider
    // meets it, stayed in once per physics step and left with the last one.
    struct ZoneContact {
        Ref<Collider> zone;
        int colliders = 0;
        int64_t lastStep = 0;  // the physics step of the last event
        int64_t stayStep = -1;
    };
    ZoneContact* contactOf(const Collider& zone);
    void signEnter(Collider& zone);
    void signStay(Collider& zone);
    void signExit(Collider& zone);
    void junctionTurn(int entry);
    void signalJudgement(Collider& zone);

    // The zone list.
    void pruneZones();
    bool inList(const Collider& zone) const;
    bool has(std::string_view name) const;
    void add(Collider& zone);
    void remove(Collider& zone);

    void credit(int signNo);
    void judge(int signNo);
    float carSpeed() const;  // km/h, whichever way the car rolls
    Rigidbody* carBody() const;

    std::vector<ZoneContact> contacts_;
};

}  // namespace rr
