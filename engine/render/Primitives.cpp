// The built-in primitive meshes. Each triangle is oriented from its vertex
// normals, so every shape's winding agrees with its normals by construction.

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "engine/render/Mesh.h"

namespace rr {

namespace {

constexpr int kSegments = 24;  // around cylinders, cones and spheres
constexpr int kStacks = 12;    // sphere rings from pole to pole
constexpr float kRoundRadius = 0.1f;
constexpr int kRoundSteps = 3;  // segments per 45 degrees of a rounded edge

// Appends to one MeshData, which must outlive it. Positions, normals and uvs grow together, so one
// index addresses all three.
struct Builder {
    MeshData& m;

    uint32_t vert(const glm::vec3& p, const glm::vec3& n, const glm::vec2& uv) {
        m.positions.push_back(p);
        // Callers may pass a normal of any length except zero, which has no direction to
        // normalise.
        m.normals.push_back(glm::normalize(n));
        m.uvs.push_back(uv);
        return static_cast<uint32_t>(m.positions.size() - 1);
    }
    void tri(uint32_t a, uint32_t b, uint32_t c) {
        const glm::vec3 face =
            glm::cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]);
        const glm::vec3 normals = m.normals[a] + m.normals[b] + m.normals[c];
        // Compares the triangle's geometric normal with the sum of its vertex normals and swaps
        // two corners when they oppose. Callers can therefore list corners in either direction,
        // but must give normals that point outwards.
        if (glm::dot(face, normals) < 0.0f) std::swap(b, c);
        m.indices.insert(m.indices.end(), {a, b, c});
    }
    // The corners must follow the outline, in either direction, because the split runs along the
    // diagonal from a to c.
    void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        tri(a, b, c);
        tri(a, c, d);
    }
    // A flat face centred at `c`, spanning ±u and ±v.
    void face(const glm::vec3& c, const glm::vec3& u, const glm::vec3& v, const glm::vec3& n) {
        // `u` and `v` are half extents: 0.5 each gives a side of length 1. Each face gets four
        // vertices of its own, so neighbouring faces keep separate normals and a hard edge.
        const uint32_t a = vert(c - u - v, n, {0, 0});
        const uint32_t b = vert(c + u - v, n, {1, 0});
        const uint32_t d = vert(c + u + v, n, {1, 1});
        const uint32_t e = vert(c - u + v, n, {0, 1});
        quad(a, b, d, e);
    }
};

// Steps of 15 degrees; i may equal kSegments, which gives the full turn that closes a ring.
float angleOf(int i) {
    return glm::two_pi<float>() * static_cast<float>(i) / kSegments;
}
glm::vec3 ring(int i, float radius, float y) {
    return {radius * std::cos(angleOf(i)), y, radius * std::sin(angleOf(i))};
}

// Serves both caps. The rim runs from +x towards +z, so centre, rim[i], rim[i + 1] faces down;
// tri() keeps that order for the bottom and flips it for the top.
void disc(Builder& b, float y, float radius, const glm::vec3& n) {
    const uint32_t centre = b.vert({0, y, 0}, n, {0.5f, 0.5f});
    std::vector<uint32_t> rim;
    for (int i = 0; i <= kSegments; ++i) {
        const glm::vec3 p = ring(i, radius, y);
        rim.push_back(b.vert(p, n, {0.5f + p.x, 0.5f + p.z}));
    }
    for (int i = 0; i < kSegments; ++i) b.tri(centre, rim[i], rim[i + 1]);
}

void box(Builder& b) {
    const glm::vec3 x{0.5f, 0, 0}, y{0, 0.5f, 0}, z{0, 0, 0.5f};
    // In each row u cross v points along the normal, so textures are not mirrored when seen from
    // outside.
    b.face(z, x, y, {0, 0, 1});
    b.face(-z, -x, y, {0, 0, -1});
    b.face(x, -z, y, {1, 0, 0});
    b.face(-x, z, y, {-1, 0, 0});
    b.face(y, x, -z, {0, 1, 0});
    b.face(-y, x, z, {0, -1, 0});
}

void plane(Builder& b) {
    b.face({0, 0, 0}, {0.5f, 0, 0}, {0, 0, -0.5f}, {0, 1, 0});
}

