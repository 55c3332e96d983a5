#include "tools/city/CityCooker.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "engine/core/JsonRead.h"
#include "tools/cars/CarCooker.h"
#include "tools/common/DescriptionReader.h"
#include "tools/common/JsonFiles.h"
#include "tools/common/SceneBuilder.h"
#include "tools/common/StillCars.h"

namespace rr::city {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using tools::kPi;
// A signal's stop barrier for traffic cars: its middle this far back from the
// junction's edge and this far right of the traffic lane's middle (where the
// cars' right sensors pass, 0.8 m right), and its width across the lane.
constexpr float kBarrierSetback = 1.5f;
// A signalled junction's stop line, behind its zebra: metres back from the edge.
constexpr float kStopLineBack = 4.6f;
constexpr float kBarrierSide = 1.0f;
constexpr float kBarrierWidth = 1.3f;
using tools::length;
using tools::P;
using tools::rightOf;
using tools::round3;
using tools::unit;
using tools::vec3;
using tools::yawOf;

// A small, portable generator: the same description cooks to the same city
// on every machine.
class Random {
public:
    explicit Random(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    uint32_t next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 7;
        s_ ^= s_ << 17;
        return static_cast<uint32_t>(s_ >> 16);
    }
    float uniform() { return static_cast<float>(next() % 1000000u) / 1000000.0f; }
    float range(float lo, float hi) { return lo + (hi - lo) * uniform(); }
    size_t pick(size_t n) { return n ? next() % n : 0; }

private:
    uint64_t s_;
};

// ---------------------------------------------------------------- the object tree
// Children's names are unique: a taken name gets the next free number.
struct Node : tools::SceneNode<Node> {
    std::map<std::string, int, std::less<>> used;

    // A child named `name`, or `name` with the next free number when taken.
    Node& add(const std::string& base) {
        std::string name = base;
        if (used.count(name)) {
            int& n = used[base + "#next"];
            do name = base + std::to_string(++n);
            while (used.count(name));
        }
        used[name] = 1;
        return addChild(name);
    }
    Node* find(std::string_view name) const {
        for (const auto& c : children)
            if (c->name == name) return c.get();
        return nullptr;
    }
};

// ---------------------------------------------------------------- reading the description
struct Reader : tools::DescriptionReader<CityError> {
    using DescriptionReader::DescriptionReader;

    P point(const json& v, const std::string& where) const {
        const auto p = planPoint(v, where);
        return {p[0], p[1]};
    }
    std::array<float, 2> span(const json& j, const char* key, const std::string& where,
                              std::array<float, 2> fallback) const {
        const json* v = get(j, key);
        if (!v) return fallback;
        if (!v->is_array() || v->size() != 2 || !(*v)[0].is_number() || !(*v)[1].is_number())
            fail(where, fmt::format("{}: expected [least, most]", key));
        const float a = (*v)[0].get<float>(), b = (*v)[1].get<float>();
        if (!(a > 0 && b >= a)) fail(where, fmt::format("{}: expected 0 < least <= most", key));
        return {a, b};
    }
};

bool validName(const std::string& s) {
    if (s.empty() || s.size() > 64) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
    });
}

// ---------------------------------------------------------------- the model
struct Road {
    std::string name, where;
    Node* section = nullptr;
    std::string sectionKey;
    std::string a, b;  // node names, from and to
    P pa, pb;
    int lanes = 2;
    float laneWidth = 3.5f;
    bool oneWay = false;
    float bicycle = 0;  // width of the bicycle lane on each edge, 0 for none
    float trees = 0, lamps = 0;
    bool eastWest() const { return pa.z == pb.z; }
    P dir() const { return unit(pb - pa); }
    float carWidth() const { return lanes * laneWidth; }
    float half() const { return carWidth() / 2 + bicycle; }
    // Lane centre offset (to the right of the travel direction) of the
    // traffic loops: the inner lane of a two-way road, the kerb lane of a
    // one-way road.
    float trafficOffset() const { return oneWay ? carWidth() / 2 - laneWidth / 2 : laneWidth / 2; }
};

struct Style {
    std::array<float, 2> height{8, 20}, frontage{10, 20}, depth{10, 16};
    std::vector<std::string> materials;
    float setback = 4;
    bool park = false, parking = false;
    float trees = 0;   // spacing of park trees
    float props = 0;   // spacing of bins and benches along the pavement
    bool slab = true;  // false for the inner rings of a block, which stand on its slab
    bool shops = false;    // shop fronts round the ground floor
    bool pitched = false;  // gabled roofs instead of flat ones
};

const std::vector<std::string>& signKinds() {
    static const std::vector<std::string> kinds = {
        "stop",         "yield",         "no_entry",       "left_turn", "right_turn",
        "one_way_left", "one_way_right", "traffic_signal", "diversion", "no_parking",
        "roundabout",   "uturn",         "no_uturn",       "no_horn",   "no_overtaking",
        "speed30",      "bicycle_lane",  "bus_lane"};
    return kinds;
}

const char* kTrafficGroups[] = {"traffic1n2GB", "traffic3GB", "traffic6PlusGB"};

class Cooker {
public:
    Cooker(const json& doc, std::string file, fs::path materialsDir,
           const std::vector<tools::MovingCarModel>& carModels)
        : doc_(doc), r_{std::move(file)}, materialsDir_(std::move(materialsDir)),
          carModels_(carModels) {}

    CookedCity cook();

private:
    void skeleton();
    Node& sectionNode(const std::string& key, const std::string& where);
    void readNodes();
    void readRoads();
    void readJunctions();
    void checkCrossings() const;
    float trimAt(const Road& road, const std::string& node) const;
    float halfX(const std::string& node) const;
    float halfZ(const std::string& node) const;
    void buildGround();
    void buildRoads();
    void buildRoad(const Road& road);
    void buildJunctionBoxes();
    void buildSignals(const std::string& node, Node& junction, const std::string& where);
    void buildIsland(Node& junction);
    void fillGraph();  // nodes, roads and kerb corners, once the roads are read
    void buildBusLane();
    void buildCanal();
    void readStyles();
    // A handle with no material file would cook into a city drawn with none.
    void checkMaterial(const std::string& where, const std::string& handle) const;
    void buildBlocks();
    void buildLot(Node& section, Node& block, float x0, float z0, float x1, float z1,
                  const Style& style, Random& rnd);
    void buildSigns();
    void buildProps();
    void buildTraffic();
    void finishShadows();
    void finishCityPrefebs();

    // Shared makers.
    Node& shadowGroup(Node& section, const char* group);
    void tree(Node& section, Node& parent, float x, float z, float y, Random& rnd);
    static void binLid(Node& bin);
    void dressBuilding(Node& parent, Node& building, const Style& style, float x, float z,
                       float w, float d, float height);
    void parkedCar(Node& section, Node& parent, float x, float z, float yaw, Random& rnd);
    void looseProp(Node& section, Node& parent, const char* name, const char* mesh,
                   const char* material, float x, float y, float z, float sx, float sy, float sz,
                   float yaw);
    void stripe(Node& parent, const char* name, P centre, P d, float along, float across, float y,
                const std::string& material);

    const json& doc_;
    Reader r_;
    fs::path materialsDir_;
    const std::vector<tools::MovingCarModel>& carModels_;
    int parkedCars_ = 0;
    std::unique_ptr<Node> root_;
    std::map<std::string, Node*> sections_;
    std::set<Node*> shadowed_;
    std::map<std::string, P> nodes_;
    std::vector<Road> roads_;
    std::map<std::string, std::vector<size_t>> roadsAt_;
    std::map<std::string, json> junctions_;  // node -> entry
    std::map<std::string, std::string> junctionWhere_;
    std::map<std::string, Style> styles_;
    std::vector<std::string> bicycleTracks_;
    std::string busTrack_;
    struct Canal {
        bool present = false;
        P from, to;
        float width = 0;
        bool northSouth() const { return from.x == to.x; }
    } canal_;
    CityGraph graph_;
    std::vector<KerbCorner> corners_;  // where props keep clear of a cut corner
    int seed_ = 1;
    int buildings_ = 0;
    int cars_ = 0;
    int signals_ = 0;
};

// ---------------------------------------------------------------- skeleton and sections
void Cooker::skeleton() {
    r_.keys(doc_, "",
            {"name", "seed", "ground", "sea", "canal", "nodes", "roads", "junctions", "busLane",
             "styles", "blocks", "signs", "props", "traffic"});
    const std::string name = r_.text(doc_, "name", "", std::string("City"));
    if (!validName(name)) r_.fail("name", "must be letters, digits, _ or -");
    seed_ = r_.whole(doc_, "seed", "", 1, 0, 1 << 30);
    root_ = std::make_unique<Node>();
    root_->name = name;
    sections_["city"] = root_.get();

    // Ground and sea come first so the sections' objects draw over them.
    root_->add("Ground");
    root_->add("Sea");
    struct Part {
        const char* key;
        const char* object;
        int roads, centres, markers;
    };
    for (const Part& p : {Part{"A", "CityPartA", 3, 4, 6}, Part{"B", "CityPartB", 3, 4, 5}}) {
        Node& part = root_->add(p.object);
        sections_[p.key] = &part;
        for (int i = 0; i < p.roads; ++i)
            sections_[fmt::format("{}/road/{}", p.key, i)] = &part.add(fmt::format("Road{}", i));
        for (int i = 0; i < p.centres; ++i)
            sections_[fmt::format("{}/centre/{}", p.key, i)] =
                &part.add(fmt::format("Center{}", i));
        for (int i = 0; i < p.markers; ++i)
            sections_[fmt::format("{}/marker/{}", p.key, i)] =
                &part.add(fmt::format("Marcador{}", i));
    }
    sections_["canal"] = &root_->add("Canal");
    struct Side {
        const char* key;
        const char* object;
    };
    for (const Side& s : {Side{"north", "North"}, Side{"south", "South"}, Side{"east", "East"},
                          Side{"west", "West"}}) {
        Node& side = root_->add(s.object);
        sections_[s.key] = &side;
        sections_[fmt::format("{}/road", s.key)] = &side.add("Road");
        for (int i = 0; i < 4; ++i)
            sections_[fmt::format("{}/marker/{}", s.key, i)] =
                &side.add(fmt::format("Marcador{}", i));
    }
    Node& traffic = root_->add("Traffic");
    for (const char* g : kTrafficGroups) traffic.add(g);
    traffic.add("Paths");
    traffic.add("Markers");
}

Node& Cooker::sectionNode(const std::string& key, const std::string& where) {
    auto it = sections_.find(key);
    if (it == sections_.end())
        r_.fail(where, fmt::format("section: no section '{}' (city, A, A/road/0-2, A/centre/0-3, "
                                   "A/marker/0-5, B, B/road/0-2, B/centre/0-3, B/marker/0-4, "
                                   "canal, north|south|east|west, <side>/road, <side>/marker/0-3)",
                                   key));
    return *it->second;
}

// ---------------------------------------------------------------- road graph
void Cooker::readNodes() {
    const json& nodes = r_.need(doc_, "nodes", "");
    if (!nodes.is_object() || nodes.empty()) r_.fail("nodes", "expected {\"name\": [x, z], ...}");
    for (const auto& [name, pos] : nodes.items()) {
        const std::string where = fmt::format("nodes '{}'", name);
        if (!validName(name)) r_.fail(where, "a node name is letters, digits, _ or -");
        nodes_[name] = r_.point(pos, where);
    }
}

