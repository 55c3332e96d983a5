#include "tools/levels/LevelCooker.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "tools/common/DescriptionReader.h"
#include "tools/common/JsonFiles.h"
#include "tools/common/SceneBuilder.h"

namespace rr::levels {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr int kZoneLayer = city::kZoneLayer;
// How far ahead of the spawn the tutorials' fly-over goes (animations/driving/tutorial_flyover).
constexpr float kFlyOverAhead = 36.0f;
constexpr float kZoneHeight = 0.9f;
constexpr float kRoundaboutRing = 5.5f;  // radius of the circle driven round the island
constexpr float kCarHalfLength = 2.1f;
constexpr float kCarHalfWidth = 0.9f;
// Room the car has round it at the start before the first zone: a car length
// ahead of its nose, so the level begins before anything is shown or judged,
// a couple of metres behind it, and off its lane beside it.
constexpr float kSpawnClearAhead = 4.2f;
constexpr float kSpawnClearBehind = 2.0f;
constexpr float kSpawnClearBeside = 0.5f;

// ---------------------------------------------------------------- plan maths
// Plan positions are (x, z): x east, z north.
using tools::dot;
using tools::kPi;
using tools::length;
using tools::P;
using tools::rightOf;
using tools::round3;
using tools::unit;
using tools::vec3;
using tools::yawOf;
P fromArray(const std::array<float, 2>& a) {
    return {a[0], a[1]};
}

// ---------------------------------------------------------------- scene objects
// A scene object under construction; children keep their order and names
// are made unique per parent where the caller allows it.
struct Obj : tools::SceneNode<Obj> {
    using SceneNode::at;

    Obj& add(const std::string& n) { return addChild(n); }
    // `base` with the next free number: Arrow0, Arrow1, ...
    Obj& addNumbered(const std::string& base) {
        int n = 0;
        for (const auto& c : children)
            if (c->name.size() > base.size() && c->name.rfind(base, 0) == 0 &&
                std::all_of(c->name.begin() + static_cast<long>(base.size()), c->name.end(),
                            [](char ch) { return ch >= '0' && ch <= '9'; }))
                ++n;
        return add(base + std::to_string(n));
    }
    Obj& at(P p, float y) { return at(p.x, y, p.z); }
};

// ---------------------------------------------------------------- the description
const std::set<std::string>& ruleKinds() {
    static const std::set<std::string> kinds = {
        "stop",         "yield",         "no_entry",       "left_turn",     "right_turn",
        "one_way_left", "one_way_right", "traffic_signal", "diversion",     "no_parking",
        "roundabout",   "no_uturn",      "no_horn",        "no_overtaking", "speed30",
        "bicycle_lane", "bus_lane"};
    return kinds;
}

// The instruction message a rule's first appearance shows ("message": true).
std::string messageOf(const std::string& rule) {
    static const std::map<std::string, std::string> m = {
        {"no_entry", "dontEnterMsg"},    {"left_turn", "leftTurnOnlyMsg"},
        {"roundabout", "roundAboutMsg"}, {"no_horn", "noHornMsg"},
        {"speed30", "30SpeedMsg"},       {"no_uturn", "noUTurnMsg"},
        {"no_parking", "noParkingMsg"},  {"uturn", "takeUTurnMsg"}};
    auto it = m.find(rule);
    return it == m.end() ? std::string() : it->second;
}

const std::set<std::string>& messageNames() {
    static const std::set<std::string> names = {
        "dontEnterMsg", "leftTurnOnlyMsg",    "roundAboutMsg", "noHornMsg",    "30SpeedMsg",
        "noUTurnMsg",   "doubleSidedRoadMsg", "noWayMsg",      "noParkingMsg", "takeUTurnMsg"};
    return names;
}

// What a rule teaches, for the table of levels.
std::string teachingOf(const std::string& rule) {
    static const std::map<std::string, std::string> m = {{"stop", "stop"},
                                                         {"yield", "yield"},
                                                         {"no_entry", "no entry"},
                                                         {"left_turn", "left turn"},
                                                         {"right_turn", "right turn"},
                                                         {"one_way_left", "one way left"},
                                                         {"one_way_right", "one way right"},
                                                         {"traffic_signal", "traffic signal"},
                                                         {"diversion", "diversion"},
                                                         {"no_parking", "no parking"},
                                                         {"roundabout", "roundabout"},
                                                         {"uturn", "U-turn"},
                                                         {"no_uturn", "no U-turn"},
                                                         {"no_horn", "no horn"},
                                                         {"no_overtaking", "no overtaking"},
                                                         {"speed30", "speed limit 30"},
                                                         {"bicycle_lane", "bicycle lane"},
                                                         {"bus_lane", "bus lane"}};
    return m.at(rule);
}

struct Reader : tools::DescriptionReader<LevelError> {
    using DescriptionReader::DescriptionReader;
};

// ---------------------------------------------------------------- the route
// One leg of a route: a drive along one city road from one node towards the
// next, in the right-hand lane. Metres are measured from `from`.
struct Leg {
    std::string from, to;
    const city::CityRoad* road = nullptr;
    P a, b, d, r;
    float length = 0;
    float lane = 0;          // lateral offset of the car's lane, right of the road's centre
    float m0 = 0, m1 = 0;    // the straight part of the leg
    bool uturnOut = false;   // the leg ends in a U-turn at m1
    bool uturnBack = false;  // the leg starts from a U-turn at m0
    P at(float m, float lateral) const { return a + d * m + r * lateral; }
    float half() const { return road->half(); }
    float carHalf() const { return road->carWidth() / 2; }
};

enum class Turn { Straight, Left, Right, Roundabout, UTurn };

struct Waypoint {
    P p;
    float speed = 0;
    float stop = -1;
    std::string indicate;
    float indicateBefore = 30;
    std::string waitForGreen;
    bool belt = false;
};

// A point the level wants on a leg's straight part.
struct LegPoint {
    float m = 0;
    Waypoint w;
    float lateral = 0;
    bool ownLateral = false;
};

struct Rect {
    P centre;
    float yaw = 0;
    float width = 0, length = 0;  // across and along
    P along;                      // unit vector along `length`
    bool contains(P p, float margin) const {
        const P rel = p - centre;
        const float l = dot(rel, along), w = dot(rel, rightOf(along));
        return std::fabs(l) <= length / 2 + margin && std::fabs(w) <= width / 2 + margin;
    }
};

class LevelBuilder {
public:
    LevelBuilder(const json& j, int number, const Reader& reader, const city::CityGraph& city)
        : j_(j), n_(number), r_(reader), city_(city), corners_(city::kerbCorners(city)) {
        r_.context = fmt::format("level {}", number);
    }

    json build();
    P spawnPoint() const { return spawn_; }
    float spawnYaw() const { return spawnYaw_; }
    LevelSummary summary;

private:
    void readKind();
    void readRoute();
    void placeLegs();
    float edgeAt(const std::string& node, const city::CityRoad& road) const;
    float laneFor(const city::CityRoad& road, P d) const;
    void turnArc(size_t k, Turn turn);
    void roundaboutArc(size_t k);
    void uturnArc(size_t k);
    void readRules();
    void rule(const json& e, const std::string& where);
    void message(const std::string& name, size_t leg, float m, const std::string& where);
    float ruleMessageAt(size_t leg, float first, const std::string& where) const;
    void checkSpawnClear();
    void junctionChecks();
    void roadBlocks();
    void assemble();
    void cameraRig();
    void cityRecord();
    void checkRoadEnds();

    // Zones and props.
    Obj& zone(Obj& group, const std::string& name, const char* tag, const Leg& leg, float m0,
              float m1, float lat0, float lat1);
    void signPost(const std::string& kind, const Leg& leg, float m, bool leftSide = false);
    void roadBlock(const std::string& node, const city::CityRoad& road, const std::string& away);
    void roadBlockAcross(const std::string& label, P centre, P d, float half);
    Obj& ruleGroup(const std::string& name);
    size_t legArriving(const std::string& node, const std::string& where, const char* key) const;
    float mEdge(size_t k) const;  // metre of the junction edge at the end of leg k
    void addPoint(size_t leg, float m, Waypoint w);
    void needOnLeg(size_t leg, float m, const std::string& where, const char* what) const;

