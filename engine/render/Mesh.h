#pragma once

// Mesh geometry as the renderer and the physics' mesh colliders read it:
// built-in primitives by name, or cooked meshes from content/meshes.

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace rr {

// A range of the index list drawn with one material slot of the renderer.
struct SubMesh {
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
};

struct MeshData {
    std::string handle;          // "box", "props/cone"
    bool primitive = false;      // built in, no file
    std::filesystem::path file;  // the cooked mesh file; empty for primitives
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;  // empty or one per position
    std::vector<glm::vec2> uvs;      // empty or one per position
    // Triangles (a, b, c) with cross(b - a, c - a) pointing out of the surface.
    std::vector<uint32_t> indices;
    std::vector<SubMesh> submeshes;  // at least one
    glm::vec3 boundsMin{0.0f};
    glm::vec3 boundsMax{0.0f};

    size_t vertexCount() const { return positions.size(); }
    size_t triangleCount() const { return indices.size() / 3; }
};

// The built-in primitives, all centred on the origin and one unit across:
// "box" (1 x 1 x 1), "plane" (1 x 1 on the ground, facing up), "cylinder" and
// "cone" (radius 0.5, height 1 along y), "sphere" (diameter 1), "wedge" (a
// ramp: full height at the back, z = -0.5, down to the ground at the front)
// and "roundedBox" (a box with edges rounded by 0.1).
bool isPrimitiveMesh(std::string_view name);
const std::vector<std::string>& primitiveMeshNames();
// Throws std::invalid_argument for a name that is not a primitive.
MeshData makePrimitiveMesh(std::string_view name);

// Fills boundsMin/boundsMax from the positions.
void computeBounds(MeshData& mesh);

}  // namespace rr
