// The rule judge: checkSign credits a rule and leaves one pending credit,
// evaluateRule closes a judgement, consuming a pending credit or charging the
// rule's penalty. Each result shows on the result panel for 2.5 seconds.

#include <cmath>
#include <string>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/vehicle/CarController.h"
#include "game/driving/GameplayManager.h"
#include "game/driving/Gradient.h"
#include "game/driving/PlayerScript.h"
#include "game/driving/WarningPanelScript.h"

namespace rr {

namespace {

// GameplayManagerControls.cpp has its own constant for this rule number; the two must stay equal,
// or the seat belt would get another rule's wording.
constexpr int kSeatBeltRule = 21;
constexpr int kDiversionRule = 9;
constexpr int kNoParkingRule = 10;

// The development log line written when a rule is credited; null for rules
// that are never credited.
const char* creditLogLine(int signNo) {
    // The text goes to the debug log only. A null skips the log line in checkSign but does not by
    // itself stop a credit.
    switch (signNo) {
        case 0:
            return "stop";
        case 1:
            return "yeild";
        case 3:
            return "enter";
        case 4:
            return "left_turn";
        case 5:
            return "right_turn";
        case 6:
            return "one_way_left";
        case 7:
            return "one_way_right";
        case 8:
            return "signal_rule";
        case 9:
            return "diversion_sign";
        case 11:
            return "round_about";
        case 12:
            return "u_turn";
        case 13:
            return "no_u_turn";
        case 14:
            return "horn";
        case 16:
            return "3kmpZone";
        case 19:
            return "Left Indicator";
        case 20:
            return "Right Indicator";
        case 21:
            return "Seat Belt";
        default:
            return nullptr;
    }
}

// Slow enough for a stop, a yield or parking, whichever way the car rolls.
bool slowEnough(const CarController* car, float requiredSpeed) {
    // The limit itself still passes: with a required speed of 5, both 5 and -5 km/h are slow
    // enough and 6 is not. Without a car the answer is false, so nothing is credited.
    return car && std::abs(car->speedKmh()) <= requiredSpeed;
}

void setActive(SceneObject* o, bool on) {
    if (o) o->setActive(on);
}

// Switches the whole object that carries the component, not just the component.
template <class T>
void setActiveOf(const Ref<T>& c, bool on) {
    if (T* p = c.get()) p->object().setActive(on);
}

}  // namespace

// PlayerScript repeats this on each fixed step in a stop or yield zone, and the pending flag makes
// that count once. The first slow step adds the score and sets RulesFollowed, later steps return
// here, and leaving the zone lets evaluateRule clear the flag without a charge. A car that never
// slowed leaves the flag unset and pays the penalty on leaving.
void GameplayManager::checkSign(int signNo, CarController* car) {
    if (RulesFollowed || missionCompleted) return;
    const trafficRules* r = rule(signNo);
    switch (signNo) {
        case 0:
        case 1:
            if (!r || !slowEnough(car, r->requiredSpeed)) return;
            break;
        case kNoParkingRule:
            // Never credited: stopping here starts the warning instead.
            if (r && slowEnough(car, r->requiredSpeed))
                startSequence(NoParinkingWarning(Ref<CarController>(car)));
            return;
        // These numbers earn nothing. PlayerScript sends 15, 17 and 18 straight to evaluateRule
        // when they are broken.
        case 2:
        case 15:
        case 17:
        case 18:
            return;
        default:
            if (signNo < 0 || signNo >= kRuleCount) return;
            break;
    }
    // A number within range can still lack a table entry; without this test the score line below
    // would read through null.
    if (!r) {
        logWarning("GameplayManager: rule {} has no entry in TrafficRules ({} entries)", signNo,
                   TrafficRules.size());
        return;
    }
    if (const char* line = creditLogLine(signNo)) logDebug("{}", line);
    RulesFollowed = true;
    gameCurrentScore += r->score;
    showScore();
    const char* suffix = signNo == kSeatBeltRule    ? " is Fasten"
                         : signNo == kDiversionRule ? "Followed"
                                                    : " Followed";
    RuleTextshow(signNo, suffix, true);
}

void GameplayManager::evaluateRule(int signNo) {
    if (missionCompleted) return;
    if (RulesFollowed) {
        // The pending credit was shown already; this closes it, whichever rule it names.
        RulesFollowed = false;
        return;
    }
    const trafficRules* r = rule(signNo);
    if (!r) {
        logWarning("GameplayManager: rule {} has no entry in TrafficRules ({} entries)", signNo,
                   TrafficRules.size());
        return;
    }
    // While learning, a broken rule is still shown but costs nothing: with a penalty of 10, a
    // score of 50 stays 50 instead of dropping to 40. Credits in checkSign are added in either
    // mode.
    if (!learning) {
        gameCurrentScore -= r->penalty;
        showScore();
    }
    RuleTextshow(signNo, signNo == kSeatBeltRule ? " is not Fasten" : "not Followed", false);
}

void GameplayManager::RuleTextshow(int signNo, const std::string& followed, bool status) {
    const trafficRules* r = rule(signNo);
    if (!r) return;
    // A result still on show is taken down first, so the panel is switched off and on again for
    // the new one.
    if (followPanelActive) {
        setActive(ruleFollowPanel.get(), false);
        followPanelActive = false;
    }
    // The earlier result's timer must go, or it would clear this one too soon. With results at 0
    // and 2 seconds, the second would vanish at 2.5 instead of 4.5.
    if (isInvoking(&GameplayManager::removetext)) cancelInvoke(&GameplayManager::removetext);
    if (Text* t = ruleEvaluationText.get())
        t->text = signNo == kSeatBeltRule ? r->name + followed : r->name + " Sign " + followed;
    if (Image* sign = signShowImage.get()) sign->setSprite(r->Sign);

    setActive(ruleFollowPanel.get(), true);
    followPanelActive = true;
    setActiveOf(signShowImage, true);
    // From here on status picks the matching sound, the check or cross image, and the pair of
    // colours the panel's Gradient uses.
    if (AudioSource* sound = (status ? ruleFollowSound : ruleNotFollowSound).get()) sound->play();
    setActiveOf(checkImage, status);
    setActiveOf(crossImage, !status);
    if (SceneObject* panel = ruleFollowPanel.get())
        if (Gradient* gradient = panel->getComponent<Gradient>()) gradient->colourBool = status;
    invoke(&GameplayManager::removetext, kRuleResultSeconds);
}

void GameplayManager::removetext() {
    if (Text* t = ruleEvaluationText.get()) t->text.clear();
    setActive(ruleFollowPanel.get(), false);
    followPanelActive = false;
    setActiveOf(signShowImage, false);
    setActiveOf(checkImage, false);
    setActiveOf(crossImage, false);
}

// Gives the car three seconds to move on, then charges it if it is still slow and still in a
// "no_parking" zone. checkSign starts this on every slow step in the zone, so the test for an open
// panel is what keeps a single countdown running.
Sequence GameplayManager::NoParinkingWarning(Ref<CarController> car) {
    SceneObject* panel = WarningPanel.get();
    if (!panel || panel->activeSelf()) co_return;  // a warning is showing already
    panel->setActive(true);
    WarningPanelScript* texts = wps.get();
    if (texts) setActive(texts->noParkingTxt.get(), true);
    co_await waitSeconds(3.0f);

    const trafficRules* r = rule(kNoParkingRule);
    // A car that has picked up speed is not charged. The warning stays up, and PlayerScript hides
    // it when the car leaves the zone.
    if (!r || !slowEnough(car.get(), r->requiredSpeed)) co_return;
    PlayerScript* p = player.get();
    if (!p) co_return;
    // A copy: a judgement may change what the car is in.
    const std::vector<Ref<Collider>> zones = p->signColliders;
    for (const Ref<Collider>& zone : zones) {
        const Collider* z = zone.get();
        if (!z || z->object().name() != "no_parking") continue;
        evaluateRule(kNoParkingRule);
        // Read again because the pointer taken earlier is from before the wait and the judgement.
        texts = wps.get();
        if (texts) setActive(texts->noParkingTxt.get(), false);
        // With the panel closed, a car that goes on standing here starts a new three-second
        // warning and can be charged again.
        setActive(WarningPanel.get(), false);
    }
}

}  // namespace rr