void cylinder(Builder& b) {
    std::vector<uint32_t> bottom, top;
    // The last column repeats the first one's position with u = 1. Without it the final quad would
    // run its texture backwards from 23/24 to 0.
    for (int i = 0; i <= kSegments; ++i) {
        const float u = static_cast<float>(i) / kSegments;
        const glm::vec3 n = ring(i, 1.0f, 0.0f);
        bottom.push_back(b.vert(ring(i, 0.5f, -0.5f), n, {u, 0}));
        top.push_back(b.vert(ring(i, 0.5f, 0.5f), n, {u, 1}));
    }
    for (int i = 0; i < kSegments; ++i) b.quad(bottom[i], bottom[i + 1], top[i + 1], top[i]);
    // The caps add their own rim vertices, as the side's normals point outwards and theirs point
    // up or down.
    disc(b, 0.5f, 0.5f, {0, 1, 0});
    disc(b, -0.5f, 0.5f, {0, -1, 0});
}

void cone(Builder& b) {
    // The side normal leans up by the slope: radius 0.5 over height 1.
    const auto slant = [](float angle) {
        return glm::vec3(std::cos(angle), 0.5f, std::sin(angle));
    };
    // The apex is repeated for each slice, with the normal of the slice's middle angle. A single
    // shared apex could not follow the slope on all sides. Base normals depend only on the angle,
    // so shading stays continuous between slices.
    for (int i = 0; i < kSegments; ++i) {
        const float u0 = static_cast<float>(i) / kSegments;
        const float u1 = static_cast<float>(i + 1) / kSegments;
        const uint32_t a = b.vert(ring(i, 0.5f, -0.5f), slant(angleOf(i)), {u0, 0});
        const uint32_t c = b.vert(ring(i + 1, 0.5f, -0.5f), slant(angleOf(i + 1)), {u1, 0});
        const float mid = (angleOf(i) + angleOf(i + 1)) * 0.5f;
        const uint32_t apex = b.vert({0, 0.5f, 0}, slant(mid), {(u0 + u1) * 0.5f, 1});
        b.tri(a, c, apex);
    }
    disc(b, -0.5f, 0.5f, {0, -1, 0});
}

void sphere(Builder& b) {
    std::vector<std::vector<uint32_t>> rows;
    for (int s = 0; s <= kStacks; ++s) {
        // phi runs from 0 at the top pole (+y) to pi at the bottom, so row 0 has v = 1 and the
        // last row v = 0.
        const float phi = glm::pi<float>() * static_cast<float>(s) / kStacks;
        std::vector<uint32_t> row;
        for (int i = 0; i <= kSegments; ++i) {
            // Pole vertices take the middle of their slice so fans get a sensible uv.
            const float shift = (s == 0 || s == kStacks) ? 0.5f : 0.0f;
            const float theta = glm::two_pi<float>() * (static_cast<float>(i) + shift) / kSegments;
            const glm::vec3 n{std::sin(phi) * std::cos(theta), std::cos(phi),
                              std::sin(phi) * std::sin(theta)};
            row.push_back(b.vert(n * 0.5f, n,
                                 {(static_cast<float>(i) + shift) / kSegments,
                                  1.0f - static_cast<float>(s) / kStacks}));
        }
        rows.push_back(std::move(row));
    }
    for (int s = 0; s < kStacks; ++s)
        for (int i = 0; i < kSegments; ++i) {
            const auto& up = rows[s];
            const auto& down = rows[s + 1];
            // At a pole all of a row's points coincide, so half of a quad there would have no
            // area; one triangle per slice is enough.
            if (s == 0)
                b.tri(up[i], down[i], down[i + 1]);
            else if (s == kStacks - 1)
                b.tri(up[i], down[i], up[i + 1]);
            else
                b.quad(up[i], down[i], down[i + 1], up[i + 1]);
        }
}

void wedge(Builder& b) {
    const glm::vec3 lb{-0.5f, -0.5f, -0.5f}, rb{0.5f, -0.5f, -0.5f};  // back bottom
    const glm::vec3 lt{-0.5f, 0.5f, -0.5f}, rt{0.5f, 0.5f, -0.5f};    // back top
    const glm::vec3 lf{-0.5f, -0.5f, 0.5f}, rf{0.5f, -0.5f, 0.5f};    // front bottom
    auto quad = [&](glm::vec3 p0, glm::vec3 p1, glm::vec3 p2, glm::vec3 p3, glm::vec3 n) {
        // C++ does not fix the order in which these arguments are evaluated, so the vertex order
        // may vary, but each index still belongs to its own corner.
        b.quad(b.vert(p0, n, {0, 0}), b.vert(p1, n, {1, 0}), b.vert(p2, n, {1, 1}),
               b.vert(p3, n, {0, 1}));
    };
    quad(lb, rb, rf, lf, {0, -1, 0});
    quad(rb, lb, lt, rt, {0, 0, -1});
    // The slope falls 1 over a depth of 1, so its normal leans equally up and forwards; vert()
    // brings it to unit length.
    quad(lf, rf, rt, lt, {0, 1, 1});
    b.tri(b.vert(rb, {1, 0, 0}, {0, 0}), b.vert(rf, {1, 0, 0}, {1, 0}),
          b.vert(rt, {1, 0, 0}, {0, 1}));
    b.tri(b.vert(lb, {-1, 0, 0}, {1, 0}), b.vert(lf, {-1, 0, 0}, {0, 0}),
          b.vert(lt, {-1, 0, 0}, {1, 1}));
}

