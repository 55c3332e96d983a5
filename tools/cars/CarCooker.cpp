/*
 * Turns a JSON catalogue of cars into meshes and prefabs. readCatalogueFile parses it and
 * readCatalogue checks it up front, throwing CarError with the place of the mistake, so the
 * geometry code can rely on ordered rows and sane sizes. For each car writeCooked calls cookCar,
 * which makes a Loft from the profile rows and samples it through Builder into named meshes.
 * carTree then writes the playable and the display tree, which refer to those meshes by name, and
 * cookParked cooks a coarser set merged into a few meshes. In car space x runs to the right, y up
 * from the floor and z forwards.
 */
#include "tools/cars/CarCooker.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>

#include "tools/common/DescriptionReader.h"
#include "tools/common/SceneBuilder.h"

namespace rr::cars {

using nlohmann::json;
using tools::kPi;
using tools::round3;

namespace {

using Reader = tools::DescriptionReader<CarError>;

// ---------------------------------------------------------------- reading

std::array<float, 4> readColour(const Reader& r, const json& v, const std::string& where) {
    // "#FF8000" has 7 characters, so the loop reads pairs at 1, 3 and 5 and alpha keeps its 1;
    // with 9 characters a fourth pair at 7 sets it. 0x80 becomes 128 / 255, about 0.502. The code
    // after each check here and below relies on r.fail not returning.
    if (v.is_string()) {
        const std::string s = v.get<std::string>();
        if ((s.size() != 7 && s.size() != 9) || s[0] != '#' ||
            s.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
            r.fail(where, fmt::format("'{}' is not a colour (#RRGGBB or #RRGGBBAA)", s));
        std::array<float, 4> c{1, 1, 1, 1};
        for (size_t i = 0; i * 2 + 1 < s.size(); ++i)
            c[i] = static_cast<float>(std::stoi(s.substr(1 + 2 * i, 2), nullptr, 16)) / 255.0f;
        return c;
    }
    // Both ends of 0 to 1 are allowed. Three numbers leave alpha at 1, just as the short text form
    // does.
    if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
        std::array<float, 4> c{1, 1, 1, 1};
        for (size_t i = 0; i < v.size(); ++i) {
            if (!v[i].is_number() || v[i].get<float>() < 0 || v[i].get<float>() > 1)
                r.fail(where, "colour channels are numbers from 0 to 1");
            c[i] = v[i].get<float>();
        }
        return c;
    }
    r.fail(where, "expected a colour: \"#RRGGBB\" or [r, g, b, a] from 0 to 1");
}

// A missing or null range means the car has no such part, which cookCar then leaves out. The front
// comes first because z grows towards the nose; equal ends are refused too, as they would give a
// patch without length.
std::optional<std::array<float, 2>> readRange(const Reader& r, const json& car, const char* key,
                                              const std::string& where) {
    const json* v = r.get(car, key);
    if (!v || v->is_null()) return std::nullopt;
    if (!v->is_array() || v->size() != 2 || !(*v)[0].is_number() || !(*v)[1].is_number())
        r.fail(where, fmt::format("{}: expected [front z, back z]", key));
    const float a = (*v)[0].get<float>(), b = (*v)[1].get<float>();
    if (!(a > b)) r.fail(where, fmt::format("{}: the front z {} must lie ahead of {}", key, a, b));
    return std::array<float, 2>{a, b};
}

// Reads and checks one car. The order matters in places: the profile must be read before the
// wheels can be held against the body's length, and before the spoiler, whose z must lie between
// the tail and the nose.
CarDescription readCar(const Reader& r, const json& j, const std::string& where) {
    r.keys(j, where,
           {"name", "kind", "price", "paint", "wheels", "profile", "glass", "spoiler", "handling",
            "roofRails", "spareWheel", "bedCover"});
    CarDescription c;
    // The name becomes a folder and file name and the first part of references such as
    // name/Body/Shell#MeshRenderer. A '/' or '#' inside it would split such a reference in the
    // wrong place.
    c.name = r.text(j, "name", where);
    if (c.name.find_first_of("/#. ") != std::string::npos)
        r.fail(where, fmt::format("name '{}' may not hold '/', '#', '.' or spaces", c.name));
    // From here on messages give the car's name as well as its place in the list.
    const std::string at = fmt::format("{} '{}'", where, c.name);
    c.kind = r.text(j, "kind", at);
    c.price = r.whole(j, "price", at, std::nullopt, 0, 1000000);
    c.paint = readColour(r, r.need(j, "paint", at), at + ": paint");
    c.roofRails = r.flag(j, "roofRails", at, false);
    c.spareWheel = r.flag(j, "spareWheel", at, false);

    const json& w = r.need(j, "wheels", at);
    const std::string wat = at + ": wheels";
    r.keys(w, wat, {"radius", "width", "front", "rear", "track", "suspension"});
    c.wheelRadius = r.number(w, "radius", wat, std::nullopt, 0.15f, 0.8f);
    c.wheelWidth = r.number(w, "width", wat, std::nullopt, 0.1f, 0.5f);
    c.frontAxle = r.number(w, "front", wat, std::nullopt, -5, 5);
    c.rearAxle = r.number(w, "rear", wat, std::nullopt, -5, 5);
    c.track = r.number(w, "track", wat, std::nullopt, 0.8f, 2.5f);
    c.suspension = r.number(w, "suspension", wat, std::nullopt, 0.05f, 0.6f);
    // Written as a negated "greater than" so that equal axles fail as well.
    if (!(c.frontAxle > c.rearAxle)) r.fail(wat, "the front axle must lie ahead of the rear one");

    const json& rows = r.need(j, "profile", at);
    // Monotone needs at least two rows to form a slope; asking for four here keeps Loft well clear
    // of that limit.
    if (!rows.is_array() || rows.size() < 4) r.fail(at, "profile: expected at least four rows");
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string rat = fmt::format("{}: profile[{}]", at, i);
        const json& row = rows[i];
        if (!row.is_array() || row.size() != 6)
            r.fail(rat, "expected [z, bottom, belt, top, half width, roof half width]");
        for (const json& v : row)
            if (!v.is_number()) r.fail(rat, "expected numbers");
        ProfileRow p{row[0].get<float>(), row[1].get<float>(), row[2].get<float>(),
                     row[3].get<float>(), row[4].get<float>(), row[5].get<float>()};
        // The belt may equal the top, which is how a bonnet or an open bed is described: no cabin
        // stands there. Loft::ring still gives such a section a small height.
        if (!(p.bottom >= 0 && p.bottom < p.belt && p.belt <= p.top))
            r.fail(rat, "heights must rise: 0 <= bottom < belt <= top");
        // The roof may be as wide as the body in the description; Loft::roofHalf pulls it in by
        // 0.03 where needed. The lower limits keep the corner radii in Loft::ring smaller than the
        // widths they are taken from.
        if (!(p.half > 0.2f && p.roofHalf > 0.1f && p.roofHalf <= p.half))
            r.fail(rat, "widths: the roof half width lies between 0.1 and the half width");
        // Rows run from nose to tail with z strictly falling. Loft reverses them for Monotone,
        // which divides by the distance between neighbours, so two rows at the same z would divide
        // by zero.
        if (!c.profile.empty() && !(p.z < c.profile.back().z))
            r.fail(rat, fmt::format("z {} must lie behind the row before ({})", p.z,
                                    c.profile.back().z));
        c.profile.push_back(p);
    }
    // With the front axle at 1.3 and a wheel radius of 0.3 the tyre reaches z 1.6, so the first
    // row must lie beyond 1.6. The tail is tested the same way.
    const float front = c.profile.front().z, back = c.profile.back().z;
    if (c.frontAxle + c.wheelRadius >= front || c.rearAxle - c.wheelRadius <= back)
        r.fail(wat, "the wheels must lie within the body's length");