void Cooker::readRoads() {
    const json& roads = r_.need(doc_, "roads", "");
    if (!roads.is_array() || roads.empty()) r_.fail("roads", "expected a list of roads");
    std::set<std::string> names;
    for (size_t i = 0; i < roads.size(); ++i) {
        const json& j = roads[i];
        std::string where = fmt::format("roads[{}]", i);
        r_.keys(j, where,
                {"name", "section", "from", "to", "lanes", "laneWidth", "oneWay", "bicycleLanes",
                 "trees", "lamps"});
        Road road;
        road.name = r_.text(j, "name", where);
        where = fmt::format("roads[{}] '{}'", i, road.name);
        road.where = where;
        if (!validName(road.name)) r_.fail(where, "name: letters, digits, _ or -");
        if (!names.insert(road.name).second) r_.fail(where, "name: another road has it");
        road.sectionKey = r_.text(j, "section", where);
        road.section = &sectionNode(road.sectionKey, where);
        road.a = r_.text(j, "from", where);
        road.b = r_.text(j, "to", where);
        for (const auto* end : {&road.a, &road.b})
            if (!nodes_.count(*end))
                r_.fail(where,
                        fmt::format("{}: no node '{}'", end == &road.a ? "from" : "to", *end));
        if (road.a == road.b) r_.fail(where, "from and to are the same node");
        road.pa = nodes_[road.a];
        road.pb = nodes_[road.b];
        if (road.pa.x != road.pb.x && road.pa.z != road.pb.z)
            r_.fail(where, "runs neither east-west nor north-south (the city is a grid)");
        road.lanes = r_.whole(j, "lanes", where, 2, 1, 8);
        road.laneWidth = r_.number(j, "laneWidth", where, 3.5f, 2.5f, 6.0f);
        road.oneWay = r_.flag(j, "oneWay", where, false);
        if (!road.oneWay && road.lanes % 2)
            r_.fail(where, "lanes: a two-way road needs an even number of lanes");
        road.bicycle = r_.number(j, "bicycleLanes", where, 0.0f, 0.0f, 3.0f);
        road.trees = r_.number(j, "trees", where, 0.0f, 0.0f, 500.0f);
        road.lamps = r_.number(j, "lamps", where, 0.0f, 0.0f, 500.0f);
        if ((road.trees > 0 && road.trees < 6) || (road.lamps > 0 && road.lamps < 6))
            r_.fail(where, "trees and lamps are spacings in metres: 0 (none) or at least 6");
        if (length(road.pb - road.pa) < 2 * road.half() + 4)
            r_.fail(where, "is too short for its width");
        roadsAt_[road.a].push_back(roads_.size());
        roadsAt_[road.b].push_back(roads_.size());
        roads_.push_back(std::move(road));
    }
}

void Cooker::checkCrossings() const {
    for (size_t i = 0; i < roads_.size(); ++i)
        for (size_t k = i + 1; k < roads_.size(); ++k) {
            const Road& a = roads_[i];
            const Road& b = roads_[k];
            if (a.eastWest() == b.eastWest()) {
                // Parallel roads on one line must not overlap.
                const bool sameLine = a.eastWest() ? a.pa.z == b.pa.z : a.pa.x == b.pa.x;
                if (!sameLine) continue;
                auto lo = [&](const Road& r) {
                    return r.eastWest() ? std::min(r.pa.x, r.pb.x) : std::min(r.pa.z, r.pb.z);
                };
                auto hi = [&](const Road& r) {
                    return r.eastWest() ? std::max(r.pa.x, r.pb.x) : std::max(r.pa.z, r.pb.z);
                };
                if (std::min(hi(a), hi(b)) > std::max(lo(a), lo(b)))
                    r_.fail(b.where, fmt::format("lies over road '{}'", a.name));
                continue;
            }
            const Road& ew = a.eastWest() ? a : b;
            const Road& ns = a.eastWest() ? b : a;
            const float x = ns.pa.x, z = ew.pa.z;
            const bool insideEw = x > std::min(ew.pa.x, ew.pb.x) && x < std::max(ew.pa.x, ew.pb.x);
            const bool insideNs = z > std::min(ns.pa.z, ns.pb.z) && z < std::max(ns.pa.z, ns.pb.z);
            const bool touchEw = x >= std::min(ew.pa.x, ew.pb.x) && x <= std::max(ew.pa.x, ew.pb.x);
            const bool touchNs = z >= std::min(ns.pa.z, ns.pb.z) && z <= std::max(ns.pa.z, ns.pb.z);
            if ((insideEw && touchNs) || (insideNs && touchEw))
                r_.fail(b.where, fmt::format("meets road '{}' at ({}, {}) where neither has a "
                                             "node: split the roads there",
                                             a.name, x, z));
        }
}

float Cooker::halfX(const std::string& node) const {
    float h = 0;
    auto it = roadsAt_.find(node);
    if (it == roadsAt_.end() || it->second.size() < 2) return 0;
    for (size_t i : it->second)
        if (!roads_[i].eastWest()) h = std::max(h, roads_[i].half());
    return h;
}

float Cooker::halfZ(const std::string& node) const {
    float h = 0;
    auto it = roadsAt_.find(node);
    if (it == roadsAt_.end() || it->second.size() < 2) return 0;
    for (size_t i : it->second)
        if (roads_[i].eastWest()) h = std::max(h, roads_[i].half());
    return h;
}

float Cooker::trimAt(const Road& road, const std::string& node) const {
    return road.eastWest() ? halfX(node) : halfZ(node);
}

void Cooker::readJunctions() {
    const json& list = r_.list(doc_, "junctions");
    for (size_t i = 0; i < list.size(); ++i) {
        const json& j = list[i];
        std::string where = fmt::format("junctions[{}]", i);
        r_.keys(j, where, {"node", "signals", "section", "roundabout"});
        const std::string node = r_.text(j, "node", where);
        where = fmt::format("junctions[{}] '{}'", i, node);
        if (!nodes_.count(node)) r_.fail(where, fmt::format("node: no node '{}'", node));
        auto at = roadsAt_.find(node);
        if (at == roadsAt_.end() || at->second.size() < 2)
            r_.fail(where, "node: fewer than two roads meet there");
        if (junctions_.count(node)) r_.fail(where, "node: listed twice");
        if (r_.flag(j, "signals", where, false) && (halfX(node) == 0 || halfZ(node) == 0))
            r_.fail(where, "signals: a signalled junction needs roads crossing there");
        if (j.contains("section")) sectionNode(r_.text(j, "section", where), where);
        if (r_.flag(j, "roundabout", where, false)) {
            if (r_.flag(j, "signals", where, false))
                r_.fail(where, "roundabout: a roundabout has no signals");
            if (std::min(halfX(node), halfZ(node)) < 3.0f)
                r_.fail(where, "roundabout: needs roads crossing there");
        }
        junctions_[node] = j;
        junctionWhere_[node] = where;
    }
}

// ---------------------------------------------------------------- ground, sea, canal
void Cooker::buildGround() {
    const json& g = r_.need(doc_, "ground", "");
    r_.keys(g, "ground", {"min", "max", "material"});
    const P lo = r_.point(r_.need(g, "min", "ground"), "ground: min");
    const P hi = r_.point(r_.need(g, "max", "ground"), "ground: max");
    if (!(hi.x > lo.x && hi.z > lo.z)) r_.fail("ground", "max must lie north-east of min");
    const std::string material = r_.text(g, "material", "ground", std::string("city/ground"));
    checkMaterial("ground", material);
    Node& ground = *root_->find("Ground");
    const float w = hi.x - lo.x, d = hi.z - lo.z;
    ground.at((lo.x + hi.x) / 2, -0.5f, (lo.z + hi.z) / 2).box(false, w, 1, d);
    ground.add("Surface").at(0, 0.5f, 0).scale(w, 1, d).draw("plane", material, false);
    // Fields beyond the city, so a view from above has no edge of the world.
    ground.add("Outskirts")
        .at(0, 0.47f, 0)
        .scale(w * 4, 1, d * 4)
        .draw("plane", "driving/grass", false);

    Node& sea = *root_->find("Sea");
    if (const json* s = r_.get(doc_, "sea")) {
        r_.keys(*s, "sea", {"min", "max"});
        const P slo = r_.point(r_.need(*s, "min", "sea"), "sea: min");
        const P shi = r_.point(r_.need(*s, "max", "sea"), "sea: max");
        if (!(shi.x > slo.x && shi.z > slo.z)) r_.fail("sea", "max must lie north-east of min");
        sea.add("Water")
            .at((slo.x + shi.x) / 2, -0.6f, (slo.z + shi.z) / 2)
            .scale(shi.x - slo.x, 1, shi.z - slo.z)
            .draw("plane", "city/sea", false);
        // A quay along each side of the ground that faces the sea, with a
        // railing that keeps cars out of the water.
        struct Edge {
            bool faces;
            P centre;
            float along;
            bool eastWest;
        };
        const Edge edges[] = {
            {slo.z < lo.z && shi.z <= lo.z + 0.01f, {(lo.x + hi.x) / 2, lo.z}, w, true},
            {shi.z > hi.z && slo.z >= hi.z - 0.01f, {(lo.x + hi.x) / 2, hi.z}, w, true},
            {slo.x < lo.x && shi.x <= lo.x + 0.01f, {lo.x, (lo.z + hi.z) / 2}, d, false},
            {shi.x > hi.x && slo.x >= hi.x - 0.01f, {hi.x, (lo.z + hi.z) / 2}, d, false}};
        for (const Edge& e : edges) {
            if (!e.faces) continue;
            Node& quay = sea.add("Quay");
            quay.at(e.centre.x, -0.4f, e.centre.z)
                .scale(e.eastWest ? e.along : 1.2f, 1.2f, e.eastWest ? 1.2f : e.along)
                .draw("box", "city/quay");
            Node& rail = sea.add("Railing");
            rail.at(e.centre.x, 0.55f, e.centre.z)
                .scale(e.eastWest ? e.along : 0.12f, 0.9f, e.eastWest ? 0.12f : e.along)
                .draw("box", "city/railing")
                .box();
        }
    }

    if (const json* c = r_.get(doc_, "canal")) {
        r_.keys(*c, "canal", {"from", "to", "width"});
        canal_.present = true;
        canal_.from = r_.point(r_.need(*c, "from", "canal"), "canal: from");
        canal_.to = r_.point(r_.need(*c, "to", "canal"), "canal: to");
        canal_.width = r_.number(*c, "width", "canal", 14.0f, 4.0f, 60.0f);
        if (canal_.from.x != canal_.to.x && canal_.from.z != canal_.to.z)
            r_.fail("canal", "runs neither east-west nor north-south");
        if (canal_.from == canal_.to) r_.fail("canal", "from and to are the same point");
    }
}

