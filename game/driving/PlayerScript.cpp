/*
 * Turns the player car's trigger contacts into traffic-rule credits and charges. The trigger
 * callbacks first reduce contacts from several car colliders to one visit per zone, then pass
 * "sign" zones by object name to signEnter, signStay and signExit. Those keep signColliders, the
 * list of zones the car is in, and a set of flags recording the order in which zones were met. The
 * outcome goes to GameplayManager, normally as a credit followed by a judgement: a judgement with
 * no credit pending is a charge. Speed and lane warnings run as timed sequences that read the same
 * list and flags.
 */
#include "game/driving/PlayerScript.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/platform/Store.h"
#include "engine/ui/Button.h"
#include "engine/ui/UiCall.h"
#include "engine/vehicle/CarController.h"
#include "game/driving/GameplayManager.h"
#include "game/driving/WarningPanelScript.h"
#include "game/startup/SavedGame.h"
#include "game/startup/StoreKeys.h"
#include "game/world/CurrentSignalScript.h"
#include "game/world/RigidBodyScript.h"
#include "game/world/SignalGreenRed.h"

namespace rr {

namespace {

// Rule numbers of the rule table.
enum Rule : int {
    // checkSign and creditLogLine spell out the same numbers in their switches, so a change here
    // has to be made there too.
    kStop = 0,
    kYield = 1,
    kEntry = 3,
    kLeftTurn = 4,
    kRightTurn = 5,
    kOneWayLeft = 6,
    kOneWayRight = 7,
    kSignal = 8,
    kDiversion = 9,
    kNoParking = 10,
    kRoundabout = 11,
    kUTurn = 12,
    kNoUTurn = 13,
    kNoHorn = 14,
    kNoOvertaking = 15,
    kSpeedZone = 16,
    kBicycleLane = 17,
    kBusLane = 18,
    kLeftIndicator = 19,
    kRightIndicator = 20,
};

constexpr float kStartDrag = 0.01f;
constexpr float kFinishDrag = 1.0f;
constexpr float kStartsDelay = 1.0f;
// At 0.05, one second of game time lasts 20 real seconds.
constexpr float kMessageTimeScale = 0.05f;
constexpr float kIndicatorOffSeconds = 1.5f;
constexpr float kZoneBackOnSeconds = 1.0f;
constexpr float kSpeedZoneLimit = 30.0f;
// The count in SpeedWarning starts at 1, so 4 means three checks with a one-second wait after
// each.
constexpr int kSpeedChecks = 4;
constexpr float kWarningPauseSeconds = 3.0f;
constexpr int kBicycleLaneChecks = 3;
constexpr int kBusLaneChecks = 5;
constexpr size_t kNoParkingText = 2;  // the warning panel's third child

// The number is an index into MsgPanelScript::msgPanelTexts, so these rows and that list must keep
// the same numbering.
constexpr std::pair<std::string_view, int> kMessages[] = {
    {"dontEnterMsg", 0}, {"leftTurnOnlyMsg", 1}, {"roundAboutMsg", 2},      {"noHornMsg", 3},
    {"30SpeedMsg", 4},   {"noUTurnMsg", 5},      {"doubleSidedRoadMsg", 6}, {"noWayMsg", 7},
    {"noParkingMsg", 8}, {"takeUTurnMsg", 9}};

// Zones credited on entry and judged on leaving.
constexpr std::pair<std::string_view, int> kTurnZones[] = {{"left_turn", kLeftTurn},
                                                           {"right_turn", kRightTurn},
                                                           {"one_way_left", kOneWayLeft},
                                                           {"one_way_right", kOneWayRight},
                                                           {"diversion_sign", kDiversion}};

// The junction's entries "In1" to "In4": coming in by entry E and reaching
// entry N is a left or right turn, or no turn at all (reset).
enum class Turn { Reset, Left, Right };
// Read as kJunction[N - 1][E - 1]. A car that came in by "In3" and reaches "In1" finds row 0,
// column 2: a right turn.
constexpr Turn kJunction[4][4] = {
    // E = 1        E = 2        E = 3        E = 4
    {Turn::Reset, Turn::Reset, Turn::Right, Turn::Left},  // "In1"
    {Turn::Reset, Turn::Reset, Turn::Left, Turn::Right},  // "In2"
    {Turn::Left, Turn::Right, Turn::Reset, Turn::Reset},  // "In3"
    {Turn::Right, Turn::Left, Turn::Reset, Turn::Reset},  // "In4"
};

// Returns a pointer rather than the value because 0 is a real entry ("dontEnterMsg"); null means
// the name is not in the table.
template <size_t N>
const int* lookup(const std::pair<std::string_view, int> (&table)[N], std::string_view name) {
    for (const auto& [key, value] : table)
        if (key == name) return &value;
    return nullptr;
}

bool isActive(const Ref<SceneObject>& o) {
    return o && o->activeSelf();
}

// The click handlers of a button, run as a tap would run them.
void tap(const Ref<Button>& button) {
    if (button) runCalls(button->onClick, *button, "onClick");
}

}  // namespace

// ---- car start ----

void PlayerScript::start() {
    // A controller that is already set is kept; otherwise the parents are searched first and then
    // the children.
    if (!controller) {
        CarController* car = object().getComponentInParent<CarController>();
        if (!car) car = object().getComponentInChildren<CarController>(true);
        controller = Ref<CarController>(car);
    }
    if (Rigidbody* body = carBody()) body->drag = kStartDrag;
    invoke(&PlayerScript::Starts, kStartsDelay);
}

void PlayerScript::Starts() {
    for (const Ref<Light>& lamp : {leftLight, rightLight}) {
        if (!lamp) continue;
        lamp->renderMode = renderMode;
        lamp->cullingMask = mask;
    }
}

// The controller's own body is preferred, and a body on a parent is the fallback. The result can
// be null, so callers test it.
Rigidbody* PlayerScript::carBody() const {
    if (controller)
        if (Rigidbody* body = controller->body()) return body;
    return object().getComponentInParent<Rigidbody>();
}

// Reversing counts as speed too: -35 km/h reads as 35. Without a controller the car counts as
// standing.
float PlayerScript::carSpeed() const {
    return controller ? std::abs(controller->speedKmh()) : 0.0f;
}

// ---- the zone list ----

void PlayerScript::pruneZones() {
    // Drops entries whose collider no longer exists. BicycleBusWarning uses the entries without a
    // null test and depends on this having just run.
    std::erase_if(signColliders, [](const Ref<Collider>& z) { return !z; });
}

// Compares the collider itself, whereas has() below compares names: two "stop" zones are separate
// entries here but the same answer there.
bool PlayerScript::inList(const Collider& zone) const {
    return std::any_of(signColliders.begin(), signColliders.end(),
                       [&](const Ref<Collider>& z) { return z.get() == &zone; });
}

bool PlayerScript::has(std::string_view name) const {
    return std::any_of(signColliders.begin(), signColliders.end(),
                       [&](const Ref<Collider>& z) { return z && z->object().name() == name; });
}

// A zone is listed once however often it is added, so one remove is enough to take it out.
void PlayerScript::add(Collider& zone) {
    if (!inList(zone)) signColliders.emplace_back(&zone);
}

void PlayerScript::remove(Collider& zone) {
    std::erase_if(signColliders, [&](const Ref<Collider>& z) { return z.get() == &zone; });
}

void PlayerScript::credit(int signNo) {
    if (gameplay) gameplay->checkSign(signNo, controller.get());
}

void PlayerScript::judge(int signNo) {
    if (gameplay) gameplay->evaluateRule(signNo);
}

// ---- trigger callbacks ----

PlayerScript::ZoneContact* PlayerScript::contactOf(const Collider& zone) {
    // The pointer returned points into contacts_ and holds only until that list next changes. That
    // is why the callers take it afresh after adding an entry.
    std::erase_if(contacts_, [](const ZoneContact& c) { return !c.zone; });
    for (ZoneContact& c : contacts_)
        if (c.zone.get() == &zone) return &c;
    return nullptr;
}

// The car can touch one zone with several colliders, and only the first contact counts as an
// entry. With two colliders the count goes 1, 2 on the way in and 1, 0 on the way out; the work is
// done at the first 1 and at the 0. A contact still in progress has its lastStep renewed by
// onTriggerStay, so a last step of 100 seen at step 102 means the contact was broken in between.
void PlayerScript::onTriggerEnter(Collider& other) {
    const int64_t step = time().fixedStepCount;
    ZoneContact* c = contactOf(other);
    if (!c) {
        contacts_.push_back({Ref<Collider>(&other), 0, step, -1});
        c = &contacts_.back();
    } else if (c->lastStep < step - 1) {
        // Switched off and on again while the car was in it: no exit came,
        // so this is a new visit.
        c->colliders = 0;
    }
    c->lastStep = step;
    if (++c->colliders > 1) return;

    pruneZones();
    SceneObject& zone = other.object();
    if (zone.compareTag("park")) {
        // The drag goes from 0.01 to 1 so that the car slows down at the finish.
        if (Rigidbody* body = carBody()) body->drag = kFinishDrag;
        if (gameplay) gameplay->MissionComplete();
    } else if (zone.compareTag("msgs")) {
        // Once a message has been shown, further message zones are ignored here.
        if (msgShown) return;
        if (gameplay) setActive(gameplay->msgPanel, true);
        // A zone whose name is not in the table opens the panel with the previous textNo.
        if (const int* no = lookup(kMessages, zone.name())) textNo = *no;
        world().setTimeScale(kMessageTimeScale);  // until the message panel closes
        msgShown = true;
    } else if (zone.compareTag("sign")) {
        signEnter(other);
    }
}

void PlayerScript::onTriggerStay(Collider& other) {
    const int64_t step = time().fixedStepCount;
    ZoneContact* c = contactOf(other);
    if (!c || c->lastStep < step - 1) {
        // Met before this component listened, or after a silent switch-off.
        if (!c) {
            contacts_.push_back({Ref<Collider>(&other), 0, step, -1});
            c = &contacts_.back();
        }
        // No entry was counted for this contact, so it starts at one collider, and one exit is
        // then enough to end the visit.
        c->colliders = 1;
    }
    c->lastStep = step;
    // Each of the car's colliders reports its own stay, and this lets the zone's work run once per
    // fixed step.
    if (c->stayStep == step) return;
    c->stayStep = step;
    if (other.object().compareTag("sign")) signStay(other);
}

void PlayerScript::onTriggerExit(Collider& other) {
    if (ZoneContact* c = contactOf(other)) {
        c->lastStep = time().fixedStepCount;
        // The zone is left only when the last of the car's colliders is out; until then the
        // contact stays on record.
        if (--c->colliders > 0) return;
        std::erase_if(contacts_, [&](const ZoneContact& z) { return z.zone.get() == &other; });
    }
    pruneZones();
    if (other.object().compareTag("sign")) signExit(other);
}

// ---- the rule zones ----

void PlayerScript::signEnter(Collider& z) {
    const std::string& name = z.object().name();
    if (name == "stop" || name == "yield") {
        add(z);
        // A "dontStopYield" zone entered beforehand exempts the car: signStay then gives no
        // credit, and signExit neither charges nor closes anything but clears the exemption. The
        // order matters, since the exemption is read only on entering the stop or yield zone.
        if (has("dontStopYield")) NOstopORyield = true;
    } else if (name == "dontStopYield" || name == "signal_rule_back" ||
               name == "signal_rule_front" || name == "no_parking" || name == "roundabout_col" ||
               name == "roundabout_check" || name == "no_uturn_col" || name == "yes_uturn_check" ||
               name == "no_horn" || name == "no_overtaking_col_back" || name == "BicycleLane" ||
               name == "BusLane") {
        // Nothing is decided on entering these. They are listed so that later steps, such as has()
        // or the horn and parking checks in GameplayManager, can tell the car is inside.
        add(z);
    } else if (name == "checkentryside") {
        if (!inList(z)) {
            add(z);
            entryBool = true;
        }
    } else if (name == "enter") {
        // Entering with "checkentryside" still occupied earns nothing, because entryBool is set
        // for as long as the car is in that zone.
        if (inList(z) || entryBool) return;
        add(z);
        credit(kEntry);
        // The credit is closed straight away, so it is not left pending to cancel the charge for a
        // later offence.
        judge(kEntry);
    } else if (name == "checkexitside") {
        if (!inList(z)) {
            add(z);
            exitBool = true;
        }
    } else if (name == "dont_enter") {
        if (inList(z)) return;
        add(z);
        // Having passed "checkexitside" excuses one crossing of this zone and is used up by it.
        // Any other crossing is judged as a broken entry rule.
        if (exitBool)
            exitBool = false;
        else
            judge(kEntry);
    } else if (const int* rule = lookup(kTurnZones, name)) {
        if (!inList(z)) {
            add(z);
            credit(*rule);
        }
    } else if (name == "signal_rule_decision") {
        if (inList(z)) return;
        add(z);
        // The car must still be in the back zone when it reaches the decision zone.
        // signalJudgement needs this flag, and the front zone as well, before it judges.
        if (has("signal_rule_back")) correctSignalPath = true;
    } else if (name == "no_uturn_decision") {
        if (!inList(z)) {
            add(z);
            // Keeps the "no_uturn_success" zone from crediting a car that came through the
            // decision zone first; leaving the success zone clears it.
            noUTurnSuccess = true;
        }
        // Being in "no_uturn_col" at this point marks the forbidden turn, which signExit charges
        // when the car leaves the decision zone.
        if (has("no_uturn_col")) noUTurnPath = false;
    } else if (name == "no_uturn_success") {
        if (inList(z)) return;
        add(z);
        if (!noUTurnSuccess) {
            credit(kNoUTurn);
            judge(kNoUTurn);
        }
    } else if (name == "yes_uturn_col") {
        add(z);
        // Coming through the check zone first cancels this pass: signExit then gives no credit and
        // only sets the flag back for the next one.
        if (has("yes_uturn_check")) yesUTurn = false;
    } else if (name == "no_overtaking_col_front") {
        if (inList(z)) return;
        add(z);
        // Reaching the front zone while still in the back one counts as overtaking. No credit
        // exists for this rule, so it can only cost points.
        if (has("no_overtaking_col_back")) judge(kNoOvertaking);
    } else if (name == "30kmhZone") {
        if (inList(z)) return;
        speedZone = true;
        add(z);
        speedLimitFloat = kSpeedZoneLimit;
    } else if (name == "In0") {
        enterInd = 0;
        add(z);
    } else if (name.size() == 3 && name[0] == 'I' && name[1] == 'n' && name[2] >= '1' &&
               name[2] <= '4') {
        // The character '3' minus '0' is 3, so "In3" is passed on as entry 3.
        junctionTurn(name[2] - '0');
    }
}

void PlayerScript::signStay(Collider& z) {
    const std::string& name = z.object().name();
    if (name == "stop") {
        // Repeated on every step, since the car may slow down anywhere inside the zone. checkSign
        // accepts only the first step that is slow enough.
        if (!NOstopORyield) credit(kStop);
    } else if (name == "yield") {
        if (!NOstopORyield) credit(kYield);
    } else if (name == "current_signal") {
        if (!gameplay) return;
        // Asked again on each step, so the lamp shown follows the signal's value while the car
        // waits.
        if (auto* signal = z.object().getComponent<CurrentSignalScript>())
            gameplay->ShowSignalUI(signal->value);
    } else if (name == "no_parking") {
        credit(kNoParking);  // starts the no-parking warning when the car stands
    } else if (name == "30kmhZone") {
        if (carSpeed() >= speedLimitFloat) {
            // False stands for too fast. SpeedWarning sets it back to true as soon as one of its
            // checks finds the car slow enough or out of the zone.
            speedLimitBool = false;
            startSequence(SpeedWarning());
        }
    } else if (name == "BicycleLane") {
        // Bool2HelpBicycleBus is false while a lane warning runs and during the pause after it, so
        // these repeated steps start one warning at a time.
        if (Bool2HelpBicycleBus) startSequence(BicycleBusWarning(kBicycleLaneChecks, name));
    } else if (name == "BusLane") {
        if (Bool2HelpBicycleBus) startSequence(BicycleBusWarning(kBusLaneChecks, name));
    }
}

void PlayerScript::signExit(Collider& z) {
    const std::string& name = z.object().name();
    if (name == "stop" || name == "yield") {
        if (!inList(z)) return;
        remove(z);
        // If the car slowed down enough inside, this closes the credit it earned; if not, this is
        // the charge.
        if (!NOstopORyield) judge(name == "stop" ? kStop : kYield);
        NOstopORyield = false;
    } else if (name == "dontStopYield" || name == "enter" || name == "checkexitside" ||
               name == "dont_enter" || name == "signal_rule_back" || name == "signal_rule_front" ||
               name == "roundabout_check" || name == "no_uturn_col" || name == "yes_uturn_check" ||
               name == "no_overtaking_col_back" || name == "no_overtaking_col_front" ||
               name == "BicycleLane" || name == "BusLane") {
        remove(z);
    } else if (name == "checkentryside") {
        if (inList(z)) {
            remove(z);
            entryBool = false;
        }
    } else if (const int* rule = lookup(kTurnZones, name)) {
        if (inList(z)) {
            // Removed before judging, so a repeated exit finds the zone gone from the list and is
            // not judged again.
            remove(z);
            judge(*rule);
        }
    } else if (name == "signal_rule_decision") {
        signalJudgement(z);
    } else if (name == "current_signal") {
        if (gameplay) gameplay->HideSignalUI();
    } else if (name == "no_parking") {
        if (!inList(z)) return;
        remove(z);
        if (gameplay && isActive(gameplay->WarningPanel)) {
            if (SceneObject* text = gameplay->WarningPanel->child(kNoParkingText))
                text->setActive(false);
            gameplay->WarningPanel->setActive(false);
        }
    } else if (name == "roundabout_col") {
        if (inList(z)) remove(z);
        // Every roundabout check passed on the way round counts; the judge
        // takes the first and ignores the rest while it is pending.
        const auto checks = std::count_if(
            signColliders.begin(), signColliders.end(),
            [](const Ref<Collider>& c) { return c && c->object().name() == "roundabout_check"; });
        // Only check zones in the list at this moment are counted. With one or more, the first
        // credit is left pending and the judgement closes it; with none, the judgement charges the
        // penalty.
        for (long i = 0; i < checks; ++i) credit(kRoundabout);
        judge(kRoundabout);
    } else if (name == "no_uturn_decision") {
        if (!inList(z)) return;
        remove(z);
        if (!noUTurnPath) {
            // Set back before judging, so each wrong turn is charged once and the next approach
            // starts clean.
            noUTurnPath = true;
            judge(kNoUTurn);
            logDebug("Wrong U Turn");
        }
    } else if (name == "no_uturn_success") {
        if (inList(z)) {
            remove(z);
            noUTurnSuccess = false;
        }
    } else if (name == "yes_uturn_col") {
        if (yesUTurn) {
            credit(kUTurn);
            // Off for a moment so the same pass is not credited twice.
            z.object().setActive(false);
            judge(kUTurn);
            startSequence(ColliderActivation(Ref<Collider>(&z)));
        } else {
            yesUTurn = true;
        }
        remove(z);
    } else if (name == "no_horn") {
        if (!inList(z)) return;
        remove(z);
        if (!gameplay) return;
        // A horn sounded inside was already judged by hornFun, so the credit is simply withheld.
        // The flag is then cleared for the next zone.
        if (!gameplay->hornPressed) {
            credit(kNoHorn);
            judge(kNoHorn);
        }
        gameplay->hornPressed = false;
    } else if (name == "30kmhZone") {
        if (!inList(z)) return;
        speedZone = false;
        remove(z);
        // False means SpeedWarning charged this visit already. The car then gets no credit on
        // leaving, and the flag returns to true for the next speed zone.
        if (speedLimitFollowed) {
            credit(kSpeedZone);
            judge(kSpeedZone);
        } else {
            speedLimitFollowed = true;
        }
    } else if (name == "In0") {
        enterInd = 0;
        remove(z);
    }
}

void PlayerScript::signalJudgement(Collider& zone) {
    if (!inList(zone)) return;
    remove(zone);
    // A car that leaves the decision zone without being in the front zone has not crossed the
    // signal and is not judged.
    if (!has("signal_rule_front")) return;
    if (!correctSignalPath) return;
    // A decision zone without its signal state counts as not green.
    const auto* signal = zone.object().getComponent<SignalGreenRed>();
    // A false signalStatus is the state that earns the credit. In the other state nothing is
    // credited, and the judgement below charges the penalty if no other credit is pending.
    if (signal && !signal->signalStatus) credit(kSignal);
    judge(kSignal);
    correctSignalPath = false;
}

void PlayerScript::junctionTurn(int entry) {
    // The first entry reached is only remembered, and the second one completes the pair. Coming in
    // by "In3" and reaching "In1" with the right indicator on credits rule 20 and starts switching
    // the indicator off. The same pair without the indicator costs nothing.
    const int from = enterInd;
    if (from == 0) {
        enterInd = entry;
        return;
    }
    const Turn turn = from >= 1 && from <= 4 ? kJunction[entry - 1][from - 1] : Turn::Reset;
    // An indicated turn is credited and closed at once: left open, the
    // credit waited for a judgement no turn ever makes and swallowed the
    // next rule followed after the turn. While another rule's credit waits
    // for its own judgement (a stop zone reaching into the junction), the
    // turn leaves it alone.
    auto creditTurn = [this](int rule) {
        const bool otherPending = gameplay->RulesFollowed;
        credit(rule);
        if (!otherPending) judge(rule);
    };
    if (turn == Turn::Left && gameplay && gameplay->leftIn) {
        creditTurn(kLeftIndicator);
        startSequence(TurnOffIndicator(1));
    } else if (turn == Turn::Right && gameplay && gameplay->rightIn) {
        creditTurn(kRightIndicator);
        startSequence(TurnOffIndicator(2));
    }
    // Cleared after every completed pair, whether it was a turn or not, so the next entry starts a
    // new one.
    enterInd = 0;
}

// ---- timed sequences ----

Sequence PlayerScript::TurnOffIndicator(int side) {
    co_await waitSeconds(kIndicatorOffSeconds);
    if (!gameplay) co_return;
    if (side == 2) {
        tap(gameplay->rightIndicatorBtn);
        // The button's handlers run first, then the switch is forced off whatever they did to it.
        // The blinking sequence stops when it next reads it.
        gameplay->rightIn = false;
    } else if (side == 1) {
        tap(gameplay->leftIndicatorBtn);
        gameplay->leftIn = false;
    }
}

Sequence PlayerScript::ColliderActivation(Ref<Collider> col) {
    co_await waitSeconds(kZoneBackOnSeconds);
    // The collider may have gone during the wait, so the reference is tested again.
    if (col) col->object().setActive(true);
}

void PlayerScript::onCollisionEnter(const Collision& collision) {
    SceneObject* met = collision.collider ? &collision.collider->object() : collision.other.get();
    if (!met || !met->compareTag("MoveAbleObject")) return;
    // Props react to being hit only in mode 1; in the other modes the collision is ignored.
    if (savedGame(*this).getInt(keys::kMode) != 1) return;
    if (auto* prop = met->getComponent<RigidBodyScript>()) prop->AddRigidBody();
}

Sequence PlayerScript::SpeedWarning() {
    if (!gameplay) co_return;
    // Held as its own reference, so the panel can still be hidden after the waits without going
    // through gameplay again.
    const Ref<SceneObject> panel = gameplay->WarningPanel;
    if (isActive(panel)) co_return;  // a warning is showing: this start is dropped
    setActive(panel, true);
    if (wps) setActive(wps->reduceSpeedTxt, true);
    // Checked at 0, 1 and 2 seconds; too fast at all three is charged at 3.
    for (int k = 1;;) {
        // Leaving the zone clears speedZone, so a driver who leaves during the countdown is not
        // charged even at high speed.
        if (carSpeed() > speedLimitFloat && speedZone) {
            co_await waitSeconds(1.0f);
            if (++k < kSpeedChecks) continue;
        } else {
            speedLimitBool = true;
        }
        break;
    }
    if (!speedLimitBool && gameplay) {
        // Tells signExit that this visit was charged, so that leaving the zone earns no credit.
        speedLimitFollowed = false;
        gameplay->evaluateRule(kSpeedZone);
    }
    if (wps) setActive(wps->reduceSpeedTxt, false);
    setActive(panel, false);
    co_await waitSeconds(kWarningPauseSeconds);
}

// LaneName is taken by value because the sequence goes on after its caller has returned. It warns,
// checks once a second whether the car is still in the lane, and charges it if it stayed. For a
// bicycle lane the checks fall at 0, 1 and 2 seconds with the charge at 3; for a bus lane there
// are five checks and the charge comes at 5.
Sequence PlayerScript::BicycleBusWarning(int warningtime, std::string LaneName) {
    const bool bicycle = LaneName == "BicycleLane";
    Bool2HelpBicycleBus = false;  // no second lane warning meanwhile
    const Ref<SceneObject> panel = gameplay ? gameplay->WarningPanel : Ref<SceneObject>();
    const Ref<SceneObject> text =
        wps ? (bicycle ? wps->bicycleLaneTxt : wps->busLaneTxt) : Ref<SceneObject>();
    setActive(panel, true);  // whether or not another warning shows
    setActive(text, true);
    for (int i = 0; i < warningtime;) {
        pruneZones();
        // With no zones at all the car has left the lane. The remaining rounds then pass without
        // waiting, and the false flag prevents a charge.
        if (signColliders.empty()) {
            BicycleBusBool = false;
            ++i;
            continue;
        }
        bool inLane = false;
        for (const Ref<Collider>& z : signColliders) {
            // The list holds other zones as well, so the flag goes false for each that does not
            // match and true at the first that does. If none matches, the loop below ends with it
            // false and nothing is charged.
            if (z->object().name() == LaneName) {
                BicycleBusBool = true;
                inLane = true;
                break;
            }
            BicycleBusBool = false;
        }
        if (!inLane) break;
        co_await waitSeconds(1.0f);
        ++i;
    }
    if (BicycleBusBool && gameplay) gameplay->evaluateRule(bicycle ? kBicycleLane : kBusLane);
    setActive(text, false);
    setActive(panel, false);
    // The lane switch stays off for three more seconds. A car that never leaves a bicycle lane is
    // charged at 3 seconds, warned again from 6 and charged again at 9.
    co_await waitSeconds(kWarningPauseSeconds);
    Bool2HelpBicycleBus = true;
}

}  // namespace rr