    const json& g = r.need(j, "glass", at);
    const std::string gat = at + ": glass";
    r.keys(g, gat, {"windscreen", "rear", "side"});
    c.windscreen = readRange(r, g, "windscreen", gat);
    c.rearScreen = readRange(r, g, "rear", gat);
    for (size_t i = 0; i < r.list(g, "side").size(); ++i) {
        const json& q = g["side"][i];
        const std::string qat = fmt::format("{}: side[{}]", gat, i);
        if (!q.is_array() || q.size() != 4)
            r.fail(qat, "expected [front bottom z, front top z, rear top z, rear bottom z]");
        for (const json& v : q)
            if (!v.is_number()) r.fail(qat, "expected numbers");
        WindowQuad w4{q[0].get<float>(), q[1].get<float>(), q[2].get<float>(), q[3].get<float>()};
        // The upper and lower edges are compared separately, so a pane may slant or taper as long
        // as its front stays ahead of its rear at both heights.
        if (!(w4.frontBottom > w4.rearBottom && w4.frontTop > w4.rearTop))
            r.fail(qat, "the front edge must lie ahead of the rear edge");
        c.sideWindows.push_back(w4);
    }
    c.bedCover = readRange(r, j, "bedCover", at);
    // The z limits are the body's own ends, found above. Posts default to 0, which makes cookCar
    // build the wing without any.
    if (const json* s = r.get(j, "spoiler"); s && !s->is_null()) {
        const std::string sat = at + ": spoiler";
        r.keys(*s, sat, {"z", "y", "span", "chord", "posts"});
        c.spoiler = Spoiler{r.number(*s, "z", sat, std::nullopt, back, front),
                            r.number(*s, "y", sat, std::nullopt, 0.3f, 3.0f),
                            r.number(*s, "span", sat, std::nullopt, 0.3f, 2.5f),
                            r.number(*s, "chord", sat, std::nullopt, 0.05f, 0.8f),
                            r.number(*s, "posts", sat, 0.0f, 0.0f, 0.6f)};
    }
    const json& h = r.need(j, "handling", at);
    const std::string hat = at + ": handling";
    r.keys(h, hat,
           {"mass", "motorForce", "topSpeed", "reverseTopSpeed", "grip", "maxSteerAngle",
            "steerSpeed", "driveType"});
    // The mass has a second use beyond the rigid body: carTree scales the braking and rolling
    // forces by it.
    c.handling.mass = r.number(h, "mass", hat, std::nullopt, 300, 6000);
    c.handling.motorForce = r.number(h, "motorForce", hat, std::nullopt, 500, 40000);
    c.handling.topSpeed = r.number(h, "topSpeed", hat, std::nullopt, 20, 400);
    c.handling.reverseTopSpeed = r.number(h, "reverseTopSpeed", hat, std::nullopt, 5, 80);
    c.handling.grip = r.number(h, "grip", hat, std::nullopt, 0.5f, 6);
    c.handling.maxSteerAngle = r.number(h, "maxSteerAngle", hat, std::nullopt, 10, 60);
    c.handling.steerSpeed = r.number(h, "steerSpeed", hat, std::nullopt, 30, 720);
    c.handling.driveType = r.whole(h, "driveType", hat, std::nullopt, 0, 2);
    return c;
}

// Reads the choices that are shared by the whole catalogue. Each list must hold at least one
// entry, and its order is kept, because carTree writes the lists into each car as they stand.
Options readOptions(const Reader& r, const json& j) {
    const std::string at = "options";
    r.keys(j, at, {"paint", "tint", "rims", "spoiler", "camber", "suspension"});
    Options o;
    // Returns a reference into j rather than a copy, so the lists below are valid for as long as
    // the document is.
    const auto needList = [&](const char* key) -> const json& {
        const json& l = r.need(j, key, at);
        if (!l.is_array() || l.empty())
            r.fail(at, fmt::format("{}: expected a list of options", key));
        return l;
    };
    const json& paints = needList("paint");
    for (size_t i = 0; i < paints.size(); ++i) {
        const std::string pat = fmt::format("options: paint[{}]", i);
        r.keys(paints[i], pat, {"color", "swatch"});
        PaintOption p;
        // An entry without a colour is allowed and stands for the car's own paint; carTree fills
        // that in per car.
        if (const json* c = r.get(paints[i], "color"); c && !c->is_null())
            p.color = readColour(r, *c, pat);
        p.swatch = r.text(paints[i], "swatch", pat);
        o.paint.push_back(p);
    }
    const json& tints = needList("tint");
    for (size_t i = 0; i < tints.size(); ++i)
        o.tint.push_back(readColour(r, tints[i], fmt::format("options: tint[{}]", i)));
    const json& rims = needList("rims");
    for (size_t i = 0; i < rims.size(); ++i) {
        if (!rims[i].is_string() || rims[i].get<std::string>().empty())
            r.fail(fmt::format("options: rims[{}]", i), "expected a texture handle");
        o.rims.push_back(rims[i].get<std::string>());
    }
    const json& spoilers = needList("spoiler");
    for (size_t i = 0; i < spoilers.size(); ++i)
        o.spoiler.push_back(readColour(r, spoilers[i], fmt::format("options: spoiler[{}]", i)));
    const json& cambers = needList("camber");
    for (size_t i = 0; i < cambers.size(); ++i) {
        const json& c = cambers[i];
        // The shape and type tests come first in this chain, so the size comparisons only run on
        // two real numbers. Exactly 15 degrees either way is still accepted.
        if (!c.is_array() || c.size() != 2 || !c[0].is_number() || !c[1].is_number() ||
            std::fabs(c[0].get<float>()) > 15 || std::fabs(c[1].get<float>()) > 15)
            r.fail(fmt::format("options: camber[{}]", i),
                   "expected [front, rear] in degrees, at most 15 either way");
        o.camber.push_back({c[0].get<float>(), c[1].get<float>()});
    }
    const json& suspensions = needList("suspension");
    for (size_t i = 0; i < suspensions.size(); ++i) {
        const json& s = suspensions[i];
        // This is a factor, not a distance: carTree multiplies it by the car's suspension, so 0.5
        // on a car with 0.3 of travel gives 0.15.
        if (!s.is_number() || s.get<float>() < 0.2f || s.get<float>() > 1.5f)
            r.fail(fmt::format("options: suspension[{}]", i),
                   "expected a share of the car's own travel from 0.2 to 1.5");
        o.suspension.push_back(s.get<float>());
    }
    return o;
}

// ---------------------------------------------------------------- geometry

struct V3 {
    float x = 0, y = 0, z = 0;
    V3 operator+(V3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    V3 operator-(V3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    V3 operator*(float s) const { return {x * s, y * s, z * s}; }
};
float dot(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V3 cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// A vector too short to have a direction gives straight up instead of a division by zero, so
// callers get a usable normal whatever they pass.
V3 unit(V3 v) {
    const float l = std::sqrt(dot(v, v));
    return l > 1e-9f ? v * (1.0f / l) : V3{0, 1, 0};
}

// Builds a mesh: vertices with normals and uvs, triangles turned to face `out`.
struct Builder {
    // The mesh being built. Several shapes can go into one Builder one after another; each takes
    // the vertex count at its start as the offset for its own indices.
    MeshOut m;
    // Adds one vertex and returns its index. The normal may have any length: it is made unit
    // length before rounding. Rounding is done in double because the values are printed as JSON:
    // 0.1f turned into a double would print as 0.10000000149011612, while the rounded one prints
    // as 0.1.
    uint32_t vertex(V3 p, V3 n, float u = 0, float v = 0) {
        n = unit(n);
        const auto thousandths = [](float f) { return std::round(double(f) * 1000.0) / 1000.0; };
        for (float f : {p.x, p.y, p.z}) m.positions.push_back(thousandths(f));
        for (float f : {n.x, n.y, n.z}) m.normals.push_back(thousandths(f));
        m.uvs.push_back(thousandths(u));
        m.uvs.push_back(thousandths(v));
        return static_cast<uint32_t>(m.vertexCount() - 1);
    }
    // Reads back the rounded position, so tri judges a triangle by the coordinates that will be
    // written out, not by those it was built from.
    V3 at(uint32_t i) const {
        return {float(m.positions[3 * i]), float(m.positions[3 * i + 1]),
                float(m.positions[3 * i + 2])};
    }
    V3 normal(uint32_t i) const {
        return {float(m.normals[3 * i]), float(m.normals[3 * i + 1]), float(m.normals[3 * i + 2])};
    }
    // Skips slivers; turns the triangle so it faces along its vertices' normals.
    void tri(uint32_t a, uint32_t b, uint32_t c) {
        // The cross product's length is twice the area. Points that round to the same thousandth,
        // as at the pinched end of a patch, give zero and the triangle is dropped. Its vertices
        // stay in the mesh, so indices already handed out remain right.
        const V3 n = cross(at(b) - at(a), at(c) - at(a));
        if (dot(n, n) < 1e-12f) return;
        const V3 ref = normal(a) + normal(b) + normal(c);
        // Swapping two corners reverses the winding. Callers can therefore give corners in either
        // direction, but the normals must already be right, since they alone decide which way the
        // triangle faces.
        if (dot(n, ref) < 0) std::swap(b, c);
        m.indices.insert(m.indices.end(), {a, b, c});
    }
    // The corners must follow each other round the edge, because the split runs from a to c. Given
    // crosswise, the two halves would overlap and leave a hole.
    void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        tri(a, b, c);
        tri(a, c, d);
    }
    // A grid of rows x cols points from `point(i, j)`, normals from the grid
    // itself, turned outwards by `outward(p)`.
    void grid(int rows, int cols, const std::function<V3(int, int)>& point,
              const std::function<V3(V3)>& outward,
              const std::function<std::array<float, 2>(V3)>& uv) {
        // The points are all computed before the first normal, since a normal needs the neighbours
        // on both sides of its point.
        std::vector<V3> p(static_cast<size_t>(rows * cols));
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j) p[static_cast<size_t>(i * cols + j)] = point(i, j);
        // Indices are clamped at the border, so the slope there is taken from the point itself and
        // its one inner neighbour instead of reading outside the grid.
        const auto P = [&](int i, int j) {
            i = std::clamp(i, 0, rows - 1);
            j = std::clamp(j, 0, cols - 1);
            return p[static_cast<size_t>(i * cols + j)];
        };
        const uint32_t base = static_cast<uint32_t>(m.vertexCount());
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j) {
                // The normal is the cross product of the slopes along the two grid directions. Its
                // sign depends on how the caller laid out the rows, so `outward` settles the side;
                // where the grid collapses to a line or a point, `outward` takes its place
                // altogether.
                V3 n = cross(P(i + 1, j) - P(i - 1, j), P(i, j + 1) - P(i, j - 1));
                const V3 o = outward(P(i, j));
                if (dot(n, n) < 1e-14f) n = o;
                if (dot(n, o) < 0) n = n * -1.0f;
                const auto t = uv(P(i, j));
                vertex(P(i, j), n, t[0], t[1]);
            }
        for (int i = 0; i + 1 < rows; ++i)
            for (int j = 0; j + 1 < cols; ++j) {
                // The corners of one cell: with 5 columns, row 1 and column 2 give a = 7, and the
                // quad runs through 7, 8, 13 and 12.
                const uint32_t a = base + static_cast<uint32_t>(i * cols + j);
                quad(a, a + 1, a + 1 + static_cast<uint32_t>(cols),
                     a + static_cast<uint32_t>(cols));
            }
    }
    // A box with its edges rounded by r (a subdivided cube pushed round).
    int boxSteps = 4;  // round a rounded box's edges, unless a call says
    void roundedBox(V3 centre, V3 size, float r, int steps = 0) {
        if (steps <= 0) steps = boxSteps;
        const V3 half = size * 0.5f;
        // The radius cannot exceed half the thinnest side. The grille is 0.05 deep and asks for
        // 0.03, so it gets 0.025; its inner box then has no depth and the front and back edges
        // become half circles.
        r = std::min({r, half.x, half.y, half.z});
        const V3 inner{half.x - r, half.y - r, half.z - r};
        // An odd number of points puts one row on the middle of each face. Four steps give 9 x 9
        // points on a face and 486 vertices for the box; faces do not share the vertices along
        // their common edges.
        const int n = steps * 2 + 1;
        // Six faces, each an n x n grid on the unit cube.
        for (int face = 0; face < 6; ++face) {
            const int axis = face / 2;
            const float sign = face % 2 ? -1.0f : 1.0f;
            const auto cube = [&](int i, int j) {
                const float a = -1.0f + 2.0f * static_cast<float>(i) / static_cast<float>(n - 1);
                const float b = -1.0f + 2.0f * static_cast<float>(j) / static_cast<float>(n - 1);
                V3 q;
                if (axis == 0) q = {sign, a, b};
                if (axis == 1) q = {a, sign, b};
                if (axis == 2) q = {a, b, sign};
                return q;
            };
            const uint32_t base = static_cast<uint32_t>(m.vertexCount());
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    const V3 q = cube(i, j);
                    // The point on the inner box nearest the scaled cube point, then out by r.
                    const V3 s{q.x * half.x, q.y * half.y, q.z * half.z};
                    // On the flat part of a face the nearest inner point lies straight below, so
                    // the offset points along the face's axis. Near an edge or corner it slants,
                    // which rounds both the surface and the normals. Neighbouring faces compute
                    // the same positions and normals along their common edge, so no seam shows.
                    const V3 c{std::clamp(s.x, -inner.x, inner.x),
                               std::clamp(s.y, -inner.y, inner.y),
                               std::clamp(s.z, -inner.z, inner.z)};
                    V3 d = s - c;
                    // Along the face's axis the offset measures r, so it only vanishes when r is
                    // practically zero. The box is then sharp and takes the face's own direction
                    // as its normal.
                    if (dot(d, d) < 1e-12f)
                        d = {axis == 0 ? sign : 0, axis == 1 ? sign : 0, axis == 2 ? sign : 0};
                    const V3 nrm = unit(d);
                    vertex(centre + c + nrm * r, nrm, 0.5f + q.x * 0.5f, 0.5f + q.y * 0.5f);
                }
            for (int i = 0; i + 1 < n; ++i)
                for (int j = 0; j + 1 < n; ++j) {
                    const uint32_t a = base + static_cast<uint32_t>(i * n + j);
                    quad(a, a + 1, a + 1 + static_cast<uint32_t>(n), a + static_cast<uint32_t>(n));
                }
        }
    }
};