    const json& j_;
    int n_;
    Reader r_;
    const city::CityGraph& city_;

    std::string name_, kind_;
    float time_ = 10;
    int stoppers_ = 0;
    float cruise_ = 35;
    float start_ = 0, finish_ = 0;
    std::vector<Leg> legs_;
    std::vector<Turn> turns_;                  // turns_[k]: from leg k into leg k + 1
    std::vector<std::vector<Waypoint>> arcs_;  // arcs_[k]: the points of turn k
    std::vector<std::vector<LegPoint>> legPoints_;
    std::vector<Waypoint> route_;  // assembled autopilot waypoints
    std::vector<P> dense_;         // the drive, metre by metre
    bool messageUsed_ = false;
    std::set<std::string> taught_;

    std::unique_ptr<Obj> levelScript_, record_, autopilot_, routeObj_, signs_, blocks_, stoppers0_,
        camRoot_, camPath_;
    Obj* zones_ = nullptr;
    Obj* marks_ = nullptr;
    Obj* arrows_ = nullptr;
    // Zones laid on the first leg, for the check that the car starts clear of them.
    struct FirstLegZone {
        std::string name;
        float m0, m1, lat0, lat1;
    };
    std::vector<FirstLegZone> firstLegZones_;
    std::vector<city::KerbCorner> corners_;
    std::vector<Rect> roadEnds_;
    std::vector<std::string> roadEndLabels_;
    P spawn_;
    float spawnYaw_ = 0;
    int groups_ = 0;
};

// ---------------------------------------------------------------- kind and route
void LevelBuilder::readKind() {
    r_.keys(j_, "",
            {"name", "kind", "time", "stoppers", "speed", "route", "start", "finish", "rules",
             "message", "off"});
    name_ = r_.text(j_, "name", "", fmt::format("Level {}", n_));
    kind_ = r_.text(j_, "kind", "", std::string("normal"));
    if (kind_ != "normal" && kind_ != "tutorial" && kind_ != "test" && kind_ != "laneTutorial")
        r_.fail("kind", fmt::format("'{}': one of normal, tutorial, test, laneTutorial", kind_));
    if (kind_ == "test" && n_ != 6 && n_ != 12 && n_ != 18 && n_ != 24)
        r_.fail("kind", "test: the test panel has pages for levels 6, 12, 18 and 24 only");
    if (kind_ == "laneTutorial" && n_ != 19 && n_ != 22)
        r_.fail("kind", "laneTutorial: the lane panel has texts for levels 19 and 22 only");
    time_ = r_.number(j_, "time", "", 10.0f, 1.0f, 120.0f);
    stoppers_ = r_.whole(j_, "stoppers", "", 0, 0, 6);
    if (stoppers_ > 0 && kind_ == "normal")
        r_.fail("stoppers", "a normal level runs no introduction to switch them off");
    cruise_ = r_.number(j_, "speed", "", 35.0f, 20.0f, 45.0f);
    summary.number = n_;
    summary.name = name_;
    summary.kind = kind_;
}

float LevelBuilder::edgeAt(const std::string& node, const city::CityRoad& road) const {
    auto it = city_.junctions.find(node);
    if (it == city_.junctions.end()) return 0;
    const bool eastWest = road.a[1] == road.b[1];
    return eastWest ? it->second.halfX : it->second.halfZ;
}

float LevelBuilder::laneFor(const city::CityRoad& road, P d) const {
    if (road.oneWay) return road.carWidth() / 2 - road.laneWidth / 2;
    const int perSide = road.lanes / 2;
    if (perSide <= 1) return road.laneWidth / 2;
    // The kerb lane, unless it is the bus lane and the level paints it.
    if (!city_.busFrom.empty() && n_ >= 22) {
        const P bf = fromArray(city_.nodes.at(city_.busFrom));
        const P bt = fromArray(city_.nodes.at(city_.busTo));
        const P bd = unit(bt - bf);
        const P ra = fromArray(road.a), rb = fromArray(road.b);
        const bool onLine = std::fabs(dot(ra - bf, rightOf(bd))) < 0.01f &&
                            std::fabs(dot(rb - bf, rightOf(bd))) < 0.01f;
        if (onLine && dot(d, bd) > 0.99f) return road.laneWidth / 2;
    }
    return road.carWidth() / 2 - road.laneWidth / 2;
}

void LevelBuilder::readRoute() {
    const json* route = r_.get(j_, "route");
    if (!route) r_.fail("", "'route' is missing");
    if (!route->is_array() || route->size() < 2)
        r_.fail("route", "expected a list of at least two city nodes");
    // Expand into a walk of nodes; a U-turn item goes out towards its node
    // and comes back to the node before it.
    struct Step {
        std::string node;
        float uturnAt = -1;  // the step is a U-turn this many metres towards `node`
    };
    std::vector<Step> steps;
    std::string text;
    for (size_t i = 0; i < route->size(); ++i) {
        const json& item = (*route)[i];
        const std::string where = fmt::format("route[{}]", i);
        if (item.is_string()) {
            const std::string node = item.get<std::string>();
            if (!city_.nodes.count(node)) r_.fail(where, fmt::format("no city node '{}'", node));
            steps.push_back({node});
            text += (text.empty() ? "" : " ") + node;
        } else if (item.is_object()) {
            r_.keys(item, where, {"uturn", "at"});
            if (steps.empty()) r_.fail(where, "a U-turn cannot come first");
            const std::string node = r_.text(item, "uturn", where);
            if (!city_.nodes.count(node))
                r_.fail(where, fmt::format("uturn: no city node '{}'", node));
            steps.push_back({node, r_.number(item, "at", where, std::nullopt, 10, 1000)});
            text += fmt::format(" (U-turn {} m towards {})", steps.back().uturnAt, node);
            taught_.insert("uturn");
        } else {
            r_.fail(where, "expected a node name or {\"uturn\": node, \"at\": metres}");
        }
    }
    summary.route = text;

    std::string at = steps[0].node;
    for (size_t i = 1; i < steps.size(); ++i) {
        const Step& s = steps[i];
        const std::string where = fmt::format("route[{}]", i);
        const city::CityRoad* road = city_.roadBetween(at, s.node);
        if (!road) r_.fail(where, fmt::format("no road from '{}' to '{}'", at, s.node));
        if (road->oneWay && road->from != at)
            r_.fail(where, fmt::format("road '{}' is one-way from '{}'", road->name, road->from));
        auto legOf = [&](const std::string& from, const std::string& to) {
            Leg leg;
            leg.from = from;
            leg.to = to;
            leg.road = road;
            leg.a = fromArray(city_.nodes.at(from));
            leg.b = fromArray(city_.nodes.at(to));
            leg.d = unit(leg.b - leg.a);
            leg.r = rightOf(leg.d);
            leg.length = length(leg.b - leg.a);
            leg.lane = laneFor(*road, leg.d);
            return leg;
        };
        if (s.uturnAt >= 0) {
            Leg out = legOf(at, s.node);
            if (road->carWidth() < 12)
                r_.fail(where, fmt::format("uturn: road '{}' is {} m wide; a U-turn needs a "
                                           "four-lane road",
                                           road->name, road->carWidth()));
            if (s.uturnAt < edgeAt(at, *road) + 30 ||
                s.uturnAt > out.length - edgeAt(s.node, *road) - 45)
                r_.fail(where, fmt::format("at: {} m leaves no room on road '{}' ({} m long)",
                                           s.uturnAt, road->name, out.length));
            out.uturnOut = true;
            out.m1 = s.uturnAt;
            Leg back = legOf(s.node, at);
            back.uturnBack = true;
            back.m0 = back.length - s.uturnAt;
            legs_.push_back(out);
            legs_.push_back(back);
            turns_.push_back(Turn::UTurn);
            turns_.push_back(Turn::Straight);  // placeholder, set below
            continue;                          // back at `at`
        }
        legs_.push_back(legOf(at, s.node));
        turns_.push_back(Turn::Straight);
        at = s.node;
    }
    turns_.pop_back();  // the last leg turns nowhere
    for (size_t k = 0; k + 1 < legs_.size(); ++k) {
        if (turns_[k] == Turn::UTurn) continue;
        const Leg& in = legs_[k];
        const Leg& out = legs_[k + 1];
        const float c = in.d.x * out.d.z - in.d.z * out.d.x;  // > 0: out is left of in
        const float dd = dot(in.d, out.d);
        auto junction = city_.junctions.find(in.to);
        const bool roundabout = junction != city_.junctions.end() && junction->second.roundabout;
        if (dd < -0.5f)
            r_.fail("route", fmt::format("turns back at '{}': a U-turn is a route item "
                                         "{{\"uturn\": node, \"at\": metres}}",
                                         in.to));
        if (roundabout) {
            turns_[k] = Turn::Roundabout;
        } else if (dd > 0.5f) {
            turns_[k] = Turn::Straight;
        } else {
            turns_[k] = c > 0 ? Turn::Left : Turn::Right;
        }
    }
    start_ = r_.number(j_, "start", "", std::nullopt, 0, 2000);
    finish_ = r_.number(j_, "finish", "", std::nullopt, 0, 2000);
}

// The straight part of each leg and the points of each turn.
void LevelBuilder::placeLegs() {
    const size_t n = legs_.size();
    arcs_.assign(n, {});
    legPoints_.assign(n, {});
    Leg& first = legs_.front();
    const float e0 = edgeAt(first.from, *first.road);
    if (first.uturnOut && start_ >= first.m1 - 20)
        r_.fail("start", "the start must lie before the U-turn");
    if (start_ < e0 + 2 || start_ > first.length - edgeAt(first.to, *first.road) - 20)
        r_.fail("start", fmt::format("{} m is not on the straight of road '{}' from '{}' ({} to "
                                     "{} m)",
                                     start_, first.road->name, first.from, e0 + 2,
                                     first.length - edgeAt(first.to, *first.road) - 20));
    first.m0 = start_;
    Leg& last = legs_.back();
    const float eEnd = edgeAt(last.to, *last.road);
    const float lastFrom = last.uturnBack ? last.m0 + 10 : edgeAt(last.from, *last.road) + 10;
    if (finish_ < lastFrom || finish_ + 14 > last.length - eEnd)
        r_.fail("finish", fmt::format("{} m is not on the straight of road '{}' from '{}' ({} to "
                                      "{} m)",
                                      finish_, last.road->name, last.from, lastFrom,
                                      last.length - eEnd - 14));
    last.m1 = finish_ + 12;
    for (size_t k = 0; k + 1 < n; ++k) {
        switch (turns_[k]) {
            case Turn::Straight: {
                Leg& in = legs_[k];
                Leg& out = legs_[k + 1];
                in.m1 = in.length - edgeAt(in.to, *in.road) + 0.5f;
                out.m0 = edgeAt(out.from, *out.road) - 0.5f;
                break;
            }
            case Turn::Left:
            case Turn::Right:
                turnArc(k, turns_[k]);
                break;
            case Turn::Roundabout:
                roundaboutArc(k);
                break;
            case Turn::UTurn:
                uturnArc(k);
                break;
        }
    }
    for (size_t k = 0; k < n; ++k)
        if (legs_[k].m1 - legs_[k].m0 < 4)
            r_.fail("route", fmt::format("the drive from '{}' to '{}' is too short between its "
                                         "turns",
                                         legs_[k].from, legs_[k].to));
}

void LevelBuilder::turnArc(size_t k, Turn turn) {
    Leg& in = legs_[k];
    Leg& out = legs_[k + 1];
    const bool right = turn == Turn::Right;
    const P node = in.b;
    // Right turns keep to the left of their lanes so the car clears the kerb.
    const float shiftIn = right ? std::min(0.8f, in.road->laneWidth / 2 - 0.95f) : 0.0f;
    const float shiftOut = right ? std::min(0.8f, out.road->laneWidth / 2 - 0.95f) : 0.0f;
    const float oi = in.lane - shiftIn, oo = out.lane - shiftOut;
    const P q = node + in.r * oi + out.r * oo;  // where the two lane lines cross
    const float edgeIn = edgeAt(in.to, *in.road);
    float radius = 6;
    const P side = right ? in.r : in.r * -1.0f;
    if (!right) {
        radius = std::clamp(oo + edgeIn, 6.0f, 14.0f);
    } else {
        const P kerb = node + in.r * in.half() + out.r * out.half();
        radius = 4.5f;
        for (float rr = 12.0f; rr >= 4.5f; rr -= 0.25f) {
            const P centre = q - in.d * rr + side * rr;
            if (rr - length(centre - kerb) >= 1.1f) {
                radius = rr;
                break;
            }
        }
    }
    const P a = q - in.d * radius;
    const P centre = a + side * radius;
    const float speed = right ? 12.0f : 13.0f;
    for (int deg = 0; deg <= 90; deg += 30) {
        const float t = deg * kPi / 180.0f;
        Waypoint w;
        w.p = centre - side * (radius * std::cos(t)) + in.d * (radius * std::sin(t));
        w.speed = deg == 90 ? cruise_ : speed;
        if (deg == 0) {
            w.indicate = right ? "right" : "left";
            w.indicateBefore = 30;
        }
        arcs_[k].push_back(w);
    }
    in.m1 = dot(a - in.a, in.d);
    out.m0 = dot(arcs_[k].back().p - out.a, out.d);
}

// Round the island anticlockwise: in from the approach, out towards the exit.
void LevelBuilder::roundaboutArc(size_t k) {
    Leg& in = legs_[k];
    Leg& out = legs_[k + 1];
    const P node = in.b;
    auto angleOf = [](P v) { return std::atan2(v.z, v.x) * 180.0f / kPi; };
    const float enter = angleOf(in.r) - 60.0f;
    float leave = angleOf(out.r) + 60.0f;
    while (leave > enter + 360.0f) leave -= 360.0f;
    while (leave <= enter + 1.0f) leave += 360.0f;
    std::vector<float> angles;
    for (float a = enter; a < leave - 1.0f; a += 30.0f) angles.push_back(a);
    angles.push_back(leave);
    for (size_t i = 0; i < angles.size(); ++i) {
        const float t = angles[i] * kPi / 180.0f;
        Waypoint w;
        w.p = node + P{std::cos(t), std::sin(t)} * kRoundaboutRing;
        w.speed = i + 1 == angles.size() ? cruise_ : 12.0f;
        arcs_[k].push_back(w);
    }
    in.m1 = dot(arcs_[k].front().p - in.a, in.d) - 3.0f;
    out.m0 = dot(arcs_[k].back().p - out.a, out.d) + 3.0f;
}

// A U-turn across the road, from the kerb lane to the kerb lane the other way.
void LevelBuilder::uturnArc(size_t k) {
    const Leg& out = legs_[k];
    const Leg& back = legs_[k + 1];
    const float u = out.m1;
    const float o1 = out.lane, o2 = back.lane;
    const float radius = (o1 + o2) / 2;
    const P centre = out.at(u, (o1 - o2) / 2);
    for (int deg = 0; deg <= 180; deg += 30) {
        const float t = deg * kPi / 180.0f;
        Waypoint w;
        w.p = centre + out.r * (radius * std::cos(t)) + out.d * (radius * std::sin(t));
        w.speed = deg == 180 ? cruise_ : 9.0f;
        arcs_[k].push_back(w);
    }
}

// ---------------------------------------------------------------- rules
float LevelBuilder::mEdge(size_t k) const {
    return legs_[k].length - edgeAt(legs_[k].to, *legs_[k].road);
}

size_t LevelBuilder::legArriving(const std::string& node, const std::string& where,
                                 const char* key) const {
    for (size_t k = 0; k + 1 < legs_.size(); ++k)
        if (legs_[k].to == node && !legs_[k].uturnOut) return k;
    r_.fail(where, fmt::format("{}: '{}' is not on the route", key, node));
}

void LevelBuilder::needOnLeg(size_t leg, float m, const std::string& where,
                             const char* what) const {
    const Leg& l = legs_[leg];
    if (m < l.m0 - 0.01f || m > l.m1 + 0.01f)
        r_.fail(where, fmt::format("{}: {:.0f} m is not on the straight of leg {} ('{}' to "
                                   "'{}': {:.0f} to {:.0f} m)",
                                   what, m, leg, l.from, l.to, l.m0, l.m1));
}

void LevelBuilder::addPoint(size_t leg, float m, Waypoint w) {
    LegPoint p;
    p.m = m;
    p.w = std::move(w);
    legPoints_[leg].push_back(std::move(p));
}

Obj& LevelBuilder::ruleGroup(const std::string& name) {
    return zones_->add(fmt::format("{:02d}_{}", groups_++, name));
}

Obj& LevelBuilder::zone(Obj& group, const std::string& name, const char* tag, const Leg& leg,
                        float m0, float m1, float lat0, float lat1) {
    const float mm = (m0 + m1) / 2, ll = (lat0 + lat1) / 2;
    const P c = leg.at(mm, ll);
    Obj& z = group.add(name);
    const bool roadEnd = std::string(tag) == "roadEnd";
    const float h = roadEnd ? 2.0f : kZoneHeight;
    z.at(c, h / 2).yaw(yawOf(leg.d)).tag(tag).layer(kZoneLayer);
    z.box(true, std::fabs(lat1 - lat0), h, std::fabs(m1 - m0));
    if (!roadEnd && &leg == &legs_.front())
        firstLegZones_.push_back({z.path(), std::min(m0, m1), std::max(m0, m1),
                                  std::min(lat0, lat1), std::max(lat0, lat1)});
    return z;
}

void LevelBuilder::signPost(const std::string& kind, const Leg& leg, float m, bool leftSide) {
    const float s = leftSide ? -1.0f : 1.0f;
    const P foot = leg.at(m, s * (leg.half() + 1.0f));
    const auto clear = city::clearOfCornerCut(corners_, foot.x, foot.z);
    const P p{clear[0], clear[1]};
    tools::signPost(signs_->add("Sign_" + kind), p, 0.15f, leg.d * s, kind);
}

void LevelBuilder::message(const std::string& name, size_t leg, float m, const std::string& where) {
    if (messageUsed_)
        r_.fail(where, "message: the level already has one (only the first shows in a run)");
    messageUsed_ = true;
    const Leg& l = legs_[leg];
    m = std::max(m, l.m0 + 1.0f);
    needOnLeg(leg, m, where, "message");
    Obj& g = ruleGroup("message");
    zone(g, name, "msgs", l, m, m + 4, -l.half(), l.half());
}

void LevelBuilder::readRules() {
    const json* rules = r_.get(j_, "rules");
    if (rules) {
        if (!rules->is_array()) r_.fail("rules", "expected a list");
        for (size_t i = 0; i < rules->size(); ++i) {
            const json& e = (*rules)[i];
            std::string where = fmt::format("rules[{}]", i);
            if (e.is_object() && e.contains("rule") && e["rule"].is_string())
                where += fmt::format(" '{}'", e["rule"].get<std::string>());
            rule(e, where);
        }
    }
    // The U-turns of the route.
    for (size_t k = 0; k + 1 < legs_.size(); ++k) {
        if (turns_[k] != Turn::UTurn) continue;
        const Leg& out = legs_[k];
        const float u = out.m1;
        Obj& g = ruleGroup("uturn");
        zone(g, "yes_uturn_col", "sign", out, u - 8, u + 7, -out.carHalf(), 0);
        zone(g, "yes_uturn_check", "sign", out, u + 10, u + 20, -out.carHalf(), 0);
        signPost("uturn", out, u - 20);
        if (!messageUsed_ && !r_.get(j_, "message"))
            message("takeUTurnMsg", k, u - 45, fmt::format("route: U-turn at '{}'", out.from));
        roadBlockAcross(fmt::format("U-turn on '{}'", out.road->name), out.at(u + 32, 0), out.d,
                        out.half());
    }
    // Signals: the car waits at the stop line of every signalled junction it
    // drives through, for the head it faces.
    for (size_t k = 0; k + 1 < legs_.size(); ++k) {
        if (turns_[k] == Turn::UTurn) continue;
        const Leg& in = legs_[k];
        auto j = city_.junctions.find(in.to);
        if (j == city_.junctions.end() || !j->second.signals) continue;
        const city::CitySignalHead* head = city_.headFacing(in.to, in.from);
        if (!head)
            r_.fail("route", fmt::format("no signal head at '{}' faces the way in from '{}'", in.to,
                                         in.from));
        const float line = mEdge(k) - 4.6f;
        // No stop of its own: a car that finds green goes through at its
        // speed, which keeps its time in the decision zone short.
        Waypoint w;
        w.waitForGreen = head->path + "/PlayerZones/signal_rule_decision";
        addPoint(k, std::min(line - 0.4f, in.m1 - 1.5f), w);
        taught_.insert("traffic_signal");
    }
    if (const json* m = r_.get(j_, "message")) {
        const std::string where = "message";
        r_.keys(*m, where, {"name", "leg", "at"});
        const std::string name = r_.text(*m, "name", where);
        if (!messageNames().count(name)) r_.fail(where, fmt::format("name: no message '{}'", name));
        const int leg =
            r_.whole(*m, "leg", where, std::nullopt, 0, static_cast<int>(legs_.size()) - 1);
        message(name, static_cast<size_t>(leg), r_.number(*m, "at", where), where);
    }
}

void LevelBuilder::rule(const json& e, const std::string& where) {
    r_.keys(e, where, {"rule", "at", "arm", "leg", "from", "to", "message"});
    const std::string kind = r_.text(e, "rule", where);
    if (!ruleKinds().count(kind)) {
        std::string list;
        for (const auto& k : ruleKinds()) list += (list.empty() ? "" : ", ") + k;
        r_.fail(where, fmt::format("rule: no rule '{}' ({})", kind, list));
    }
    const bool wantsMessage = r_.flag(e, "message", where, false);
    if (wantsMessage && messageOf(kind).empty())
        r_.fail(where, fmt::format("message: rule '{}' has no instruction message", kind));
    taught_.insert(kind);

    static const std::set<std::string> atNode = {
        "stop",         "yield",         "no_entry",       "left_turn", "right_turn",
        "one_way_left", "one_way_right", "traffic_signal", "diversion", "roundabout"};
    if (atNode.count(kind)) {
        if (e.contains("leg") || e.contains("from") || e.contains("to"))
            r_.fail(where, "takes 'at': a node of the route, not 'leg', 'from' or 'to'");
        if (!e.contains("at") || !e["at"].is_string())
            r_.fail(where, "at: expected the name of a node of the route");
        const std::string node = e["at"].get<std::string>();
        const size_t k = legArriving(node, where, "at");
        const Leg& in = legs_[k];
        const Turn turn = turns_[k];
        const float edge = mEdge(k);
        const auto junction = city_.junctions.find(node);
        const bool signals = junction != city_.junctions.end() && junction->second.signals;
        const bool roundabout = junction != city_.junctions.end() && junction->second.roundabout;
        auto needTurn = [&](Turn t, const char* what) {
            if (turn != t)
                r_.fail(where, fmt::format("at: the route does not turn {} at '{}'", what, node));
        };
        auto room = [&](float from, const char* what) {
            if (from < in.m0)
                r_.fail(where, fmt::format("at: the {} needs {:.0f} m of straight road before "
                                           "'{}'; there are {:.0f}",
                                           what, edge - from, node, edge - in.m0));
        };
        float first = edge;  // where the rule's first zone begins, for its message
        if (kind == "stop" || kind == "yield") {
            if (signals) r_.fail(where, fmt::format("at: '{}' has traffic signals", node));
            if (roundabout) r_.fail(where, fmt::format("at: '{}' is a roundabout", node));
            const bool stop = kind == "stop";
            const float point = std::min(edge - (stop ? 2.0f : 4.0f), in.m1 - 1.5f);
            const float from = point - (stop ? 16.0f : 6.0f);
            room(from, kind.c_str());
            Obj& g = ruleGroup(kind);
            zone(g, kind, "sign", in, from, edge, 0, in.carHalf());
            if (!stop) zone(g, "dontStopYield", "sign", in, from - 2, edge + 4, -in.carHalf(), 0);
            Waypoint w;
            if (stop)
                w.stop = 1.0f;
            else
                w.speed = 8.0f;
            addPoint(k, point, w);
            // The sign stands on the kerb a little before the line, where the
            // driver sees it on the way in rather than beside the car once stopped.
            signPost(kind, in, edge - 4.5f);
            // The city paints the line at the junction's edge; a give-way
            // adds its row of triangles before it, pointing at the driver.
            if (!stop)
                marks_->add("GiveWay")
                    .at(in.at(edge - 2.0f, in.carHalf() / 2), 0.036f)
                    .yaw(yawOf(in.d))
                    .scale(in.carHalf() - 0.3f, 1, 1.0f)
                    .draw("plane", "city/give_way", false);
            first = from;
        } else if (kind == "traffic_signal") {
            if (!signals) r_.fail(where, fmt::format("at: '{}' has no traffic signals", node));
            signPost(kind, in, edge - 30);
        } else if (kind == "roundabout") {
            if (!roundabout) r_.fail(where, fmt::format("at: '{}' is not a roundabout", node));
            const float c = in.length;
            room(c - 22, "roundabout");
            Obj& g = ruleGroup(kind);
            zone(g, "roundabout_col", "sign", in, c - 22, c - 8, 0, in.carHalf());
            zone(g, "roundabout_check", "sign", in, c - 10, c - 3, 0, in.carHalf());
            signPost(kind, in, c - 24);
            first = c - 22;
        } else if (kind == "no_entry") {
            if (!e.contains("arm") || !e["arm"].is_string())
                r_.fail(where, "arm: expected the node at the far end of the closed road");
            const std::string armNode = e["arm"].get<std::string>();
            const city::CityRoad* arm = city_.roadBetween(node, armNode);
            if (!arm) r_.fail(where, fmt::format("arm: no road from '{}' to '{}'", node, armNode));
            for (const Leg& l : legs_)
                if (l.road == arm)
                    r_.fail(where, fmt::format("arm: the route drives road '{}'", arm->name));
            // The closed road, seen from the junction.
            Leg closed;
            closed.from = node;
            closed.to = armNode;
            closed.road = arm;
            closed.a = in.b;
            closed.b = fromArray(city_.nodes.at(armNode));
            closed.d = unit(closed.b - closed.a);
            closed.r = rightOf(closed.d);
            closed.length = length(closed.b - closed.a);
            const float ae = edgeAt(node, *arm);
            Obj& g = ruleGroup(kind);
            zone(g, "dont_enter", "sign", closed, ae, ae + 4, -closed.half(), closed.half());
            zone(g, "checkexitside", "sign", closed, ae + 4, ae + 8, -closed.half(), closed.half());
            signPost("no_entry", closed, ae + 1.5f);
            room(edge - 24, "entry check");
            zone(g, "enter", "sign", in, edge - 24, edge - 20, 0, in.carHalf());
            zone(g, "checkentryside", "sign", in, edge - 20, edge - 16, 0, in.carHalf());
            first = edge - 24;
        } else {
            // Signs of the way to go at the junction, judged on the approach.
            if (kind == "left_turn" || kind == "one_way_left") needTurn(Turn::Left, "left");
            if (kind == "right_turn" || kind == "one_way_right") needTurn(Turn::Right, "right");
            if (kind == "diversion" && turn != Turn::Left && turn != Turn::Right)
                r_.fail(where, fmt::format("at: a diversion turns off the road; the route goes "
                                           "straight on at '{}'",
                                           node));
            room(edge - 46, kind.c_str());
            Obj& g = ruleGroup(kind);
            const char* zoneName = kind == "diversion" ? "diversion_sign" : kind.c_str();
            zone(g, zoneName, "sign", in, edge - 46, edge - 40, 0, in.carHalf());
            signPost(kind, in, edge - 38);
            first = edge - 46;
        }
        if (wantsMessage) message(messageOf(kind), k, ruleMessageAt(k, first, where), where);
        return;
    }

    // Rules along a leg.
    if (e.contains("at") && e["at"].is_string())
        r_.fail(where, "takes 'leg' with 'from' and 'to' (or 'at' in metres), not a node");
    const int legNo =
        r_.whole(e, "leg", where, std::nullopt, 0, static_cast<int>(legs_.size()) - 1);
    const size_t k = static_cast<size_t>(legNo);
    const Leg& leg = legs_[k];
    Obj& g = ruleGroup(kind);
    float first = 0;
    if (kind == "no_uturn") {
        const float m = r_.number(e, "at", where);
        needOnLeg(k, m - 16, where, "at");
        needOnLeg(k, m + 6, where, "at");
        zone(g, "no_uturn_success", "sign", leg, m - 14, m - 8, -leg.half(), leg.half());
        zone(g, "no_uturn_decision", "sign", leg, m - 8, m - 4, -leg.half(), leg.half());
        zone(g, "no_uturn_col", "sign", leg, m - 4, m + 6, -leg.half(), leg.half());
        signPost(kind, leg, m - 16);
        first = m - 14;
    } else {
        const float from = r_.number(e, "from", where);
        const float to = r_.number(e, "to", where);
        if (to < from + 10) r_.fail(where, "to: at least 10 m past 'from'");
        needOnLeg(k, from, where, "from");
        needOnLeg(k, to, where, "to");
        first = from;
        const float cw = leg.carHalf();
        if (kind == "no_parking") {
            zone(g, "no_parking", "sign", leg, from, to, cw - leg.road->laneWidth, cw);
            signPost(kind, leg, from);
        } else if (kind == "no_horn") {
            zone(g, "no_horn", "sign", leg, from, to, -leg.half(), leg.half());
            signPost(kind, leg, from);
        } else if (kind == "no_overtaking") {
            const float mid = (from + to) / 2;
            const float lw = leg.road->laneWidth;
            zone(g, "no_overtaking_col_back", "sign", leg, from, mid, leg.lane - 1.5f * lw,
                 leg.lane - 0.5f * lw);
            zone(g, "no_overtaking_col_front", "sign", leg, mid, to, leg.lane - 1.5f * lw,
                 leg.lane - 0.5f * lw);
            signPost(kind, leg, from);
        } else if (kind == "speed30") {
            if (from - 12 < leg.m0)
                r_.fail(where, "from: the car needs 12 m of the leg before the zone to slow down");
            zone(g, "30kmhZone", "sign", leg, from, to, -leg.half(), leg.half());
            signPost(kind, leg, from - 2);
            Waypoint slow;
            slow.speed = 25;
            addPoint(k, from - 12, slow);
            Waypoint on;
            on.speed = cruise_;
            addPoint(k, std::min(to + 3, leg.m1), on);
        } else if (kind == "bicycle_lane") {
            if (leg.road->bicycle <= 0)
                r_.fail(where, fmt::format("leg: road '{}' has no bicycle lanes", leg.road->name));
            if (n_ < 19) r_.fail(where, "the city paints its bicycle lanes from level 19 on");
            zone(g, "BicycleLane", "sign", leg, from, to, cw, cw + leg.road->bicycle);
            signPost(kind, leg, from);
        } else if (kind == "bus_lane") {
            if (n_ < 22) r_.fail(where, "the city paints its bus lane from level 22 on");
            if (city_.busFrom.empty()) r_.fail(where, "the city has no bus lane");
            const P bf = fromArray(city_.nodes.at(city_.busFrom));
            const P bt = fromArray(city_.nodes.at(city_.busTo));
            const P bd = unit(bt - bf);
            const bool onLine = std::fabs(dot(leg.a - bf, rightOf(bd))) < 0.01f &&
                                std::fabs(dot(leg.b - bf, rightOf(bd))) < 0.01f;
            if (!onLine || dot(leg.d, bd) < 0.99f)
                r_.fail(where, fmt::format("leg: the bus lane runs from '{}' to '{}'; leg {} "
                                           "does not drive along it",
                                           city_.busFrom, city_.busTo, legNo));
            zone(g, "BusLane", "sign", leg, from, to, leg.half() - leg.road->laneWidth, leg.half());
            signPost(kind, leg, from);
        } else {
            r_.fail(where, fmt::format("rule '{}' is anchored at a node: 'at'", kind));
        }
    }
    if (wantsMessage) message(messageOf(kind), k, ruleMessageAt(k, first, where), where);
}

// A rule's message lies 24 m before the rule's first zone, or a car length
// past the nose of the car at the start (rounded up to a metre), when that is
// further on.
float LevelBuilder::ruleMessageAt(size_t leg, float first, const std::string& where) const {
    float m = first - 24;
    if (leg == 0) m = std::max(m, std::ceil(start_ + kCarHalfLength + kSpawnClearAhead));
    if (m + 4 > first)
        r_.fail(where, fmt::format("message: the rule begins {:.0f} m after the start, too "
                                   "soon for its message",
                                   first - start_));
    return m;
}

// Nothing is shown or judged as the level begins: the car starts clear of
// every zone of its first leg.
void LevelBuilder::checkSpawnClear() {
    const Leg& first = legs_.front();
    for (const FirstLegZone& z : firstLegZones_) {
        const float ahead = z.m0 - (start_ + kCarHalfLength);
        const float behind = (start_ - kCarHalfLength) - z.m1;
        const float beside = std::max(z.lat0 - (first.lane + kCarHalfWidth),
                                      (first.lane - kCarHalfWidth) - z.lat1);
        if (ahead < kSpawnClearAhead && behind < kSpawnClearBehind && beside < kSpawnClearBeside)
            r_.fail("start", fmt::format("{} m: the car starts {} the zone {} (keep {:.1f} m "
                                         "clear ahead of the car, {:.0f} m behind it)",
                                         start_,
                                         ahead >= 0   ? fmt::format("{:.1f} m before", ahead)
                                         : behind >= 0 ? fmt::format("{:.1f} m past", behind)
                                         : beside >= 0 ? "beside"
                                                       : "inside",
                                         z.name, kSpawnClearAhead, kSpawnClearBehind));
    }
}

// ---------------------------------------------------------------- junctions
void LevelBuilder::junctionChecks() {
    // Turn checks where the route turns: the entry numbers by compass arm.
    std::map<std::string, std::set<std::string>> arms;  // node -> far ends of its arms
    std::map<std::string, std::set<std::string>> entries;
    for (size_t k = 0; k + 1 < legs_.size(); ++k) {
        if (turns_[k] != Turn::Left && turns_[k] != Turn::Right) continue;
        const std::string& node = legs_[k].to;
        arms[node].insert(legs_[k].from);
        arms[node].insert(legs_[k + 1].to);
        entries[node].insert(legs_[k].from);
    }
    for (const auto& [node, far] : arms) {
        Obj& g = ruleGroup("turns_" + node);
        for (const std::string& end : far) {
            const city::CityRoad& road = *city_.roadBetween(node, end);
            Leg arm;
            arm.from = node;
            arm.to = end;
            arm.road = &road;
            arm.a = fromArray(city_.nodes.at(node));
            arm.b = fromArray(city_.nodes.at(end));
            arm.d = unit(arm.b - arm.a);
            arm.r = rightOf(arm.d);
            const float e = edgeAt(node, road);
            const char* name = arm.d.x < -0.5f  ? "In1"
                               : arm.d.x > 0.5f ? "In2"
                               : arm.d.z > 0.5f ? "In3"
                                                : "In4";
            zone(g, name, "sign", arm, e, e + 6, -arm.half(), arm.half());
            if (entries[node].count(end))
                zone(g, "In0", "sign", arm, e + 14, e + 18, -arm.half(), arm.half());
        }
    }
}

void LevelBuilder::roadBlockAcross(const std::string& label, P centre, P d, float half) {
    Obj& block = blocks_->addNumbered("RoadBlock");
    block.comment(label);
    block.at(centre, 0).yaw(yawOf(d));
    // In the block's frame +z runs into the closed road and +x is to the right.
    block.add("Board")
        .at(0, 1.0f, 0)
        .scale(2 * half - 1.0f, 0.4f, 0.12f)
        .draw("box", "city/barrier");
    json left = json::array(), right = json::array();
    for (int i = 0; i < 3; ++i) {
        for (int s = -1; s <= 1; s += 2) {
            const float x = s * (half - 0.4f);
            const float z = -1.5f + 1.5f * static_cast<float>(i);
            Obj& post = block.add(fmt::format("{}Post{}", s < 0 ? "Left" : "Right", i));
            post.at(x, 0.6f, z).scale(0.12f, 1.2f, 0.12f).draw("cylinder", "city/lamp_post");
            Obj& lamp = block.add(fmt::format("{}Lamp{}", s < 0 ? "Left" : "Right", i));
            lamp.at(x, 1.35f, z).scale(0.3f, 0.3f, 0.3f).draw("sphere", "city/lamp_yellow", false);
            (s < 0 ? left : right).push_back(lamp.path());
        }
    }
    block.component("RoadBlock", {{"left", left}, {"right", right}});
    // Behind the block, the road end that brings a car that drives on back.
    Obj& end = blocks_->add(fmt::format("{}_End", block.name));
    const P c = centre + d * 6.0f;
    end.at(c, 1.0f).yaw(yawOf(d)).tag("roadEnd").layer(kZoneLayer).box(true, 2 * half, 2.0f, 4.0f);
    Rect rect;
    rect.centre = c;
    rect.along = d;
    rect.width = 2 * half;
    rect.length = 4.0f;
    roadEnds_.push_back(rect);
    roadEndLabels_.push_back(label);
}

void LevelBuilder::roadBlock(const std::string& node, const city::CityRoad& road,
                             const std::string& away) {
    const P a = fromArray(city_.nodes.at(node));
    const P d = unit(fromArray(city_.nodes.at(away)) - a);
    const float e = edgeAt(node, road);
    roadBlockAcross(fmt::format("'{}' towards '{}'", node, away), a + d * (e + 8.0f), d,
                    road.half());
}

void LevelBuilder::roadBlocks() {
    // Arms the route drives at each junction it passes, over all its passes.
    std::map<std::string, std::set<std::string>> used;
    std::vector<std::string> passed;
    for (size_t k = 0; k < legs_.size(); ++k) {
        used[legs_[k].from].insert(legs_[k].to);
        used[legs_[k].to].insert(legs_[k].from);
        if (k + 1 < legs_.size() && turns_[k] != Turn::UTurn) passed.push_back(legs_[k].to);
    }
    std::set<std::string> done;
    for (const std::string& node : passed) {
        if (!done.insert(node).second) continue;
        for (const city::CityRoad& road : city_.roads) {
            if (road.from != node && road.to != node) continue;
            const std::string& other = road.from == node ? road.to : road.from;
            if (used[node].count(other)) continue;
            roadBlock(node, road, other);
        }
    }
    // Behind the start, where the car could reverse out of the level.
    const Leg& first = legs_.front();
    const float behind = start_ - 16.0f;
    if (behind > edgeAt(first.from, *first.road) + 3.0f) {
        Obj& end = blocks_->add("StartEnd");
        const P c = first.at(behind, 0);
        end.at(c, 1.0f).yaw(yawOf(first.d)).tag("roadEnd").layer(kZoneLayer);
        end.box(true, 2 * first.half(), 2.0f, 4.0f);
        Rect rect;
        rect.centre = c;
        rect.along = first.d;
        rect.width = 2 * first.half();
        rect.length = 4.0f;
        roadEnds_.push_back(rect);
        roadEndLabels_.push_back("behind the start");
    }
}

// ---------------------------------------------------------------- the drive
void LevelBuilder::assemble() {
    const size_t n = legs_.size();
    auto put = [&](Waypoint w) {
        if (!route_.empty() && length(route_.back().p - w.p) < 0.3f) {
            // Same place: keep both meanings.
            Waypoint& prev = route_.back();
            if (w.speed > 0) prev.speed = w.speed;
            if (w.stop >= 0) prev.stop = w.stop;
            if (!w.indicate.empty())
                prev.indicate = w.indicate, prev.indicateBefore = w.indicateBefore;
            if (!w.waitForGreen.empty()) prev.waitForGreen = w.waitForGreen;
            prev.belt = prev.belt || w.belt;
            return;
        }
        route_.push_back(std::move(w));
    };
    for (size_t k = 0; k < n; ++k) {
        const Leg& leg = legs_[k];
        std::vector<LegPoint> pts = legPoints_[k];
        // The leg's own ends and a point every 40 m keep the car on its lane.
        if (k == 0) {
            Waypoint w;
            w.speed = cruise_;
            w.belt = true;
            LegPoint p;
            p.m = std::min(leg.m0 + 8.0f, leg.m1);
            p.w = w;
            pts.push_back(p);
        }
        for (float m = leg.m0 + 40; m < leg.m1 - 20; m += 40) {
            LegPoint p;
            p.m = m;
            pts.push_back(p);
        }
        if (k + 1 < n && turns_[k] == Turn::Straight) {
            LegPoint p;
            p.m = leg.m1;
            pts.push_back(p);
        }
        if (k + 1 == n) {
            LegPoint p;
            p.m = leg.m1;
            pts.push_back(p);
        }
        if (k > 0 && turns_[k - 1] == Turn::Straight) {
            LegPoint p;
            p.m = leg.m0;
            pts.push_back(p);
        }
        std::stable_sort(pts.begin(), pts.end(),
                         [](const LegPoint& a, const LegPoint& b) { return a.m < b.m; });
        for (LegPoint& p : pts) {
            if (p.m < leg.m0 - 0.01f || p.m > leg.m1 + 0.01f) continue;
            p.w.p = leg.at(p.m, leg.lane);
            put(p.w);
        }
        if (k + 1 < n)
            for (const Waypoint& w : arcs_[k]) put(w);
    }
    // The spawn: on the first leg's lane, facing along it.
    const Leg& first = legs_.front();
    spawn_ = first.at(start_, first.lane);
    spawnYaw_ = yawOf(first.d);
    // The drive, metre by metre, for arrows, the camera and the checks.
    std::vector<P> line = {spawn_};
    for (const Waypoint& w : route_) line.push_back(w.p);
    dense_.clear();
    float total = 0;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const float len = length(line[i + 1] - line[i]);
        total += len;
        for (float t = 0; t < len; t += 1.0f)
            dense_.push_back(line[i] + (line[i + 1] - line[i]) * (t / len));
    }
    dense_.push_back(line.back());
    summary.metres = total;
}

