#include "tools/parking/ParkingCooker.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "tools/common/DescriptionReader.h"
#include "tools/common/JsonFiles.h"
#include "tools/common/SceneBuilder.h"
#include "tools/common/StillCars.h"

namespace rr::parking {

namespace fs = std::filesystem;
using nlohmann::json;
using tools::dot;
using tools::kPi;
using tools::length;
using tools::P;
using tools::rightOf;
using tools::round3;
using tools::unit;
using tools::vec3;

namespace {

constexpr float kLineY = 0.012f;       // paint on the floor
constexpr float kBayLineY = 0.018f;    // the level's own bay, over the rows' paint
constexpr float kLineWidth = 0.14f;
constexpr float kCarLength = 4.2f;     // the parked cars
constexpr float kDriveLength = 4.6f;   // the car the levels are driven with (car 0)
constexpr float kCarWidth = 1.8f;
constexpr float kIconHeight = 0.9f;    // crash markers float this far over an obstacle
constexpr float kPointStep = 10.0f;    // degrees between the points of an authored arc
// Triggers on this layer block the follow camera's view and nothing else
// (FollowCamera::viewLayers); they stand where something drawn has no body.
constexpr int kViewLayer = 10;
constexpr float kViewHeight = 9.0f;    // over the building's frame and the camera's height
constexpr float kCameraRoom = 7.0f;    // behind the spawn: the follow camera sits 6 m back

// Compass heading (0 north = +z, 90 east = +x) to a unit direction.
P dirOf(float heading) {
    const float r = heading * kPi / 180.0f;
    return {std::sin(r), std::cos(r)};
}

struct Obj : tools::SceneNode<Obj> {
    using SceneNode::at;
    Obj& add(const std::string& n) { return addChild(n); }
    Obj& at(P p, float y) { return at(p.x, y, p.z); }
};

struct Reader : tools::DescriptionReader<ParkingLevelError> {
    using DescriptionReader::DescriptionReader;

    P point(const json& v, const std::string& where) const {
        const auto p = planPoint(v, where);
        return {p[0], p[1]};
    }
    P point(const json& j, const char* key, const std::string& where) const {
        return point(need(j, key, where), where + ": " + key);
    }
    // [x0, z0, x1, z1] with x0 < x1 and z0 < z1.
    std::array<float, 4> rect(const json& v, const std::string& where) const {
        if (!v.is_array() || v.size() != 4)
            fail(where, "expected [x0, z0, x1, z1]");
        std::array<float, 4> r{};
        for (size_t i = 0; i < 4; ++i) {
            if (!v[i].is_number()) fail(where, "expected [x0, z0, x1, z1]");
            r[i] = v[i].get<float>();
        }
        if (!(r[0] < r[2] && r[1] < r[3])) fail(where, "x0 < x1 and z0 < z1, please");
        return r;
    }
};

// What the autopilot does at a point (ParkingRoute in game/autopilot).
struct Waypoint {
    P p;
    bool reverse = false;
    float speed = 0;
    std::string action;  // "", "waitOpen", "ride", "turn", "bay"
    std::string moving, open, control;
    float degrees = 0;
    std::string only;  // "", "careful", "careless"
    float floor = 0;   // height of the floor the car drives on to this point
};

// Something solid the careful drive must keep clear of, in plan: a rectangle
// round `centre` turned to `heading`, from y0 to y1.
struct Solid {
    std::string name;
    P centre;
    float heading = 0;
    float halfX = 0, halfZ = 0;  // across and along the heading
    float y0 = 0, y1 = 0;
};

// Whether two turned rectangles overlap (separating axes).
bool overlap(const Solid& a, const Solid& b) {
    const P axes[4] = {dirOf(a.heading), rightOf(dirOf(a.heading)), dirOf(b.heading),
                       rightOf(dirOf(b.heading))};
    auto reach = [](const Solid& s, P axis) {
        return s.halfZ * std::fabs(dot(dirOf(s.heading), axis)) +
               s.halfX * std::fabs(dot(rightOf(dirOf(s.heading)), axis));
    };
    for (const P& ax : axes)
        if (std::fabs(dot(b.centre - a.centre, ax)) > reach(a, ax) + reach(b, ax)) return false;
    return true;
}

// A prop the route may name, by its description name (Gate0, Lift1, ...).
struct PropRef {
    std::string kind;     // gate, barrier, lift, turntable
    std::string path;     // the prop's root object
    std::string moving;   // what moves (the boom, the barrier body, the lift, the platform)
    std::string open;     // the marker the moving part matches when the way is open
    std::string control;  // the turntable's on-screen turn control
    float degrees = 0;    // the turntable's turn
    float rise = 0;       // a lift's height
};

class LevelBuilder {
public:
    LevelBuilder(const json& j, int number, const Reader& reader,
                 const std::vector<std::string>& carModels)
        : j_(j), n_(number), r_(reader), carModels_(carModels) {
        r_.context = fmt::format("level {}", number);
    }
    json build();
    P spawn() const { return spawn_; }
    float spawnHeading() const { return spawnHeading_; }
    ParkingLevelSummary summary;

private:
    void readHead();
    void bay();
    void rows();
    void loose();
    void decks();
    void gates();
    void barriers();
    void lifts();
    void turntables();
    void route();
    void coneLanes();
    void cone(P p);
    void flyOver();
    void place();

    // An obstacle: a solid box tagged parkinghurdle with its crash marker point.
    Obj& obstacle(Obj& parent, const std::string& name, P at, float y, float heading, float sx,
                  float sy, float sz, const char* mesh, const std::string& material);
    void crashPoint(Obj& o, P at, float top);
    void parkedCar(Obj& parent, const std::string& name, P at, float heading, float floor);
    void wall(Obj& parent, const std::string& name, P a, P b, float height, float y,
              const std::string& material, bool solid = true);
    void line(Obj& parent, const std::string& name, P a, P b, float y, const std::string& mat);
    std::vector<P> points(const json& list, const std::string& where) const;
    bool inside(P p, float margin = 0) const {
        return p.x >= area_[0] - margin && p.x <= area_[2] + margin && p.z >= area_[1] - margin &&
               p.z <= area_[3] + margin;
    }
    void needInside(P p, const std::string& where, float margin = 0) const {
        if (!inside(p, margin))
            r_.fail(where, fmt::format("({}, {}) is outside the area", p.x, p.z));
    }
    void prop(const std::string& kind) {
        if (std::find(summary.props.begin(), summary.props.end(), kind) == summary.props.end())
            summary.props.push_back(kind);
    }

    const json& j_;
    int n_;
    Reader r_;

    std::string name_, place_;
    int chances_ = 0;
    int flyover_ = 0;
    P spawn_;
    float spawnHeading_ = 0;
    std::array<float, 4> area_{};
    int palette_ = 0;
    const std::vector<std::string>& carModels_;