// Monotone cubic through (x[i], y[i]) with x rising: no overshoot between rows.
struct Monotone {
    std::vector<float> x, y, m;
    // Needs at least two points with strictly rising x; readCar's checks on the profile see to
    // that. `d` holds the slope of each interval, `m` the slope the curve will have at each point.
    Monotone(std::vector<float> xs, std::vector<float> ys) : x(std::move(xs)), y(std::move(ys)) {
        const size_t n = x.size();
        std::vector<float> d(n - 1);
        for (size_t i = 0; i + 1 < n; ++i) d[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
        m.assign(n, 0.0f);
        m[0] = d[0];
        m[n - 1] = d[n - 2];
        // Where the slope changes sign the point is a peak or a dip, so the curve is made flat
        // there. This keeps the highest roof row the highest point of the roof line instead of
        // letting the curve bulge past it.
        for (size_t i = 1; i + 1 < n; ++i)
            m[i] = d[i - 1] * d[i] <= 0 ? 0.0f : (d[i - 1] + d[i]) / 2;
        for (size_t i = 0; i + 1 < n; ++i) {
            // Equal neighbours give a straight level piece. Both ends must be flat for that, and
            // it also avoids dividing by d[i] below.
            if (d[i] == 0) {
                m[i] = m[i + 1] = 0;
                continue;
            }
            // The end slopes are measured against the interval's own slope; inside a circle of
            // radius 3 the cubic cannot turn back. For neighbouring slopes 7, 1 and 5 the middle
            // interval has a = 4 and b = 3, so s is 25 and t is 0.6, giving 2.4 and 1.8, which lie
            // on that circle. Scaling only shortens slopes, so the interval before stays valid.
            const float a = m[i] / d[i], b = m[i + 1] / d[i];
            const float s = a * a + b * b;
            if (s > 9) {
                const float t = 3 / std::sqrt(s);
                m[i] = t * a * d[i];
                m[i + 1] = t * b * d[i];
            }
        }
    }
    // Outside the rows the end value holds, which lets Loft::patch sample slightly past the nose
    // or tail without the shape running away.
    float operator()(float t) const {
        if (t <= x.front()) return y.front();
        if (t >= x.back()) return y.back();
        // upper_bound finds the first x beyond t, so one less is the interval's start. The two
        // returns above guarantee that both ends of that interval exist. The sum below is the
        // cubic Hermite form: at s = 0 it gives y[i] and at s = 1 it gives y[i + 1].
        size_t i = static_cast<size_t>(std::upper_bound(x.begin(), x.end(), t) - x.begin()) - 1;
        const float h = x[i + 1] - x[i], s = (t - x[i]) / h;
        const float s2 = s * s, s3 = s2 * s;
        return (2 * s3 - 3 * s2 + 1) * y[i] + (s3 - 2 * s2 + s) * h * m[i] +
               (-2 * s3 + 3 * s2) * y[i + 1] + (s3 - s2) * h * m[i + 1];
    }
};

// The outline of a cross-section: kRing points on the right half, from the
// middle of the underside round the flank to the middle of the roof.
constexpr int kRing = 22;
// Bands of the outline by point index.
constexpr float kUnderEnd = 4.0f;     // underside and the lower curve (trim)
constexpr float kFlankLow = 6.0f;     // the flank starts
constexpr float kBelt = 10.0f;        // the belt line
// These limits are positions along the outline, where whole numbers are the points of Loft::ring.
// Its points 11 to 15 form the straight side of the cabin, so glass from 11.6 to 14.8 covers that
// side from 15 to 95 percent. Changing the number of points in any part of ring shifts the bands
// after it.
constexpr float kGlassLow = 11.6f;    // side glass starts above the shoulder
constexpr float kGlassHigh = 14.8f;   // and ends below the roof's corner
constexpr float kScreenSide = 16.3f;  // windscreens reach from here to the middle
constexpr float kRingEnd = kRing - 1.0f;

// The body's surface as a function of z along the car and u along the outline. It keeps a
// reference to the car, so the description must outlive it. Meshes that follow the body take their
// points from here, which is why glass, lamps and paint fit each other.
class Loft {
public:
    explicit Loft(const CarDescription& car) : car_(car) {
        std::vector<float> z;
        std::array<std::vector<float>, 5> col;
        // Walked from the tail to the nose, because Monotone wants rising z and the profile is
        // stored the other way round. The columns are bottom, belt, top, half width and roof half
        // width, in the order the accessors below use.
        for (auto it = car.profile.rbegin(); it != car.profile.rend(); ++it) {
            z.push_back(it->z);
            col[0].push_back(it->bottom);
            col[1].push_back(it->belt);
            col[2].push_back(it->top);
            col[3].push_back(it->half);
            col[4].push_back(it->roofHalf);
        }
        for (size_t i = 0; i < col.size(); ++i) curves_.emplace_back(z, col[i]);
        front_ = car.profile.front().z;
        back_ = car.profile.back().z;
    }
    float front() const { return front_; }
    float back() const { return back_; }
    float length() const { return front_ - back_; }
    // The lower edge including the wheel arches: within R of an axle it follows a circle about the
    // wheel's centre. With a radius of 0.3, R is 0.37, so the edge stands at 0.67 above the axle
    // and at about 0.52 a distance of 0.3 away. The larger value wins, so an arch can only cut
    // into the body, not hang below it.
    float bottom(float z) const {
        float b = curves_[0](z);
        for (float axle : {car_.frontAxle, car_.rearAxle}) {
            const float R = archRadius(), dz = z - axle;
            if (std::fabs(dz) < R) b = std::max(b, car_.wheelRadius + std::sqrt(R * R - dz * dz));
        }
        return b;
    }
    // The lower edge without the arches. Bumpers, colliders and the centre of mass use this one,
    // since bottom() jumps up near the wheels.
    float sill(float z) const { return curves_[0](z); }
    float belt(float z) const { return curves_[1](z); }
    float top(float z) const { return curves_[2](z); }
    float half(float z) const { return curves_[3](z); }
    float roofHalf(float z) const { return std::min(curves_[4](z), half(z) - 0.03f); }
    float archRadius() const { return car_.wheelRadius + 0.07f; }