void LevelBuilder::checkRoadEnds() {
    for (size_t i = 0; i < roadEnds_.size(); ++i)
        for (const P& p : dense_)
            if (roadEnds_[i].contains(p, 1.5f))
                r_.fail("route", fmt::format("the road end {} lies on the route at ({:.0f}, "
                                             "{:.0f})",
                                             roadEndLabels_[i], p.x, p.z));
}

// ---------------------------------------------------------------- camera
void LevelBuilder::cameraRig() {
    if (kind_ == "tutorial" || kind_ == "normal") {
        // A fly-over played by the rig's animator, relative to a parent at the spawn.
        // It flies over the first road up to 36 m ahead: the road must run
        // straight that far or the camera would cross the buildings.
        const Leg& first = legs_.front();
        if (kind_ == "tutorial" && start_ + kFlyOverAhead > first.m1)
            r_.fail("start", fmt::format("the fly-over needs {:.0f} m of straight road ahead of "
                                         "the spawn; there are {:.0f}",
                                         kFlyOverAhead, first.m1 - start_));
        camRoot_ = std::make_unique<Obj>();
        camRoot_->name = "CamRoot";
        camRoot_->comment(
            "At the spawn, facing along the route; the fly-over moves CamRig "
            "relative to it.");
        camRoot_->at(spawn_, 0).yaw(spawnYaw_);
        Obj& rig = camRoot_->add("CamRig");
        rig.at(-1.5f, 22, -18).euler(36, 0, 0);
        rig.component("Animator", {{"controller", "driving/tutorial_flyover"}}, false);
        return;
    }
    // Test levels and lane tutorials: a path that runs back along the route
    // to the car; the camera looks over the route while the rig moves.
    // A point every 10 m of the route, so the spline keeps over the road round
    // a turn instead of cutting the corner through the buildings; it comes
    // down from 18 m to 4 m over the car's lane.
    std::vector<P> pts;
    std::vector<float> heights;
    for (float ahead = 150.0f; ahead >= 14.0f; ahead -= 10.0f) {
        const size_t i = std::min(static_cast<size_t>(ahead), dense_.size() - 1);
        pts.push_back(dense_[i]);
        heights.push_back(4.0f + 14.0f * (ahead - 14.0f) / 136.0f);
    }
    camPath_ = std::make_unique<Obj>();
    camPath_->name = "CamPath";
    json points = json::array();
    for (size_t i = 0; i < pts.size(); ++i) points.push_back(vec3(pts[i].x, heights[i], pts[i].z));
    camPath_->component("SplinePath", {{"points", points}});
    camRoot_ = std::make_unique<Obj>();
    camRoot_->name = "CamRig";
    camRoot_->comment("The camera rig of the introduction: rides CamPath towards the car.");
    camRoot_->at(pts.front(), heights[0]).yaw(yawOf(pts[1] - pts[0]));
    camRoot_->component("PathFollower",
                        {{"path", "CamPath#SplinePath"}, {"speed", 8}, {"faceAlong", true}}, false);
}