void Cooker::buildCanal() {
    if (!canal_.present) return;
    Node& canal = *sections_["canal"];
    const P d = unit(canal_.to - canal_.from);
    const float len = length(canal_.to - canal_.from);
    const P mid = (canal_.from + canal_.to) * 0.5f;
    const float yaw = yawOf(d);
    canal.add("Water")
        .at(mid.x, 0.012f, mid.z)
        .yaw(yaw)
        .scale(canal_.width, 1, len)
        .draw("plane", "city/canal_water", false);
    // The banks stop where a road crosses; there the road is a bridge with railings.
    std::vector<std::pair<float, float>> gaps;  // along the canal, from its start
    for (const Road& road : roads_) {
        if (road.eastWest() == !canal_.northSouth()) continue;  // parallel to the canal
        const float across = canal_.northSouth() ? road.pa.x : road.pa.z;
        if (std::fabs(across - (canal_.northSouth() ? canal_.from.x : canal_.from.z)) < 1e-3f)
            r_.fail(road.where, "runs along the middle of the canal");
        const float c = canal_.northSouth() ? canal_.from.x : canal_.from.z;
        const float lo =
            canal_.northSouth() ? std::min(road.pa.x, road.pb.x) : std::min(road.pa.z, road.pb.z);
        const float hi =
            canal_.northSouth() ? std::max(road.pa.x, road.pb.x) : std::max(road.pa.z, road.pb.z);
        if (c <= lo || c >= hi) continue;
        const P crossing = canal_.northSouth() ? P{c, road.pa.z} : P{road.pa.x, c};
        const float t = (crossing.x - canal_.from.x) * d.x + (crossing.z - canal_.from.z) * d.z;
        if (t < 0 || t > len) continue;
        gaps.push_back({t - road.half() - 0.4f, t + road.half() + 0.4f});
        const P rd = road.dir();
        const P rr = rightOf(rd);
        for (float side : {-1.0f, 1.0f}) {
            const P at = crossing + rr * (side * (road.half() + 0.3f));
            canal.add("BridgeRailing")
                .at(at.x, 0.55f, at.z)
                .yaw(yawOf(rd))
                .scale(0.25f, 1.1f, canal_.width + 2.0f)
                .draw("box", "city/railing")
                .box();
        }
    }
    std::sort(gaps.begin(), gaps.end());
    const P rc = rightOf(d);
    float start = 0;
    auto bank = [&](float a, float b) {
        if (b - a < 1.0f) return;
        for (float side : {-1.0f, 1.0f}) {
            const P at = canal_.from + d * ((a + b) / 2) + rc * (side * (canal_.width / 2 + 0.4f));
            canal.add("Bank")
                .at(at.x, 0.3f, at.z)
                .yaw(yaw)
                .scale(0.8f, 0.6f, b - a)
                .draw("box", "city/canal_bank")
                .box();
        }
    };
    for (const auto& [a, b] : gaps) {
        bank(start, a);
        start = std::max(start, b);
    }
    bank(start, len);
}

// ---------------------------------------------------------------- roads and markings
void Cooker::stripe(Node& parent, const char* name, P centre, P d, float along, float across,
                    float y, const std::string& material) {
    parent.add(name)
        .at(centre.x, y, centre.z)
        .yaw(yawOf(d))
        .scale(across, 1, along)
        .draw("plane", material, false);
}

void Cooker::buildRoads() {
    for (const Road& road : roads_) buildRoad(road);
}

void Cooker::buildRoad(const Road& road) {
    Node& section = *road.section;
    Node& obj = section.add(road.name);
    const P d = road.dir();
    const P rr = rightOf(d);
    const float trimA = trimAt(road, road.a), trimB = trimAt(road, road.b);
    const P s0 = road.pa + d * trimA, s1 = road.pb - d * trimB;
    const float len = length(s1 - s0);
    const P mid = (s0 + s1) * 0.5f;
    const float h = road.half();
    const float yaw = yawOf(d);

    obj.add("Surface")
        .at(mid.x, 0.02f, mid.z)
        .yaw(yaw)
        .scale(2 * h, 1, len)
        .draw("plane", "driving/asphalt", false);

    // Lane lines: dashes between lanes of one direction, the centre of a
    // two-way road dashed for two lanes and solid for more.
    const float cw = road.carWidth();
    std::vector<std::pair<float, bool>> lines;  // offset from the centre, solid
    for (int k = 1; k < road.lanes; ++k) {
        const float off = -cw / 2 + k * road.laneWidth;
        const bool centre = !road.oneWay && k == road.lanes / 2;
        lines.push_back({off, centre && road.lanes > 2});
    }
    for (const auto& [off, solid] : lines) {
        if (solid) {
            stripe(obj, "CentreLine", mid + rr * off, d, len - 1, 0.2f, 0.032f, "driving/line");
            continue;
        }
        for (float t = 3; t + 3 <= len; t += 9)
            stripe(obj, "Dash", s0 + d * (t + 1.5f) + rr * off, d, 3, 0.15f, 0.032f,
                   "driving/line");
    }
    if (road.bicycle > 0) {
        for (float side : {-1.0f, 1.0f}) {
            stripe(obj, "EdgeLine", mid + rr * (side * cw / 2), d, len, 0.15f, 0.032f,
                   "driving/line");
            Node& track = obj.add("BicycleTrack");
            track
                .at((mid + rr * (side * (cw / 2 + road.bicycle / 2))).x, 0.028f,
                    (mid + rr * (side * (cw / 2 + road.bicycle / 2))).z)
                .yaw(yaw)
                .scale(road.bicycle - 0.1f, 1, len)
                .draw("plane", "driving/asphalt", false);
            bicycleTracks_.push_back(track.path() + "#MeshRenderer");
        }
    }

    // Stop lines (and at signals, a zebra crossing before them) where the
    // road meets a real junction.
    for (int end = 0; end < 2; ++end) {
        const std::string& node = end ? road.b : road.a;
        auto at = roadsAt_.find(node);
        if (at->second.size() < 3 && !junctions_.count(node)) continue;
        if (road.oneWay && end == 0) continue;  // nothing drives towards the start
        const P towards = end ? d : d * -1.0f;  // the approaching traffic's way
        const P right = rightOf(towards);
        const P edge = end ? s1 : s0;
        const bool signals = junctions_.count(node) && junctions_[node].value("signals", false);
        float back = 0.6f;
        if (signals) {
            Node& zebra = obj.add(end ? "ZebraEnd" : "ZebraStart");
            for (float off = -h + 0.6f; off <= h - 0.4f; off += 1.2f)
                stripe(zebra, "Bar", edge - towards * 2.0f + right * off, towards, 3.0f, 0.55f,
                       0.033f, "driving/line");
            back = kStopLineBack;
        }
        const float from = road.oneWay ? -road.carWidth() / 2 : 0.0f;
        const float to = road.carWidth() / 2;
        stripe(obj, "StopLine", edge - towards * back + right * ((from + to) / 2), towards, 0.45f,
               to - from, 0.034f, "driving/line");
    }

    // Trees and lamps stand on the pavements of the blocks along the road.
    Random rnd(static_cast<uint64_t>(seed_) * 7919u +
               std::hash<std::string>{}(road.name) % 100003u);
    if (road.trees > 0) {
        Node& trees = obj.add("Trees");
        for (float t = 8; t + 8 <= len; t += road.trees)
            for (float side : {-1.0f, 1.0f}) {
                const P p = s0 + d * t + rr * (side * (h + 1.8f));
                if (inCornerCut(corners_, p.x, p.z, 0.2f)) continue;
                tree(section, trees, p.x, p.z, 0.15f, rnd);
            }
    }
    if (road.lamps > 0) {
        Node& lamps = obj.add("Lamps");
        int k = 0;
        for (float t = road.lamps / 2; t + 4 <= len; t += road.lamps, ++k) {
            const float side = (k % 2) ? -1.0f : 1.0f;
            const P p = s0 + d * t + rr * (side * (h + 0.7f));
            if (inCornerCut(corners_, p.x, p.z, 0.1f)) continue;
            const P toRoad = rr * -side;
            Node& lamp = lamps.add("Lamp");
            lamp.at(p.x, 0.15f, p.z).yaw(yawOf(toRoad));
            lamp.add("Pole")
                .at(0, 3.0f, 0)
                .scale(0.16f, 6.0f, 0.16f)
                .draw("cylinder", "city/lamp_post");
            lamp.add("Head")
                .at(0, 5.95f, 0.7f)
                .scale(0.35f, 0.16f, 1.5f)
                .draw("box", "city/lamp_head");
            lamp.add("Glass")
                .at(0, 5.84f, 1.05f)
                .scale(0.26f, 0.06f, 0.7f)
                .draw("box", "city/lamp_glass", false);
            lamp.box(false, 0.2f, 6.0f, 0.2f, 0, 3.0f, 0);
        }
    }
}

void Cooker::buildJunctionBoxes() {
    for (const auto& [node, list] : roadsAt_) {
        const float hx = halfX(node), hz = halfZ(node);
        if (hx <= 0 || hz <= 0) continue;
        std::string where = fmt::format("junction at node '{}'", node);
        Node* section = roads_[list.front()].section;
        std::string sectionKey = roads_[list.front()].sectionKey;
        auto j = junctions_.find(node);
        if (j != junctions_.end()) {
            where = junctionWhere_[node];
            if (j->second.contains("section")) {
                sectionKey = j->second["section"].get<std::string>();
                section = &sectionNode(sectionKey, where);
            }
        }
        const P p = nodes_[node];
        Node& junction = section->add("Junction_" + node);
        junction.at(p.x, 0, p.z);
        junction.add("Surface")
            .at(0, 0.021f, 0)
            .scale(2 * hx, 1, 2 * hz)
            .draw("plane", "driving/asphalt", false);
        CityJunction info;
        info.node = node;
        info.path = junction.path();
        info.section = sectionKey;
        info.halfX = hx;
        info.halfZ = hz;
        if (j != junctions_.end()) {
            info.signals = j->second.value("signals", false);
            info.roundabout = j->second.value("roundabout", false);
        }
        graph_.junctions[node] = info;
        if (info.signals) buildSignals(node, junction, where);
        if (info.roundabout) buildIsland(junction);
    }
}