void roundedBox(Builder& b) {
    // Each face is a grid whose points are pushed onto the rounded surface:
    // clamp to the inner box, then move out by the radius. The grid lines in
    // the rounded strips are spaced by equal angles.
    const float inner = 0.5f - kRoundRadius;
    // With inner = 0.4 the lines lie at about -0.5, -0.458, -0.427 and -0.4, then mirrored on the
    // positive side. That makes n = 8, or 7 x 7 quads per face.
    std::vector<float> coords;
    for (int k = kRoundSteps; k >= 0; --k)
        coords.push_back(-inner -
                         kRoundRadius * std::tan(glm::quarter_pi<float>() * k / kRoundSteps));
    for (int k = 0; k <= kRoundSteps; ++k)
        coords.push_back(inner +
                         kRoundRadius * std::tan(glm::quarter_pi<float>() * k / kRoundSteps));
    const int n = static_cast<int>(coords.size());

    struct Face {
        glm::vec3 normal, u, v;
    };
    const std::array<Face, 6> faces = {
        Face{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  Face{{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
        Face{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, Face{{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        Face{{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, Face{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};
    for (const Face& f : faces) {
        std::vector<uint32_t> grid;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                // `p` lies on the sharp cube, 0.1 beyond the inner box along the face normal, so p
                // - core cannot be zero. For example, (0.5, 0.4, 0.5) has core (0.4, 0.4, 0.4) and
                // moves to about (0.471, 0.4, 0.471). The neighbouring face reaches the same point
                // from its own border, so the two meet without a gap.
                const glm::vec3 p = f.normal * 0.5f + f.u * coords[i] + f.v * coords[j];
                const glm::vec3 core = glm::clamp(p, glm::vec3(-inner), glm::vec3(inner));
                const glm::vec3 dir = glm::normalize(p - core);
                grid.push_back(
                    b.vert(core + dir * kRoundRadius, dir, {coords[i] + 0.5f, coords[j] + 0.5f}));
            }
        for (int j = 0; j + 1 < n; ++j)
            for (int i = 0; i + 1 < n; ++i)
                b.quad(grid[j * n + i], grid[j * n + i + 1], grid[(j + 1) * n + i + 1],
                       grid[(j + 1) * n + i]);
    }
}

struct Primitive {
    const char* name;
    void (*build)(Builder&);
};
// The one list behind the name check, the name list and the construction; a new shape needs only
// its builder and an entry here.
constexpr Primitive kPrimitives[] = {
    {"box", box},   {"plane", plane}, {"cylinder", cylinder},    {"sphere", sphere},
    {"cone", cone}, {"wedge", wedge}, {"roundedBox", roundedBox}};

}  // namespace

// Exact, case-sensitive match: "Box" is not a primitive.
bool isPrimitiveMesh(std::string_view name) {
    for (const auto& p : kPrimitives)
        if (name == p.name) return true;
    return false;
}

const std::vector<std::string>& primitiveMeshNames() {
    // Built once, on the first call, and kept until the program ends, so callers may hold on to
    // the reference.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& p : kPrimitives) out.emplace_back(p.name);
        return out;
    }();
    return names;
}

MeshData makePrimitiveMesh(std::string_view name) {
    for (const auto& p : kPrimitives) {
        if (name != p.name) continue;
        MeshData m;
        m.handle = p.name;
        m.primitive = true;
        Builder b{m};
        p.build(b);
        // A single submesh covers the whole index list, so this must follow the build, as must the
        // bounds.
        m.submeshes.push_back({0, static_cast<uint32_t>(m.indices.size())});
        computeBounds(m);
        return m;
    }
    throw std::invalid_argument("no primitive mesh named '" + std::string(name) + "'");
}

void computeBounds(MeshData& mesh) {
    if (mesh.positions.empty()) {
        mesh.boundsMin = mesh.boundsMax = glm::vec3(0.0f);
        return;
    }
    // Starts from a real position rather than zero, so a mesh spanning 2 to 5 on an axis gets
    // those bounds and not 0 to 5.
    mesh.boundsMin = mesh.boundsMax = mesh.positions.front();
    for (const glm::vec3& p : mesh.positions) {
        mesh.boundsMin = glm::min(mesh.boundsMin, p);
        mesh.boundsMax = glm::max(mesh.boundsMax, p);
    }
}

}  // namespace rr