// ---------------------------------------------------------------- city record
void LevelBuilder::cityRecord() {
    std::set<std::string> off;
    if (const json* o = r_.get(j_, "off")) {
        if (!o->is_array()) r_.fail("off", "expected a list of city section keys");
        for (size_t i = 0; i < o->size(); ++i) {
            const json& s = (*o)[i];
            const std::string where = fmt::format("off[{}]", i);
            if (!s.is_string() || !city_.sectionPaths.count(s.get<std::string>()))
                r_.fail(where, fmt::format("no city section '{}'",
                                           s.is_string() ? textExcerpt(s.get<std::string>())
                                                         : jsonExcerpt(s)));
            const std::string key = s.get<std::string>();
            if (key == "city" || key == "canal") r_.fail(where, fmt::format("'{}' stays on", key));
            // A section holding a road or junction the route uses stays on.
            for (const Leg& l : legs_) {
                const std::string& sec = l.road->section;
                if (sec == key || sec.rfind(key + "/", 0) == 0)
                    r_.fail(where, fmt::format("'{}' holds road '{}', which the route drives", key,
                                               l.road->name));
                for (const std::string* node : {&l.from, &l.to}) {
                    auto j = city_.junctions.find(*node);
                    if (j == city_.junctions.end()) continue;
                    const std::string& js = j->second.section;
                    if (js == key || js.rfind(key + "/", 0) == 0)
                        r_.fail(where, fmt::format("'{}' holds the junction at '{}' on the route",
                                                   key, *node));
                }
            }
            off.insert(key);
        }
    }
    auto on = [&](const std::string& key) {
        if (off.count(key)) return false;
        const size_t slash = key.find('/');
        return slash == std::string::npos || !off.count(key.substr(0, slash));
    };
    auto list = [&](const std::string& prefix, int count, bool markers) {
        json l = json::array();
        // The city's own sign posts are its markers: a level shows its own signs.
        for (int i = 0; i < count; ++i)
            l.push_back(!markers && on(fmt::format("{}/{}", prefix, i)));
        return l;
    };
    json f = {{"boolCityPartA", on("A")},
              {"boolCityPartARoad", list("A/road", 3, false)},
              {"boolCityPartACenters", list("A/centre", 4, false)},
              {"boolCityPartAMarcadors", list("A/marker", 6, true)},
              {"boolCityPartB", on("B")},
              {"boolCityPartBRoad", list("B/road", 3, false)},
              {"boolCityPartBCenters", list("B/centre", 4, false)},
              {"boolCityPartBMarcadors", list("B/marker", 5, true)},
              {"boolCanal", true}};
    for (const char* side : {"North", "South", "East", "West"}) {
        std::string key = side;
        key[0] = static_cast<char>(std::tolower(key[0]));
        f[fmt::format("bool{}", side)] = on(key);
        f[fmt::format("bool{}Road", side)] = on(key + "/road");
        f[fmt::format("bool{}Marcador", side)] = list(key + "/marker", 4, true);
    }
    record_ = std::make_unique<Obj>();
    record_->name = "CityRecord";
    record_->comment(
        "The city sections this level uses (its own sign posts replace the "
        "city's markers).");
    record_->component("CityActivationController", std::move(f));
}