    // The right half's outline at z, as (x, y).
    std::array<std::array<float, 2>, kRing> ring(float z) const {
        // Over an arch the lower edge may rise past the belt, so belt and roof are pushed up to
        // stay above it: an arch top of 0.67 lifts a belt of 0.65 to 0.73. Without this the
        // outline would fold over itself.
        const float yb = bottom(z), yl = std::max(belt(z), yb + 0.06f),
                    yt = std::max(top(z), yl + 0.01f);
        const float w = half(z), wr = roofHalf(z);
        // The rounding shrinks with the space it has. On a bonnet, where the top equals the belt,
        // yt is only 0.01 above yl: sh becomes 0.015 and r2 falls back to its floor of 0.01. With
        // room to spare they reach 0.1, 0.035 and 0.09.
        const float r1 = std::min(0.1f, (yl - yb) * 0.4f);
        const float sh = std::min(0.035f, (yt - yl) * 0.5f + 0.01f);
        const float r2 = std::min(0.09f, std::max(0.01f, (yt - yl - sh) * 0.45f));
        std::array<std::array<float, 2>, kRing> p{};
        // The parts below add 3, 3, 5, 5, 3 and 3 points, which must come to kRing: the array has
        // no room for more, and fewer would leave points at the origin. Each part starts one step
        // in where the part before has already placed the shared point.
        int k = 0;
        // underside: 0..2
        for (int i = 0; i < 3; ++i) p[k++] = {(w - r1) * static_cast<float>(i) / 2.0f, yb};
        // lower curve: 3..5
        for (int i = 1; i <= 3; ++i) {
            const float a = -kPi / 2 + kPi / 2 * static_cast<float>(i) / 3.0f;
            p[k++] = {w - r1 + r1 * std::cos(a), yb + r1 + r1 * std::sin(a)};
        }
        // flank with a slight swell: 6..10
        for (int i = 1; i <= 5; ++i) {
            // The sine is zero at both ends, so the swell leaves the joints with the lower curve
            // and the belt where they are and pushes out the middle by up to 0.025.
            const float s = static_cast<float>(i) / 5.0f;
            p[k++] = {w + 0.025f * std::sin(kPi * s), yb + r1 + (yl - yb - r1) * s};
        }
        // shoulder and glasshouse: 11..15
        const std::array<float, 2> a0{w - sh, yl + sh * 0.6f}, a1{wr, yt - r2};
        for (int i = 0; i <= 4; ++i) {
            const float s = static_cast<float>(i) / 4.0f;
            p[k++] = {a0[0] + (a1[0] - a0[0]) * s, a0[1] + (a1[1] - a0[1]) * s};
        }
        // roof corner: 16..18
        for (int i = 1; i <= 3; ++i) {
            const float a = kPi / 2 * static_cast<float>(i) / 3.0f;
            p[k++] = {wr - r2 + r2 * std::cos(a), yt - r2 + r2 * std::sin(a)};
        }
        // roof with a little crown: 19..21
        const float x0 = wr - r2;
        // x runs from the corner to exactly 0, so the mirrored halves meet on the centre line. The
        // crown is zero at the corner and 0.025 * wr in the middle, which puts the roof's middle a
        // little above top(z). The floor of 1e-6 guards the division for a roof with no flat part.
        for (int i = 1; i <= 3; ++i) {
            const float x = x0 * (1.0f - static_cast<float>(i) / 3.0f);
            const float crown = 0.025f * wr * (1.0f - (x * x) / std::max(x0 * x0, 1e-6f));
            p[k++] = {x, yt + crown};
        }
        return p;
    }
    // A point of the surface: u indexes the outline (fractions between its
    // points), side is +1 right or -1 left.
    V3 point(float z, float u, float side) const {
        // Builds the whole outline and takes two neighbouring points from it: u = 11.6 lies 60
        // percent of the way from point 11 to point 12. The last u, 21, uses points 20 and 21 with
        // f = 1, so no index runs past the end.
        const auto p = ring(z);
        u = std::clamp(u, 0.0f, kRingEnd);
        const int i = std::min(static_cast<int>(u), kRing - 2);
        const float f = u - static_cast<float>(i);
        const float x =
            p[static_cast<size_t>(i)][0] * (1 - f) + p[static_cast<size_t>(i + 1)][0] * f;
        const float y =
            p[static_cast<size_t>(i)][1] * (1 - f) + p[static_cast<size_t>(i + 1)][1] * f;
        return {x * side, y, z};
    }
    V3 centreOf(float z) const { return {0, (bottom(z) + top(z)) * 0.5f, z}; }
    // A rough direction away from the middle of the section, good enough to choose a normal's side
    // but not to light by. Within the body's length its z part is zero; at the two ends it is set
    // to point forwards or backwards.
    V3 outward(V3 p) const {
        V3 d = p - centreOf(std::clamp(p.z, back_, front_));
        d.z *= 0.2f;
        if (p.z >= front_ - 1e-4f) d.z = 1;
        if (p.z <= back_ + 1e-4f) d.z = -1;
        return d;
    }
    // A patch of the surface over u0..u1 whose front and back z run linearly
    // with u, lifted by `lift` along the surface's normal.
    void patch(Builder& b, float u0, float u1, float zf0, float zf1, float zb0, float zb1,
               float side, float lift, int nu, int nz) const {
        // i steps along the outline and j from the front edge to the rear one. Both edges are
        // moved with u first, so a slanted side window keeps straight edges and its points stay
        // evenly spread between them.
        const auto pointAt = [&](int i, int j) {
            const float s = static_cast<float>(i) / static_cast<float>(nu);
            const float u = u0 + (u1 - u0) * s;
            const float zf = zf0 + (zf1 - zf0) * s, zb = zb0 + (zb1 - zb0) * s;
            const float z = zf + (zb - zf) * static_cast<float>(j) / static_cast<float>(nz);
            const V3 p = point(z, u, side);
            // The normal comes from the surface a little to each side of the point, not from the
            // patch's own grid, so a coarse patch is lifted just as evenly as a fine one. The lift
            // keeps it from coinciding with the paint beneath, which would flicker. point() clamps
            // u, so at the roof's middle the step is one-sided.
            const float e = 0.01f;
            V3 n = cross(point(z + e, u, side) - point(z - e, u, side),
                         point(z, u + 0.2f, side) - point(z, u - 0.2f, side));
            if (dot(n, outward(p)) < 0) n = n * -1.0f;
            return p + unit(n) * lift;
        };
        // nu and nz count cells, so the grid gets one more row and column of points.
        b.grid(
            nu + 1, nz + 1, pointAt, [&](V3 p) { return outward(p); },
            [&](V3 p) { return uvOf(p); });
    }
    // A projection from the side: the first coordinate runs from 0 at the tail to 1 at the nose,
    // the second is the height as a share of the roof's height in mid-car, or of 1 for a lower
    // car. Left and right get the same values.
    std::array<float, 2> uvOf(V3 p) const {
        return {(p.z - back_) / length(), p.y / std::max(top(0.5f * (front_ + back_)), 1.0f)};
    }

private:
    const CarDescription& car_;
    std::vector<Monotone> curves_;
    float front_ = 0, back_ = 0;
};

// Stations along the car: evenly spaced, with every axle's arch edge on one.
std::vector<float> stations(const Loft& loft, int count) {
    // Gives count + 1 positions from the tail to the nose, both ends included, so the lofted body
    // closes exactly against the end caps.
    std::vector<float> z;
    for (int i = 0; i <= count; ++i)
        z.push_back(loft.back() +
                    loft.length() * static_cast<float>(i) / static_cast<float>(count));
    return z;
}

// The loft over the outline band u0..u1, both halves, with the two ends capped
// when `caps` (fans from the end outline's middle).
void loftBand(Builder& b, const Loft& loft, const std::vector<float>& zs, float u0, float u1,
              int steps, bool caps) {
    // The halves are separate grids with vertices of their own. They meet where x is 0, at the
    // middle of the roof and of the underside.
    for (float side : {1.0f, -1.0f}) {
        b.grid(
            static_cast<int>(zs.size()), steps + 1,
            [&](int i, int j) {
                const float u = u0 + (u1 - u0) * static_cast<float>(j) / static_cast<float>(steps);
                return loft.point(zs[static_cast<size_t>(i)], u, side);
            },
            [&](V3 p) { return loft.outward(p); }, [&](V3 p) { return loft.uvOf(p); });
    }
    if (!caps) return;
    // The end outline gets a second set of vertices with a normal straight along z. Sharing those
    // of the side would smear the light round the edge. The sign test takes the nose to lie at
    // positive z and the tail at negative z.
    for (float z : {loft.front(), loft.back()}) {
        const V3 n{0, 0, z > 0 ? 1.0f : -1.0f};
        const V3 c = loft.centreOf(z);
        const uint32_t centre = b.vertex(c, n, 0.5f, 0.5f);
        std::vector<uint32_t> rim;
        for (float side : {1.0f, -1.0f})
            for (int j = 0; j <= steps; ++j) {
                const float u = u0 + (u1 - u0) * static_cast<float>(j) / static_cast<float>(steps);
                rim.push_back(b.vertex(loft.point(z, u, side), n, 0.5f, 0.5f));
            }
        // rim holds steps + 1 points of the right half followed by as many of the left. Each half
        // gets its own fan, so no triangle joins the last point of one to the first of the other.
        const size_t half = rim.size() / 2;
        for (size_t s = 0; s < 2; ++s)
            for (size_t j = 0; j + 1 < half; ++j)
                b.tri(centre, rim[s * half + j], rim[s * half + j + 1]);
    }
}

// A tyre about the x axis: a rounded section swept round, the wall facing +x
// and -x, with the rim's opening at `inner`.
MeshOut tyreMesh(float radius, float width, int around) {
    Builder b;
    // For a tyre of radius 0.3 and width 0.2 the opening is at 0.198, the tread's corner is
    // rounded by 0.05 and the walls stand at x = 0.1 and -0.1. A narrow tyre takes 0.3 of its
    // width for the rounding, so the tread keeps some flat part.
    const float inner = radius * 0.66f, c = std::min(0.05f, width * 0.3f), h = width / 2;
    // The section as (x, radius, nx, nr), from the outer wall's lip round the tread.
    std::vector<std::array<float, 4>> sec;
    sec.push_back({h - 0.01f, inner, 1, 0});
    sec.push_back({h, inner + 0.02f, 1, 0});
    sec.push_back({h, radius - c, 1, 0.1f});
    // Three points at 22.5, 45 and 67.5 degrees; the corner's two ends are the wall point before
    // and the tread point after. The second corner below does the same from 90 to 180 degrees.
    for (int i = 1; i <= 3; ++i) {
        const float a = kPi / 2 * static_cast<float>(i) / 4.0f;
        sec.push_back(
            {h - c + c * std::cos(a), radius - c + c * std::sin(a), std::cos(a), std::sin(a)});
    }
    sec.push_back({h - c, radius, 0, 1});
    sec.push_back({-h + c, radius, 0, 1});
    for (int i = 1; i <= 3; ++i) {
        const float a = kPi / 2 + kPi / 2 * static_cast<float>(i) / 4.0f;
        sec.push_back(
            {-h + c + c * std::cos(a), radius - c + c * std::sin(a), std::cos(a), std::sin(a)});
    }
    sec.push_back({-h, radius - c, -1, 0.1f});
    sec.push_back({-h, inner + 0.02f, -1, 0});
    sec.push_back({-h + 0.01f, inner, -1, 0});
    // The first and last rows lie on the same place, at 0 and 360 degrees, which closes the tyre
    // without the indices having to wrap round.
    b.grid(
        around + 1, static_cast<int>(sec.size()),
        [&](int i, int j) {
            const float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(around);
            const auto& s = sec[static_cast<size_t>(j)];
            return V3{s[0], s[1] * std::sin(a), s[1] * std::cos(a)};
        },
        [&](V3 p) {
            // Doubling x makes the side walls count as sideways surfaces, so their normals point
            // away from the wheel while the tread's point away from the axle.
            return V3{p.x * 2.0f, p.y, p.z};
        },
        [&](V3 p) {
            return std::array<float, 2>{p.x, p.y};
        });
    return b.m;
}

// The rim: a face towards +x a little inside the tyre's wall, textured with
// the rim picture (its wheel filling the middle two thirds of the picture's
// width), and a dark barrel behind it.
MeshOut rimMesh(float radius, float width, int around) {
    Builder b;
    // The disc reaches 0.68 of the radius and the tyre's opening only 0.66, so the tyre covers the
    // disc's edge and no gap shows. The disc sits 0.03 inside the wall.
    const float rr = radius * 0.68f, x = width / 2 - 0.03f;
    const float texScale = 32.0f / 96.0f;  // the wheel's radius in the swatch pictures
    const uint32_t centre = b.vertex({x + 0.01f, 0, 0}, {1, 0, 0}, 0.5f, 0.5f);
    std::vector<uint32_t> ring;
    // One point more than there are segments, so i + 1 is valid for the last triangle. At angle 0
    // the point lies forwards, and its picture coordinate is 0.5 - 0.347 = 0.153; the picture's
    // vertical coordinate grows with height.
    for (int i = 0; i <= around; ++i) {
        const float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(around);
        const float y = std::sin(a), z = std::cos(a);
        ring.push_back(b.vertex({x, rr * y, rr * z}, {1, 0, 0}, 0.5f - z * texScale * 1.04f,
                                0.5f + y * texScale * 1.04f));
    }
    for (int i = 0; i < around; ++i)
        b.tri(centre, ring[static_cast<size_t>(i)], ring[static_cast<size_t>(i + 1)]);
    return b.m;
}

// The dark liner inside a wheel arch: the arch's outline down to the sill, both faces.
void archLiner(Builder& b, const Loft& loft, float axle, float x, float radius) {
    // The liner is a fan from a point on the sill below the axle to an arc round the wheel's
    // centre. If the sill is as high as the arch's top there is nothing to close, so nothing is
    // added.
    const float R = loft.archRadius(), sill = loft.sill(axle);
    const float cy = radius;
    if (sill >= cy + R) return;
    // The arc starts where the circle crosses the sill and ends at the mirror point. With a radius
    // of 0.3, R is 0.37, and a sill at 0.2 gives a sine of -0.27, so the arc runs from about -16
    // to 196 degrees, a little more than a half circle.
    const float s0 = std::clamp((sill - cy) / R, -1.0f, 1.0f);
    const float a0 = std::asin(s0);
    // Built twice with opposite normals, because tri turns each triangle towards its vertices'
    // normals and one set would be visible from one side only.
    for (float face : {1.0f, -1.0f}) {
        const V3 n{face, 0, 0};
        const uint32_t c = b.vertex({x, sill, axle}, n);
        std::vector<uint32_t> arc;
        const int steps = 16;
        for (int i = 0; i <= steps; ++i) {
            const float a = a0 + (kPi - 2 * a0) * static_cast<float>(i) / static_cast<float>(steps);
            arc.push_back(b.vertex({x, cy + R * std::sin(a), axle + R * std::cos(a)}, n));
        }
        for (int i = 0; i < steps; ++i)
            b.tri(c, arc[static_cast<size_t>(i)], arc[static_cast<size_t>(i + 1)]);
    }
}

json colourJson(const std::array<float, 4>& c) {
    return json::array({round3(c[0]), round3(c[1]), round3(c[2]), round3(c[3])});
}

struct Node : tools::SceneNode<Node> {};

}  // namespace