// One head per road that carries traffic into the junction, in compass order
// (north, east, south, west arms), each with lamps on its pole and over the
// lanes, a stop barrier for traffic cars and the player-side rule zones.
void Cooker::buildSignals(const std::string& node, Node& junction, const std::string& where) {
    struct Arm {
        const Road* road;
        P towards;  // direction of the traffic coming in
        float order;
    };
    std::vector<Arm> arms;
    for (size_t i : roadsAt_[node]) {
        const Road& road = roads_[i];
        const bool endsHere = road.b == node;
        if (road.oneWay && !endsHere) continue;
        const P towards = endsHere ? road.dir() : road.dir() * -1.0f;
        // Arm bearing clockwise from north: north arm (traffic heading south) first.
        const P out = towards * -1.0f;
        float bearing = std::atan2(out.x, out.z);
        if (bearing < -1e-4f) bearing += 2 * kPi;
        arms.push_back({&road, towards, bearing});
    }
    if (arms.empty()) r_.fail(where, "signals: no road carries traffic into the junction");
    std::sort(arms.begin(), arms.end(),
              [](const Arm& a, const Arm& b) { return a.order < b.order; });

    json heads = json::array();
    for (size_t k = 0; k < arms.size(); ++k) {
        const Road& road = *arms[k].road;
        const P t = arms[k].towards;
        const P rr = rightOf(t);
        const float h = road.half();
        const float edge = trimAt(road, node);
        // The approach lanes: the right half of a two-way road, all of a one-way road.
        const float laneFrom = road.oneWay ? -h : 0.0f;
        const float laneMid = (laneFrom + h) / 2, laneW = h - laneFrom;
        auto local = [&](float back, float side) {
            return t * -back + rr * side;  // relative to the junction's centre
        };
        Node& head = junction.add(fmt::format("Head{}", k));
        // The pole stands back from the kerbs where a car cutting the corner would meet it.
        const P centre = nodes_[node];
        const P foot = centre + local(edge + 1.2f, h + 1.0f);
        const auto clear = clearOfCornerCut(corners_, foot.x, foot.z);
        const P pole = P{clear[0], clear[1]} - centre;
        head.at(pole.x, 0.15f, pole.z).yaw(yawOf(t * -1.0f));
        // In the head's own frame +z faces the incoming traffic and +x is
        // the traffic's left, so the road lies towards +x.
        head.add("Pole")
            .at(0, 2.9f, 0)
            .scale(0.18f, 5.8f, 0.18f)
            .draw("cylinder", "city/signal_pole");
        const float reach = dot(pole, rr) - laneMid;  // pole to the middle of the approach lanes
        head.add("Arm")
            .at(reach / 2, 5.7f, 0)
            .scale(reach, 0.14f, 0.14f)
            .draw("box", "city/signal_pole");
        head.add("Housing")
            .at(reach, 5.0f, 0)
            .scale(0.5f, 1.45f, 0.4f)
            .draw("box", "city/signal_housing");
        head.add("PoleHousing")
            .at(0, 2.5f, 0.2f)
            .scale(0.4f, 1.2f, 0.3f)
            .draw("box", "city/signal_housing");
        json lamps[3] = {json::array(), json::array(), json::array()};
        const char* names[3] = {"Red", "Yellow", "Green"};
        const char* materials[3] = {"city/lamp_red", "city/lamp_yellow", "city/lamp_green"};
        for (int c = 0; c < 3; ++c) {
            for (int where2 = 0; where2 < 2; ++where2) {
                const float x = where2 ? 0.0f : reach;
                const float y = where2 ? 2.88f - 0.38f * c : 5.45f - 0.45f * c;
                const float z = where2 ? 0.36f : 0.21f;
                const float size = where2 ? 0.28f : 0.34f;
                Node& lamp = head.add(fmt::format("{}{}", names[c], where2 ? "Low" : "High"));
                lamp.at(x, y, z).scale(size, size, size * 0.5f);
                lamp.component("MeshFilter", {{"mesh", "sphere"}});
                lamp.component("MeshRenderer", {{"materials", json::array({materials[c]})},
                                                {"materialInstances", true},
                                                {"castShadows", false}});
                lamps[c].push_back(lamp.path());
            }
        }
        // Back to the junction's frame for the barrier and the zones: they
        // are children of the head, so undo the head's offset and turn.
        auto inHead = [&](P junctionLocal) {
            const P rel = junctionLocal - pole;
            // The head's +z is -t and its +x is -rr.
            return P{-(rel.x * rr.x + rel.z * rr.z), -(rel.x * t.x + rel.z * t.z)};
        };
        // A traffic car stops one sensor reach before the barrier. Cars
        // turning into this road sweep their sensors across its approach
        // lanes: the barrier covers only the strip between the right sensor
        // of a car in the traffic lane and the kerb, a little back from the
        // junction's edge, where the turning cars' sensors never reach, or a
        // turning car would wait for a red that is not its own.
        const float barrierSide = road.trafficOffset() + kBarrierSide;
        const P barrierAt = inHead(local(edge + kBarrierSetback, barrierSide));
        Node& barrier = head.add("TrafficBarrier");
        barrier.at(barrierAt.x, 0.6f, barrierAt.z)
            .tag("traffic")
            .layer(kTrafficLayer)
            .box(true, kBarrierWidth, 1.2f, 0.6f);

        Node& zones = head.add("PlayerZones");
        auto zone = [&](const char* name, float from, float to) -> Node& {
            const P c = inHead(local((from + to) / 2, laneMid));
            Node& z = zones.add(name);
            z.at(c.x, 0.3f, c.z).tag("sign").layer(kZoneLayer).box(true, laneW, 0.9f, to - from);
            return z;
        };
        const float approach =
            length(road.pb - road.pa) - trimAt(road, road.a) - trimAt(road, road.b);
        const float reachBack = std::min(28.0f, approach - 2.0f);
        // The judgement is made as the car's tail leaves the decision zone:
        // measured from the stop line, behind the zebra, a car that waited
        // there is out of it within a green, turning or not. The front zone
        // reaches from the stop line across the junction.
        const float line = edge + kStopLineBack;
        zone("current_signal", edge, edge + reachBack)
            .component("CurrentSignalScript", {{"value", 0}});
        zone("signal_rule_back", line + 8, line + std::min(18.0f, reachBack - kStopLineBack));
        zone("signal_rule_decision", line, line + 8)
            .component("SignalGreenRed", {{"signalStatus", true}});
        zone("signal_rule_front", -edge, line);

        const std::string hp = head.path();
        head.component("TrafficSignals",
                       {{"red", lamps[0]},
                        {"yellow", lamps[1]},
                        {"green", lamps[2]},
                        {"trafficCollider", hp + "/TrafficBarrier"},
                        {"playerCollider", hp + "/PlayerZones"},
                        {"SGR", hp + "/PlayerZones/signal_rule_decision#SignalGreenRed"},
                        {"original", "#FFFFFF"},
                        {"fade", "#2A2A2A"},
                        {"CS", hp + "/PlayerZones/current_signal#CurrentSignalScript"}});
        heads.push_back(hp + "#TrafficSignals");
        graph_.heads.push_back({node, road.name, road.a == node ? road.b : road.a, hp});
        ++signals_;
    }
    junction.component("TrafficJunction", {{"signals", heads}});
}

// A roundabout's raised island at the junction's centre: a kerbed ring of
// pavement round a lawn, solid so nothing drives across it. Small enough that
// the traffic loops, which turn right at the junction hugging the kerb, pass
// clear of it.
void Cooker::buildIsland(Node& junction) {
    Node& island = junction.add("Island");
    const float d = 2 * kRoundaboutIsland;
    island.add("Kerb").at(0, 0.1f, 0).scale(d, 0.2f, d).draw("cylinder", "city/pavement");
    island.add("Lawn")
        .at(0, 0.21f, 0)
        .scale(d - 0.6f, 0.02f, d - 0.6f)
        .draw("cylinder", "city/grass", false);
    const float side = d * 0.7f;  // the box inside the ring
    island.box(false, side, 0.6f, side, 0, 0.3f, 0);
}

// The bus lane: one surface along the kerb lane on the right of the way from
// `from` to `to`, through the junctions on the way.
void Cooker::buildBusLane() {
    const json* b = r_.get(doc_, "busLane");
    if (!b) return;
    r_.keys(*b, "busLane", {"from", "to", "section"});
    const std::string from = r_.text(*b, "from", "busLane");
    const std::string to = r_.text(*b, "to", "busLane");
    for (const std::string* n : {&from, &to})
        if (!nodes_.count(*n)) r_.fail("busLane", fmt::format("no node '{}'", *n));
    Node& section = sectionNode(r_.text(*b, "section", "busLane"), "busLane");
    const P a = nodes_[from], e = nodes_[to];
    if ((a.x != e.x && a.z != e.z) || a == e)
        r_.fail("busLane", "from and to must lie on one east-west or north-south line");
    const P d = unit(e - a);
    // Every stretch of the way must be a road; the lane takes the narrowest.
    float half = 1e9f, lane = 0;
    std::string at = from;
    const float total = length(e - a);
    float walked = 0;
    while (at != to) {
        const Road* next = nullptr;
        for (size_t i : roadsAt_[at]) {
            const Road& r = roads_[i];
            const std::string& other = r.a == at ? r.b : r.a;
            const P step = unit(nodes_[other] - nodes_[at]);
            if (std::fabs(step.x - d.x) < 1e-4f && std::fabs(step.z - d.z) < 1e-4f) next = &r;
        }
        if (!next)
            r_.fail("busLane", fmt::format("no road leads on from node '{}' towards '{}'", at, to));
        half = std::min(half, next->half());
        lane = next->laneWidth;
        const std::string other = next->a == at ? next->b : next->a;
        walked += length(nodes_[other] - nodes_[at]);
        at = other;
        if (walked > total + 0.01f) r_.fail("busLane", fmt::format("the way passes '{}'", to));
    }
    const P rr = rightOf(d);
    const P mid = (a + e) * 0.5f + rr * (half - lane / 2);
    Node& track = section.add("BusTrack");
    track.at(mid.x, 0.027f, mid.z)
        .yaw(yawOf(d))
        .scale(lane - 0.2f, 1, total)
        .draw("plane", "driving/asphalt", false);
    busTrack_ = track.path() + "#MeshRenderer";
    graph_.busFrom = from;
    graph_.busTo = to;
    graph_.busSection = r_.text(*b, "section", "busLane");
    const P line = (a + e) * 0.5f + rr * (half - lane);
    stripe(section, "BusLaneLine", line, d, total, 0.25f, 0.033f, "driving/line");
}

// ---------------------------------------------------------------- blocks and buildings
void Cooker::readStyles() {
    const json* s = r_.get(doc_, "styles");
    if (!s) return;
    if (!s->is_object()) r_.fail("styles", "expected {\"name\": {...}}");
    for (const auto& [name, j] : s->items()) {
        const std::string where = fmt::format("styles '{}'", name);
        r_.keys(j, where,
                {"height", "frontage", "depth", "materials", "setback", "park", "parking", "trees",
                 "props", "shops", "roofs"});
        Style st;
        st.height = r_.span(j, "height", where, st.height);
        st.frontage = r_.span(j, "frontage", where, st.frontage);
        st.depth = r_.span(j, "depth", where, st.depth);
        st.setback = r_.number(j, "setback", where, 4.0f, 0.0f, 20.0f);
        st.park = r_.flag(j, "park", where, false);
        st.parking = r_.flag(j, "parking", where, false);
        st.trees = r_.number(j, "trees", where, 0.0f, 0.0f, 200.0f);
        st.props = r_.number(j, "props", where, 0.0f, 0.0f, 500.0f);
        st.shops = r_.flag(j, "shops", where, false);
        if (const json* roofs = r_.get(j, "roofs")) {
            if (!roofs->is_string() || (*roofs != "flat" && *roofs != "pitched"))
                r_.fail(where, fmt::format("roofs: 'flat' or 'pitched', not {}", jsonExcerpt(*roofs)));
            st.pitched = *roofs == "pitched";
        }
        if (st.trees > 0 && st.trees < 5) r_.fail(where, "trees: a spacing of at least 5 m");
        if (st.props > 0 && st.props < 5) r_.fail(where, "props: a spacing of at least 5 m");
        if (const json* m = r_.get(j, "materials")) {
            if (!m->is_array()) r_.fail(where, "materials: expected a list of material handles");
            for (const json& h : *m) {
                if (!h.is_string() || h.get<std::string>().empty())
                    r_.fail(where, "materials: expected material handles (\"city/brick\")");
                checkMaterial(where, h.get<std::string>());
                st.materials.push_back(h.get<std::string>());
            }
        }
        if (!st.park && st.materials.empty())
            r_.fail(where, "materials: a style with buildings needs at least one material");
        styles_[name] = std::move(st);
    }
}