    Obj bay_, place0_, obstacles_, props_, crash_, stops_, flyRoot_, canvas_;
    std::map<std::string, PropRef> propRefs_;
    std::vector<Waypoint> route_;
    std::vector<std::vector<P>> legPoints_;  // the careful drive of each leg, from where it starts
    std::vector<Solid> solids_;
    void solid(const std::string& name, P centre, float heading, float sx, float sy, float sz,
               float y) {
        solids_.push_back({name, centre, heading, sx / 2, sz / 2, y - sy / 2, y + sy / 2});
    }
    void checkClearance();
    int cones_ = 0;
    struct BayShape {
        P centre, d;
        float width = 0, length = 0;
        std::string kind;
        float floor = 0;
    } bayShape_;
};

std::vector<P> LevelBuilder::points(const json& list, const std::string& where) const {
    if (!list.is_array() || list.empty()) r_.fail(where, "expected a list of points");
    std::vector<P> out;
    for (size_t i = 0; i < list.size(); ++i) {
        const json& e = list[i];
        const std::string w = fmt::format("{}[{}]", where, i);
        if (e.is_object()) {
            r_.keys(e, w, {"arc", "radius", "from", "to"});
            const P c = r_.point(e, "arc", w);
            const float radius = r_.number(e, "radius", w, std::nullopt, 1.0f, 60.0f);
            const float a0 = r_.number(e, "from", w, std::nullopt, -720.0f, 720.0f);
            const float a1 = r_.number(e, "to", w, std::nullopt, -720.0f, 720.0f);
            const int steps = std::max(1, static_cast<int>(std::ceil(std::fabs(a1 - a0) / kPointStep)));
            for (int s = 0; s <= steps; ++s) {
                const float a = a0 + (a1 - a0) * static_cast<float>(s) / static_cast<float>(steps);
                out.push_back(c + dirOf(a) * radius);
            }
        } else {
            out.push_back(r_.point(e, w));
        }
    }
    return out;
}

void LevelBuilder::readHead() {
    r_.keys(j_, "",
            {"name", "place", "chances", "flyover", "spawn", "area", "bay", "rows", "cars",
             "cones", "walls", "pillars", "decks", "gates", "barriers", "lifts", "turntables",
             "route", "clip", "coneLanes"});
    name_ = r_.text(j_, "name", "", fmt::format("Parking level {}", n_));
    place_ = r_.text(j_, "place", "");
    if (place_ != "carpark" && place_ != "multistorey" && place_ != "yard")
        r_.fail("place", fmt::format("'{}': one of carpark, multistorey, yard", place_));
    chances_ = r_.whole(j_, "chances", "", std::nullopt, 0, 9);
    flyover_ = r_.whole(j_, "flyover", "", 0, 0, 2);
    const json& s = r_.need(j_, "spawn", "");
    if (!s.is_array() || s.size() != 3 || !s[0].is_number() || !s[1].is_number() ||
        !s[2].is_number())
        r_.fail("spawn", "expected [x, z, heading]");
    spawn_ = {s[0].get<float>(), s[1].get<float>()};
    spawnHeading_ = s[2].get<float>();
    area_ = r_.rect(r_.need(j_, "area", ""), "area");
    needInside(spawn_, "spawn", -2.5f);
    // With less room the follow camera would start in front of the edge's
    // view screen, right over the car.
    if (!inside(spawn_ - dirOf(spawnHeading_) * kCameraRoom))
        r_.fail("spawn", fmt::format("less than {:g} m of the area behind the car: the follow "
                                     "camera needs the room",
                                     kCameraRoom));
    palette_ = n_ * 7;
    summary.number = n_;
    summary.name = name_;
    summary.place = place_;
    summary.chances = chances_;
    summary.flyOver = flyover_ > 0;
}

// ---------------------------------------------------------------- pieces
void LevelBuilder::crashPoint(Obj& o, P at, float top) {
    Obj& c = crash_.add(o.name);
    c.at(at, top + kIconHeight);
    o.component("IconData", {{"iconTargetPosition", c.path()}}, false);
}

Obj& LevelBuilder::obstacle(Obj& parent, const std::string& name, P at, float y, float heading,
                            float sx, float sy, float sz, const char* mesh,
                            const std::string& material) {
    Obj& o = parent.add(name);
    o.at(at, y).yaw(heading).scale(sx, sy, sz).tag("parkinghurdle").draw(mesh, material);
    o.box(false);
    solid(o.path(), at, heading, sx, sy, sz, y);
    crashPoint(o, at, y + sy / 2);
    return o;
}

void LevelBuilder::parkedCar(Obj& parent, const std::string& name, P at, float heading,
                             float floor) {
    // Light and bright paints: a black car reads as its own shadow from above.
    static const char* paints[] = {"parkinglevels/car_red", "parkinglevels/car_blue", "city/paint_white",
                                   "city/ochre",        "city/paint_silver", "city/paint_yellow",
                                   "city/paint_green"};
    const int k = palette_++;
    const std::string paint = paints[(k * 5 + 3) % 7];
    // The body carries the collider and, boxes only, the renderer the hit
    // flash uses (a car model's paint is its first renderer); its children
    // are in its own (scaled) units.
    constexpr float kBodyY = 0.8f, kBodyH = 0.75f;
    Obj& car = parent.add(name);
    car.at(at, floor + kBodyY).yaw(heading).scale(kCarWidth, kBodyH, kCarLength).tag("parkinghurdle");
    if (!carModels_.empty()) {
        car.box(false, 1, 1.5f / kBodyH, 1, 0, (0.9f - kBodyY) / kBodyH, 0);
        // Back to metres, on the floor.
        Obj& model = car.add("Model");
        model.fields["position"] = json::array({0, -kBodyY / kBodyH, 0});
        model.fields["scale"] = json::array({1 / kCarWidth, 1 / kBodyH, 1 / kCarLength});
        tools::stillCar(model, carModels_[static_cast<size_t>(k * 3 + 1) % carModels_.size()], paint);
        crashPoint(car, at, floor + 1.65f);
        return;
    }
    car.draw("roundedBox", paint);
    car.box(false, 1, 1.5f / kBodyH, 1, 0, (0.9f - kBodyY) / kBodyH, 0);
    car.add("Cabin")
        .at(0, (1.4f - kBodyY) / kBodyH, -0.2f / kCarLength)
        .scale(1.6f / kCarWidth, 0.5f / kBodyH, 2.2f / kCarLength)
        .draw("roundedBox", "cars/glass", false);
    for (int side = -1; side <= 1; side += 2)
        for (int end = -1; end <= 1; end += 2)
            car.add(fmt::format("Wheel{}{}", side < 0 ? "L" : "R", end < 0 ? "B" : "F"))
                .at(side * 0.45f, (0.3f - kBodyY) / kBodyH, end * 1.35f / kCarLength)
                .scale(0.26f / kCarWidth, 0.6f / kBodyH, 0.62f / kCarLength)
                .draw("roundedBox", "cars/tyre", false);
    crashPoint(car, at, floor + 1.65f);
}

void LevelBuilder::wall(Obj& parent, const std::string& name, P a, P b, float height, float y,
                        const std::string& material, bool solid) {
    const P d = b - a;
    const float len = length(d);
    Obj& w = parent.add(name);
    w.at((a + b) * 0.5f, y + height / 2).yaw(tools::yawOf(d)).scale(0.3f, height, len + 0.3f);
    w.draw("box", material);
    if (solid) {
        w.tag("parkinghurdle").box(false);
        this->solid(w.path(), (a + b) * 0.5f, tools::yawOf(d), 0.3f, height, len + 0.3f,
                    y + height / 2);
        crashPoint(w, (a + b) * 0.5f, y + height);
    }
}

void LevelBuilder::line(Obj& parent, const std::string& name, P a, P b, float y,
                        const std::string& mat) {
    const P d = b - a;
    parent.add(name)
        .at((a + b) * 0.5f, y)
        .yaw(tools::yawOf(d))
        .scale(kLineWidth, 0.01f, length(d) + kLineWidth)
        .draw("box", mat, false);
}

// ---------------------------------------------------------------- the bay
void LevelBuilder::bay() {
    const json& b = r_.need(j_, "bay", "");
    const std::string w = "bay";
    r_.keys(b, w, {"at", "heading", "width", "length", "kind", "floor"});
    const float fy = r_.number(b, "floor", w, 0.0f, 0.0f, 8.0f);
    BayShape& s = bayShape_;
    s.floor = fy;
    s.centre = r_.point(b, "at", w);
    s.d = dirOf(r_.number(b, "heading", w));
    s.kind = r_.text(b, "kind", w, std::string("forward"));
    if (s.kind != "forward" && s.kind != "reverse" && s.kind != "parallel")
        r_.fail(w, fmt::format("kind: '{}': one of forward, reverse, parallel", s.kind));
    const bool parallel = s.kind == "parallel";
    s.width = r_.number(b, "width", w, parallel ? 2.6f : 3.0f, kCarWidth + 0.4f, 6.0f);
    s.length = r_.number(b, "length", w, parallel ? 7.0f : 5.6f, kCarLength + 0.8f, 12.0f);
    needInside(s.centre, w, -1.0f);
    prop(s.kind == "forward" ? "straight-in bay" : s.kind == "reverse" ? "reverse bay"
                                                                        : "parallel bay");

    const P r = rightOf(s.d);
    const P back = s.centre + s.d * (s.length / 2), front = s.centre - s.d * (s.length / 2);
    const float hw = s.width / 2;
    bay_.name = "Bay";
    bay_.comment(fmt::format(
        "The bay ({}, {:.1f} x {:.1f} m): its lines light one by one; touching Target "
        "(tag park) completes the level.",
        s.kind, s.width, s.length));
    Obj& lines = bay_.add("Lines");
    json lineRefs = json::array();
    auto bayLine = [&](const std::string& n, P a, P c) {
        line(lines, n, a, c, fy + kBayLineY, "parkinglevels/bay_line");
        lines.children.back()->inactive();
        lineRefs.push_back(lines.children.back()->path());
    };
    // A perpendicular bay is open towards the aisle; a parallel one towards the
    // lane on its left, with the kerb line on its right.
    if (parallel)
        bayLine("Line0", front + r * hw, back + r * hw);
    else
        bayLine("Line0", front - r * hw, back - r * hw);
    if (parallel) {
        bayLine("Line1", back - r * hw, back + r * hw);
        bayLine("Line2", front - r * hw, front + r * hw);
    } else {
        bayLine("Line1", back - r * hw, back + r * hw);
        bayLine("Line2", back + r * hw, front + r * hw);
    }
    Obj& rings = bay_.add("GreenRings");
    rings.at(s.centre, fy + 0.014f)
        .yaw(tools::yawOf(s.d))
        .scale(s.width - 0.5f, 0.005f, s.length - 0.5f)
        .draw("box", "parkinglevels/bay_fill", false);
    // The target stands just inside the bay's far end; a car touches it with
    // its front (driven in) or its rear (reversed in) once it is wholly in.
    Obj& target = bay_.add("Target");
    target.at(back - s.d * 0.3f, fy + 0.85f)
        .yaw(tools::yawOf(s.d))
        .tag("park")
        .box(false, std::min(s.width - 0.8f, 1.6f), 1.1f, 0.3f);
    Obj& marker = bay_.add("FinalPoint");
    marker.at(s.centre, fy);
    marker.comment("The bay marker over the bay; hidden at completion.");
    marker.add("Arrow").at(0, 2.6f, 0).euler(180, 0, 0).scale(0.9f, 0.9f, 0.9f).draw(
        "cone", "parkinglevels/marker", false);
    marker.add("Stem").at(0, 3.4f, 0).scale(0.35f, 0.9f, 0.35f).draw("box", "parkinglevels/marker",
                                                                     false);
    marker.component("Rotate", {{"rotationAxis", 1}, {"RotationSpeed", 60}, {"rotate", true}});
    bay_.component("ParkingArea", {{"parkingLines", lineRefs}, {"greenRings", "Bay/GreenRings"}});
}

// Rows of painted bays with cars in all but the empty ones.
void LevelBuilder::rows() {
    const json& list = r_.list(j_, "rows");
    int carNo = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const json& row = list[i];
        const std::string w = fmt::format("rows[{}]", i);
        r_.keys(row, w, {"from", "heading", "count", "width", "length", "empty", "parallel", "floor"});
        const float fy = r_.number(row, "floor", w, 0.0f, 0.0f, 8.0f);
        const P from = r_.point(row, "from", w);
        const float heading = r_.number(row, "heading", w);
        const int count = r_.whole(row, "count", w, std::nullopt, 1, 30);
        const bool parallel = r_.flag(row, "parallel", w, false);
        const float width = r_.number(row, "width", w, parallel ? 2.6f : 3.0f, 2.2f, 6.0f);
        const float len = r_.number(row, "length", w, parallel ? 7.0f : 5.6f, 4.8f, 12.0f);
        std::set<int> empty;
        for (const json& e : r_.list(row, "empty")) {
            if (!e.is_number_integer() || e.get<int>() < 0 || e.get<int>() >= count)
                r_.fail(w, fmt::format("empty: {} is not a bay of the row", e.dump()));
            empty.insert(e.get<int>());
        }
        const P d = dirOf(heading), r = rightOf(d);
        // Bays follow one another to the right of the heading (along the kerb
        // for a parallel row, where the heading is the cars' own).
        const P step = parallel ? d * len : r * width;
        Obj& paint = place0_.add(fmt::format("Row{}", i));
        for (int k = 0; k < count; ++k) {
            const P c = from + step * static_cast<float>(k);
            const P back = c + d * (len / 2), front = c - d * (len / 2);
            if (parallel) {
                line(paint, fmt::format("End{}", k), back - r * (width / 2), back + r * (width / 2),
                     fy + kLineY, "parkinglevels/line");
            } else {
                line(paint, fmt::format("Side{}", k), front - r * (width / 2),
                     back - r * (width / 2), fy + kLineY, "parkinglevels/line");
                if (k == count - 1)
                    line(paint, fmt::format("Side{}", k + 1), front + r * (width / 2),
                         back + r * (width / 2), fy + kLineY, "parkinglevels/line");
            }
            if (!empty.count(k)) {
                needInside(c, w, 0);
                parkedCar(obstacles_, fmt::format("ParkedCar{}", carNo++), c + d * 0.15f,
                          heading + ((k + static_cast<int>(i)) % 3 == 0 ? 180.0f : 0.0f), fy);
            }
        }
        if (parallel)
            line(paint, "Kerb", from - d * (len / 2) - r * (width / 2),
                 from + step * static_cast<float>(count - 1) + d * (len / 2) - r * (width / 2),
                 fy + kLineY, "parkinglevels/line");
    }
}

void LevelBuilder::loose() {
    int carNo = 100;
    for (size_t i = 0; i < r_.list(j_, "cars").size(); ++i) {
        const json& c = r_.list(j_, "cars")[i];
        const std::string w = fmt::format("cars[{}]", i);
        if (!c.is_array() || (c.size() != 3 && c.size() != 4) || !c[2].is_number() ||
            (c.size() == 4 && !c[3].is_number()))
            r_.fail(w, "expected [x, z, heading] or [x, z, heading, floor height]");
        const P p = r_.point(json::array({c[0], c[1]}), w);
        needInside(p, w);
        parkedCar(obstacles_, fmt::format("Car{}", carNo++ - 100), p, c[2].get<float>(),
                  c.size() == 4 ? c[3].get<float>() : 0.0f);
    }
    const json& cones = r_.list(j_, "cones");
    for (size_t i = 0; i < cones.size(); ++i) {
        const std::string w = fmt::format("cones[{}]", i);
        const P p = r_.point(cones[i], w);
        needInside(p, w);
        cone(p);
    }
    const json& walls = r_.list(j_, "walls");
    for (size_t i = 0; i < walls.size(); ++i) {
        const json& e = walls[i];
        const std::string w = fmt::format("walls[{}]", i);
        if (!e.is_array() || (e.size() != 4 && e.size() != 5))
            r_.fail(w, "expected [x0, z0, x1, z1] or [x0, z0, x1, z1, floor height]");
        for (const json& v : e)
            if (!v.is_number()) r_.fail(w, "expected numbers");
        const P a{e[0].get<float>(), e[1].get<float>()}, b{e[2].get<float>(), e[3].get<float>()};
        if (length(b - a) < 0.5f) r_.fail(w, "a wall needs half a metre at least");
        needInside(a, w, 0.5f);
        needInside(b, w, 0.5f);
        const float y = e.size() == 5 ? e[4].get<float>() : 0.0f;
        wall(obstacles_, fmt::format("Wall{}", i), a, b, 1.1f, y, "parkinglevels/wall");
    }
    const json& pillars = r_.list(j_, "pillars");
    for (size_t i = 0; i < pillars.size(); ++i) {
        const std::string w = fmt::format("pillars[{}]", i);
        const P p = r_.point(pillars[i], w);
        needInside(p, w);
        Obj& o = obstacle(obstacles_, fmt::format("Pillar{}", i), p, 1.6f, 0, 0.6f, 3.2f, 0.6f,
                          "box", "parkinglevels/pillar");
        o.add("Band").at(0, -0.38f, 0).scale(1.02f, 0.12f, 1.02f).draw("box",
                                                                       "parkinglevels/hazard_band",
                                                                       false);
    }
}

void LevelBuilder::cone(P p) {
    Obj& c = obstacles_.add(fmt::format("Cone{}", cones_++));
    c.at(p, 0.38f).scale(0.5f, 0.76f, 0.5f).tag("parkinghurdle").draw("cone", "city/cone");
    c.box(false, 0.8f, 1, 0.8f);
    solid(c.path(), p, 0, 0.4f, 0.76f, 0.4f, 0.38f);
    c.add("Band").at(0, 0.1f, 0).scale(0.72f, 0.12f, 0.72f).draw("cylinder", "parkinglevels/line",
                                                                 false);
    crashPoint(c, p, 0.76f);
}

// Cones lining a leg on both sides, `width` apart, wherever no other part of
// the drive comes nearer than the lane's own half.
void LevelBuilder::coneLanes() {
    const json& list = r_.list(j_, "coneLanes");
    std::vector<P> dense;
    for (const auto& leg : legPoints_)
        for (size_t i = 0; i + 1 < leg.size(); ++i) {
            const float l = length(leg[i + 1] - leg[i]);
            for (float m = 0; m < l; m += 0.25f) dense.push_back(leg[i] + unit(leg[i + 1] - leg[i]) * m);
        }
    std::vector<P> placed;
    for (size_t i = 0; i < list.size(); ++i) {
        const json& e = list[i];
        const std::string w = fmt::format("coneLanes[{}]", i);
        r_.keys(e, w, {"leg", "width", "every"});
        const int leg = r_.whole(e, "leg", w, std::nullopt, 0, static_cast<int>(legPoints_.size()) - 1);
        const float width = r_.number(e, "width", w, std::nullopt, kCarWidth + 0.8f, 8.0f);
        const float every = r_.number(e, "every", w, 3.0f, 1.0f, 10.0f);
        const std::vector<P>& pts = legPoints_[static_cast<size_t>(leg)];
        if (pts.size() < 2) r_.fail(w, "leg: that step drives nowhere");
        float next = 0, walked = 0;
        for (size_t k = 0; k + 1 < pts.size(); ++k) {
            const P d = unit(pts[k + 1] - pts[k]);
            const float l = length(pts[k + 1] - pts[k]);
            for (; next <= walked + l; next += every) {
                const P c = pts[k] + d * (next - walked);
                for (int side = -1; side <= 1; side += 2) {
                    const P p = c + rightOf(d) * (side * width / 2);
                    bool clear = inside(p, -0.6f);
                    for (const P& q : dense) clear = clear && length(q - p) >= width / 2 - 0.05f;
                    for (const P& q : placed) clear = clear && length(q - p) >= 1.0f;
                    const P rel = p - bayShape_.centre;
                    if (std::fabs(dot(rel, bayShape_.d)) < bayShape_.length / 2 + 0.6f &&
                        std::fabs(dot(rel, rightOf(bayShape_.d))) < bayShape_.width / 2 + 0.6f)
                        clear = false;
                    if (!clear) continue;
                    placed.push_back(p);
                    cone(p);
                }
            }
            walked += l;
        }
    }
}

// Upper floors: a slab to drive on, edged by walls where the description says.
void LevelBuilder::decks() {
    const json& list = r_.list(j_, "decks");
    for (size_t i = 0; i < list.size(); ++i) {
        const json& d = list[i];
        const std::string w = fmt::format("decks[{}]", i);
        r_.keys(d, w, {"area", "height"});
        const auto a = r_.rect(r_.need(d, "area", w), w + ": area");
        const float h = r_.number(d, "height", w, std::nullopt, 1.5f, 8.0f);
        const float sx = a[2] - a[0], sz = a[3] - a[1];
        Obj& deck = place0_.add(fmt::format("Deck{}", i));
        deck.at((a[0] + a[2]) / 2, h - 0.15f, (a[1] + a[3]) / 2)
            .scale(sx, 0.3f, sz)
            .draw("box", "parkinglevels/deck");
        deck.box(false);
        deck.comment(fmt::format("An upper floor {:.1f} m up.", h));
        // Columns under the slab's corners (outside the drive).
        int k = 0;
        for (float x : {a[0] + 0.4f, a[2] - 0.4f})
            for (float z : {a[1] + 0.4f, a[3] - 0.4f})
                place0_.add(fmt::format("Deck{}Column{}", i, k++))
                    .at(x, (h - 0.3f) / 2, z)
                    .scale(0.5f, h - 0.3f, 0.5f)
                    .draw("box", "parkinglevels/pillar")
                    .layer(kViewLayer)
                    .box(true);  // out of the drive, but in the camera's way
    }
}

// ---------------------------------------------------------------- moving props
// The countdown a gate or barrier shows while the way is open: off until then.
void stopwatch(Obj& prop, float x, float y) {
    Obj& watch = prop.add("Stopwatch");
    watch.at(x, y, 0).inactive();
    watch.add("Face").scale(0.6f, 0.6f, 0.08f).euler(0, 180, 0).draw(
        "box", "parkinglevels/stopwatch", false);
}

void LevelBuilder::gates() {
    const json& list = r_.list(j_, "gates");
    for (size_t i = 0; i < list.size(); ++i) {
        const json& g = list[i];
        const std::string w = fmt::format("gates[{}]", i);
        r_.keys(g, w, {"at", "heading", "width", "up", "down", "speed", "floor"});
        const float fy = r_.number(g, "floor", w, 0.0f, 0.0f, 8.0f);
        const P at = r_.point(g, "at", w);
        needInside(at, w);
        const float heading = r_.number(g, "heading", w);
        const float width = r_.number(g, "width", w, 4.0f, 2.5f, 8.0f);
        const int up = r_.whole(g, "up", w, 6, 2, 30);
        const int down = r_.whole(g, "down", w, 4, 1, 30);
        const float speed = r_.number(g, "speed", w, 90.0f, 20.0f, 360.0f);
        const std::string name = fmt::format("Gate{}", i);
        Obj& gate = props_.add(name);
        gate.at(at, fy).yaw(heading);
        gate.comment(fmt::format("A boom gate: open {} s (countdown showing), closed {} s.", up, down));
        const P r = rightOf(dirOf(heading));
        // The post on the left of the way in, then the boom hinged on it.
        Obj& post = gate.add("Post");
        post.at(-width / 2 - 0.35f, 0.6f, 0).scale(0.5f, 1.2f, 0.5f).tag("parkinghurdle");
        post.draw("box", "parkinglevels/gate_post").box(false);
        crashPoint(post, at - r * (width / 2 + 0.35f), fy + 1.2f);
        solid(post.path(), at - r * (width / 2 + 0.35f), heading, 0.5f, 1.2f, 0.5f, fy + 0.6f);
        Obj& pole = gate.add("Pole");
        pole.at(-width / 2 - 0.1f, 1.0f, 0).tag("parkinghurdle");
        pole.box(false, width + 0.2f, 0.16f, 0.16f, width / 2 + 0.1f, 0, 0);
        for (int s = 0; s < 4; ++s)
            pole.add(fmt::format("Boom{}", s))
                .at((width + 0.2f) * (static_cast<float>(s) + 0.5f) / 4, 0, 0)
                .scale((width + 0.2f) / 4, 0.12f, 0.12f)
                .draw("box", s % 2 ? "parkinglevels/boom_white" : "parkinglevels/boom_red", false);
        crashPoint(pole, at, fy + 1.1f);
        gate.add("UpperPoint").at(-width / 2 - 0.1f, 1.0f, 0).euler(0, 0, 80);
        gate.add("LowerPoint").at(-width / 2 - 0.1f, 1.0f, 0);
        stopwatch(gate, -width / 2 - 0.35f, 1.75f);
        gate.component("ParkingGate", {{"pole", gate.path() + "/Pole"},
                                       {"upperPoint", gate.path() + "/UpperPoint"},
                                       {"lowerPoint", gate.path() + "/LowerPoint"},
                                       {"upTime", up},
                                       {"downTime", down},
                                       {"rotationSpeed", speed},
                                       {"stopwatch", gate.path() + "/Stopwatch"}});
        propRefs_[name] = {"gate", gate.path(), gate.path() + "/Pole", gate.path() + "/UpperPoint",
                           "", 0};
        prop("boom gate");
    }
}

void LevelBuilder::barriers() {
    const json& list = r_.list(j_, "barriers");
    for (size_t i = 0; i < list.size(); ++i) {
        const json& b = list[i];
        const std::string w = fmt::format("barriers[{}]", i);
        r_.keys(b, w, {"at", "heading", "width", "up", "down", "speed", "countdown", "floor"});
        const float fy = r_.number(b, "floor", w, 0.0f, 0.0f, 8.0f);
        const P at = r_.point(b, "at", w);
        needInside(at, w);
        const float heading = r_.number(b, "heading", w);
        const float width = r_.number(b, "width", w, 4.0f, 2.5f, 8.0f);
        const int up = r_.whole(b, "up", w, 4, 1, 30);
        const int down = r_.whole(b, "down", w, 6, 2, 30);
        const float speed = r_.number(b, "speed", w, 1.2f, 0.2f, 10.0f);
        const bool countdown = r_.flag(b, "countdown", w, true);
        const std::string name = fmt::format("Barrier{}", i);
        Obj& bar = props_.add(name);
        bar.at(at, fy).yaw(heading);
        bar.comment(fmt::format("A rising barrier: down {} s{}, up {} s.", down,
                                countdown ? " (countdown showing)" : "", up));
        // The body starts raised (blocking), as the barrier's own start expects.
        Obj& body = bar.add("StoppingBarrier");
        body.at(0, 0.4f, 0).scale(width, 0.8f, 0.45f).tag("parkinghurdle");
        body.draw("box", "parkinglevels/barrier").box(false);
        body.add("Stripe").at(0, 0.2f, 0).scale(1.01f, 0.2f, 1.05f).draw(
            "box", "parkinglevels/hazard_band", false);
        crashPoint(body, at, fy + 0.8f);
        bar.add("UpperPoint").at(0, 0.4f, 0);
        bar.add("LowerPoint").at(0, -0.42f, 0);
        // Housings on both sides of the way.
        for (int s = -1; s <= 1; s += 2) {
            Obj& h = bar.add(s < 0 ? "HousingLeft" : "HousingRight");
            h.at(s * (width / 2 + 0.35f), 0.5f, 0).scale(0.45f, 1.0f, 0.6f).tag("parkinghurdle");
            h.draw("box", "parkinglevels/gate_post").box(false);
            crashPoint(h, at + rightOf(dirOf(heading)) * (s * (width / 2 + 0.35f)), fy + 1.0f);
            solid(h.path(), at + rightOf(dirOf(heading)) * (s * (width / 2 + 0.35f)), heading,
                  0.45f, 1.0f, 0.6f, fy + 0.5f);
        }
        stopwatch(bar, -width / 2 - 0.35f, 1.45f);
        bar.component("StoppingBarrier", {{"mainObj", bar.path() + "/StoppingBarrier"},
                                          {"upperPoint", bar.path() + "/UpperPoint"},
                                          {"lowerPoint", bar.path() + "/LowerPoint"},
                                          {"upTime", up},
                                          {"downTime", down},
                                          {"movingSpeed", speed},
                                          {"stopwatch", bar.path() + "/Stopwatch"},
                                          {"activeStopwatch", countdown}});
        propRefs_[name] = {"barrier", bar.path(), bar.path() + "/StoppingBarrier",
                           bar.path() + "/LowerPoint", "", 0};
        prop("rising barrier");
    }
}

void LevelBuilder::lifts() {
    const json& list = r_.list(j_, "lifts");
    for (size_t i = 0; i < list.size(); ++i) {
        const json& l = list[i];
        const std::string w = fmt::format("lifts[{}]", i);
        r_.keys(l, w, {"at", "heading", "rise", "width", "length", "speed", "wait"});
        const P at = r_.point(l, "at", w);
        needInside(at, w);
        const float heading = r_.number(l, "heading", w);
        const float rise = r_.number(l, "rise", w, std::nullopt, 1.5f, 8.0f);
        const float width = r_.number(l, "width", w, 3.4f, 2.6f, 6.0f);
        const float len = r_.number(l, "length", w, 6.6f, 5.4f, 10.0f);
        const float speed = r_.number(l, "speed", w, 1.2f, 0.3f, 5.0f);
        const int wait = r_.whole(l, "wait", w, 6, 2, 30);
        const std::string name = fmt::format("Lift{}", i);
        // The stops stay where they are while the lift moves between them.
        Obj& bottom = stops_.add(name + "Bottom");
        bottom.at(at, 0).yaw(heading);
        Obj& top = stops_.add(name + "Top");
        top.at(at, rise).yaw(heading);
        Obj& lift = props_.add(name);
        lift.at(at, 0).yaw(heading);
        lift.comment(fmt::format("A lift between the floor and {:.1f} m: it starts when a car "
                                 "stands wholly on it, and waits {} s after a trip.",
                                 rise, wait));
        lift.add("Platform").at(0, -0.13f, 0).scale(width, 0.3f, len).draw(
            "box", "parkinglevels/lift_floor").box(false);
        json stripes = json::array();
        for (int s = -1; s <= 1; s += 2) {
            Obj& st = lift.add(s < 0 ? "StripeLeft" : "StripeRight");
            st.at(s * (width / 2 - 0.2f), 0.025f, 0).scale(0.4f, 0.01f, len - 0.1f);
            st.draw("box", "parkinglevels/lift_stripes", false);
            st.component("textureMoving", {{"horizontalScrollSpeed", 0.0f},
                                           {"verticalScrollSpeed", 0.25f}});
            stripes.push_back(st.path() + "#MeshRenderer");
        }
        // Rails along both sides keep the car on the platform (not obstacles:
        // they do not cost a chance, so a scrape while riding is forgiven).
        for (int s = -1; s <= 1; s += 2) {
            Obj& rail = lift.add(s < 0 ? "RailLeft" : "RailRight");
            rail.at(s * (width / 2 + 0.1f), 0.45f, 0)
                .scale(0.12f, 0.9f, len)
                .draw("box", "parkinglevels/lift_rail", false)
                .box(false);
            // The car meets them at either stop.
            const P c = at + rightOf(dirOf(heading)) * (s * (width / 2 + 0.1f));
            for (float y : {0.0f, rise}) solid(rail.path(), c, heading, 0.12f, 0.9f, len, y + 0.45f);
        }
        Obj& zone = lift.add("ElevatorTrigger");
        zone.at(0, 0.9f, 0).tag("parkinghurdle").box(true, width - 0.6f, 1.6f, len - 1.8f);
        for (int s = -1; s <= 1; s += 2) {
            Obj& side = lift.add("ElevatorSideColliders");
            side.at(0, 0.9f, s * (len / 2)).tag("parkinghurdle").box(true, width, 1.6f, 1.6f);
        }
        lift.component("ElevatorController", {{"originalPoint", bottom.path()},
                                              {"finalPoint", top.path()},
                                              {"stripes", stripes},
                                              {"movingSpeed", speed},
                                              {"rotationSpeed", 30.0f},
                                              {"waitingTime", wait}});
        propRefs_[name] = {"lift", lift.path(), lift.path(), top.path(), "", 0, rise};
        prop("lift");
    }
}

void LevelBuilder::turntables() {
    const json& list = r_.list(j_, "turntables");
    for (size_t i = 0; i < list.size(); ++i) {
        const json& t = list[i];
        const std::string w = fmt::format("turntables[{}]", i);
        r_.keys(t, w, {"at", "heading", "radius", "turn"});
        const P at = r_.point(t, "at", w);
        needInside(at, w);
        const float heading = r_.number(t, "heading", w);
        const float radius = r_.number(t, "radius", w, 4.0f, 3.0f, 8.0f);
        const float turn = r_.number(t, "turn", w, 90.0f, -180.0f, 180.0f);
        const std::string name = fmt::format("Turntable{}", i);
        Obj& table = props_.add(name);
        table.at(at, 0);
        table.comment(fmt::format(
            "A turntable with a lane between two rails: at rest the lane lies at {:.0f} "
            "degrees; hold the turn control and drag to line it up, let go and it swings back.",
            heading));
        table.add("Rest").yaw(heading);
        Obj& platform = table.add("Platform");
        platform.yaw(heading);
        platform.add("Disc").at(0, 0.01f, 0).scale(2 * radius, 0.012f, 2 * radius).draw(
            "cylinder", "parkinglevels/turntable", false);
        platform.add("Lane").at(0, 0.02f, 0).scale(3.0f, 0.006f, 2 * radius - 0.2f).draw(
            "box", "parkinglevels/bay_fill", false);
        for (int s = -1; s <= 1; s += 2) {
            const std::string rn = s < 0 ? "RailLeft" : "RailRight";
            Obj& rail = platform.add(rn);
            rail.at(s * 1.75f, 0.5f, 0).scale(0.3f, 1.0f, 2 * radius - 0.6f).tag("parkinghurdle");
            rail.draw("box", "parkinglevels/rail").box(false);
            // The crash marker rides on the platform with the rail.
            Obj& cp = platform.add(rn + "Icon");
            cp.at(s * 1.75f, 1.0f + kIconHeight, 0);
            rail.component("IconData", {{"iconTargetPosition", cp.path()}}, false);
        }
        table.component("RotatePlatform",
                        {{"platform", platform.path()}, {"target", table.path() + "/Rest"}});
        // The turn control: a round handle at the right of the screen, above
        // the pedals; press and drag sideways to turn.
        if (canvas_.name.empty()) {
            canvas_.name = "TurntableCanvas";
            canvas_.component("Canvas",
                              {{"referenceResolution", json::array({1920, 1080})},
                               {"matchWidthOrHeight", 1}});
        }
        Obj& control = canvas_.add(name + "Control");
        control.component("RectTransform", {{"anchorMin", json::array({1, 0.5})},
                                            {"anchorMax", json::array({1, 0.5})},
                                            {"pivot", json::array({1, 0.5})},
                                            {"anchoredPosition", json::array({-60, 180})},
                                            {"sizeDelta", json::array({260, 260})}});
        control.component("Image", {{"sprite", "parkinglevels/turn_control"}});
        control.component(
            "PointerEvents",
            {{"onPress", json::array({{{"target", table.path()},
                                       {"component", "RotatePlatform"},
                                       {"op", "Click1"}}})},
             {"onRelease", json::array({{{"target", table.path()},
                                         {"component", "RotatePlatform"},
                                         {"op", "click2"}}})}});
        propRefs_[name] = {"turntable", table.path(), platform.path(), table.path() + "/Rest",
                           control.path(), turn};
        prop("turntable");
    }
}

// ---------------------------------------------------------------- the route
void LevelBuilder::route() {
    const json& legs = r_.need(j_, "route", "");
    if (!legs.is_array() || legs.empty()) r_.fail("route", "expected a list of legs");
    // The careless drive takes a detour of its own into an obstacle: points
    // after point `after` of one leg (-1: before its first).
    size_t clipLeg = legs.size();
    int clipAfter = -1;
    std::vector<P> clipPts;
    if (const json* c = r_.get(j_, "clip")) {
        r_.keys(*c, "clip", {"leg", "after", "points"});
        clipLeg = static_cast<size_t>(
            r_.whole(*c, "leg", "clip", std::nullopt, 0, static_cast<int>(legs.size()) - 1));
        clipAfter = r_.whole(*c, "after", "clip", -1, -1, 200);
        clipPts = points(r_.need(*c, "points", "clip"), "clip: points");
        for (const P& p : clipPts) needInside(p, "clip", 1.0f);
        summary.clips = true;
    }
    P last = spawn_;
    bool haveDrive = false;
    float floor = 0;
    for (size_t k = 0; k < legs.size(); ++k) {
        const json& e = legs[k];
        const std::string w = fmt::format("route[{}]", k);
        if (!e.is_object()) r_.fail(w, "expected a leg");
        const bool fwd = e.contains("forward"), rev = e.contains("reverse");
        if (fwd || rev) {
            r_.keys(e, w, {"forward", "reverse", "speed"});
            if (fwd && rev) r_.fail(w, "a leg is forward or reverse, not both");
            const float speed = r_.number(e, "speed", w, rev ? 4.0f : 8.0f, 2.0f, 20.0f);
            const std::vector<P> pts = points(e[fwd ? "forward" : "reverse"], w);
            auto emit = [&](P p, const std::string& only) {
                needInside(p, w, 1.0f);
                // Arcs that meet share a point: keep one.
                if (!route_.empty() && length(route_.back().p - p) < 0.05f &&
                    route_.back().only == only && route_.back().reverse == rev)
                    return;
                Waypoint wp;
                wp.p = p;
                wp.reverse = rev;
                wp.speed = speed;
                wp.only = only;
                wp.floor = floor;
                route_.push_back(wp);
            };
            if (k == clipLeg && clipAfter >= static_cast<int>(pts.size()))
                r_.fail("clip", fmt::format("after: the leg has {} points", pts.size()));
            if (k == clipLeg && clipAfter < 0)
                for (const P& p : clipPts) emit(p, "careless");
            for (size_t i = 0; i < pts.size(); ++i) {
                emit(pts[i], "");
                if (k == clipLeg && static_cast<int>(i) == clipAfter)
                    for (const P& p : clipPts) emit(p, "careless");
            }
            std::vector<P> legPts{last};
            for (const P& p : pts) {
                summary.metres += length(p - last);
                last = p;
                legPts.push_back(p);
            }
            legPoints_.push_back(std::move(legPts));
            haveDrive = true;
            continue;
        }
        // A step at the end of the leg before it: the car stands there.
        std::string kind, action;
        if (e.contains("wait")) kind = "wait", action = "waitOpen";
        if (e.contains("ride")) kind = "ride", action = "ride";
        if (e.contains("turn")) kind = "turn", action = "turn";
        if (kind.empty()) r_.fail(w, "expected forward, reverse, wait, ride or turn");
        r_.keys(e, w, {kind.c_str()});
        if (!haveDrive) r_.fail(w, fmt::format("{}: drive to where the car stands first", kind));
        legPoints_.push_back({last});
        const std::string name = r_.text(e, kind.c_str(), w);
        auto it = propRefs_.find(name);
        if (it == propRefs_.end()) r_.fail(w, fmt::format("{}: no prop '{}'", kind, name));
        const PropRef& p = it->second;
        const bool fits = (kind == "wait" && (p.kind == "gate" || p.kind == "barrier")) ||
                          (kind == "ride" && p.kind == "lift") ||
                          (kind == "turn" && p.kind == "turntable");
        if (!fits) r_.fail(w, fmt::format("{}: '{}' is a {}", kind, name, p.kind));
        // The step belongs to the last point driven to.
        Waypoint& at = route_.back();
        if (!at.action.empty()) r_.fail(w, "one step a point: drive on first");
        if (!at.only.empty()) r_.fail(w, "a step needs a point of both drives before it");
        at.action = action;
        at.moving = p.moving;
        at.open = p.open;
        at.control = p.control;
        at.degrees = p.degrees;
        if (kind == "ride") floor = floor > 0 ? 0.0f : p.rise;
    }
    if (!route_.back().action.empty()) r_.fail("route", "the last leg drives into the bay");
    // The last point is in the bay: the car creeps to the target from there.
    const P end = route_.back().p;
    const P rel = end - bayShape_.centre;
    const P d = bayShape_.d;
    if (std::fabs(dot(rel, d)) > bayShape_.length / 2 + 0.01f ||
        std::fabs(dot(rel, rightOf(d))) > bayShape_.width / 2 + 0.01f)
        r_.fail("route", fmt::format("the last point ({}, {}) is not in the bay", end.x, end.z));
    route_.back().action = "bay";
}

// The careful drive swept with the car's outline (a margin round it for the
// autopilot's way of following): nothing solid may lie in it but the bay's
// target at its very end. Headings follow the legs, backwards on a reverse one.
void LevelBuilder::checkClearance() {
    constexpr float kMargin = 0.2f;
    P from = spawn_;
    float heading = spawnHeading_;
    for (size_t i = 0; i < route_.size(); ++i) {
        const Waypoint& w = route_[i];
        if (w.only == "careless") continue;
        const P d = w.p - from;
        const float len = length(d);
        if (len > 1e-3f) heading = tools::yawOf(w.reverse ? d * -1.0f : d);
        const bool last = i + 1 == route_.size();
        // Into the bay the car stops at the target: sweep no further than it touches.
        const float end = last ? std::max(0.0f, len - 0.9f) : len;
        for (float m = 0; m <= end + 1e-4f; m += 0.1f) {
            const P c = len > 1e-3f ? from + d * (m / len) : w.p;
            const Solid car{"car", c, heading, kCarWidth / 2 + kMargin, kDriveLength / 2 + kMargin,
                            w.floor + 0.2f, w.floor + 1.6f};
            for (const Solid& s : solids_) {
                if (s.y1 < car.y0 || s.y0 > car.y1 || !overlap(car, s)) continue;
                r_.fail("route", fmt::format("the car comes within {} m of '{}' at ({:.1f}, {:.1f}) "
                                             "on the way to point {}",
                                             kMargin, s.name, c.x, c.z, i));
            }
            if (len <= 1e-3f) break;
        }
        from = w.p;
    }
}

// ---------------------------------------------------------------- the fly-over
void LevelBuilder::flyOver() {
    if (flyover_ == 0) return;
    flyRoot_.name = "FlyOver";
    flyRoot_.comment("The opening camera fly-over: the camera rides each rig's Mount.");
    const P centre{(area_[0] + area_[2]) / 2, (area_[1] + area_[3]) / 2};
    const float span = std::max(area_[2] - area_[0], area_[3] - area_[1]);
    const P toBay = unit(bayShape_.centre - spawn_);
    // First path: from high over the far side, round the place to the bay.
    std::vector<std::array<float, 3>> one, two;
    const P far = centre + (centre - spawn_) * 0.6f;
    one.push_back({far.x, 18, far.z});
    one.push_back({centre.x + span * 0.45f, 14, centre.z});
    one.push_back({bayShape_.centre.x - toBay.x * 6, 8, bayShape_.centre.z - toBay.z * 6});
    one.push_back({bayShape_.centre.x - toBay.x * 2, 6, bayShape_.centre.z - toBay.z * 2});
    // Second: from the bay back to the car, low.
    const P back = spawn_ - dirOf(spawnHeading_) * 7.0f;
    two.push_back({bayShape_.centre.x, 6, bayShape_.centre.z});
    two.push_back({(bayShape_.centre.x + spawn_.x) / 2, 5, (bayShape_.centre.z + spawn_.z) / 2});
    two.push_back({back.x, 3.5f, back.z});
    auto rig = [&](int k, const std::vector<std::array<float, 3>>& pts, const char* onEnd) {
        Obj& path = flyRoot_.add(fmt::format("Path{}", k));
        json list = json::array();
        for (const auto& p : pts) list.push_back(vec3(p[0], p[1], p[2]));
        path.component("SplinePath", {{"points", list}});
        Obj& r = flyRoot_.add(fmt::format("Rig{}", k));
        r.at(pts.front()[0], pts.front()[1], pts.front()[2]);
        r.add("Mount").euler(22, 0, 0);
        r.component("PathFollower",
                    {{"path", path.path() + "#SplinePath"},
                     {"speed", 7},
                     {"faceAlong", true},
                     {"onEnd", json::array({{{"target", "LevelScript"},
                                             {"component", "ParkingLevelScript"},
                                             {"op", onEnd}}})}},
                    false);
    };
    rig(1, one, flyover_ == 2 ? "CamAnimObj2" : "CallSplineEnd");
    if (flyover_ == 2) rig(2, two, "CallSplineEnd");
}

// ---------------------------------------------------------------- the place
// What makes it a place: its edge, and what stands beyond it.
void LevelBuilder::place() {
    place0_.name = "Place";
    const float x0 = area_[0], z0 = area_[1], x1 = area_[2], z1 = area_[3];
    const P c00{x0, z0}, c10{x1, z0}, c11{x1, z1}, c01{x0, z1};
    const bool yard = place_ == "yard", multi = place_ == "multistorey";
    const float h = yard ? 2.2f : multi ? 1.1f : 0.7f;
    const std::string mat = yard ? "parkinglevels/brick" : multi ? "parkinglevels/wall"
                                                                 : "parkinglevels/kerb";
    place0_.comment(fmt::format("A {} ({:.0f} x {:.0f} m), walled round.",
                                yard ? "loading yard" : multi ? "multi-storey car park floor"
                                                               : "car park",
                                x1 - x0, z1 - z0));
    Obj& edge = place0_.add("Edge");
    wall(edge, "South", c00, c10, h, 0, mat);
    wall(edge, "East", c10, c11, h, 0, mat);
    wall(edge, "North", c11, c01, h, 0, mat);
    wall(edge, "West", c01, c00, h, 0, mat);
    // The follow camera stays inside the place: behind the edge it would look
    // at the wall (a yard's is taller than the car) or into the columns,
    // warehouse and trees beyond it, so the edge stops its view up high.
    Obj& view = place0_.add("ViewEdge");
    view.comment("View-only screens along the edge: the follow camera comes in in front of them.");
    const P corners[] = {c00, c10, c11, c01};
    const char* sides[] = {"South", "East", "North", "West"};
    for (int i = 0; i < 4; ++i) {
        const P a = corners[i], b = corners[(i + 1) % 4];
        view.add(sides[i])
            .at((a + b) * 0.5f, kViewHeight / 2)
            .yaw(tools::yawOf(b - a))
            .scale(0.3f, kViewHeight, length(b - a) + 0.3f)
            .layer(kViewLayer)
            .box(true);
    }
    Obj& around = place0_.add("Around");
    const float cx = (x0 + x1) / 2, cz = (z0 + z1) / 2;
    if (yard) {
        // The warehouse along the north side with its loading doors, and
        // containers stacked beyond the east wall.
        around.add("Warehouse").at(cx, 4.0f, z1 + 6.5f).scale(x1 - x0 + 6, 8.0f, 12.0f).draw(
            "box", "parkinglevels/warehouse");
        for (int d = 0; d < 4; ++d)
            around.add(fmt::format("Door{}", d))
                .at(x0 + (x1 - x0) * (static_cast<float>(d) + 0.5f) / 4, 1.8f, z1 + 0.45f)
                .scale(3.2f, 3.4f, 0.1f)
                .draw("box", "parkinglevels/door");
        const char* mats[] = {"parkinglevels/container_blue", "parkinglevels/container_red",
                              "parkinglevels/container_green"};
        for (int k = 0; k < 6; ++k)
            around.add(fmt::format("Container{}", k))
                .at(x1 + 3.0f + static_cast<float>(k / 3) * 2.8f, 1.3f + (k % 3 == 2 ? 2.6f : 0),
                    z0 + 5 + static_cast<float>(k % 3 == 1) * 6.5f + static_cast<float>(k % 3) * 0.5f)
                .scale(2.5f, 2.6f, 6.1f)
                .draw("box", mats[k % 3]);
    } else if (multi) {
        // The building's frame: columns beyond the walls and a façade band.
        for (float x = x0; x <= x1 + 0.01f; x += (x1 - x0) / 4)
            for (float z : {z0 - 0.6f, z1 + 0.6f})
                around.add(fmt::format("Column{}", around.children.size()))
                    .at(x, 3.5f, z)
                    .scale(0.7f, 7.0f, 0.7f)
                    .draw("box", "parkinglevels/pillar");
        for (float z : {z0 - 0.6f, z1 + 0.6f})
            around.add(fmt::format("Band{}", around.children.size()))
                .at(cx, 6.6f, z)
                .scale(x1 - x0 + 0.7f, 0.8f, 0.5f)
                .draw("box", "parkinglevels/wall");
        around.add("Sign").at(x0 - 0.5f, 2.4f, cz).scale(0.1f, 1.2f, 1.2f).draw(
            "box", "parkinglevels/sign_p");
    } else {
        // Lamps and trees round an open-air car park, and its sign.
        int k = 0;
        for (const P& c : {c00, c10, c11, c01}) {
            const P out = unit(c - P{cx, cz}) * 1.4f;
            Obj& lamp = around.add(fmt::format("Lamp{}", k++));
            lamp.at(c + out, 0);
            lamp.add("Post").at(0, 2.5f, 0).scale(0.15f, 5.0f, 0.15f).draw("cylinder",
                                                                           "city/lamp_post");
            lamp.add("Head").at(0, 5.0f, 0).scale(0.6f, 0.2f, 0.6f).draw("box", "city/lamp_head",
                                                                         false);
        }
        for (float x = x0 + 3; x < x1 - 1; x += 7)
            for (float z : {z0 - 3.0f, z1 + 3.0f}) {
                Obj& tree = around.add(fmt::format("Tree{}", k++));
                tree.at(x, 0, z);
                tree.add("Trunk").at(0, 1.0f, 0).scale(0.35f, 2.0f, 0.35f).draw("cylinder",
                                                                              "city/tree_trunk");
                tree.add("Leaves").at(0, 3.0f, 0).scale(2.6f, 2.6f, 2.6f).draw(
                    "sphere", k % 2 ? "city/tree_leaves" : "city/tree_leaves_dark");
            }
        around.add("Sign").at(x0 - 1.2f, 2.0f, cz).scale(0.1f, 1.2f, 1.2f).draw(
            "box", "parkinglevels/sign_p");
        around.add("SignPost").at(x0 - 1.2f, 0.7f, cz).scale(0.1f, 1.4f, 0.1f).draw(
            "box", "city/lamp_post");
    }
}

// ---------------------------------------------------------------- the level
json LevelBuilder::build() {
    readHead();
    bay_.name = "Bay";
    obstacles_.name = "Obstacles";
    obstacles_.comment("Everything a hit costs a chance on, each with its crash marker point.");
    props_.name = "Props";
    crash_.name = "CrashPoints";
    crash_.comment("Where the crash marker of each obstacle is placed, named after it.");
    stops_.name = "LiftStops";
    place();
    bay();
    rows();
    loose();
    decks();
    gates();
    barriers();
    lifts();
    turntables();
    route();
    coneLanes();
    checkClearance();
    flyOver();

    json wps = json::array();
    for (const Waypoint& w : route_) {
        json e = {{"position", vec3(w.p.x, 0, w.p.z)}, {"speed", round3(w.speed)}};
        if (w.reverse) e["reverse"] = true;
        if (!w.action.empty()) e["action"] = w.action;
        if (!w.moving.empty()) e["moving"] = w.moving;
        if (!w.open.empty()) e["open"] = w.open;
        if (!w.control.empty()) e["control"] = w.control;
        if (w.degrees != 0) e["degrees"] = w.degrees;
        if (!w.only.empty()) e["only"] = w.only;
        wps.push_back(std::move(e));
    }
    Obj route;
    route.name = "ParkingRoute";
    route.comment("The parking autopilot's legs from the spawn into the bay (docs/parking_levels.md).");
    route.component("ParkingRoute", {{"waypoints", std::move(wps)}});

    Obj script;
    script.name = "LevelScript";
    script.component("ParkingLevelScript",
                     {{"camAnimateObj", flyover_ > 0 ? json("FlyOver/Rig1") : json(nullptr)},
                      {"camAnimateObj2", flyover_ > 1 ? json("FlyOver/Rig2") : json(nullptr)},
                      {"tutorial", flyover_ > 0},
                      {"chances", chances_},
                      {"finalPoint", "Bay/FinalPoint"}});

    json objects = json::array();
    objects.push_back(script.toJson());
    objects.push_back(bay_.toJson());
    objects.push_back(place0_.toJson());
    objects.push_back(obstacles_.toJson());
    if (!props_.children.empty()) objects.push_back(props_.toJson());
    if (!stops_.children.empty()) objects.push_back(stops_.toJson());
    objects.push_back(crash_.toJson());
    objects.push_back(route.toJson());
    if (!flyRoot_.name.empty()) objects.push_back(flyRoot_.toJson());
    if (!canvas_.name.empty()) objects.push_back(canvas_.toJson());
    return {{"scene", fmt::format("parking/Level{}", n_)},
            {"comment", fmt::format("Parking level {}: {}. Cooked by rr_parking from "
                                    "content/parking; do not edit (docs/parking_levels.md).",
                                    n_, name_)},
            {"objects", std::move(objects)}};
}

}  // namespace