// ---------------------------------------------------------------- the level
json LevelBuilder::build() {
    readKind();
    readRoute();
    placeLegs();

    routeObj_ = std::make_unique<Obj>();
    routeObj_->name = "Route";
    routeObj_->comment(
        "What the drive meets: rule zones, junction turn checks, messages, the "
        "finish and the route arrows.");
    zones_ = &routeObj_->add("Zones");
    marks_ = &routeObj_->add("Marks");
    marks_->comment("Paint the level's rules add on the road (the give-way triangles).");
    signs_ = std::make_unique<Obj>();
    signs_->name = "Signs";
    signs_->comment("The level's sign posts; hidden while an introduction runs.");
    blocks_ = std::make_unique<Obj>();
    blocks_->name = "RoadBlocks";
    blocks_->comment(
        "Road blocks on the arms the route does not take, each with the road end "
        "behind it; off at the finish.");

    readRules();
    junctionChecks();
    roadBlocks();
    assemble();
    checkRoadEnds();
    checkSpawnClear();

    // The finish zone and its beacon.
    const Leg& last = legs_.back();
    Obj& finish = routeObj_->add("Finish");
    finish.at(last.at(finish_, last.carHalf() / 2), kZoneHeight / 2)
        .yaw(yawOf(last.d))
        .tag("park")
        .layer(kZoneLayer)
        .box(true, last.carHalf(), kZoneHeight, 8.0f);
    Obj& beacon = routeObj_->add("FinalPoint");
    beacon.at(last.at(finish_, last.lane), 0);
    beacon.add("Beacon").at(0, 2.5f, 0).scale(0.6f, 4, 0.6f).draw("box", "driving/finish", false);
    beacon.component("Rotate", {{"rotationAxis", 1}, {"RotationSpeed", 40}, {"rotate", true}});

    // Route arrows: at the start and before each turn, gliding into it.
    arrows_ = &routeObj_->add("Arrows");
    auto arrow = [&](std::vector<P> along) {
        Obj& a = arrows_->addNumbered("Arrow");
        a.at(along.front(), 0.25f).yaw(yawOf(along[1] - along[0]));
        Obj& path = arrows_->add(a.name + "Path");
        json points = json::array();
        for (const P& p : along) points.push_back(vec3(p.x, 0.25f, p.z));
        path.component("SplinePath", {{"points", points}});
        a.add("Shaft")
            .at(0, 0, -0.6f)
            .scale(0.35f, 0.06f, 1.8f)
            .draw("box", "driving/arrow", false);
        for (int s = -1; s <= 1; s += 2)
            a.add(s < 0 ? "HeadLeft" : "HeadRight")
                .at(s * 0.32f, 0, 0.45f)
                .yaw(s * -40.0f)
                .scale(0.3f, 0.06f, 1.1f)
                .draw("box", "driving/arrow", false);
        a.component("PathFollower",
                    {{"path", path.path() + "#SplinePath"}, {"speed", 0}, {"faceAlong", true}});
        a.component("arrowController", {{"speed", 4}});
    };
    {
        const size_t s0 = std::min<size_t>(4, dense_.size() - 1);
        const size_t s1 = std::min<size_t>(22, dense_.size() - 1);
        arrow({dense_[s0], dense_[(s0 + s1) / 2], dense_[s1]});
    }
    for (size_t k = 0; k + 1 < legs_.size(); ++k) {
        if (turns_[k] == Turn::Straight || arcs_[k].empty()) continue;
        const Leg& in = legs_[k];
        const P a = arcs_[k].front().p;
        const P mid = arcs_[k][arcs_[k].size() / 2].p;
        arrow({a - in.d * 24.0f, a - in.d * 10.0f, a, mid});
    }

    cameraRig();
    cityRecord();

    // Stopping colliders: walls in front of the car while the introduction runs.
    stoppers0_ = std::make_unique<Obj>();
    stoppers0_->name = "StoppingColliders";
    json walls = json::array();
    for (int i = 0; i < stoppers_; ++i) {
        Obj& w = stoppers0_->add(fmt::format("Wall{}", i));
        const Leg& l = legs_.front();
        w.at(l.at(start_ + 4.0f + 3.0f * static_cast<float>(i), 0), 1.0f)
            .yaw(yawOf(l.d))
            .layer(kZoneLayer)
            .box(false, 2 * l.half(), 2.0f, 0.5f);
        walls.push_back(w.path());
    }

    // The autopilot's route.
    json wps = json::array();
    for (const Waypoint& w : route_) {
        json e = {{"position", vec3(w.p.x, 0, w.p.z)}};
        if (w.speed > 0) e["speed"] = round3(w.speed);
        if (w.stop >= 0) e["stop"] = w.stop;
        if (!w.indicate.empty()) {
            e["indicate"] = w.indicate;
            e["indicateBefore"] = w.indicateBefore;
        }
        if (!w.waitForGreen.empty()) e["waitForGreen"] = w.waitForGreen;
        if (w.belt) e["fastenBelt"] = true;
        wps.push_back(std::move(e));
    }
    autopilot_ = std::make_unique<Obj>();
    autopilot_->name = "AutopilotRoute";
    autopilot_->comment("The autopilot's drive from the spawn to the finish (docs/autopilot.md).");
    autopilot_->component("AutopilotRoute",
                          {{"lookAhead", 5}, {"reach", 3}, {"waypoints", std::move(wps)}});

    const bool tutorial = kind_ == "tutorial" || kind_ == "laneTutorial";
    levelScript_ = std::make_unique<Obj>();
    levelScript_->name = "LevelScript";
    levelScript_->component(
        "LevelScript",
        {{"camAnimateObj", camRoot_->name == "CamRoot" ? "CamRoot/CamRig" : "CamRig"},
         {"finalPoint", "Route/FinalPoint"},
         {"obj", walls},
         {"tutsVehicles", json::array()},
         {"levelObjects", json::array({"Signs"})},
         {"arrowAndRoadBlocks", json::array({"Route/Arrows", "RoadBlocks"})},
         {"traffic1n2GB", json::array()},
         {"traffic3GB", json::array()},
         {"traffic6PlusGB", json::array()},
         {"time", time_},
         {"tutorial", tutorial},
         {"test", kind_ == "test"},
         {"splineTutorial", kind_ == "laneTutorial"}});

    for (const std::string& t : taught_) summary.teaches.push_back(teachingOf(t));

    json objects = json::array();
    objects.push_back(levelScript_->toJson());
    objects.push_back(record_->toJson());
    objects.push_back(autopilot_->toJson());
    objects.push_back(routeObj_->toJson());
    objects.push_back(signs_->toJson());
    objects.push_back(blocks_->toJson());
    objects.push_back(stoppers0_->toJson());
    objects.push_back(camRoot_->toJson());
    if (camPath_) objects.push_back(camPath_->toJson());
    return {{"scene", fmt::format("levels/Level{}", n_)},
            {"comment", fmt::format("Driving level {}: {}. Cooked by rr_levels from "
                                    "content/levels; do not edit (docs/levels.md).",
                                    n_, name_)},
            {"objects", std::move(objects)}};
}

}  // namespace