void Cooker::buildBlocks() {
    const json& list = r_.list(doc_, "blocks");
    for (size_t i = 0; i < list.size(); ++i) {
        const json& j = list[i];
        std::string where = fmt::format("blocks[{}]", i);
        r_.keys(j, where, {"name", "section", "corners", "rect", "style"});
        const std::string name = r_.text(j, "name", where, fmt::format("Block{}", i));
        where = fmt::format("blocks[{}] '{}'", i, name);
        if (!validName(name)) r_.fail(where, "name: letters, digits, _ or -");
        Node& section = sectionNode(r_.text(j, "section", where), where);
        const std::string styleName = r_.text(j, "style", where);
        auto st = styles_.find(styleName);
        if (st == styles_.end()) r_.fail(where, fmt::format("style: no style '{}'", styleName));
        P lo, hi;
        if (j.contains("corners") == j.contains("rect"))
            r_.fail(where, "give either corners (two node names) or rect ([x0, z0, x1, z1])");
        if (j.contains("corners")) {
            const json& c = j["corners"];
            if (!c.is_array() || c.size() != 2 || !c[0].is_string() || !c[1].is_string())
                r_.fail(where, "corners: expected two node names at opposite corners");
            for (const json& n : c)
                if (!nodes_.count(n.get<std::string>()))
                    r_.fail(where, fmt::format("corners: no node '{}'", n.get<std::string>()));
            const P a = nodes_[c[0].get<std::string>()], b = nodes_[c[1].get<std::string>()];
            lo = {std::min(a.x, b.x), std::min(a.z, b.z)};
            hi = {std::max(a.x, b.x), std::max(a.z, b.z)};
        } else {
            const json& c = j["rect"];
            if (!c.is_array() || c.size() != 4 ||
                !std::all_of(c.begin(), c.end(), [](const json& v) { return v.is_number(); }))
                r_.fail(where, "rect: expected [x0, z0, x1, z1]");
            lo = {std::min(c[0].get<float>(), c[2].get<float>()),
                  std::min(c[1].get<float>(), c[3].get<float>())};
            hi = {std::max(c[0].get<float>(), c[2].get<float>()),
                  std::max(c[1].get<float>(), c[3].get<float>())};
        }
        // The lot ends at the edge of the roads along its sides.
        auto inset = [&](bool eastWestEdge, float line, float a, float b) {
            float h = 0;
            for (const Road& r : roads_) {
                if (r.eastWest() != eastWestEdge) continue;
                if (eastWestEdge ? r.pa.z != line : r.pa.x != line) continue;
                const float rlo =
                    eastWestEdge ? std::min(r.pa.x, r.pb.x) : std::min(r.pa.z, r.pb.z);
                const float rhi =
                    eastWestEdge ? std::max(r.pa.x, r.pb.x) : std::max(r.pa.z, r.pb.z);
                if (std::min(rhi, b) > std::max(rlo, a)) h = std::max(h, r.half());
            }
            return h;
        };
        float x0 = lo.x + inset(false, lo.x, lo.z, hi.z);
        float x1 = hi.x - inset(false, hi.x, lo.z, hi.z);
        float z0 = lo.z + inset(true, lo.z, lo.x, hi.x);
        float z1 = hi.z - inset(true, hi.z, lo.x, hi.x);
        if (x1 - x0 < 6 || z1 - z0 < 6) r_.fail(where, "leaves no room between its roads");
        Node& block = section.add(name);
        Random rnd(static_cast<uint64_t>(seed_) * 1000003u + i * 7717u + 11u);
        // A canal through the lot splits it in two.
        if (canal_.present) {
            const float c = canal_.northSouth() ? canal_.from.x : canal_.from.z;
            const float half = canal_.width / 2 + 0.8f;
            const float a = canal_.northSouth() ? x0 : z0, b = canal_.northSouth() ? x1 : z1;
            const float clo = canal_.northSouth() ? std::min(canal_.from.z, canal_.to.z)
                                                  : std::min(canal_.from.x, canal_.to.x);
            const float chi = canal_.northSouth() ? std::max(canal_.from.z, canal_.to.z)
                                                  : std::max(canal_.from.x, canal_.to.x);
            const float along0 = canal_.northSouth() ? z0 : x0;
            const float along1 = canal_.northSouth() ? z1 : x1;
            if (c + half > a && c - half < b && chi > along0 && clo < along1) {
                if (canal_.northSouth()) {
                    if (c - half - x0 >= 6)
                        buildLot(section, block, x0, z0, c - half, z1, st->second, rnd);
                    if (x1 - (c + half) >= 6)
                        buildLot(section, block, c + half, z0, x1, z1, st->second, rnd);
                } else {
                    if (c - half - z0 >= 6)
                        buildLot(section, block, x0, z0, x1, c - half, st->second, rnd);
                    if (z1 - (c + half) >= 6)
                        buildLot(section, block, x0, c + half, x1, z1, st->second, rnd);
                }
                continue;
            }
        }
        buildLot(section, block, x0, z0, x1, z1, st->second, rnd);
    }
}

void Cooker::buildLot(Node& section, Node& block, float x0, float z0, float x1, float z1,
                      const Style& style, Random& rnd) {
    const float w = x1 - x0, d = z1 - z0;
    const float cx = (x0 + x1) / 2, cz = (z0 + z1) / 2;
    constexpr float kSlab = 0.15f;
    if (style.slab)
        block.add("Pavement")
            .at(cx, kSlab / 2, cz)
            .scale(w, kSlab, d)
            .draw("box", "city/pavement")
            .box();

    const float sb = std::min(style.setback, std::min(w, d) / 2 - 1);
    const float ix0 = x0 + sb, ix1 = x1 - sb, iz0 = z0 + sb, iz1 = z1 - sb;
    const float iw = ix1 - ix0, id = iz1 - iz0;

    // Bins and benches along the pavement, facing the road.
    if (style.props > 0) {
        Node& props = block.add("Props");
        struct Side {
            P a, b, out;
        };
        const Side sides[] = {{{x0, z0}, {x1, z0}, {0, -1}},
                              {{x1, z0}, {x1, z1}, {1, 0}},
                              {{x1, z1}, {x0, z1}, {0, 1}},
                              {{x0, z1}, {x0, z0}, {-1, 0}}};
        int k = 0;
        for (const Side& s : sides) {
            const P dir = unit(s.b - s.a);
            const float len = length(s.b - s.a);
            for (float t = style.props / 2 + 3; t + 3 < len; t += style.props, ++k) {
                const P p = s.a + dir * t + s.out * -(0.9f);
                if (inCornerCut(corners_, p.x, p.z, 0.9f)) continue;
                if (k % 2 == 0) {
                    looseProp(section, props, "Bin", "cylinder", "city/bin", p.x, kSlab + 0.45f,
                              p.z, 0.5f, 0.9f, 0.5f, 0);
                    binLid(*props.children.back());
                } else {
                    const P q = s.a + dir * t + s.out * -(2.4f);
                    // The seat is the bench's own object, the backrest its child.
                    Node& bench = props.add("Bench");
                    bench.at(q.x, kSlab + 0.45f, q.z)
                        .yaw(yawOf(s.out))
                        .scale(1.8f, 0.12f, 0.5f)
                        .draw("box", "city/bench")
                        .box(false, 1, 7.5f, 1, 0, -1.5f, 0);
                    bench.add("Back")
                        .at(0, 2.5f, -0.44f)
                        .scale(1, 4.0f, 0.16f)
                        .draw("box", "city/bench");
                }
            }
        }
    }

    // Bollards along the kerb either side of each corner of the lot, on the
    // straight past the strip a car cutting the corner runs over.
    constexpr float kBollardsFrom = kCornerCutReach + 0.5f;
    if (style.slab && w > 2 * (kBollardsFrom + 5) && d > 2 * (kBollardsFrom + 5)) {
        Node& bollards = block.add("Bollards");
        const P corners[] = {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}};
        for (const P& c : corners) {
            const P in{c.x < cx ? 1.0f : -1.0f, c.z < cz ? 1.0f : -1.0f};
            for (float t : {kBollardsFrom, kBollardsFrom + 2}) {
                for (const P& p : {P{c.x + in.x * t, c.z + in.z * 0.5f},
                                   P{c.x + in.x * 0.5f, c.z + in.z * t}})
                    bollards.add("Bollard")
                        .at(p.x, kSlab + 0.45f, p.z)
                        .scale(0.2f, 0.9f, 0.2f)
                        .draw("cylinder", "city/bollard")
                        .box();
            }
        }
    }

    if (style.park || iw < 8 || id < 8) {
        block.add("Lawn")
            .at(cx, kSlab + 0.04f, cz)
            .scale(iw, 1, id)
            .draw("plane", "city/grass", false);
        if (style.trees > 0) {
            Node& trees = block.add("Trees");
            const int nx = std::max(1, static_cast<int>(iw / style.trees));
            const int nz = std::max(1, static_cast<int>(id / style.trees));
            for (int a = 0; a < nx; ++a)
                for (int b = 0; b < nz; ++b) {
                    if (rnd.uniform() < 0.25f) continue;
                    const float tx = ix0 + (a + 0.5f) * iw / nx + rnd.range(-1.5f, 1.5f);
                    const float tz = iz0 + (b + 0.5f) * id / nz + rnd.range(-1.5f, 1.5f);
                    if (inCornerCut(corners_, tx, tz, 0.2f)) continue;
                    tree(section, trees, tx, tz, kSlab, rnd);
                }
        }
        return;
    }

    // Buildings line the lot: full rows along the south and north sides,
    // then the east and west sides between them; the middle stays a yard.
    Node& buildings = block.add("Buildings");
    auto building = [&](float bx0, float bz0, float bx1, float bz1) {
        const float bw = bx1 - bx0, bd = bz1 - bz0;
        if (bw < 4 || bd < 4) return;
        const float u = rnd.uniform();
        const float height = style.height[0] + (style.height[1] - style.height[0]) * u * u;
        const std::string& m = style.materials[rnd.pick(style.materials.size())];
        const float cx = (bx0 + bx1) / 2, cz = (bz0 + bz1) / 2;
        Node& body = buildings.add("Building");
        body.at(cx, kSlab + height / 2, cz)
            .scale(bw - 0.3f, height, bd - 0.3f)
            .draw("box", m)
            .box();
        ++buildings_;
        // A plant room on some of the taller roofs breaks the skyline.
        if (height > 24 && rnd.uniform() < 0.45f) {
            const float rw = bw * rnd.range(0.25f, 0.45f), rd = bd * rnd.range(0.25f, 0.45f);
            buildings.add("Roof")
                .at(cx + rnd.range(-0.15f, 0.15f) * bw, kSlab + height + 1.5f,
                    cz + rnd.range(-0.15f, 0.15f) * bd)
                .scale(rw, 3.0f, rd)
                .draw("box", "city/roof");
        }
        dressBuilding(buildings, body, style, cx, cz, bw - 0.3f, bd - 0.3f, height);
    };
    auto depthFor = [&](float room) {
        return std::min(rnd.range(style.depth[0], style.depth[1]), room);
    };
    auto row = [&](float a0, float a1, auto&& place) {
        float a = a0;
        while (a1 - a >= 4) {
            float f = rnd.range(style.frontage[0], style.frontage[1]);
            if (a1 - (a + f) < style.frontage[0] * 0.6f) f = a1 - a;  // no sliver at the end
            place(a, std::min(a + f, a1));
            a += f;
        }
    };
    const float maxDepthZ = id / 2, maxDepthX = iw / 2;
    const float southDepth = depthFor(maxDepthZ), northDepth = depthFor(maxDepthZ);
    if (id <= southDepth + northDepth + 4) {
        // A narrow lot: one row of buildings through its whole depth.
        row(ix0, ix1, [&](float a, float b) { building(a, iz0, b, iz1); });
        return;
    }
    row(ix0, ix1, [&](float a, float b) { building(a, iz0, b, iz0 + depthFor(southDepth)); });
    row(ix0, ix1, [&](float a, float b) { building(a, iz1 - depthFor(northDepth), b, iz1); });
    const float zs = iz0 + southDepth, zn = iz1 - northDepth;
    if (zn - zs >= 4) {
        const float westDepth = depthFor(maxDepthX), eastDepth = depthFor(maxDepthX);
        row(zs, zn, [&](float a, float b) { building(ix0, a, ix0 + depthFor(westDepth), b); });
        row(zs, zn, [&](float a, float b) { building(ix1 - depthFor(eastDepth), a, ix1, b); });
        const float yx0 = ix0 + westDepth, yx1 = ix1 - eastDepth;
        // A yard much deeper than two buildings gets another ring behind a
        // 6 m alley (the bare slab), so big blocks read as built up, not as parks.
        constexpr float kAlley = 6;
        const float ring = 2 * style.depth[0] + 2 * kAlley + 6;
        if (!style.parking && yx1 - yx0 > ring && zn - zs > ring) {
            Style inner = style;
            inner.setback = kAlley;
            inner.props = 0;
            inner.slab = false;
            buildLot(section, block, yx0, zs, yx1, zn, inner, rnd);
            return;
        }
        if (yx1 - yx0 > 6 && zn - zs > 6) {
            block.add("Yard")
                .at((yx0 + yx1) / 2, kSlab + 0.04f, (zs + zn) / 2)
                .scale(yx1 - yx0 - 1, 1, zn - zs - 1)
                .draw("plane", style.parking ? "city/parking" : "city/grass", false);
            if (style.parking) {
                Node& lot = block.add("ParkedCars");
                for (float px = yx0 + 3; px + 3 <= yx1; px += 3.0f)
                    for (float pz : {zs + 4.0f, zn - 4.0f})
                        if (rnd.uniform() < 0.6f)
                            parkedCar(section, lot, px, pz, pz < (zs + zn) / 2 ? 0.0f : 180.0f,
                                      rnd);
            } else if (style.trees > 0) {
                Node& trees = block.add("Trees");
                for (float tx = yx0 + style.trees / 2; tx < yx1; tx += style.trees)
                    for (float tz = zs + style.trees / 2; tz < zn; tz += style.trees)
                        if (rnd.uniform() < 0.5f) tree(section, trees, tx, tz, kSlab, rnd);
            }
        }
    }
}