// ---------------------------------------------------------------- meshes out

json MeshOut::toJson() const {
    // The submesh list is written only when there is one. The meshes from cookCar have none and
    // are drawn with a single material; those from cookParked need it to tell their materials
    // apart.
    json j{{"positions", positions}, {"normals", normals}, {"uvs", uvs}, {"indices", indices}};
    if (!submeshes.empty()) {
        json subs = json::array();
        for (const auto& [first, count] : submeshes)
            subs.push_back({{"firstIndex", first}, {"indexCount", count}});
        j["submeshes"] = std::move(subs);
    }
    return j;
}

// Checks the whole document before any car is cooked, so a mistake in the last car or in the
// options stops the run before writeCooked has written a file.
Catalogue readCatalogue(const json& doc, const std::string& file) {
    Reader r(file);
    r.keys(doc, "", {"cars", "options"});
    Catalogue c;
    const json& cars = r.need(doc, "cars", "");
    if (!cars.is_array() || cars.empty()) r.fail("cars", "expected a list of cars");
    for (size_t i = 0; i < cars.size(); ++i) {
        CarDescription car = readCar(r, cars[i], fmt::format("cars[{}]", i));
        // Names must differ because they become the folder and file names; a second car of the
        // same name would overwrite the first one's output.
        for (const CarDescription& other : c.cars)
            if (other.name == car.name)
                r.fail(fmt::format("cars[{}]", i),
                       fmt::format("a second car named '{}'", car.name));
        c.cars.push_back(std::move(car));
    }
    // The list is known to hold at least one car by now. The order matters beyond this check: a
    // car's place in it becomes its number in carTree.
    if (c.cars.front().price != 0)
        r.fail("cars[0]", "the first car is everybody's: its price is 0");
    c.options = readOptions(r, r.need(doc, "options", ""));
    return c;
}

Catalogue readCatalogueFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    // A file that cannot be opened and one that is not JSON both end as CarError with the file's
    // name, so callers have one kind of error to catch.
    if (!in) throw CarError(fmt::format("{}: cannot be read", file.string()));
    json doc;
    try {
        doc = json::parse(in);
    } catch (const json::parse_error& e) {
        throw CarError(fmt::format("{}: not JSON: {}", file.string(), e.what()));
    }
    return readCatalogue(doc, file.string());
}