CookedLevels cookLevels(const json& description, const std::string& file,
                        const city::CityGraph& city) {
    Reader r{file, ""};
    const json& list = r.levelList(description);
    CookedLevels out;
    std::vector<tools::LevelSpawn> spawns;
    for (size_t i = 0; i < list.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        LevelBuilder builder(list[i], number, r, city);
        out.scenes.push_back(builder.build());
        out.summary.push_back(builder.summary);
        spawns.push_back(
            {fmt::format("levels/Level{}", number), builder.spawnPoint(), builder.spawnYaw()});
    }
    out.prefab = tools::levelDescriptors("Levels", spawns,
                                         "Cooked by rr_levels from content/levels; do not edit "
                                         "(docs/levels.md). Level n's descriptor is Levels/Level<n>.");
    return out;
}

CookedLevels cookLevelFiles(const fs::path& cityFile, const fs::path& levelsFile) {
    const city::CookedCity cooked = city::cookCityFile(cityFile);
    return cookLevels(tools::readJsonFile<LevelError>(levelsFile), levelsFile.string(), cooked.graph);
}

void writeLevels(const fs::path& out, const CookedLevels& levels) {
    auto write = tools::writeJsonFile<LevelError>;
    for (size_t i = 0; i < levels.scenes.size(); ++i)
        write(out / "scenes/levels" / fmt::format("Level{}.scene.json", i + 1), levels.scenes[i]);
    write(out / "prefabs/levels/Levels.prefab.json", levels.prefab);
}

}  // namespace rr::levels