// A bin's rim and dark lid, in the bin's scaled space.
void Cooker::binLid(Node& bin) {
    bin.add("Lid").at(0, 0.5f, 0).scale(1.08f, 0.08f, 1.08f).draw("cylinder", "city/bollard", false);
}

// The look of a building beyond its box: a shop front round the ground
// floor and a roof. Drawn only (the box is the collider) and varied from the
// building's place, not the block's random stream, so the buildings, trees
// and cars a seed cooks stay where they were.
void Cooker::dressBuilding(Node& parent, Node& building, const Style& style, float x, float z,
                           float w, float d, float height) {
    Random look(static_cast<uint64_t>(seed_) * 104729u +
                static_cast<uint64_t>(std::llround((x + 1000) * 10)) * 7919u +
                static_cast<uint64_t>(std::llround((z + 1000) * 10)));
    constexpr float kSlab = 0.15f;
    static const char* shops[] = {"city/shop_red",    "city/shop_green", "city/shop_blue",
                                  "city/shop_yellow", "city/shop_plum",  "city/shop_teal"};
    if (style.shops && height >= 8) {
        // A hair proud of the front so the two never fight for the same pixels.
        parent.add("Shops")
            .at(x, kSlab + 1.8f, z)
            .scale(w + 0.08f, 3.6f, d + 0.08f)
            .draw("box", shops[look.pick(6)]);
    }
    if (style.pitched) {
        // A gable over the longer side: a square tipped 45 degrees about the
        // ridge in the building's own scaled space, so the building's scale
        // makes it a rhombus as wide as the house; its lower half is inside.
        static const char* tiles[] = {"city/roof_tiles", "city/roof_slate"};
        building.add("Gable")
            .at(0, 0.5f, 0)
            .euler(w >= d ? 45.0f : 0.0f, 0, w >= d ? 0.0f : 45.0f)
            .scale(w >= d ? 1.02f : 0.74f, 0.74f, w >= d ? 0.74f : 1.02f)
            .draw("box", tiles[look.pick(2)]);
        return;
    }
    // Flat roofs: a slab with a parapet round its edge on most, the bare top
    // in the front's colour on the rest.
    if (look.uniform() < 0.35f) return;
    static const char* flats[] = {"city/roof_gravel", "city/roof_dark", "city/roof_green"};
    parent.add("RoofSlab")
        .at(x, kSlab + height + 0.2f, z)
        .scale(w + 0.3f, 0.5f, d + 0.3f)
        .draw("box", flats[look.pick(3)]);
}

// ---------------------------------------------------------------- props
Node& Cooker::shadowGroup(Node& section, const char* group) {
    shadowed_.insert(&section);
    if (Node* g = section.find(group)) return *g;
    // The three groups always come together, in this order.
    for (const char* name : {"TreeShadows", "VehicleShadows", "OtherShadows"})
        if (!section.find(name)) section.add(name);
    return *section.find(group);
}

void Cooker::tree(Node& section, Node& parent, float x, float z, float y, Random& rnd) {
    // Two objects a tree: the trunk is the tree's own object, the crown its
    // child (its scale and height given in the trunk's scaled space).
    const float s = rnd.range(0.85f, 1.25f);
    const float tw = 0.32f * s, th = 2.4f * s;
    Node& t = parent.add("Tree");
    t.at(x, y + th / 2, z).scale(tw, th, tw).draw("cylinder", "city/tree_trunk", false).box();
    const bool conifer = rnd.uniform() < 0.3f;
    const std::string leaves = rnd.uniform() < 0.5f ? "city/tree_leaves" : "city/tree_leaves_dark";
    const float cw = (conifer ? 2.6f : 3.4f) * s, ch = (conifer ? 4.4f : 3.0f) * s;
    const float cy = (conifer ? 4.0f : 3.6f) * s - th / 2;
    Node& crown = t.add("Crown");
    crown.at(0, cy / th, 0)
        .scale(cw / tw, ch / th, cw / tw)
        .draw(conifer ? "cone" : "sphere", leaves, false);
    // The crown has no body; a trigger on the view layer brings the follow
    // camera in front of it rather than into the leaves.
    crown.add("ViewBlock").layer(kViewLayer).box(true, 0.8f, 0.8f, 0.8f);
    shadowGroup(section, "TreeShadows")
        .add("Shadow")
        .at(x + 0.6f, y + 0.012f, z + 0.4f)
        .scale(3.6f * s, 0.01f, 3.6f * s)
        .draw("cylinder", "city/shadow", false);
}

void Cooker::parkedCar(Node& section, Node& parent, float x, float z, float yaw, Random& rnd) {
    static const char* paints[] = {"parkinglevels/car_red", "parkinglevels/car_blue", "city/paint_white",
                                   "city/paint_black",      "city/paint_silver",      "city/paint_yellow"};
    Node& car = parent.add("Car");
    car.at(x, 0.15f, z).yaw(yaw);
    const char* paint = paints[rnd.pick(6)];
    if (!carModels_.empty()) {
        // Its shadow is the flat one below, as the boxes had.
        tools::stillCar(car.add("Model"),
                        carModels_[static_cast<size_t>(parkedCars_++) % carModels_.size()].name,
                        paint, false);
    } else {
        car.add("Body").at(0, 0.7f, 0).scale(1.8f, 0.75f, 4.2f).draw("roundedBox", paint, false);
        car.add("Cabin")
            .at(0, 1.3f, -0.2f)
            .scale(1.6f, 0.5f, 2.2f)
            .draw("roundedBox", "cars/glass", false);
    }
    car.box(false, 1.8f, 1.5f, 4.2f, 0, 0.75f, 0);
    shadowGroup(section, "VehicleShadows")
        .add("Shadow")
        .at(x + 0.3f, 0.15f + 0.012f, z + 0.2f)
        .yaw(yaw)
        .scale(2.3f, 0.01f, 4.8f)
        .draw("box", "city/shadow", false);
}

void Cooker::looseProp(Node& section, Node& parent, const char* name, const char* mesh,
                       const char* material, float x, float y, float z, float sx, float sy,
                       float sz, float yaw) {
    Node& shadow = shadowGroup(section, "OtherShadows").add("Shadow");
    shadow.at(x + 0.15f, 0.15f + 0.012f, z + 0.1f)
        .scale(sx * 1.5f, 0.01f, sz * 1.5f)
        .draw("cylinder", "city/shadow", false);
    Node& p = parent.add(name);
    p.at(x, y, z)
        .yaw(yaw)
        .scale(sx, sy, sz)
        .tag("MoveAbleObject")
        .draw(mesh, material, false)
        .box();
    p.component("RigidBodyScript",
                {{"shadow", shadow.path()}, {"mass", 20}, {"drag", 0}, {"angularDrag", 0.05}});
}

void Cooker::buildSigns() {
    const json& list = r_.list(doc_, "signs");
    std::map<std::string, const Road*> byName;
    for (const Road& r : roads_) byName[r.name] = &r;
    for (size_t i = 0; i < list.size(); ++i) {
        const json& j = list[i];
        std::string where = fmt::format("signs[{}]", i);
        r_.keys(j, where, {"section", "road", "at", "side", "sign"});
        const std::string kind = r_.text(j, "sign", where);
        where = fmt::format("signs[{}] '{}'", i, kind);
        if (std::find(signKinds().begin(), signKinds().end(), kind) == signKinds().end()) {
            std::string known;
            for (const auto& k : signKinds()) known += (known.empty() ? "" : ", ") + k;
            r_.fail(where, fmt::format("sign: no sign '{}' ({})", kind, known));
        }
        Node& section = sectionNode(r_.text(j, "section", where), where);
        const std::string roadName = r_.text(j, "road", where);
        auto it = byName.find(roadName);
        if (it == byName.end()) r_.fail(where, fmt::format("road: no road '{}'", roadName));
        const Road& road = *it->second;
        const float len = length(road.pb - road.pa);
        const float at = r_.number(j, "at", where);
        if (at < 0 || at > len)
            r_.fail(where, fmt::format("at: {} m is not on road '{}' (0 to {} m from '{}')", at,
                                       roadName, len, road.a));
        const std::string side = r_.text(j, "side", where, std::string("right"));
        if (side != "right" && side != "left") r_.fail(where, "side: \"right\" or \"left\"");
        const float s = side == "right" ? 1.0f : -1.0f;
        const P d = road.dir();
        const P foot = road.pa + d * at + rightOf(d) * (s * (road.half() + 1.0f));
        const auto clear = clearOfCornerCut(corners_, foot.x, foot.z);
        const P p{clear[0], clear[1]};
        // The face looks at the traffic that has the sign on its right.
        const P facing = d * s;  // that traffic's way
        Node& sign = section.add("Sign_" + kind);
        tools::signPost(sign, p, 0.15f, facing, kind);
        sign.box(false, 0.1f, 2.6f, 0.1f, 0, 1.3f, 0);
    }
}