CookedParkingLevels cookParkingLevels(const json& description, const std::string& file,
                                      const std::vector<std::string>& carModels) {
    Reader r{file, ""};
    const json& list = r.levelList(description);
    CookedParkingLevels out;
    std::vector<tools::LevelSpawn> spawns;
    for (size_t i = 0; i < list.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        LevelBuilder builder(list[i], number, r, carModels);
        out.scenes.push_back(builder.build());
        out.summary.push_back(builder.summary);
        spawns.push_back(
            {fmt::format("parking/Level{}", number), builder.spawn(), builder.spawnHeading()});
    }
    out.prefab = tools::levelDescriptors(
        "ParkingLevels", spawns,
        "Cooked by rr_parking from content/parking; do not edit (docs/parking_levels.md). "
        "Level n's descriptor is ParkingLevels/Level<n>.");
    return out;
}

CookedParkingLevels cookParkingLevelFile(const fs::path& levelsFile, const fs::path& carsFile) {
    const std::vector<std::string> models =
        carsFile.empty() ? std::vector<std::string>{}
                         : tools::stillCarModels<ParkingLevelError>(carsFile);
    return cookParkingLevels(tools::readJsonFile<ParkingLevelError>(levelsFile), levelsFile.string(),
                             models);
}

void writeParkingLevels(const fs::path& out, const CookedParkingLevels& levels) {
    auto write = tools::writeJsonFile<ParkingLevelError>;
    for (size_t i = 0; i < levels.scenes.size(); ++i)
        write(out / "scenes/parking" / fmt::format("Level{}.scene.json", i + 1), levels.scenes[i]);
    write(out / "prefabs/parking/ParkingLevels.prefab.json", levels.prefab);
}

}  // namespace rr::parking