// Builds the car's meshes in car space, with the tyre and rim about their own centre. The names
// given here are a contract: carTree refers to them, cookParked looks them up and writeCooked uses
// them as file names, so a renamed part must change in all of them. The options change colours and
// settings, not shapes, and are not used here.
CookedCar cookCar(const CarDescription& car, const Options& /*options*/, const Detail& detail) {
    const Loft loft(car);
    const std::vector<float> zs = stations(loft, detail.stations);
    CookedCar out;
    out.name = car.name;
    const float front = loft.front(), back = loft.back();

    // Paint: from the lower curve's middle to the roof.
    Builder body;
    // The paint starts at 4.0 on the outline and the trim below runs up to 4.3. The overlap keeps
    // a gap from opening between the two separately sampled meshes.
    loftBand(body, loft, zs, kUnderEnd, kRingEnd, detail.bodySteps, true);
    out.meshes.emplace_back("body", body.m);

    // Trim: the underside and the sills, arch liners, bumpers, grille, the
    // dark inside behind the glass, posts and rails.
    Builder trim;
    trim.boxSteps = detail.boxSteps;
    loftBand(trim, loft, zs, 0.0f, kUnderEnd + 0.3f, detail.trimSteps, false);
    // The liner stands just inside the wheel: a track of 1.5 and a width of 0.2 give 0.75 - 0.1 -
    // 0.04 = 0.61 from the middle, 0.04 clear of the tyre's inner wall.
    const float linerX = car.track / 2 - car.wheelWidth / 2 - 0.04f;
    for (float axle : {car.frontAxle, car.rearAxle})
        for (float side : {1.0f, -1.0f})
            archLiner(trim, loft, axle, side * linerX, car.wheelRadius);
    // dir is 1 at the nose and -1 at the tail. The box is 0.2 deep with its middle 0.07 inside the
    // body's end, so it stands out by 0.03. The height it returns places the plates, the reversing
    // lamps and the grille.
    const auto bumper = [&](float z, float dir) {
        const float zc = z - dir * 0.07f;
        const float w = 2 * loft.half(zc) + 0.04f;
        const float y = loft.sill(zc) + 0.11f;
        trim.roundedBox({0, y, zc}, {w, 0.2f, 0.2f}, 0.07f);
        return y;
    };
    const float frontBumperY = bumper(front, 1);
    const float rearBumperY = bumper(back, -1);
    // The grille sits just above the middle of the nose, but at least 0.16 over the bumper's
    // middle. Their half heights are 0.065 and 0.1, so on a low nose the two just touch instead of
    // running into each other.
    const float noseMid = (loft.sill(front) + loft.belt(front)) * 0.5f;
    trim.roundedBox({0, std::max(noseMid + 0.05f, frontBumperY + 0.16f), front},
                    {loft.half(front) * 1.0f, 0.13f, 0.05f}, 0.03f);
    Builder glass;
    // Each pane over a dark inside, so the tint shows against the car's interior.
    const auto window = [&](float u0, float u1, float zf0, float zf1, float zb0, float zb1) {
        for (float side : {1.0f, -1.0f}) {
            loft.patch(trim, u0, u1, zf0, zf1, zb0, zb1, side, 0.003f, detail.paneSteps,
                       2 * detail.paneSteps);
            loft.patch(glass, u0, u1, zf0, zf1, zb0, zb1, side, 0.007f, detail.paneSteps,
                       2 * detail.paneSteps);
        }
    };
    for (const WindowQuad& w : car.sideWindows)
        window(kGlassLow, kGlassHigh, w.frontBottom, w.frontTop, w.rearBottom, w.rearTop);
    // The front edge has the same z at both ends of the band, so a screen is cut off straight
    // across the car. The two sides reach to the roof's middle and meet there.
    if (car.windscreen)
        window(kScreenSide, kRingEnd, (*car.windscreen)[0], (*car.windscreen)[0],
               (*car.windscreen)[1], (*car.windscreen)[1]);
    if (car.rearScreen)
        window(kScreenSide, kRingEnd, (*car.rearScreen)[0], (*car.rearScreen)[0],
               (*car.rearScreen)[1], (*car.rearScreen)[1]);
    // The cover uses the trim's material and starts at 11.2, lower than the side glass, so it
    // reaches down almost to the shoulder.
    if (car.bedCover)
        for (float side : {1.0f, -1.0f})
            loft.patch(trim, kGlassLow - 0.4f, kRingEnd, (*car.bedCover)[0], (*car.bedCover)[0],
                       (*car.bedCover)[1], (*car.bedCover)[1], side, 0.004f, 10, 30);
    // The roof: where the top stands well clear of the belt.
    float roofFront = back, roofBack = front;
    for (float z : zs)
        if (loft.top(z) - loft.belt(z) > 0.3f) {
            roofFront = std::max(roofFront, z);
            roofBack = std::min(roofBack, z);
        }
    // For a roof from z 0.5 to -1.5 the rails run from 0.25 to -1.35 and are 1.6 long. Their
    // height is taken at the middle, as each is one straight box.
    if (car.roofRails && roofFront > roofBack)
        for (float side : {1.0f, -1.0f}) {
            const float z0 = roofFront - 0.25f, z1 = roofBack + 0.15f, zc = (z0 + z1) / 2;
            const float y = loft.top(zc) + 0.05f;
            trim.roundedBox({side * loft.roofHalf(zc) * 0.78f, y, zc}, {0.05f, 0.05f, z0 - z1},
                            0.02f);
        }
    // Only whether posts is above zero counts here. The length follows from the gap: a deck at 0.9
    // and a wing at 1.1 give a post from 0.88 to 1.12, which sinks 0.02 into each so that no slit
    // shows.
    if (car.spoiler && car.spoiler->posts > 0)
        for (float side : {1.0f, -1.0f}) {
            const Spoiler& s = *car.spoiler;
            const float deck = loft.top(s.z);
            trim.roundedBox({side * s.span * 0.33f, (deck + s.y) / 2, s.z},
                            {0.04f, s.y - deck + 0.04f, 0.09f}, 0.015f);
        }
    // Added only now because the window panes, the bed cover, the rails and the posts above all
    // went into the trim; a copy taken earlier would lack them.
    out.meshes.emplace_back("trim", trim.m);
    out.meshes.emplace_back("glass", glass.m);

    // Mirrors, in the secondary body colour.
    Builder mirrors;
    mirrors.boxSteps = detail.boxSteps;
    // The mirrors sit 0.1 behind the windscreen's front edge. A car without a windscreen gets them
    // 0.6 behind the nose.
    const float mz = car.windscreen ? (*car.windscreen)[0] - 0.1f : front - 0.6f;
    for (float side : {1.0f, -1.0f})
        mirrors.roundedBox({side * (loft.half(mz) + 0.07f), loft.belt(mz) + 0.09f, mz},
                           {0.12f, 0.11f, 0.17f}, 0.04f);
    out.meshes.emplace_back("mirrors", mirrors.m);

    // Plates.
    Builder plates;
    // A plate's outer face lies 0.045 beyond the body's end and the bumper's only 0.03, so the
    // plate shows in front of it.
    plates.roundedBox({0, frontBumperY, front + 0.035f}, {0.5f, 0.11f, 0.02f}, 0.008f, 1);
    plates.roundedBox({0, rearBumperY + 0.02f, back - 0.035f}, {0.5f, 0.11f, 0.02f}, 0.008f, 1);
    out.meshes.emplace_back("plates", plates.m);

    // Lamps: patches round the corners of the nose and the tail.
    const auto lamps = [&](float u0, float u1, bool atFront, float depth) {
        Builder b;
        for (float side : {1.0f, -1.0f}) {
            if (atFront)
                loft.patch(b, u0, u1, front - 0.002f, front - 0.002f, front - depth, front - depth,
                           side, 0.004f, 4, 8);
            else
                loft.patch(b, u0, u1, back + depth, back + depth, back + 0.002f, back + 0.002f,
                           side, 0.004f, 4, 8);
        }
        return b.m;
    };
    // The front and the rear indicator of one side share a mesh, so one renderer switches both.
    // Their band ends at 7.3, below the lamps' start at 7.6, and the two do not overlap. Side -1
    // is the left.
    const auto oneSide = [&](float u0, float u1, float depth, float side) {
        Builder b;
        loft.patch(b, u0, u1, front - 0.002f, front - 0.002f, front - depth, front - depth, side,
                   0.004f, 3, 6);
        loft.patch(b, u0, u1, back + depth, back + depth, back + 0.002f, back + 0.002f, side,
                   0.004f, 3, 6);
        return b.m;
    };
    out.meshes.emplace_back("headlamps", lamps(7.6f, 10.4f, true, 0.2f));
    out.meshes.emplace_back("taillamps", lamps(7.6f, 10.4f, false, 0.16f));
    out.meshes.emplace_back("indicatorsleft", oneSide(6.3f, 7.3f, 0.12f, -1.0f));
    out.meshes.emplace_back("indicatorsright", oneSide(6.3f, 7.3f, 0.12f, 1.0f));
    Builder reverse;
    for (float side : {1.0f, -1.0f})
        reverse.roundedBox({side * loft.half(back) * 0.45f, rearBumperY + 0.02f, back - 0.09f},
                           {0.16f, 0.06f, 0.04f}, 0.015f, 2);
    out.meshes.emplace_back("reverselamps", reverse.m);

    out.meshes.emplace_back("tyre", tyreMesh(car.wheelRadius, car.wheelWidth, detail.around));
    out.meshes.emplace_back("rim", rimMesh(car.wheelRadius, car.wheelWidth, detail.around));
    // The one mesh that not every car has. carTree asks has() for it and cookParked skips it when
    // it is missing.
    if (car.spoiler) {
        Builder s;
        s.roundedBox({0, car.spoiler->y, car.spoiler->z},
                     {car.spoiler->span, 0.045f, car.spoiler->chord}, 0.02f);
        out.meshes.emplace_back("spoiler", s.m);
    }
    return out;
}