void Cooker::buildProps() {
    const json& list = r_.list(doc_, "props");
    for (size_t i = 0; i < list.size(); ++i) {
        const json& j = list[i];
        std::string where = fmt::format("props[{}]", i);
        r_.keys(j, where, {"section", "kind", "at", "yaw", "count"});
        const std::string kind = r_.text(j, "kind", where);
        where = fmt::format("props[{}] '{}'", i, kind);
        Node& section = sectionNode(r_.text(j, "section", where), where);
        const P at = r_.point(r_.need(j, "at", where), where + ": at");
        const float yaw = r_.number(j, "yaw", where, 0.0f, -360.0f, 360.0f);
        const int count = r_.whole(j, "count", where, 1, 1, 40);
        const float a = yaw * kPi / 180.0f;
        const P across{std::cos(a), -std::sin(a)};  // the prop's local +x on the plan
        Random rnd(static_cast<uint64_t>(seed_) + i * 31u + 5u);
        for (const KerbCorner& c : corners_)
            if (inCornerCut({c}, at.x, at.z, 0.5f))
                r_.fail(where, fmt::format("at: [{}, {}] is on the pavement by the corner of "
                                           "junction '{}', where a car cutting the corner "
                                           "runs over the kerb",
                                           at.x, at.z, c.node));
        if (kind == "cones") {
            Node& group = section.add("Cones");
            for (int k = 0; k < count; ++k) {
                const P p = at + across * (k * 1.2f - (count - 1) * 0.6f);
                looseProp(section, group, "Cone", "cone", "city/cone", p.x, 0.4f, p.z, 0.45f, 0.8f,
                          0.45f, yaw);
            }
        } else if (kind == "barrier") {
            Node& b = section.add("Barrier");
            b.at(at.x, 0, at.z).yaw(yaw);
            const float w = 1.6f * count;
            b.add("Board").at(0, 0.8f, 0).scale(w, 0.35f, 0.12f).draw("box", "city/barrier");
            for (float side : {-1.0f, 1.0f})
                b.add("Leg")
                    .at(side * (w / 2 - 0.1f), 0.4f, 0)
                    .scale(0.1f, 0.8f, 0.4f)
                    .draw("box", "city/lamp_post");
            b.box(false, w, 1.0f, 0.4f, 0, 0.5f, 0);
        } else if (kind == "busStop") {
            Node& b = section.add("BusStop");
            b.at(at.x, 0.15f, at.z).yaw(yaw);
            b.add("Roof").at(0, 2.6f, 0).scale(4.0f, 0.12f, 1.6f).draw("box", "city/shelter");
            b.add("Back").at(0, 1.3f, -0.7f).scale(4.0f, 2.4f, 0.06f).draw("box", "cars/glass");
            for (float side : {-1.0f, 1.0f})
                b.add("Post")
                    .at(side * 1.9f, 1.3f, -0.7f)
                    .scale(0.1f, 2.6f, 0.1f)
                    .draw("box", "city/lamp_post");
            b.add("Seat").at(0, 0.45f, -0.45f).scale(2.4f, 0.08f, 0.4f).draw("box", "city/bench");
            b.box(false, 4.0f, 2.6f, 0.3f, 0, 1.3f, -0.7f);
        } else if (kind == "car") {
            Node& group = section.add("ParkedCars");
            for (int k = 0; k < count; ++k) {
                const P p = at + across * (k * 2.8f);
                parkedCar(section, group, p.x, p.z, yaw, rnd);
            }
        } else if (kind == "bin") {
            Node& group = section.add("Bins");
            for (int k = 0; k < count; ++k) {
                const P p = at + across * (k * 1.0f);
                looseProp(section, group, "Bin", "cylinder", "city/bin", p.x, 0.6f, p.z, 0.5f, 0.9f,
                          0.5f, yaw);
                binLid(*group.children.back());
            }
        } else {
            r_.fail(where, "kind: one of cones, barrier, busStop, car, bin");
        }
    }
}

// ---------------------------------------------------------------- traffic
void Cooker::buildTraffic() {
    const json& list = r_.list(doc_, "traffic");
    Node& traffic = *root_->find("Traffic");
    Node& paths = *traffic.find("Paths");
    Node& markers = *traffic.find("Markers");
    std::set<std::string> names;
    for (size_t i = 0; i < list.size(); ++i) {
        const json& j = list[i];
        std::string where = fmt::format("traffic[{}]", i);
        r_.keys(j, where, {"name", "group", "route", "cars", "speed", "noOvertaking"});
        const std::string name = r_.text(j, "name", where);
        where = fmt::format("traffic[{}] '{}'", i, name);
        if (!validName(name)) r_.fail(where, "name: letters, digits, _ or -");
        if (!names.insert(name).second) r_.fail(where, "name: another loop has it");
        const std::string group = r_.text(j, "group", where);
        Node* groupNode = traffic.find(group);
        if (!groupNode || group == "Paths" || group == "Markers")
            r_.fail(where, fmt::format("group: no group '{}' (traffic1n2GB, traffic3GB, "
                                       "traffic6PlusGB)",
                                       group));
        const json& route = r_.need(j, "route", where);
        if (!route.is_array() || route.size() < 3)
            r_.fail(where, "route: expected a closed loop of at least three node names");
        std::vector<std::string> ns;
        for (const json& n : route) {
            if (!n.is_string() || !nodes_.count(n.get<std::string>()))
                r_.fail(where, fmt::format("route: no node '{}'",
                                           n.is_string() ? textExcerpt(n.get<std::string>())
                                                         : jsonExcerpt(n)));
            ns.push_back(n.get<std::string>());
        }
        const int cars = r_.whole(j, "cars", where, 2, 1, 20);
        const float speed = r_.number(j, "speed", where, 5.2f, 0.5f, 30.0f);

        // The legs of the loop and the lane each one drives in.
        const size_t n = ns.size();
        std::vector<const Road*> legs(n);
        std::vector<P> dirs(n);
        for (size_t k = 0; k < n; ++k) {
            const std::string& a = ns[k];
            const std::string& b = ns[(k + 1) % n];
            for (size_t ri : roadsAt_[a]) {
                const Road& r = roads_[ri];
                if ((r.a == a && r.b == b) || (!r.oneWay && r.a == b && r.b == a)) legs[k] = &r;
            }
            if (!legs[k])
                r_.fail(where, fmt::format("route: no road {} from '{}' to '{}'",
                                           roadsAt_.count(a) ? "drives" : "leads", a, b));
            dirs[k] = unit(nodes_[b] - nodes_[a]);
        }
        std::vector<P> pts;
        auto addPoint = [&](P p) {
            if (pts.empty() || length(p - pts.back()) > 0.5f) pts.push_back(p);
        };
        for (size_t k = 0; k < n; ++k) {
            // Corner at the node where leg k-1 ends and leg k begins.
            const size_t prev = (k + n - 1) % n;
            const P din = dirs[prev], dout = dirs[k];
            const float oin = legs[prev]->trafficOffset(), oout = legs[k]->trafficOffset();
            const P node = nodes_[ns[k]];
            const float dot = din.x * dout.x + din.z * dout.z;
            if (dot < -0.5f) r_.fail(where, fmt::format("route: turns back at node '{}'", ns[k]));
            const P rin = rightOf(din), rout = rightOf(dout);
            const float legIn = length(nodes_[ns[k]] - nodes_[ns[prev]]);
            const float legOut = length(nodes_[ns[(k + 1) % n]] - node);
            if (dot > 0.5f) {
                addPoint(node + rin * oin - din * 6.0f);
                addPoint(node + rout * oout + dout * 6.0f);
                continue;
            }
            const P corner = node + rin * oin + rout * oout;
            const bool rightTurn =
                std::fabs(dout.x - rin.x) < 1e-3f && std::fabs(dout.z - rin.z) < 1e-3f;
            float radius = rightTurn ? 6.0f : 11.0f;
            radius = std::min(radius, 0.4f * std::min(legIn, legOut));
            const P a = corner - din * radius, b = corner + dout * radius;
            const P centre = a + dout * radius;
            const P midDir = unit((a + b) * 0.5f - centre);
            addPoint(a - din * 8.0f);
            addPoint(a);
            addPoint(centre + midDir * radius);
            addPoint(b);
            addPoint(b + dout * 8.0f);
        }
        if (pts.size() > 1 && length(pts.front() - pts.back()) < 0.5f) pts.pop_back();

        Node& path = paths.add(name);
        json points = json::array();
        for (const P& p : pts) points.push_back(vec3(p.x, 0, p.z));
        path.component("SplinePath", {{"points", points}, {"closed", true}});
        float total = 0;
        std::vector<float> at(pts.size() + 1, 0);
        for (size_t k = 0; k < pts.size(); ++k) {
            total += length(pts[(k + 1) % pts.size()] - pts[k]);
            at[k + 1] = total;
        }
        auto pointAt = [&](float dist, P& dir) {
            dist = std::fmod(std::fmod(dist, total) + total, total);
            for (size_t k = 0; k < pts.size(); ++k)
                if (dist <= at[k + 1]) {
                    const P a = pts[k], b = pts[(k + 1) % pts.size()];
                    dir = unit(b - a);
                    return a + dir * (dist - at[k]);
                }
            dir = unit(pts[1] - pts[0]);
            return pts[0];
        };

        // No-overtaking stretches: markers across the lane that switch the
        // cars' no-overtaking zones on and off as the cars pass.
        if (const json* no = r_.get(j, "noOvertaking")) {
            if (!no->is_array())
                r_.fail(where, "noOvertaking: expected [[on, off], ...] in metres along the loop");
            Node& m = markers.add(name);
            for (const json& span : *no) {
                if (!span.is_array() || span.size() != 2 || !span[0].is_number() ||
                    !span[1].is_number())
                    r_.fail(where,
                            "noOvertaking: expected [[on, off], ...] in metres along the loop");
                for (int e = 0; e < 2; ++e) {
                    const float dist = span[e].get<float>();
                    if (dist < 0 || dist > total)
                        r_.fail(where,
                                fmt::format("noOvertaking: {} m is not on the loop (0 to {:.0f} m)",
                                            dist, total));
                    P dir;
                    const P p = pointAt(dist + 3.0f, dir);
                    m.add(e ? "noOverTakingOFF" : "noOverTakingON")
                        .at(p.x, 0.8f, p.z)
                        .yaw(yawOf(dir))
                        .tag("traffic")
                        .layer(kTrafficLayer)
                        .box(true, 3.0f, 1.6f, 0.4f);
                }
            }
        }

        // No bright red among them, so the player's car (red unless repainted)
        // stands out from the traffic.
        static const char* paints[] = {"parkinglevels/car_blue", "city/paint_white",
                                       "city/paint_black",       "city/paint_silver",
                                       "city/paint_yellow",      "city/paint_green",
                                       "city/ochre"};
        Random rnd(static_cast<uint64_t>(seed_) * 31337u + i * 101u + 3u);
        for (int c = 0; c < cars; ++c) {
            const float dist = total * c / cars + rnd.range(0.0f, total / cars * 0.3f);
            P dir;
            const P p = pointAt(dist, dir);
            Node& car = groupNode->add(name + "_Car");
            car.at(p.x, 0, p.z).yaw(yawOf(dir)).tag("traffic").layer(kTrafficLayer);
            // The car's origin is its front bumper: the centre sensor ray
            // starts there and never meets the car's own body.
            const std::string cp = car.path();
            Node& body = car.add("Body");
            body.at(0, 0.72f, -2.3f).tag("traffic").layer(kTrafficLayer);
            const char* paint = paints[rnd.pick(7)];
            const bool model = !carModels_.empty();
            const tools::MovingCarModel* drawn =
                model ? &carModels_[static_cast<size_t>(cars_) % carModels_.size()] : nullptr;
            if (model) {
                // The draw of the paint stays where it was, so the same cars come
                // out whether they are boxes or models.
                tools::stillCar(car.add("Model").at(0, 0, -2.3f), drawn->name, paint, true,
                                "traffic");
            } else {
                body.add("Shell").scale(1.8f, 0.75f, 4.2f).draw("roundedBox", paint);
            }
            body.box(false, 1.8f, 1.5f, 4.2f, 0, 0.3f, 0);
            if (!model)
                car.add("Cabin")
                    .at(0, 1.35f, -2.55f)
                    .scale(1.6f, 0.55f, 2.3f)
                    .draw("roundedBox", "cars/glass");
            json wheels = json::array();
            const float wx[] = {-0.82f, 0.82f, -0.82f, 0.82f};
            const float wz[] = {-0.95f, -0.95f, -3.65f, -3.65f};
            const char* wn[] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};
            for (int w = 0; w < 4; ++w) {
                Node& wheel = car.add(wn[w]);
                // A model's wheels turn where its body has them.
                if (drawn) {
                    const auto& a = drawn->wheelAt[static_cast<size_t>(w)];
                    wheel.at(a[0], a[1], a[2] - 2.3f);
                    tools::movingCarWheel(wheel.add("Tyre"), *drawn, wx[w] < 0);
                } else {
                    wheel.at(wx[w], 0.34f, wz[w]);
                    wheel.add("Tyre")
                        .euler(0, 0, 90)
                        .scale(0.68f, 0.24f, 0.68f)
                        .draw("cylinder", "cars/tyre");
                }
                wheels.push_back(wheel.path());
            }
            json brakes = json::array();
            for (float side : {-1.0f, 1.0f}) {
                Node& lamp = car.add(side < 0 ? "BrakeLightL" : "BrakeLightR");
                lamp.at(side * 0.62f, 0.9f, -4.42f)
                    .scale(0.36f, 0.14f, 0.06f)
                    .inactive()
                    .draw("box", "city/brake_light", false);
                brakes.push_back(lamp.path());
            }
            car.add("LeftRaycastPosition").at(-0.8f, 0.7f, 0.1f);
            car.add("RightRaycastPosition").at(0.8f, 0.7f, 0.1f);
            Node& over = car.add("OverTaking").inactive();
            over.add("no_overtaking_col_back")
                .at(-3.5f, 0.45f, -3.8f)
                .tag("sign")
                .layer(kZoneLayer)
                .box(true, 3.4f, 0.9f, 5.0f);
            over.add("no_overtaking_col_front")
                .at(-3.5f, 0.45f, 3.0f)
                .tag("sign")
                .layer(kZoneLayer)
                .box(true, 3.4f, 0.9f, 5.0f);
            car.component("PathFollower", {{"path", path.path() + "#SplinePath"},
                                           {"speed", 0},
                                           {"distance", round3(dist)},
                                           {"faceAlong", true}});
            car.component("TrafficController",
                          {{"layer", kTrafficSensorMask},
                           {"carSpeed", speed},
                           {"SensorLength", 6},
                           {"sensorOrigin", vec3(0, 0.7f, 0)},
                           {"Wheel", wheels},
                           {"frontWheels", json::array({wheels[0], wheels[1]})},
                           {"brakeLights", brakes},
                           {"useBrakeLights", true},
                           {"Colliding", false},
                           {"stop", false},
                           {"LeftRaycastPosition", cp + "/LeftRaycastPosition"},
                           {"RightRaycastPosition", cp + "/RightRaycastPosition"},
                           {"overTakingColliders", cp + "/OverTaking"}});
            ++cars_;
        }
    }
}

// ---------------------------------------------------------------- finishing
void Cooker::finishShadows() {
    for (Node* s : shadowed_) {
        const std::string p = s->path();
        s->component("GraphicController", {{"treeShadow", p + "/TreeShadows"},
                                           {"vehicleShadow", p + "/VehicleShadows"},
                                           {"otherShadow", p + "/OtherShadows"}});
    }
}

void Cooker::finishCityPrefebs() {
    auto path = [&](const std::string& key) { return sections_.at(key)->path(); };
    auto paths = [&](const std::string& prefix, int n) {
        json l = json::array();
        for (int i = 0; i < n; ++i) l.push_back(path(fmt::format("{}/{}", prefix, i)));
        return l;
    };
    json f = {
        {"Sea", root_->find("Sea")->path()},          {"cityPartA", path("A")},
        {"cityPartARoad", paths("A/road", 3)},        {"cityPartACenters", paths("A/centre", 4)},
        {"cityPartAMarcadors", paths("A/marker", 6)}, {"cityPartB", path("B")},
        {"cityPartBRoad", paths("B/road", 3)},        {"cityPartBCenters", paths("B/centre", 4)},
        {"cityPartBMarcadors", paths("B/marker", 5)}, {"canal", path("canal")}};
    for (const char* side : {"north", "south", "east", "west"}) {
        f[side] = path(side);
        f[fmt::format("{}Road", side)] = path(fmt::format("{}/road", side));
        f[fmt::format("{}Marcador", side)] = paths(fmt::format("{}/marker", side), 4);
    }
    f["CAC"] = nullptr;
    f["bicycleTracks"] = bicycleTracks_;
    f["busTrack"] = busTrack_.empty() ? json(nullptr) : json(busTrack_);
    f["bicycleMaterial"] = "driving/bicycle_lane";
    f["busMaterial"] = "driving/bus_lane";
    root_->component("CityPrefebs", std::move(f));
}

void Cooker::fillGraph() {
    for (const auto& [name, p] : nodes_) graph_.nodes[name] = {p.x, p.z};
    for (const Road& r : roads_) {
        CityRoad c;
        c.name = r.name;
        c.section = r.sectionKey;
        c.from = r.a;
        c.to = r.b;
        c.a = {r.pa.x, r.pa.z};
        c.b = {r.pb.x, r.pb.z};
        c.lanes = r.lanes;
        c.laneWidth = r.laneWidth;
        c.oneWay = r.oneWay;
        c.bicycle = r.bicycle;
        graph_.roads.push_back(std::move(c));
    }
    corners_ = kerbCorners(graph_);
}

CookedCity Cooker::cook() {
    skeleton();
    readNodes();
    readRoads();
    checkCrossings();
    readJunctions();
    fillGraph();
    readStyles();
    buildGround();
    buildRoads();
    buildJunctionBoxes();
    buildBusLane();
    buildCanal();
    buildBlocks();
    buildSigns();
    buildProps();
    buildTraffic();
    finishShadows();
    finishCityPrefebs();
    graph_.name = root_->name;
    for (const auto& [key, node] : sections_) graph_.sectionPaths[key] = node->path();
    CookedCity out;
    out.graph = std::move(graph_);
    out.objects = root_->count();
    out.buildings = buildings_;
    out.trafficCars = cars_;
    out.prefab = {{"comment", "Cooked by rr_city from content/city; do not edit (docs/city.md)."},
                  {"objects", json::array({root_->toJson()})}};
    return out;
}

}  // namespace

const CityRoad* CityGraph::roadBetween(const std::string& a, const std::string& b) const {
    for (const CityRoad& r : roads)
        if ((r.from == a && r.to == b) || (r.from == b && r.to == a)) return &r;
    return nullptr;
}

const CitySignalHead* CityGraph::headFacing(const std::string& node,
                                            const std::string& comesFrom) const {
    for (const CitySignalHead& h : heads)
        if (h.node == node && h.comesFrom == comesFrom) return &h;
    return nullptr;
}

std::vector<KerbCorner> kerbCorners(const CityGraph& graph) {
    std::vector<KerbCorner> out;
    for (const auto& [node, p] : graph.nodes) {
        // The arms leaving the node, by direction, and the junction's half extents.
        std::set<std::pair<int, int>> arms;
        float hx = 0, hz = 0;
        for (const CityRoad& r : graph.roads) {
            if (r.from != node && r.to != node) continue;
            const std::array<float, 2>& o = r.from == node ? r.b : r.a;
            const int sx = o[0] > p[0] ? 1 : (o[0] < p[0] ? -1 : 0);
            const int sz = o[1] > p[1] ? 1 : (o[1] < p[1] ? -1 : 0);
            arms.insert({sx, sz});
            if (sx == 0) hx = std::max(hx, r.half());
            if (sz == 0) hz = std::max(hz, r.half());
        }
        for (int sx : {-1, 1})
            for (int sz : {-1, 1})
                if (arms.count({sx, 0}) && arms.count({0, sz}))
                    out.push_back({node,
                                   {p[0] + sx * hx, p[1] + sz * hz},
                                   {static_cast<float>(sx), static_cast<float>(sz)}});
    }
    return out;
}

bool inCornerCut(const std::vector<KerbCorner>& corners, float x, float z, float radius) {
    for (const KerbCorner& c : corners) {
        // Distances in from the two kerbs, and along them from the corner.
        const float u = (x - c.at[0]) * c.into[0], v = (z - c.at[1]) * c.into[1];
        if (u + radius <= 0 || v + radius <= 0) continue;  // on the road side
        const bool byFirst = u - radius < kCornerCut && v - radius < kCornerCutReach;
        const bool bySecond = v - radius < kCornerCut && u - radius < kCornerCutReach;
        if (byFirst || bySecond) return true;
    }
    return false;
}

std::array<float, 2> clearOfCornerCut(const std::vector<KerbCorner>& corners, float x, float z) {
    constexpr float kPost = 0.1f;  // a post's radius
    for (const KerbCorner& c : corners) {
        float u = (x - c.at[0]) * c.into[0], v = (z - c.at[1]) * c.into[1];
        if (u + kPost <= 0 || v + kPost <= 0) continue;
        if (u - kPost < kCornerCut && v - kPost < kCornerCutReach)
            u = std::max(u, kPostSetbackAtCorner);
        if (v - kPost < kCornerCut && u - kPost < kCornerCutReach)
            v = std::max(v, kPostSetbackAtCorner);
        x = c.at[0] + u * c.into[0];
        z = c.at[1] + v * c.into[1];
    }
    return {x, z};
}

void Cooker::checkMaterial(const std::string& where, const std::string& handle) const {
    if (materialsDir_.empty()) return;
    std::error_code ec;
    if (!fs::is_regular_file(materialsDir_ / (handle + ".material.json"), ec))
        r_.fail(where,
                fmt::format("materials: no material '{}' ({} has no {}.material.json)",
                            textExcerpt(handle), materialsDir_.string(), textExcerpt(handle)));
}

CookedCity cookCity(const json& description, const std::string& file,
                    const fs::path& materialsDir, const std::vector<tools::MovingCarModel>& carModels) {
    if (!description.is_object()) throw CityError(file + ": expected a JSON object");
    Cooker cooker(description, file, materialsDir, carModels);
    return cooker.cook();
}

CookedCity cookCityFile(const fs::path& file, const fs::path& carsFile) {
    // content/city/city.json: the materials are content/materials.
    std::vector<tools::MovingCarModel> models;
    if (!carsFile.empty()) {
        // The cars as tools/cars cooks them, for where their wheels turn.
        try {
            for (const cars::CarDescription& car : cars::readCatalogueFile(carsFile).cars) {
                const cars::ParkedModel still = cars::cookParked(car);
                models.push_back({car.name, still.wheelAt, still.scale});
            }
        } catch (const cars::CarError& e) {
            throw CityError(e.what());
        }
    }
    return cookCity(tools::readJsonFile<CityError>(file), file.string(),
                    file.parent_path().parent_path() / "materials", models);
}

void writePrefab(const fs::path& file, const CookedCity& city) {
    std::error_code ec;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    const fs::path temp = file.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) throw CityError(temp.string() + ": cannot be written");
        out << city.prefab.dump() << '\n';
        if (!out) throw CityError(temp.string() + ": cannot be written");
    }
    fs::rename(temp, file, ec);
    if (ec) throw CityError(file.string() + ": cannot be written: " + ec.message());
}

}  // namespace rr::city