namespace {

std::string lower(std::string s) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char may hold.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The car's tree. The playable car has its body and controller; the
// garage's copy stands still: no body, the controller off (its wheels still
// take camber), its lamps dark and the menu flag set.
json carTree(const CarDescription& car, const Options& options, int index, bool display,
             const CookedCar& cooked) {
    const Loft loft(car);
    const std::string& n = car.name;
    const std::string meshes = "cars/" + n + "/";
    const std::string paint = "cars/paint_" + lower(n);
    const auto has = [&](const char* mesh) {
        for (const auto& [name, m] : cooked.meshes)
            if (name == mesh) return true;
        return false;
    };
    Node top;
    top.name = n;
    top.tag("Player");
    top.comment(fmt::format(
        "{} ({}), car {} of the garage: cooked by tools/cars from content/cars/cars.json{}.", n,
        car.kind, index, display ? "; the garage's display copy" : ""));
    const Handling& h = car.handling;
    // The fixed forces below are meant for a mass of 1200 and grow with the car: a mass of 1800
    // gives a weight of 1.5, so 18000 for braking, 13500 for the handbrake and 375 for rolling
    // resistance.
    const float weight = h.mass / 1200.0f;
    // The centre of mass lies 0.17 above the sill at z = 0, low in the body.
    const float com = loft.sill(0) + 0.17f;
    if (!display)
        top.component("Rigidbody", {{"mass", h.mass},
                                    {"drag", 0.01},
                                    {"angularDrag", 0.1},
                                    {"centerOfMass", tools::vec3(0, com, 0)}});
    json controller = {{"motorForce", h.motorForce},
                       {"topSpeed", h.topSpeed},
                       {"reverseTopSpeed", h.reverseTopSpeed},
                       {"torqueCurve", json::array({json::array({0, 1}), json::array({0.8, 0.85}),
                                                    json::array({1, 0})})},
                       {"brakeForce", round3(12000 * weight)},
                       {"handBrakeForce", round3(9000 * weight)},
                       {"rollingResistance", round3(250 * weight)},
                       {"maxSteerAngle", h.maxSteerAngle},
                       // full lock asks the tyres for 0.7 g: a town-speed swerve stays a swerve
                       {"cornering", 0.7},
                       {"highSpeedSteerAngle", 3},
                       {"steerSpeed", h.steerSpeed},
                       {"grip", h.grip},
                       {"suspensionStiffness", 30},
                       {"suspensionDamping", 2.3},
                       {"suspensionCompression", 4.4},
                       {"rollInfluence", 0.1},
                       {"driveType", h.driveType},
                       {"alwaysAwake", true},
                       {"playerCar", !display},
                       {"frontLeftWheel", n + "/FrontLeft"},
                       {"frontRightWheel", n + "/FrontRight"},
                       {"rearLeftWheel", n + "/RearLeft"},
                       {"rearRightWheel", n + "/RearRight"}};
    top.component("CarController", controller, !display);
    if (!display) top.component("Dashboard");

    // vehicledata: the garage's options for this car.
    json bodyTexture = json::array();
    for (const PaintOption& p : options.paint) {
        // An entry without its own colour becomes this car's paint, so the same shared option
        // gives a different colour on each car. The one colour is used for the body, the button
        // and the second body colour alike.
        const std::array<float, 4> c = p.color ? *p.color : car.paint;
        bodyTexture.push_back({{"tiling", json::array({1, 1})},
                               {"Texture", nullptr},
                               {"color", colourJson(c)},
                               {"btnColor", colourJson(c)},
                               {"bodycolor2", colourJson(c)},
                               {"reflectColor", json::array({0.35, 0.35, 0.38, 1})},
                               {"btnTexture", p.swatch}});
    }
    json tints = json::array(), rims = json::array(), spoilers = json::array(),
         cambers = json::array(), suspensions = json::array();
    for (const auto& t : options.tint) tints.push_back(colourJson(t));
    for (const std::string& r : options.rims) rims.push_back({{"btnTexture", r}, {"Texture", r}});
    for (const auto& c : options.spoiler) spoilers.push_back(colourJson(c));
    for (const auto& c : options.camber) cambers.push_back(json::array({c[0], c[1]}));
    // The shares become distances for this car here. A share of 0.5 of 0.3 gives 0.15, and the
    // same figure is written twice.
    for (float f : options.suspension)
        suspensions.push_back(
            json::array({round3(car.suspension * f), round3(car.suspension * f)}));
    // A road wheel's rim lies below a Mesh node, which carries the offset from the mount. The
    // spare has no such node, so its path is one step shorter.
    json rimRenderers = json::array();
    for (const char* w : {"FrontLeft", "FrontRight", "RearLeft", "RearRight"})
        rimRenderers.push_back(n + "/" + w + "/Mesh/Rim#MeshRenderer");
    if (car.spareWheel) rimRenderers.push_back(n + "/SpareWheel/Rim#MeshRenderer");
    top.component("vehicledata",
                  {{"bodyTexture", bodyTexture},
                   {"bodyMaterial1", json::array({n + "/Body/Shell#MeshRenderer"})},
                   {"bodyMaterial2", json::array({n + "/Body/Mirrors#MeshRenderer"})},
                   {"windowTintColor", tints},
                   {"windowTintMaterial", json::array({n + "/Body/Glass#MeshRenderer"})},
                   {"rimTexture", rims},
                   {"rimMaterial", rimRenderers},
                   {"spoilerColor", spoilers},
                   {"spoilerMaterial",
                    car.spoiler ? json::array({n + "/Spoiler#MeshRenderer"}) : json::array()},
                   {"camber", cambers},
                   {"suspension", suspensions},
                   {"no", index},
                   {"menu", display},
                   {"lights", json::array({n + "/Headlights/Left", n + "/Headlights/Right"})}});
    if (!display)
        top.component("CarLights",
                      {{"headLamps", n + "/Body/HeadLamps#MeshRenderer"},
                       {"tailLamps", n + "/Body/TailLamps#MeshRenderer"},
                       {"reverseLamps", n + "/Body/ReverseLamps#MeshRenderer"},
                       {"leftIndicatorLamps", n + "/Body/IndicatorsLeft#MeshRenderer"},
                       {"rightIndicatorLamps", n + "/Body/IndicatorsRight#MeshRenderer"}});

    // Adds the mesh and its renderer to a node. `own` asks for material instances and is set for
    // the paint, mirrors, glass, lamps, spoiler and rims, whose look is set per car or switched;
    // trim, plates and tyres go without. Glass and lamps cast no shadow. Either key is written
    // only when it differs from the usual.
    const auto draw = [&](Node& node, const std::string& mesh, const std::string& material,
                          bool own, bool shadows = true) {
        node.component("MeshFilter", {{"mesh", meshes + mesh}});
        json f = {{"materials", json::array({material})}};
        if (own) f["materialInstances"] = true;
        if (!shadows) f["castShadows"] = false;
        node.component("MeshRenderer", f);
    };
    // Colliders: the lower body and the cabin.
    float maxHalf = 0, roofFront = loft.back(), roofBack = loft.front(), roofTop = 0, beltTop = 0;
    // The extents for the two boxes are sampled every 0.05 along the car. The roof uses the same
    // test as the rails in cookCar, a top more than 0.3 above the belt, and the same inverted
    // start values.
    for (float z = loft.back(); z <= loft.front(); z += 0.05f) {
        maxHalf = std::max(maxHalf, loft.half(z));
        beltTop = std::max(beltTop, loft.belt(z));
        if (loft.top(z) - loft.belt(z) > 0.3f) {
            roofFront = std::max(roofFront, z);
            roofBack = std::min(roofBack, z);
            roofTop = std::max(roofTop, loft.top(z));
        }
    }
    const float sill = loft.sill(0);
    Node& bodyNode = top.addChild("Body");
    // The box reaches from the sill to the highest belt and is as wide as the widest section: a
    // sill at 0.2 and a belt at 0.9 give a height of 0.7 with its centre at 0.55.
    bodyNode.box(false, round3(2 * maxHalf), round3(beltTop - sill), round3(loft.length()), 0,
                 round3((beltTop + sill) / 2), round3((loft.front() + loft.back()) / 2));
    draw(bodyNode.addChild("Shell"), "body", paint, true);
    draw(bodyNode.addChild("Trim"), "trim", "cars/trim", false);
    draw(bodyNode.addChild("Glass"), "glass", "cars/glass", true, false);
    draw(bodyNode.addChild("Mirrors"), "mirrors", paint, true);
    draw(bodyNode.addChild("Plates"), "plates", "cars/plate", false);
    draw(bodyNode.addChild("HeadLamps"), "headlamps", "cars/headlamp", true, false);
    draw(bodyNode.addChild("TailLamps"), "taillamps", "cars/taillamp", true, false);
    draw(bodyNode.addChild("ReverseLamps"), "reverselamps", "cars/reverselamp", true, false);
    draw(bodyNode.addChild("IndicatorsLeft"), "indicatorsleft", "cars/indicator", true, false);
    draw(bodyNode.addChild("IndicatorsRight"), "indicatorsright", "cars/indicator", true, false);
    // The cabin's box stands exactly on the body's, from beltTop to roofTop, and takes its width
    // from the middle of the roof. A car without a roof has the body's box alone.
    if (roofFront > roofBack) {
        Node& cabin = top.addChild("Cabin");
        cabin.box(false, round3(2 * loft.roofHalf((roofFront + roofBack) / 2)),
                  round3(roofTop - beltTop), round3(roofFront - roofBack), 0,
                  round3((roofTop + beltTop) / 2), round3((roofFront + roofBack) / 2));
    }
    if (has("spoiler")) draw(top.addChild("Spoiler"), "spoiler", "cars/spoiler", true);

    // Wheels: the mount sits above the wheel's centre by the spring's usual
    // travel at rest, so the garage's copy shows its wheels on the floor.
    const float rest = car.suspension * 0.6f;
    // With a radius of 0.3 and 0.3 of travel, rest is 0.18: the mount is at 0.48 and the mesh
    // hangs 0.18 below it, so the wheel's centre is at 0.3 and the tyre touches the floor. Both
    // offsets must use the same rest.
    const auto wheel = [&](const char* name, float x, float z) {
        Node& w = top.addChild(name);
        w.at(x, car.wheelRadius + rest, z);
        w.component("Wheel", {{"radius", car.wheelRadius}, {"suspensionDistance", car.suspension}});
        Node& mesh = w.addChild("Mesh");
        mesh.at(0, -rest, 0);
        Node& tyre = mesh.addChild("Tyre");
        Node& rim = mesh.addChild("Rim");
        // The rim's face is modelled towards +x, which is outwards on the right. Wheels on the
        // left are turned half round so that theirs faces outwards too.
        if (x < 0) {
            tyre.euler(0, 180, 0);
            rim.euler(0, 180, 0);
        }
        draw(tyre, "tyre", "cars/tyre", false);
        draw(rim, "rim", "cars/rim", true);
    };
    const float tx = car.track / 2;
    wheel("FrontLeft", -tx, car.frontAxle);
    wheel("FrontRight", tx, car.frontAxle);
    wheel("RearLeft", -tx, car.rearAxle);
    wheel("RearRight", tx, car.rearAxle);
    // The spare hangs behind the tail, turned a quarter so that its axle points along the car.
    // Half its width plus 0.01 keeps it clear of the body. cookParked repeats this position, so a
    // change here belongs there as well.
    if (car.spareWheel) {
        Node& spare = top.addChild("SpareWheel");
        spare
            .at(0, (loft.sill(loft.back()) + loft.belt(loft.back())) / 2 + 0.1f,
                loft.back() - car.wheelWidth / 2 - 0.01f)
            .euler(0, 90, 0);
        draw(spare.addChild("Tyre"), "tyre", "cars/tyre", false);
        draw(spare.addChild("Rim"), "rim", "cars/rim", true);
    }
    // Headlight beams: switched on by the garage at higher quality, and by
    // whoever wants them in a level.
    Node& beams = top.addChild("Headlights");
    for (float side : {-1.0f, 1.0f}) {
        Node& l = beams.addChild(side < 0 ? "Left" : "Right");
        l.at(side * loft.half(loft.front()) * 0.7f, loft.belt(loft.front()) - 0.05f,
             loft.front() + 0.05f)
            .inactive();
        l.component("Light", {{"type", "spot"},
                              {"color", "#FFF4D8"},
                              {"intensity", 1.2},
                              {"range", 12},
                              {"spotAngle", 50},
                              {"renderMode", "notImportant"}});
    }
    // The comment is stored with the top node but also written at the head of the document, where
    // a reader of the file sees it first.
    return json{{"comment", top.fields["comment"]}, {"objects", json::array({top.toJson()})}};
}

}  // namespace

// The order is shared with `parts` in cookParked and with the submeshes made there: entry k is the
// material of submesh k. The first five belong to the body, the last two to the wheels.
const std::array<const char*, 7> kParkedDetailMaterials = {
    "cars/trim", "cars/glass", "cars/plate", "cars/headlamp", "cars/taillamp", "cars/tyre", "cars/rim"};

namespace {

// Appends `src` turned by `yawDegrees` about y, then moved by `at`.
void appendMesh(MeshOut& dst, const MeshOut& src, float yawDegrees = 0, V3 at = {}) {
    // At 180 degrees (x, z) becomes (-x, -z); at 90 degrees +x turns to -z, which points a spare
    // wheel's rim backwards. A turn does not mirror the mesh, so the triangles keep their winding.
    const double r = double(yawDegrees) * kPi / 180.0, c = std::cos(r), sn = std::sin(r);
    const auto thousandths = [](double f) { return std::round(f * 1000.0) / 1000.0; };
    // Taken before anything is added, since it shifts the new indices past the vertices already
    // there. src must be another mesh than dst, because dst grows while src is read. Submeshes are
    // not carried over; the callers record their own.
    const auto base = static_cast<uint32_t>(dst.vertexCount());
    for (size_t i = 0; i < src.vertexCount(); ++i) {
        const double* p = &src.positions[3 * i];
        const double* n = &src.normals[3 * i];
        dst.positions.insert(dst.positions.end(), {thousandths(p[0] * c + p[2] * sn + at.x),
                                                   thousandths(p[1] + at.y),
                                                   thousandths(-p[0] * sn + p[2] * c + at.z)});
        // The normal's height is copied as it is, because turning about y does not change it.
        // Normals are not moved either.
        dst.normals.insert(dst.normals.end(), {thousandths(n[0] * c + n[2] * sn), n[1],
                                               thousandths(-n[0] * sn + n[2] * c)});
    }
    dst.uvs.insert(dst.uvs.end(), src.uvs.begin(), src.uvs.end());
    for (uint32_t i : src.indices) dst.indices.push_back(base + i);
}

}  // namespace

// Builds the still model from the coarse meshes: the painted parts in one mesh and the rest in
// another with a submesh per material. A second version without road wheels and a single loose
// wheel serve traffic. The default options will do, as cookCar does not use them.
ParkedModel cookParked(const CarDescription& car) {
    const CookedCar cooked = cookCar(car, Options{}, kCoarse);
    // Returns a pointer into `cooked`, valid while that lives, or null for a part this car lacks.
    const auto mesh = [&](const std::string& name) -> const MeshOut* {
        for (const auto& [n, m] : cooked.meshes)
            if (n == name) return &m;
        return nullptr;
    };
    ParkedModel out;
    // Used without a null test because cookCar makes both parts for every car.
    for (const char* part : {"body", "mirrors"}) appendMesh(out.paint, *mesh(part));

    const Loft loft(car);
    const float tx = car.track / 2;
    struct WheelAt {
        float yaw;
        V3 at;
    };
    // The road wheels first (front left, front right, rear left, rear right).
    std::vector<WheelAt> wheels;
    // Front axle before rear and left before right. wheelAt below and `spare` both count on the
    // first four being the road wheels in this order. A standing wheel has its centre one radius
    // above the floor.
    for (float z : {car.frontAxle, car.rearAxle})
        for (float x : {-tx, tx}) wheels.push_back({x < 0 ? 180.0f : 0.0f, {x, car.wheelRadius, z}});
    if (car.spareWheel)
        wheels.push_back({90.0f,
                          {0, (loft.sill(loft.back()) + loft.belt(loft.back())) / 2 + 0.1f,
                           loft.back() - car.wheelWidth / 2 - 0.01f}});
    // Whatever follows the four road wheels: one entry for a car with a spare, otherwise none.
    const std::vector<WheelAt> spare(wheels.begin() + 4, wheels.end());
    // One submesh per detail material, in kParkedDetailMaterials' order; the
    // last two are the wheels' tyres and rims.
    const std::vector<std::vector<const char*>> parts = {
        {"trim", "spoiler"}, {"glass"}, {"plates"}, {"headlamps", "reverselamps"},
        {"taillamps", "indicatorsleft", "indicatorsright"}, {"tyre"}, {"rim"}};
    // Fills one mesh with a submesh per material. Body parts go in once where they stand; the tyre
    // and rim are repeated for each place in `at`. The index count before and after gives the
    // submesh's range, so the parts of one material must be added without a break.
    const auto details = [&](MeshOut& into, const std::vector<WheelAt>& at) {
        for (size_t k = 0; k < parts.size(); ++k) {
            const auto first = static_cast<uint32_t>(into.indices.size());
            for (const char* part : parts[k]) {
                const MeshOut* m = mesh(part);
                if (!m) continue;  // a car without a spoiler
                if (k < 5)
                    appendMesh(into, *m);
                else
                    for (const WheelAt& w : at) appendMesh(into, *m, w.yaw, w.at);
            }
            const auto count = static_cast<uint32_t>(into.indices.size()) - first;
            // An empty group would be left out and shift the later ones onto the wrong materials,
            // so a car without any glass is refused here. Tyres and rims may be missing only when
            // no wheels were asked for; they come last, so nothing shifts.
            if (count == 0 && (k < 5 || !at.empty()))
                throw CarError(fmt::format("car '{}': its still model has no {}", car.name,
                                           kParkedDetailMaterials[k]));
            if (count > 0) into.submeshes.push_back({first, count});
        }
    };
    // The parked mesh has all seven groups. The traffic mesh has seven with a spare wheel and five
    // without.
    details(out.details, wheels);
    details(out.trafficDetails, spare);
    // One wheel about its own centre with its face towards +x: the first submesh is the tyre, the
    // second the rim. It is not scaled, unlike the positions in wheelAt.
    for (const char* part : {"tyre", "rim"}) {
        const auto first = static_cast<uint32_t>(out.wheel.indices.size());
        appendMesh(out.wheel, *mesh(part));
        out.wheel.submeshes.push_back(
            {first, static_cast<uint32_t>(out.wheel.indices.size()) - first});
    }

    // The width is the body's (mirrors may stand out of it), the length all
    // of it, bumpers, plates and a spare wheel included.
    float maxHalf = 0;
    for (float z = loft.back(); z <= loft.front(); z += 0.05f) maxHalf = std::max(maxHalf, loft.half(z));
    double zMin = 1e9, zMax = -1e9;
    for (const MeshOut* m : {&out.paint, &out.details})
        for (size_t i = 2; i < m->positions.size(); i += 3) {
            zMin = std::min(zMin, m->positions[i]);
            zMax = std::max(zMax, m->positions[i]);
        }
    // The model is only ever shrunk, by the same factor in all directions. If the limits were 2.0
    // wide and 4.8 long, a car of 1.8 by 5.0 would give the smallest of 1, 1.11 and 0.96, so 0.96.
    const float fit = std::min(
        {1.0f, kParkedFit[0] / (2 * maxHalf), kParkedFit[1] / static_cast<float>(zMax - zMin)});
    // The model is centred on its true length, which is not the car's own origin. With ends at 2.3
    // and -2.5 the middle is -0.1, so an axle at 1.3 comes out at 1.4 when fit is 1.
    const float mid = static_cast<float>(zMax + zMin) / 2;
    out.scale = fit;
    for (size_t w = 0; w < 4; ++w)
        out.wheelAt[w] = {round3(wheels[w].at.x * fit), round3(wheels[w].at.y * fit),
                          round3((wheels[w].at.z - mid) * fit)};
    const std::string& n = car.name;
    // Builds either prefab; they differ in the detail mesh, its number of materials and the
    // comment.
    const auto model = [&](const std::string& detailMesh, size_t detailMaterials,
                           const std::string& what) {
        Node top;
        top.name = n;
        top.comment(fmt::format("{} ({}) {}: cooked by tools/cars from content/cars/cars.json; "
                                "its origin the middle of its footprint on the floor, front along +z. "
                                "Body/Paint takes the paint.",
                                n, car.kind, what));
        Node& body = top.addChild("Body");
        // The scale applies before the offset, so the offset has to be scaled as well. This
        // matches the sum used for wheelAt, and the two must stay the same for wheels to sit in
        // their arches.
        body.at(0, 0, -mid * fit);
        if (fit < 1) body.scale(fit, fit, fit);
        Node& paint = body.addChild("Paint");
        paint.component("MeshFilter", {{"mesh", "cars/" + n + "/parked_paint"}});
        paint.component("MeshRenderer", {{"materials", json::array({"cars/paint_" + lower(n)})}});
        Node& d = body.addChild("Details");
        d.component("MeshFilter", {{"mesh", "cars/" + n + "/" + detailMesh}});
        json materials = json::array();
        // Takes the first names of the list, one per submesh. This works because only the wheel
        // groups at the end can be missing.
        for (size_t k = 0; k < detailMaterials; ++k) materials.push_back(kParkedDetailMaterials[k]);
        d.component("MeshRenderer", {{"materials", materials}, {"castShadows", false}});
        return json{{"comment", top.fields["comment"]}, {"objects", json::array({top.toJson()})}};
    };
    out.prefab = model("parked_details", out.details.submeshes.size(), "standing still");
    out.trafficPrefab =
        model("traffic_details", out.trafficDetails.submeshes.size(),
              "in traffic, its road wheels left to the host (cars/" + n + "/traffic_wheel)");
    return out;
}

// The list keeps the catalogue's order, so a car's position here equals the number carTree writes
// as "no".
json catalogueJson(const Catalogue& catalogue) {
    json cars = json::array();
    for (const CarDescription& c : catalogue.cars)
        cars.push_back({{"name", c.name}, {"kind", c.kind}, {"price", c.price}});
    return {{"comment", "Cooked from content/cars/cars.json: the garage's cars in order."},
            {"cars", cars}};
}

// Writes the output and returns how many files that was: for each car 12 meshes, or 13 with a
// spoiler, four merged meshes and four prefabs, then one catalogue. It throws on the first file
// that fails and leaves those already written in place.
int writeCooked(const Catalogue& catalogue, const std::filesystem::path& cookedRoot) {
    namespace fs = std::filesystem;
    int files = 0;
    const auto write = [&](const fs::path& file, const json& doc, bool compact) {
        fs::create_directories(file.parent_path());
        // Meshes are long lists of numbers and go on one line; prefabs and the catalogue are
        // indented so that people can read and compare them.
        const std::string text = compact ? doc.dump() : doc.dump(1);
        std::ofstream out(file, std::ios::binary);
        out << text << "\n";
        // Tested after writing, so a file that could not be opened and a failed write are both
        // caught here.
        if (!out) throw CarError(fmt::format("{}: cannot be written", file.string()));
        ++files;
    };
    for (size_t i = 0; i < catalogue.cars.size(); ++i) {
        const CarDescription& car = catalogue.cars[i];
        // Cooked once and used for the meshes and both trees below; carTree looks in it to see
        // whether there is a spoiler mesh.
        CookedCar cooked = cookCar(car, catalogue.options);
        for (const auto& [name, mesh] : cooked.meshes) {
            json m = mesh.toJson();
            m["comment"] = fmt::format("{} of {}, cooked by tools/cars", name, car.name);
            write(cookedRoot / "meshes/cars" / car.name / (name + ".mesh.json"), m, true);
        }
        write(cookedRoot / "prefabs/cars" / (car.name + ".prefab.json"),
              carTree(car, catalogue.options, static_cast<int>(i), false, cooked), false);
        write(cookedRoot / "prefabs/cars/display" / (car.name + ".prefab.json"),
              carTree(car, catalogue.options, static_cast<int>(i), true, cooked), false);
        // Cooks the car again at the coarse level, so the still meshes do not depend on those
        // written above.
        const ParkedModel parked = cookParked(car);
        // The list holds pointers so that the meshes are not copied. They point into `parked`,
        // which outlives the loop.
        for (const auto& [name, mesh] : {std::pair{"parked_paint", &parked.paint},
                                         std::pair{"parked_details", &parked.details},
                                         std::pair{"traffic_details", &parked.trafficDetails},
                                         std::pair{"traffic_wheel", &parked.wheel}}) {
            json m = mesh->toJson();
            m["comment"] = fmt::format("{} of {}, cooked by tools/cars", name, car.name);
            write(cookedRoot / "meshes/cars" / car.name / (std::string(name) + ".mesh.json"), m, true);
        }
        write(cookedRoot / "prefabs/cars/parked" / (car.name + ".prefab.json"), parked.prefab, false);
        write(cookedRoot / "prefabs/cars/traffic" / (car.name + ".prefab.json"), parked.trafficPrefab,
              false);
    }
    // Written last, after the cars it lists have their files.
    write(cookedRoot / "cars/catalogue.json", catalogueJson(catalogue), false);
    return files;
}

}  // namespace rr::cars
