/*
 * Draws a world's cameras and UI into an offscreen frame, which can then be shown on a window or
 * read back as an image. Mesh renderers are gathered into items once a frame; each camera culls
 * them, sorts them into instanced batches and draws shadow map, opaque meshes, sky, blob shadows
 * and see-through meshes in that order. The cameras share a separate scene target when size,
 * samples or edge filter call for one, and it is copied into the frame before the UI is drawn on
 * top. Meshes, shader variants and targets are made on first need and kept.
 */
#include "engine/render/gl/GlRenderer.h"

#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <tuple>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Assets.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/gl/Gl.h"
#include "engine/render/gl/ImageFiles.h"
#include "engine/render/gl/Shaders.h"
#include "engine/render/gl/Textures.h"
#include "engine/render/gl/UiRenderer.h"
#include "engine/ui/UiSystem.h"

namespace rr {

namespace {

constexpr int kMaxDirLights = 2;
constexpr int kMaxPointLights = 4;
// Sits just above the light bits of the mask built in drawCamera: bits 0 and 1 for directional
// lights, 2 to 5 for point lights. Raising either light limit means moving these bits here and in
// the shaders.
constexpr int kReceivesShadowBit = 64;
constexpr int kDefaultQualityLevel = 2;
// A frame and its read-back for a screenshot stay under about 256 MB each.
constexpr int64_t kMaxFramePixels = int64_t{8192} * 8192;
// From here up highlights and reflections are worked out per pixel; below, per
// vertex. The rasterizer shades pixels on many threads but vertices on one,
// and the per-pixel work is what the middle levels cannot afford.
constexpr int kFirstPixelLitLevel = 3;

// Works by pointer distance, so q must refer to an element of QualitySettings::levels() itself; a
// copy would give a meaningless number.
int levelOf(const QualityLevel& q) {
    return static_cast<int>(&q - QualitySettings::levels().data());
}

// Kinds the mesh shader tells apart (params.w).
constexpr int kLit = 0, kReflective = 1, kUnlit = 2, kBlob = 3;

// A mesh shader variant as bits: the kind, then what the draw needs (the
// defines of shaders::kMeshVertex).
constexpr int kKindMask = 3;
// Bits 0-1 hold the kind, 2 the texture, 3-4 the shadow mode, 5 point lights and 6 per-pixel
// lighting, so a variant stays below 128, the bound of the loops that build them. A textured lit
// mesh with soft shadows and point lights is 4 + 16 + 32 = 52.
constexpr int kTexturedBit = 4;
constexpr int kShadowShift = 3;  // two bits: the shadow mode
constexpr int kPointLightsBit = 32;
constexpr int kPixelLightingBit = 64;

// Unlit meshes and blobs ignore lights and shadows: one variant serves them all.
int canonicalVariant(int v) {
    // For example 54 (unlit, textured, soft shadows, point lights) comes back as 6, which keeps
    // only the kind and the texture bit. Without this the same shader would be compiled many times
    // over.
    const int kind = v & kKindMask;
    if (kind == kBlob) return kBlob;
    if (kind == kUnlit) return v & (kKindMask | kTexturedBit);
    return v;
}

std::string variantDefines(int v) {
    // The text goes in front of the shader source, and GlProgram puts the #version line in front
    // of both. Variant 52 gives KIND 0, TEXTURED 1, SHADOW_MODE 2, POINT_LIGHTS 1 and
    // PIXEL_LIGHTING 0.
    return fmt::format(
        "#define KIND {}\n#define TEXTURED {}\n#define SHADOW_MODE {}\n#define POINT_LIGHTS "
        "{}\n#define PIXEL_LIGHTING {}\n",
        v & kKindMask, (v & kTexturedBit) ? 1 : 0, (v >> kShadowShift) & 3,
        (v & kPointLightsBit) ? 1 : 0, (v & kPixelLightingBit) ? 1 : 0);
}

std::string variantName(int v) {
    static const char* const kKinds[] = {"lit", "reflective", "unlit", "blob"};
    // Mode 3 fits the two bits but is not asked for; its empty entry keeps the index within the
    // table.
    static const char* const kShadows[] = {"", ", hard shadows", ", soft shadows", ""};
    return fmt::format("mesh ({}{}{}{}{})", kKinds[v & kKindMask],
                       (v & kTexturedBit) ? ", textured" : "", kShadows[(v >> kShadowShift) & 3],
                       (v & kPointLightsBit) ? ", point lights" : "",
                       (v & kPixelLightingBit) ? ", per pixel" : "");
}

glm::vec3 rgb(const Color& c) {
    return {c.r, c.g, c.b};
}

struct Frustum {
    std::array<glm::vec4, 6> planes;
    explicit Frustum(const glm::mat4& m) {
        // After the transpose t[i] is row i of the matrix, and a clip bound such as x >= -w turns
        // into row 3 plus row 0, a plane facing inwards. Dividing by the length of the normal
        // makes plane distances come out in world units, so they can be compared with a radius.
        const glm::mat4 t = glm::transpose(m);
        planes = {t[3] + t[0], t[3] - t[0], t[3] + t[1], t[3] - t[1], t[3] + t[2], t[3] - t[2]};
        for (auto& p : planes) p /= glm::length(glm::vec3(p));
    }
    bool sees(const glm::vec3& c, float r) const {
        // A sphere is dropped only when it lies wholly behind one plane: with radius 2, a centre
        // 1.5 behind still passes and one 2.5 behind does not. Near the corners a sphere outside
        // the view may pass too, which costs a draw but loses nothing.
        for (const auto& p : planes)
            if (glm::dot(glm::vec3(p), c) + p.w < -r) return false;
        return true;
    }
};

}  // namespace

struct GlRenderer::GpuMesh {
    unsigned vao = 0, vbo = 0, ibo = 0;
    std::vector<SubMesh> submeshes;
    glm::vec3 boundsMin{0.0f}, boundsMax{0.0f};
};

// One drawn submesh, as the shaders read it per instance.
struct GlRenderer::Instance {
    // Copied to the GPU byte for byte as eight vec4 attributes at locations 3 to 10, the matrix
    // taking 3 to 6. Reordering or adding fields means changing bindInstanceAttributes and the
    // attribute set-up in gpuMesh as well.
    float model[16];
    float color[4];
    // Gloss, metallic, reflection strength and the kind as a float.
    float params[4];
    // A colour (emission or reflection) in the first three; the fourth is the light mask, which
    // drawCamera writes because the chosen lights differ by camera.
    float extra[4];
    // Texture scale in the first two, offset in the last two.
    float texST[4];
};
static_assert(sizeof(float) * 28 == 112);

// One submesh of one renderer, gathered once and shared by the frame's cameras. What depends on
// the camera, such as distance, variant and light mask, is kept outside it.
struct GlRenderer::Item {
    GpuMesh* mesh = nullptr;
    uint32_t submesh = 0;
    unsigned texture = 0;
    int kind = kLit;
    bool flat = false;  // much wider than high, like the ground
    bool transparent = false;
    bool castShadows = true;
    bool receiveShadows = true;
    int layer = 0;
    glm::vec3 center{0.0f};
    float radius = 0.0f;
    glm::vec3 worldMin{0.0f}, worldMax{0.0f};
    Instance instance{};
};

// A run of neighbours in instances_ that one instanced call can draw, since they share variant,
// mesh, submesh and texture. The range is given by index and not by pointer, because instances_
// still grows while batches are being made.
struct GlRenderer::Batch {
    int variant = 0;
    GpuMesh* mesh = nullptr;
    uint32_t submesh = 0;
    unsigned texture = 0;
    size_t first = 0;
    size_t count = 0;
};

struct GlRenderer::Lights {
    struct Dir {
        glm::vec3 toLight;
        glm::vec3 color;
        int32_t mask;
        bool shadows;
    };
    struct Point {
        glm::vec3 position;
        float range;
        glm::vec3 color;
        int32_t mask;
    };
    std::vector<Dir> dirs;
    std::vector<Point> points;
    bool wantsShadows = false;  // a directional light asks for them
};

struct GlRenderer::MeshProgram {
    GlProgram program;
    int viewProj, shadowMatrix, cameraPos, cameraForward, ambientSky, ambientGround, dirCount,
        dirToLight, dirColor, pointCount, pointPosRange, pointColor, fogColor, fogRange, tex,
        shadowMap, shadowTexel, shadowFade, shadowOffset;
    // Compared with cameraPass_ in useMeshProgram, so each program takes the camera's uniforms
    // once per pass.
    uint64_t pass = 0;  // the camera pass whose uniforms it holds
};

// What every mesh program of one camera's pass is told.
struct GlRenderer::CameraUniforms {
    glm::mat4 viewProj{1.0f}, shadowMatrix{1.0f};
    glm::vec3 cameraPos{0.0f}, cameraForward{0.0f, 0.0f, 1.0f};
    glm::vec3 ambientSky{0.0f}, ambientGround{0.0f}, fogColor{0.0f};
    glm::vec2 fogRange{0.0f}, shadowFade{0.0f};
    int dirCount = 0, pointCount = 0;
    // Slots past the counts stay zero, since useMeshProgram uploads the arrays whole.
    glm::vec3 dirToLight[kMaxDirLights]{}, dirColor[kMaxDirLights]{};
    glm::vec4 pointPosRange[kMaxPointLights]{};
    glm::vec3 pointColor[kMaxPointLights]{};
    float shadowTexel = 0.0f;
    float shadowOffset = 0.0f;  // world metres receivers look up their shadow from, out along the normal
};

std::filesystem::path GlRenderer::defaultCookedDir() {
#ifdef RR_COOKED_DIR
    return RR_COOKED_DIR;
#else
    return {};
#endif
}

GlRenderer::GlRenderer(std::filesystem::path cookedDir) : cookedDir_(std::move(cookedDir)) {
    // Needs a current context with the GL functions loaded. The blob quad made next is plain mesh
    // data and reaches the GPU through gpuMesh when the first blob is drawn.
    glGenBuffers(1, &instanceVbo_);
    blobQuad_ = std::make_unique<MeshData>(makePrimitiveMesh("plane"));
}

GlRenderer::~GlRenderer() {
    // The UI renderer was built on *textures_, so it must go first.
    ui_.reset();
    textures_.reset();
    if (!glDeleteBuffers) return;
    for (auto& [data, m] : meshes_) {
        glDeleteVertexArrays(1, &m->vao);
        glDeleteBuffers(1, &m->vbo);
        glDeleteBuffers(1, &m->ibo);
    }
    glDeleteBuffers(1, &instanceVbo_);
    const unsigned fbos[] = {frameFbo_, sceneFbo_, shadowFbo_};
    for (unsigned f : fbos)
        if (f) glDeleteFramebuffers(1, &f);
    if (emptyVao_) glDeleteVertexArrays(1, &emptyVao_);
    const unsigned textures[] = {frameColor_, shadowTex_, sceneTexture_};
    for (unsigned t : textures)
        if (t) glDeleteTextures(1, &t);
    const unsigned rbs[] = {frameDepth_, sceneColor_, sceneDepth_};
    for (unsigned r : rbs)
        if (r) glDeleteRenderbuffers(1, &r);
}

GlRenderer::MeshProgram* GlRenderer::meshProgram(int variant) {
    // The entry is made with a null program before compiling. If that fails the null stays, so a
    // broken variant is compiled and logged once and later calls return null at once instead of
    // trying again every frame.
    auto [it, fresh] = meshPrograms_.try_emplace(variant);
    if (!fresh) return it->second.get();
    const std::string defines = variantDefines(variant);
    try {
        auto p = std::make_unique<MeshProgram>();
        p->program = GlProgram(variantName(variant), defines + shaders::kMeshVertex,
                               defines + shaders::kMeshFragment);
        const GlProgram& m = p->program;
        p->viewProj = m.uniform("uViewProj");
        p->shadowMatrix = m.uniform("uShadowMatrix");
        p->cameraPos = m.uniform("uCameraPos");
        p->cameraForward = m.uniform("uCameraForward");
        p->ambientSky = m.uniform("uAmbientSky");
        p->ambientGround = m.uniform("uAmbientGround");
        p->dirCount = m.uniform("uDirCount");
        p->dirToLight = m.uniform("uDirToLight");
        p->dirColor = m.uniform("uDirColor");
        p->pointCount = m.uniform("uPointCount");
        p->pointPosRange = m.uniform("uPointPosRange");
        p->pointColor = m.uniform("uPointColor");
        p->fogColor = m.uniform("uFogColor");
        p->fogRange = m.uniform("uFogRange");
        p->tex = m.uniform("uTex");
        p->shadowMap = m.uniform("uShadowMap");
        p->shadowTexel = m.uniform("uShadowTexel");
        p->shadowFade = m.uniform("uShadowFade");
        p->shadowOffset = m.uniform("uShadowOffset");
        // glUniform1i acts on the program in use, so it is bound before the samplers are set: the
        // mesh texture on unit 0 and the shadow map on unit 1, the units drawBatches and
        // drawCamera bind to. currentVariant_ must follow this bind, or useMeshProgram could skip
        // one it needs.
        m.use();
        glUniform1i(p->tex, 0);
        glUniform1i(p->shadowMap, 1);
        currentVariant_ = variant;
        it->second = std::move(p);
    } catch (const std::exception& e) {
        // A shader bug: what needs this variant is not drawn, and the log says why.
        logError("{}", e.what());
        if (prepareThrows_) throw;
    }
    return it->second.get();
}

bool GlRenderer::useDepthProgram() {
    if (!depthTried_) {
        depthTried_ = true;
        try {
            depthProgram_ = GlProgram("shadow depth", shaders::kDepthVertex, shaders::kDepthFragment);
            depthViewProj_ = depthProgram_.uniform("uViewProj");
        } catch (const std::exception& e) {
            logError("{}; no shadow maps are drawn", e.what());  // a shader bug
            if (prepareThrows_) throw;
        }
    }
    // Id 0 means the one attempt failed, and the caller then draws no casters.
    if (!depthProgram_.id()) return false;
    depthProgram_.use();
    // No mesh program is bound any more; without this the next mesh draw could take the depth
    // program for its own.
    currentVariant_ = -1;
    return true;
}

void GlRenderer::drawSky(const glm::mat4& viewProj, const glm::vec3& cameraPos,
                         const glm::vec3& horizon, const Lights& lights) {
    if (!skyTried_) {
        skyTried_ = true;
        try {
            skyProgram_ = GlProgram("sky", shaders::kSkyVertex, shaders::kSkyFragment);
            if (!emptyVao_) glGenVertexArrays(1, &emptyVao_);
        } catch (const std::exception& e) {
            logError("{}; the sky stays the clear colour", e.what());  // a shader bug
            if (prepareThrows_) throw;
        }
    }
    if (!skyProgram_.id()) return;
    skyProgram_.use();
    currentVariant_ = -1;
    // The zenith is the horizon's hue, deeper and bluer: a black clear stays black.
    const glm::vec3 zenith = horizon * glm::vec3(0.58f, 0.74f, 1.0f);
    // With no directional light the sun's colour stays black, so the direction chosen here adds no
    // sun.
    glm::vec3 sunDir(0, 1, 0), sunColor(0.0f);
    if (!lights.dirs.empty()) {
        sunDir = lights.dirs[0].toLight;
        // The light's colour already includes its intensity, so it is capped at 1 before the warm
        // tint: (3, 3, 3) becomes (1, 0.92, 0.75).
        sunColor = glm::min(lights.dirs[0].color, glm::vec3(1.0f)) * glm::vec3(1.0f, 0.92f, 0.75f);
    }
    const glm::mat4 inv = glm::inverse(viewProj);
    glUniformMatrix4fv(skyProgram_.uniform("uInvViewProj"), 1, GL_FALSE, glm::value_ptr(inv));
    glUniform3fv(skyProgram_.uniform("uCameraPos"), 1, glm::value_ptr(cameraPos));
    glUniform3fv(skyProgram_.uniform("uHorizon"), 1, glm::value_ptr(horizon));
    glUniform3fv(skyProgram_.uniform("uZenith"), 1, glm::value_ptr(zenith));
    glUniform3fv(skyProgram_.uniform("uSunDir"), 1, glm::value_ptr(sunDir));
    glUniform3fv(skyProgram_.uniform("uSunColor"), 1, glm::value_ptr(sunColor));
    // The depth left by the opaque meshes must survive, since blob shadows and see-through meshes
    // are tested against it afterwards.
    glDepthMask(GL_FALSE);
    // A core profile refuses to draw without a vertex array, so an empty one is bound although no
    // attribute is fed.
    glBindVertexArray(emptyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    ++stats_.drawCalls;
}

// Compiles at most one program per call, to spread the cost over many frames: the depth program,
// then the edge filter, then the mesh variants in rising order. A change of quality level starts
// the scan over, and what is already built is passed by.
void GlRenderer::warmUpOne(const QualityLevel& q) {
    const int level = levelOf(q);
    if (warmLevel_ != level) {
        warmLevel_ = level;
        warmNext_ = -1;
    }
    if (warmNext_ < 0) warmNext_ = 0;
    if (q.shadows != ShadowQuality::None && !depthTried_) {
        useDepthProgram();
        return;
    }
    if (q.edgeFilter && !edgeTried_) {
        useEdgeProgram();
        return;
    }
    // The variants a pass at this level can ask for (see drawCamera's variantOf).
    const int shadowMode =
        q.shadows == ShadowQuality::None ? 0 : (q.shadows == ShadowQuality::Soft ? 2 : 1);
    const int pixelBit = level >= kFirstPixelLitLevel ? kPixelLightingBit : 0;
    while (warmNext_ < 128) {
        const int v = warmNext_++;
        // Numbers that stand for the same shader as another are skipped, as 54 is served by 6.
        if (canonicalVariant(v) != v) continue;
        const int shadow = (v >> kShadowShift) & 3;
        // Items that take no shadows use mode 0 at every level, so that mode is built besides the
        // level's own.
        if (shadow != 0 && shadow != shadowMode) continue;
        const int kind = v & kKindMask;
        if (kind != kUnlit && kind != kBlob && (v & kPixelLightingBit) != pixelBit) continue;
        if (kind == kBlob && (v & kTexturedBit)) continue;
        // A variant that failed has an entry too, so it is not compiled again here.
        if (meshPrograms_.count(v)) continue;
        meshProgram(v);
        return;
    }
}

void GlRenderer::prepareShaders() {
    prepareThrows_ = true;
    // While the flag is up, a shader that fails throws out of the method that builds it instead of
    // just being logged. The guard lowers the flag on that way out too, or later frames would
    // throw for a shader they can do without.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{prepareThrows_};
    // Clearing the tried flags compiles both programs anew, even when an earlier attempt went
    // well.
    depthTried_ = false;
    useDepthProgram();
    edgeTried_ = false;
    useEdgeProgram();
    for (int v = 0; v < 128; ++v) {
        const int c = canonicalVariant(v);
        if (c != v || ((v >> kShadowShift) & 3) == 3) continue;
        if ((v & kKindMask) == kBlob && (v & kTexturedBit)) continue;
        meshPrograms_.erase(v);  // a failure before is tried again, and throws
        meshProgram(v);
    }
}

bool GlRenderer::useMeshProgram(int variant, const CameraUniforms& c) {
    MeshProgram* p = meshProgram(variant);
    if (!p) return false;
    if (currentVariant_ != variant) {
        p->program.use();
        currentVariant_ = variant;
    }
    // Uniforms stay with their program, so one that comes back later in the same pass needs only
    // the bind above. drawCamera raises cameraPass_ for each camera, which makes every program
    // take the new values on its first use.
    if (p->pass == cameraPass_) return true;
    p->pass = cameraPass_;
    glUniformMatrix4fv(p->viewProj, 1, GL_FALSE, glm::value_ptr(c.viewProj));
    glUniformMatrix4fv(p->shadowMatrix, 1, GL_FALSE, glm::value_ptr(c.shadowMatrix));
    glUniform3fv(p->cameraPos, 1, glm::value_ptr(c.cameraPos));
    glUniform3fv(p->cameraForward, 1, glm::value_ptr(c.cameraForward));
    glUniform3fv(p->ambientSky, 1, glm::value_ptr(c.ambientSky));
    glUniform3fv(p->ambientGround, 1, glm::value_ptr(c.ambientGround));
    glUniform3fv(p->fogColor, 1, glm::value_ptr(c.fogColor));
    glUniform2f(p->fogRange, c.fogRange.x, c.fogRange.y);
    glUniform2f(p->shadowFade, c.shadowFade.x, c.shadowFade.y);
    glUniform1f(p->shadowOffset, c.shadowOffset);
    glUniform1i(p->dirCount, c.dirCount);
    glUniform3fv(p->dirToLight, kMaxDirLights, glm::value_ptr(c.dirToLight[0]));
    glUniform3fv(p->dirColor, kMaxDirLights, glm::value_ptr(c.dirColor[0]));
    glUniform1i(p->pointCount, c.pointCount);
    glUniform4fv(p->pointPosRange, kMaxPointLights, glm::value_ptr(c.pointPosRange[0]));
    glUniform3fv(p->pointColor, kMaxPointLights, glm::value_ptr(c.pointColor[0]));
    glUniform1f(p->shadowTexel, c.shadowTexel);
    return true;
}

const QualityLevel& GlRenderer::quality(const World& world) const {
    const auto& levels = QualitySettings::levels();
    // An override wins over the device and is clamped, so 99 picks the last level and -1 the
    // first. A world without a Device service gets the default. The result goes to levelOf, so it
    // has to be a reference into the levels array.
    if (qualityOverride_)
        return levels[static_cast<size_t>(
            std::clamp(*qualityOverride_, 0, QualitySettings::kLevelCount - 1))];
    if (const Device* d = world.service<Device>()) return d->quality().current();
    return levels[kDefaultQualityLevel];
}

GlRenderer::GpuMesh& GlRenderer::gpuMesh(const MeshData& mesh) {
    // The address of the mesh data is the key and the upload happens once, so a mesh must keep its
    // address and contents after it was first drawn. The GpuMesh itself is held by pointer, which
    // keeps the references in items valid while the map grows.
    auto& slot = meshes_[&mesh];
    if (slot) return *slot;
    slot = std::make_unique<GpuMesh>();
    GpuMesh& g = *slot;
    const size_t n = mesh.positions.size();
    std::vector<glm::vec3> normals = mesh.normals;
    if (normals.size() != n) {
        // Smooth normals from the faces when the mesh has none.
        normals.assign(n, glm::vec3(0.0f));
        for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
            const uint32_t a = mesh.indices[i], b = mesh.indices[i + 1], c = mesh.indices[i + 2];
            // A triangle that points past the vertices is left out of the normals instead of
            // reading beyond the array.
            if (a >= n || b >= n || c >= n) continue;
            const glm::vec3 f = glm::cross(mesh.positions[b] - mesh.positions[a],
                                           mesh.positions[c] - mesh.positions[a]);
            // The cross products are added without normalising, so a larger face weighs more in
            // the normal of a shared vertex.
            normals[a] += f, normals[b] += f, normals[c] += f;
        }
        // A vertex with no face, or whose faces cancel out, has a zero sum; it gets an upward
        // normal, since normalising zero would give NaN.
        for (auto& v : normals) v = glm::length(v) > 0 ? glm::normalize(v) : glm::vec3(0, 1, 0);
    }
    std::vector<float> vertices;
    vertices.reserve(n * 8);
    for (size_t i = 0; i < n; ++i) {
        const glm::vec3& p = mesh.positions[i];
        const glm::vec2 uv = i < mesh.uvs.size() ? mesh.uvs[i] : glm::vec2(0.0f);
        vertices.insert(vertices.end(),
                        {p.x, p.y, p.z, normals[i].x, normals[i].y, normals[i].z, uv.x, uv.y});
    }
    glGenVertexArrays(1, &g.vao);
    glBindVertexArray(g.vao);
    glGenBuffers(1, &g.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)),
                 vertices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &g.ibo);
    // The index buffer binding is recorded in the bound vertex array, so this must come after
    // glBindVertexArray and the array must not be unbound first.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(uint32_t)),
                 mesh.indices.data(), GL_STATIC_DRAW);
    // 32 bytes per vertex: position at byte 0, normal at 12, texture coordinates at 24, on
    // locations 0, 1 and 2.
    constexpr GLsizei kStride = 8 * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kStride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, kStride,
                          reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, kStride,
                          reinterpret_cast<void*>(6 * sizeof(float)));
    // The divisor makes these advance once per instance instead of once per vertex. Their pointers
    // are not set here, because each batch starts elsewhere in the shared instance buffer;
    // bindInstanceAttributes sets them before every draw.
    for (unsigned a = 3; a <= 10; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }
    glBindVertexArray(0);
    g.submeshes = mesh.submeshes;
    // A mesh without submeshes is drawn as a single one that spans all its indices.
    if (g.submeshes.empty())
        g.submeshes.push_back(SubMesh{0, static_cast<uint32_t>(mesh.indices.size())});
    g.boundsMin = mesh.boundsMin;
    g.boundsMax = mesh.boundsMax;
    return g;
}

void GlRenderer::gatherItems(World& world) {
    items_.clear();
    Assets* assets = world.service<Assets>();
    if (!assets) {
        // warned_ remembers what was logged, so a lasting problem gives one line and not one per
        // frame.
        if (warned_.insert("no assets").second)
            logWarning("the renderer draws no meshes: the world has no Assets service");
        return;
    }
    const TextureQuality textureQuality = quality(world).textures;
    const auto renderers = world.objectsOfType<MeshRenderer>();
    for (MeshRenderer* r : *renderers) {
        // Skipping renderers without materials also keeps materialCount() - 1 below from wrapping
        // around.
        if (!r->isActiveAndEnabled() || r->materialCount() == 0) continue;
        ++stats_.objects;
        const SceneObject& o = r->object();
        const MeshFilter* filter = o.getComponent<MeshFilter>();
        if (!filter || filter->mesh.empty()) continue;
        const MeshData* data = nullptr;
        try {
            data = &assets->mesh(filter->mesh);
        } catch (const std::exception& e) {
            if (warned_.insert("mesh:" + filter->mesh.path).second)
                logWarning("'{}' is not drawn: {}", o.path(), e.what());
            continue;
        }
        GpuMesh& mesh = gpuMesh(*data);
        const glm::mat4& model = o.localToWorld();
        // World bounds of the mesh's box, by the absolute-matrix trick.
        const glm::vec3 c = (mesh.boundsMin + mesh.boundsMax) * 0.5f;
        const glm::vec3 e = (mesh.boundsMax - mesh.boundsMin) * 0.5f;
        const glm::vec3 wc = glm::vec3(model * glm::vec4(c, 1.0f));
        const glm::mat3 m3(model);
        // Each world axis sums the absolute share of the three box axes, so no terms cancel under
        // a rotation. Half extents (2, 1, 1) turned 90 degrees about y give (1, 1, 2).
        const glm::vec3 we(
            std::abs(m3[0].x) * e.x + std::abs(m3[1].x) * e.y + std::abs(m3[2].x) * e.z,
            std::abs(m3[0].y) * e.x + std::abs(m3[1].y) * e.y + std::abs(m3[2].y) * e.z,
            std::abs(m3[0].z) * e.x + std::abs(m3[1].z) * e.y + std::abs(m3[2].z) * e.z);
        for (uint32_t s = 0; s < mesh.submeshes.size(); ++s) {
            // Submeshes beyond the material list use its last material: with two materials,
            // submesh 3 takes slot 1.
            const size_t slot = std::min<size_t>(s, r->materialCount() - 1);
            const Material* mat = nullptr;
            try {
                mat = &r->renderMaterial(slot);
            } catch (const std::exception& ex) {
                if (warned_.insert("material:" + o.path()).second)
                    logWarning("'{}' is not drawn: {}", o.path(), ex.what());
                continue;
            }
            Item item;
            item.mesh = &mesh;
            item.submesh = s;
            item.castShadows = r->castShadows;
            item.receiveShadows = r->receiveShadows;
            item.layer = o.layer();
            item.center = wc;
            // Half the diagonal of the world box: the sphere encloses the box, so culling by it
            // does not lose a visible corner.
            item.radius = glm::length(we);
            item.worldMin = wc - we;
            item.worldMax = wc + we;
            // Flat means a height of at most a twentieth of the wider side: a slab of 20 x 0.5 x
            // 20 has half extents 10, 0.25 and 10, and 0.25 is under 0.5.
            item.flat = we.y <= 0.05f * std::max(we.x, we.z);
            item.transparent = mat->shader().transparent;
            Instance& in = item.instance;
            std::memcpy(in.model, glm::value_ptr(model), sizeof in.model);
            Color color = Color::white();
            float gloss = 0.5f, metallic = 0.0f, reflect = 0.0f;
            glm::vec3 extra(0.0f);
            glm::vec4 st(1, 1, 0, 0);
            const std::string& shader = mat->shader().name;
            // Any other shader name is drawn as lit.
            const int kind = shader == "Unlit"        ? kUnlit
                             : shader == "Reflective" ? kReflective
                                                      : kLit;
            item.kind = kind;
            // Properties with names not listed are passed over, and the defaults above stand for
            // those a material lacks. Both gloss names set the same value, so when a material has
            // both the later one counts.
            for (const MaterialProperty& p : mat->properties()) {
                if (p.name == "_Color") {
                    color = p.color;
                } else if (p.name == "_MainTex") {
                    item.texture = textures_->texture(p.texture, textureQuality);
                    st = glm::vec4(p.scale, p.offset);
                } else if (p.name == "_Glossiness" || p.name == "_Shininess") {
                    gloss = p.number;
                } else if (p.name == "_Metallic") {
                    metallic = p.number;
                } else if (p.name == "_EmissionColor" && kind == kLit) {
                    extra = rgb(p.color);
                } else if (p.name == "_ReflectColor") {
                    extra = rgb(p.color);
                }
            }
            // Reflective materials have no strength of their own and use their gloss; for the
            // other kinds it stays 0.
            if (kind == kReflective) reflect = gloss;
            const float cv[4] = {color.r, color.g, color.b, color.a};
            const float pv[4] = {gloss, metallic, reflect, static_cast<float>(kind)};
            // The last value is a placeholder for the light mask, written per camera by append in
            // drawCamera.
            const float ev[4] = {extra.x, extra.y, extra.z, 0.0f};
            const float sv[4] = {st.x, st.y, st.z, st.w};
            std::memcpy(in.color, cv, sizeof cv);
            std::memcpy(in.params, pv, sizeof pv);
            std::memcpy(in.extra, ev, sizeof ev);
            std::memcpy(in.texST, sv, sizeof sv);
            items_.push_back(item);
        }
    }
}

void GlRenderer::gatherLights(World& world, const glm::vec3& cameraPos, int pointBudget,
                              Lights& out) {
    struct Candidate {
        const Light* light;
        float order;
    };
    std::vector<const Light*> dirs;
    std::vector<Candidate> points;
    const auto lights = world.objectsOfType<Light>();
    for (Light* l : *lights) {
        if (!l->isActiveAndEnabled() || l->intensity <= 0.0f) continue;
        if (l->type == LightType::Directional) {
            dirs.push_back(l);
        } else {
            // Ranked by the distance to the edge of the light's reach, which is negative inside
            // it: a light 30 m away with range 25 scores 5 and goes before one 10 m away with
            // range 2, which scores 8. Any type but Directional ends up here as a point light.
            const float d = glm::distance(l->object().position(), cameraPos) - l->range;
            // Important lights first, then by nearness; not-important ones last.
            const float bias = l->renderMode == LightRenderMode::Important      ? -1e6f
                               : l->renderMode == LightRenderMode::NotImportant ? 1e6f
                                                                                : 0.0f;
            points.push_back({l, d + bias});
        }
    }
    // The light that casts shadows goes first: the shader shadows light 0 only.
    std::stable_sort(dirs.begin(), dirs.end(), [](const Light* a, const Light* b) {
        return (a->shadows != LightShadows::None) > (b->shadows != LightShadows::None);
    });
    for (const Light* l : dirs) {
        if (out.dirs.size() >= kMaxDirLights) break;
        // The light travels along its object's forward axis; the shaders are given the opposite,
        // the direction towards the light.
        const glm::vec3 travel = l->object().forward();
        out.dirs.push_back({-glm::normalize(travel), rgb(l->color) * l->intensity, l->cullingMask,
                            l->shadows != LightShadows::None});
    }
    // The sort put shadow-casting lights first, so when the first one kept casts none, no other
    // does either.
    out.wantsShadows = !out.dirs.empty() && out.dirs[0].shadows;
    // Stable, so lights of equal rank keep the order the world lists them in and do not trade
    // places at the cut-off.
    std::stable_sort(points.begin(), points.end(),
                     [](const Candidate& a, const Candidate& b) { return a.order < b.order; });
    for (const Candidate& c : points) {
        if (static_cast<int>(out.points.size()) >= pointBudget) break;
        // The smallest range of 0.01 keeps a light with range 0 from handing the shader a zero.
        out.points.push_back({c.light->object().position(), std::max(c.light->range, 0.01f),
                              rgb(c.light->color) * c.light->intensity, c.light->cullingMask});
    }
}

// Brings two targets up to date: the frame, which present and readFrame read from, and the scene,
// which the cameras draw into when it has to differ. Each is rebuilt only when its own settings
// change. The new settings are stored after the completeness check, so one that failed is tried
// again on the next call.
void GlRenderer::ensureTargets(glm::ivec2 frame, glm::ivec2 scene, int samples, bool filtered) {
    if (frame != frameSize_) {
        // Asked for more than the driver can make, it fails deep inside (or
        // aborts); say so plainly instead.
        GLint maxTexture = 0, maxBuffer = 0, maxViewport[2] = {0, 0};
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
        glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxBuffer);
        glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewport);
        // The frame serves as texture, renderbuffer and viewport, so the tightest of these limits
        // counts for both sides. The area is multiplied in 64 bits to avoid overflow: 16384 x 4096
        // just meets the pixel limit, and one more row is refused.
        const int side = std::min({maxTexture, maxBuffer, maxViewport[0], maxViewport[1]});
        if (frame.x > side || frame.y > side || int64_t{frame.x} * frame.y > kMaxFramePixels)
            throw std::runtime_error(fmt::format(
                "a {} x {} frame is larger than the renderer can make (at most {} pixels a side "
                "and {} pixels in all)",
                frame.x, frame.y, side, kMaxFramePixels));
        if (!frameFbo_) {
            glGenFramebuffers(1, &frameFbo_);
            glGenTextures(1, &frameColor_);
            glGenRenderbuffers(1, &frameDepth_);
        }
        glBindTexture(GL_TEXTURE_2D, frameColor_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, frame.x, frame.y, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glBindRenderbuffer(GL_RENDERBUFFER, frameDepth_);
        // Zero samples makes an ordinary renderbuffer, so the same entry point serves plain and
        // multisampled storage.
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, 0, GL_DEPTH_COMPONENT24, frame.x,
                                         frame.y);
        glBindFramebuffer(GL_FRAMEBUFFER, frameFbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, frameColor_, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  frameDepth_);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            throw std::runtime_error(
                fmt::format("the driver refuses a {} x {} frame buffer", frame.x, frame.y));
        frameSize_ = frame;
    }
    // The filter reads single-sampled pixels: with MSAA the samples resolve
    // the edges already.
    filtered = filtered && samples == 0;
    // When size, samples and filter all agree with the frame, cameras draw straight into it and
    // the copy at the end of renderFrame falls away.
    separateScene_ = scene != frame || samples > 0 || filtered;
    if (separateScene_ &&
        (scene != sceneSize_ || samples != sceneSamples_ || filtered != sceneFiltered_)) {
        if (!sceneFbo_) {
            glGenFramebuffers(1, &sceneFbo_);
            glGenRenderbuffers(1, &sceneColor_);
            glGenRenderbuffers(1, &sceneDepth_);
            glGenTextures(1, &sceneTexture_);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
        // The filter samples the colours in a shader, so they must be in a texture. Otherwise they
        // are only blitted, and a renderbuffer will do, which can be multisampled as well.
        if (filtered) {
            glBindTexture(GL_TEXTURE_2D, sceneTexture_);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, scene.x, scene.y, 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            // Lookups beyond the border repeat the edge pixel instead of wrapping to the far side
            // of the picture.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glBindTexture(GL_TEXTURE_2D, 0);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                   sceneTexture_, 0);
        } else {
            glBindRenderbuffer(GL_RENDERBUFFER, sceneColor_);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, scene.x,
                                             scene.y);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                      sceneColor_);
        }
        glBindRenderbuffer(GL_RENDERBUFFER, sceneDepth_);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, scene.x,
                                         scene.y);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  sceneDepth_);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            throw std::runtime_error(fmt::format(
                "the driver refuses a {} x {} view with {} samples", scene.x, scene.y, samples));
        sceneSize_ = scene;
        sceneSamples_ = samples;
        sceneFiltered_ = filtered;
    }
}

bool GlRenderer::useEdgeProgram() {
    if (!edgeTried_) {
        edgeTried_ = true;
        try {
            edgeProgram_ = GlProgram("edge filter", shaders::kEdgeFilterVertex,
                                     shaders::kEdgeFilterFragment);
            edgeTexel_ = edgeProgram_.uniform("uTexel");
            // Bound so that the sampler can be pointed at unit 0, the unit filterEdges binds the
            // scene texture to; the setting then stays with the program.
            edgeProgram_.use();
            glUniform1i(edgeProgram_.uniform("uScene"), 0);
            if (!emptyVao_) glGenVertexArrays(1, &emptyVao_);
        } catch (const std::exception& e) {
            logError("{}; the 3D view is shown unfiltered", e.what());  // a shader bug
            if (prepareThrows_) throw;
        }
    }
    if (!edgeProgram_.id()) return false;
    edgeProgram_.use();
    currentVariant_ = -1;
    return true;
}

void GlRenderer::filterEdges() {
    glBindFramebuffer(GL_FRAMEBUFFER, frameFbo_);
    // The filter runs only when scene and frame match in size. At another render scale, or when
    // its shader failed, a linear blit stretches the unfiltered scene over the frame instead.
    if (sceneSize_ != frameSize_ || !useEdgeProgram()) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, sceneFbo_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, frameFbo_);
        glBlitFramebuffer(0, 0, sceneSize_.x, sceneSize_.y, 0, 0, frameSize_.x, frameSize_.y,
                          GL_COLOR_BUFFER_BIT, GL_LINEAR);
        return;
    }
    glViewport(0, 0, frameSize_.x, frameSize_.y);
    // The triangle has to cover every pixel as it is, so nothing left over from the cameras may
    // test, blend or cull it.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    // The step to the neighbouring pixel in texture coordinates, 1/1280 and 1/720 for a 1280 x 720
    // scene.
    glUniform2f(edgeTexel_, 1.0f / static_cast<float>(sceneSize_.x),
                1.0f / static_cast<float>(sceneSize_.y));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, sceneTexture_);
    glBindVertexArray(emptyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void GlRenderer::ensureShadowMap(int size) {
    // Storage is made anew only when the quality switches between 1024 and 2048; cameras of the
    // same frame draw into the same map one after the other.
    if (size == shadowSize_) return;
    if (!shadowFbo_) {
        glGenFramebuffers(1, &shadowFbo_);
        glGenTextures(1, &shadowTex_);
    }
    glBindTexture(GL_TEXTURE_2D, shadowTex_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // With compare mode on, a lookup answers whether the given depth is at most the stored one,
    // instead of returning the depth, which is what a shadow sampler needs. Linear filtering then
    // softens the edge between neighbouring answers.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex_, 0);
    const GLenum none = GL_NONE;
    // There is no colour attachment, so drawing and reading colour are switched off; desktop GL
    // may call the framebuffer incomplete otherwise.
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    shadowSize_ = size;
}

// Points the instance attributes at a batch's first instance. These GL versions have no draw call
// with a base instance, so the pointers move instead: a batch that starts at instance 10 begins at
// byte 1280. The pointers are recorded in the bound vertex array, so the mesh's must be bound
// before. The depth pass needs the matrix alone, locations 3 to 6.
void GlRenderer::bindInstanceAttributes(size_t byteOffset, bool depthOnly) {
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    const unsigned last = depthOnly ? 6 : 10;
    for (unsigned a = 3; a <= last; ++a)
        glVertexAttribPointer(a, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                              reinterpret_cast<void*>(byteOffset + (a - 3) * 16));
}

void GlRenderer::drawBatches(const std::vector<Batch>& batches, const CameraUniforms* camera) {
    // No camera means the shadow pass, where the caller has bound the depth program and neither
    // variants nor textures matter.
    const bool depthOnly = camera == nullptr;
    for (const Batch& b : batches) {
        if (b.count == 0) continue;
        const SubMesh& sm = b.mesh->submeshes[b.submesh];
        if (sm.indexCount == 0) continue;
        if (!depthOnly) {
            // A variant that does not compile loses just its own batches; the rest are still
            // drawn.
            if (!useMeshProgram(b.variant, *camera)) continue;
            if (b.texture) {
                glActiveTexture(GL_TEXTURE0);
                glBindTexture(GL_TEXTURE_2D, b.texture);
            }
        }
        glBindVertexArray(b.mesh->vao);
        bindInstanceAttributes(b.first * sizeof(Instance), depthOnly);
        // The index offset is in bytes and an index takes four: a submesh that starts at index 300
        // begins at byte 1200.
        glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(sm.indexCount), GL_UNSIGNED_INT,
                                reinterpret_cast<void*>(static_cast<uintptr_t>(sm.firstIndex) * 4),
                                static_cast<GLsizei>(b.count));
        ++stats_.drawCalls;
    }
    glBindVertexArray(0);
}

// Expects gatherItems and ensureTargets to have run in this frame. It adds to the statistics
// instead of resetting them, so they total over all cameras.
void GlRenderer::drawCamera(World& world, const Camera& camera, const QualityLevel& q,
                            glm::ivec2 size) {
    const SceneObject& co = camera.object();
    const glm::vec3 camPos = co.position();
    const glm::vec3 camForward = co.forward();
    // A near plane of zero, or a far plane not beyond it, would break the projection, so near is
    // at least 1 cm and far is moved past it. The quality level's draw distance can only shorten
    // the camera's own.
    const float nearPlane = std::max(camera.nearClipPlane, 0.01f);
    float farPlane = std::min(camera.farClipPlane, q.drawDistance);
    if (farPlane <= nearPlane) farPlane = nearPlane + 1.0f;
    const float aspect = static_cast<float>(size.x) / static_cast<float>(std::max(size.y, 1));
    const glm::mat4 proj = glm::perspective(
        glm::radians(std::clamp(camera.fieldOfView, 1.0f, 179.0f)), aspect, nearPlane, farPlane);
    // Our space has z forward; GL's eye looks down -z.
    const glm::mat4 view =
        glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) *
        glm::inverse(glm::translate(glm::mat4(1.0f), camPos) * glm::mat4_cast(co.rotation()));
    const glm::mat4 viewProj = proj * view;
    const Frustum frustum(viewProj);

    Lights lights;
    // Levels without shadows allow one point light below a render scale of 0.8 and two from there
    // up; the others use the full limit. The budget must not exceed kMaxPointLights, the size of
    // the uniform arrays.
    const int pointBudget =
        q.shadows == ShadowQuality::None ? (q.renderScale < 0.8f ? 1 : 2) : kMaxPointLights;
    gatherLights(world, camPos, pointBudget, lights);
    // One number tells the shader which lights reach an object's layer. A shadow receiver lit by
    // one directional and two point lights gets 64 + 1 + 4 + 8 = 77. A float holds such small
    // integers exactly, so the mask can travel in the instance data.
    auto lightMask = [&](int layer, bool receives) {
        int32_t mask = receives ? kReceivesShadowBit : 0;
        for (size_t i = 0; i < lights.dirs.size(); ++i)
            if (maskHasLayer(lights.dirs[i].mask, layer)) mask |= 1 << i;
        for (size_t i = 0; i < lights.points.size(); ++i)
            if (maskHasLayer(lights.points[i].mask, layer)) mask |= 4 << i;
        return static_cast<float>(mask);
    };

    // Shadow set-up: an orthographic box along the light around the near
    // part of the view, snapped to whole texels so edges do not crawl.
    const bool shadowMaps =
        lights.wantsShadows && q.shadows != ShadowQuality::None && q.shadowDistance > 0;
    // The light asks for shadows but the quality level gives no map, so a dark quad under each
    // object takes its place.
    const bool blobs = lights.wantsShadows && !shadowMaps;
    glm::mat4 lightView(1.0f), lightProj(1.0f);
    float radius = 0.0f, depthRange = 0.0f;
    const int shadowSize = q.shadows == ShadowQuality::Soft ? 2048 : 1024;
    if (shadowMaps) {
        const float dist = std::min(q.shadowDistance, farPlane);
        // For a distance of 50 the box has a half size of 30 around a point 25 m ahead, so along
        // the view it reaches from 5 m behind the camera to 55 m in front.
        radius = dist * 0.6f;
        const glm::vec3 centre = camPos + camForward * (dist * 0.5f);
        const glm::vec3 toLight = lights.dirs[0].toLight;
        // lookAt fails when its up vector is parallel to the view, so a light from nearly straight
        // overhead uses z instead of y.
        const glm::vec3 up = std::abs(toLight.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
        // The light's eye is pulled back 150 m beyond the box, so tall or distant things between
        // the light and the view still get into the map. With a radius of 30 it sits 180 m from
        // the centre and the depth range is 210.
        const float back = radius + 150.0f;
        depthRange = back + radius;
        lightView = glm::lookAt(centre + toLight * back, centre, up);
        lightProj = glm::ortho(-radius, radius, -radius, radius, 0.0f, depthRange);
        // The world origin is projected and the map shifted until the origin sits on a whole
        // texel. At 2048 texels one clip unit is 1024 texels, so an origin at texel 307.25 moves
        // to 307. The projection is orthographic, so w is 1 and its last column can take the shift
        // directly.
        glm::vec4 origin = lightProj * lightView * glm::vec4(0, 0, 0, 1);
        const float half = shadowSize * 0.5f;
        const glm::vec2 snapped = glm::round(glm::vec2(origin) * half) / half;
        lightProj[3][0] += snapped.x - origin.x;
        lightProj[3][1] += snapped.y - origin.y;
    }
    const glm::mat4 lightViewProj = lightProj * lightView;

    // Which shader variant draws an item in this pass: its kind and texture,
    // the shadow mode when it takes shadows, point lights when there are any,
    // and per-pixel highlights at the top levels.
    const int shadowMode = shadowMaps ? (q.shadows == ShadowQuality::Soft ? 2 : 1) : 0;
    const int passBits = (lights.points.empty() ? 0 : kPointLightsBit) |
                         (levelOf(q) >= kFirstPixelLitLevel ? kPixelLightingBit : 0);
    auto variantOf = [&](const Item& it) {
        const int v = it.kind | (it.texture ? kTexturedBit : 0) | passBits |
                      (it.receiveShadows ? shadowMode << kShadowShift : 0);
        return canonicalVariant(v);
    };

    // Sort what this camera sees into batches: opaque by shader, mesh and
    // texture, see-through far to near, then blob shadows and shadow casters.
    instances_.clear();
    std::vector<Batch> opaque, transparent, blobBatches, casters;
    // Within a batch near things first, so the depth test spares the pixels
    // behind them; flat things (ground, roads) after the rest, which stands on
    // them and hides much of them.
    std::vector<float> distance(items_.size(), 0.0f);
    std::vector<int> variant(items_.size(), 0);
    // Append joins only neighbours, so whatever splits a batch has to be compared before the
    // distance; put earlier, distance would break equal meshes into many small draws. The mesh is
    // compared by address, an arbitrary order that serves just to bring equal ones together.
    auto keyLess = [this, &distance, &variant](size_t a, size_t b) {
        const Item& x = items_[a];
        const Item& y = items_[b];
        return std::tie(x.flat, variant[a], x.mesh, x.submesh, x.texture, distance[a]) <
               std::tie(y.flat, variant[b], y.mesh, y.submesh, y.texture, distance[b]);
    };
    // Copies the items to instances_ in the given order and starts a new batch wherever variant,
    // mesh, submesh or texture changes. Items of kinds A A B A give three batches of 2, 1 and 1.
    // That is why opaque items are sorted by kind, while see-through ones accept more batches to
    // keep their order by distance.
    auto append = [&](std::vector<Batch>& out, const std::vector<size_t>& order, bool withLights) {
        for (size_t idx : order) {
            const Item& it = items_[idx];
            const int v = withLights ? variant[idx] : 0;
            if (out.empty() || out.back().variant != v || out.back().mesh != it.mesh ||
                out.back().submesh != it.submesh || out.back().texture != it.texture)
                out.push_back(Batch{v, it.mesh, it.submesh, it.texture, instances_.size(), 0});
            instances_.push_back(it.instance);
            if (withLights) instances_.back().extra[3] = lightMask(it.layer, it.receiveShadows);
            ++out.back().count;
        }
    };
    std::vector<size_t> opaqueOrder, transparentOrder, casterOrder;
    std::vector<std::pair<float, size_t>> byDistance;
    std::vector<Instance> blobInstances;
    const float blobReach = std::min(farPlane, 80.0f);
    for (size_t i = 0; i < items_.size(); ++i) {
        const Item& it = items_[i];
        // Casters are tested against the light's box ahead of the camera's own test, because
        // something out of view, or on a layer the camera does not show, can still throw a shadow
        // into the picture. In light space -p.z is the distance from the light.
        if (shadowMaps && it.castShadows) {
            const glm::vec3 p = glm::vec3(lightView * glm::vec4(it.center, 1.0f));
            if (std::abs(p.x) <= radius + it.radius && std::abs(p.y) <= radius + it.radius &&
                -p.z >= -it.radius && -p.z <= depthRange + it.radius)
                casterOrder.push_back(i);
        }
        if (!camera.showsLayer(it.layer) || !frustum.sees(it.center, it.radius)) continue;
        ++stats_.visible;
        distance[i] = glm::distance(camPos, it.center);
        variant[i] = variantOf(it);
        if (it.transparent) {
            byDistance.push_back({distance[i], i});
        } else {
            opaqueOrder.push_back(i);
        }
        // Only the first submesh gives a blob, so an object with several still gets one shadow.
        if (blobs && it.castShadows && it.submesh == 0) {
            const glm::vec3 ext = it.worldMax - it.worldMin;
            const float footprint = std::max(ext.x, ext.z);
            // Low, wide things such as ground and roads get no blob: a box 4 m long and 1.5 m high
            // passes since 1.5 is above 0.6, but a slab 10 m wide and 1 m high does not reach 1.5.
            if (ext.y > 0.15f * footprint && glm::distance(camPos, it.center) < blobReach) {
                Instance b{};
                // The quad lies at the bottom of the world box, 2 cm up so that ground at the same
                // height does not swallow it, and is scaled to 1.6 times the box's extents.
                const glm::vec3 base((it.worldMin.x + it.worldMax.x) * 0.5f, it.worldMin.y + 0.02f,
                                     (it.worldMin.z + it.worldMax.z) * 0.5f);
                const glm::mat4 m = glm::scale(glm::translate(glm::mat4(1.0f), base),
                                               glm::vec3(ext.x * 1.6f, 1.0f, ext.z * 1.6f));
                std::memcpy(b.model, glm::value_ptr(m), sizeof b.model);
                b.color[3] = 0.5f;
                b.params[3] = static_cast<float>(kBlob);
                b.texST[0] = b.texST[1] = 1.0f;
                blobInstances.push_back(b);
            }
        }
    }
    std::sort(opaqueOrder.begin(), opaqueOrder.end(), keyLess);
    // Blending mixes with what is already there, so see-through items have to be drawn from far to
    // near.
    std::sort(byDistance.begin(), byDistance.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [d, i] : byDistance) transparentOrder.push_back(i);
    std::sort(casterOrder.begin(), casterOrder.end(), keyLess);
    append(opaque, opaqueOrder, true);
    append(transparent, transparentOrder, true);
    // The batch is made before the blobs are added, as its start is the size of instances_ at that
    // moment.
    if (!blobInstances.empty()) {
        blobBatches.push_back(
            Batch{kBlob, &gpuMesh(*blobQuad_), 0, 0, instances_.size(), blobInstances.size()});
        instances_.insert(instances_.end(), blobInstances.begin(), blobInstances.end());
    }
    // Casters come last and carry no light mask. An item that is both visible and a caster is in
    // the buffer twice, once in each order.
    append(casters, casterOrder, false);
    stats_.shadowCasters += static_cast<int>(casterOrder.size());
    stats_.blobShadows += static_cast<int>(blobInstances.size());

    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    const size_t bytes = instances_.size() * sizeof(Instance);
    // Leaves half as much room again, and shrinks when less than a quarter is used, so small
    // changes do not resize the buffer. A need of 8000 bytes makes it 12000, which stays until the
    // need passes 12000 or falls below 3000.
    if (bytes > instanceCapacity_ || bytes < instanceCapacity_ / 4) {
        instanceCapacity_ = std::max<size_t>(bytes * 3 / 2, 4096);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity_), nullptr,
                     GL_STREAM_DRAW);
    } else {
        // Orphan the old store so the driver need not wait for the last frame.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity_), nullptr,
                     GL_STREAM_DRAW);
    }
    if (bytes)
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), instances_.data());

    // filterEdges turns the depth test and culling off and the passes below change blending and
    // depth writes, so each camera sets the state it relies on afresh.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glFrontFace(GL_CW);  // our triangles wind clockwise seen from outside, after the z flip
    glCullFace(GL_BACK);

    if (shadowMaps) {
        ensureShadowMap(shadowSize);
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
        glViewport(0, 0, shadowSize, shadowSize);
        glClear(GL_DEPTH_BUFFER_BIT);
        glDisable(GL_CULL_FACE);  // thin planes cast from both sides
        glEnable(GL_POLYGON_OFFSET_FILL);
        // Pushes the stored depths away from the light, more so on slopes, so that surfaces do not
        // shadow themselves.
        glPolygonOffset(2.0f, 4.0f);
        // Without the program the map stays cleared to the far depth, which passes the comparison
        // everywhere, so the scene is simply lit without shadows.
        if (useDepthProgram()) {
            glUniformMatrix4fv(depthViewProj_, 1, GL_FALSE, glm::value_ptr(lightViewProj));
            drawBatches(casters, nullptr);
        }
        glDisable(GL_POLYGON_OFFSET_FILL);
    }

    glBindFramebuffer(GL_FRAMEBUFFER, separateScene_ ? sceneFbo_ : frameFbo_);
    const glm::ivec2 target = separateScene_ ? sceneSize_ : frameSize_;
    glViewport(0, 0, target.x, target.y);
    const Color& clear = camera.clearColor;
    // A Depth camera keeps the colours drawn so far and forgets their depth, so it draws on top of
    // earlier cameras. With the remaining flags nothing is cleared and it shares the depth as
    // well.
    if (camera.clearFlags == CameraClearFlags::Color) {
        glClearColor(clear.r, clear.g, clear.b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else if (camera.clearFlags == CameraClearFlags::Depth) {
        glClear(GL_DEPTH_BUFFER_BIT);
    }
    glEnable(GL_CULL_FACE);

    CameraUniforms cu;
    // Moves clip coordinates from -1..1 to the 0..1 of texture coordinates and stored depth: -1
    // becomes 0 and 1 stays 1.
    const glm::mat4 bias = glm::translate(glm::mat4(1.0f), glm::vec3(0.5f)) *
                           glm::scale(glm::mat4(1.0f), glm::vec3(0.5f));
    cu.viewProj = viewProj;
    cu.shadowMatrix = bias * lightViewProj;
    cu.cameraPos = camPos;
    cu.cameraForward = camForward;
    // The base of 0.2 keeps shapes visible under a black clear colour. A white one gives 0.55 from
    // above and about 0.3 from below.
    cu.ambientSky = rgb(clear) * 0.35f + glm::vec3(0.2f);
    cu.ambientGround = cu.ambientSky * 0.55f;
    // Fog has the clear colour, so distant meshes melt into the background before the far plane
    // cuts them: with a far plane at 200 m it builds up from 110 m.
    cu.fogColor = rgb(clear);
    // Fog and the shadows' fade follow the view depth, as the far plane does.
    cu.fogRange = {farPlane * 0.55f, farPlane};
    // Shadows fade over the last fifth of their reach, from 40 to 50 m for a distance of 50, so
    // the edge of the map does not show. The floor of 0.01 keeps the range from being empty at
    // distance 0.
    const float shadowEnd = std::max(std::min(q.shadowDistance, farPlane), 0.01f);
    cu.shadowFade = {shadowEnd * 0.8f, shadowEnd};
    cu.shadowTexel = 1.0f / static_cast<float>(shadowSize);
    // Two texels of the map out along the normal: no acne on faces the sun grazes.
    cu.shadowOffset = shadowMaps ? 2.0f * (2.0f * radius / static_cast<float>(shadowSize)) : 0.0f;
    // gatherLights stops at the limits the arrays are sized by, so the copies below stay within
    // them.
    cu.dirCount = static_cast<int>(lights.dirs.size());
    for (size_t i = 0; i < lights.dirs.size(); ++i) {
        cu.dirToLight[i] = lights.dirs[i].toLight;
        cu.dirColor[i] = lights.dirs[i].color;
    }
    cu.pointCount = static_cast<int>(lights.points.size());
    for (size_t i = 0; i < lights.points.size(); ++i) {
        cu.pointPosRange[i] = glm::vec4(lights.points[i].position, lights.points[i].range);
        cu.pointColor[i] = lights.points[i].color;
    }
    ++cameraPass_;
    currentVariant_ = -1;  // the UI or the shadow pass has used its own program since
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadowMaps ? shadowTex_ : 0);
    glActiveTexture(GL_TEXTURE0);

    drawBatches(opaque, &cu);
    // Comes after the opaque meshes. A camera that does not clear colour gets no sky, as it would
    // cover the picture of the cameras before it.
    if (camera.clearFlags == CameraClearFlags::Color) drawSky(viewProj, camPos, rgb(clear), lights);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // See-through surfaces are still tested against the opaque depth but write none, so they do
    // not cut holes into one another.
    glDepthMask(GL_FALSE);
    if (!blobBatches.empty()) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        // A negative offset pulls the blobs towards the eye, so they win the depth test against
        // the ground they lie on. They go before the see-through meshes, which then blend over
        // them.
        glPolygonOffset(-1.0f, -4.0f);
        drawBatches(blobBatches, &cu);
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
    drawBatches(transparent, &cu);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glActiveTexture(GL_TEXTURE1);
    // The shadow map must not stay bound for sampling while the next camera or frame draws into
    // it.
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
}

void GlRenderer::render(World& world) {
    renderFrame(world);
}

void GlRenderer::renderFrame(World& world) {
    stats_ = {};
    // Textures belong to one world's content; another world starts afresh.
    Assets* assets = world.service<Assets>();
    if (!textures_ || textures_->assets() != assets) {
        ui_.reset();
        textures_ = std::make_unique<Textures>(assets, cookedDir_);
        ui_ = std::make_unique<UiRenderer>(*textures_);
    }
    // The UI system's size comes first, then the device's screen, then the fallback. A minimised
    // window may report zero, so each side is at least 1.
    glm::ivec2 frame = fallbackSize_;
    if (const UiSystem* ui = world.system<UiSystem>())
        frame = ui->screenSize();
    else if (const Device* d = world.service<Device>())
        frame = {d->screen().width(), d->screen().height()};
    frame = glm::max(frame, glm::ivec2(1));
    const QualityLevel& q = quality(world);
    // Not before the first frame is on screen: it waits for nothing but the UI.
    if (warmUp_ && hasFrame()) warmUpOne(q);
    // The level may ask for more samples than the driver has. With none, the render scale applies:
    // 0.75 turns a 1280 x 720 frame into a 960 x 540 scene.
    int samples = std::min(q.msaaSamples, [] {
        GLint max = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &max);
        return static_cast<int>(max);
    }());
    // A multisampled view resolves at its own size, so MSAA draws at full size.
    const glm::ivec2 scene =
        samples > 0
            ? frame
            : glm::max(glm::ivec2(glm::round(glm::vec2(frame) * q.renderScale)), glm::ivec2(1));
    ensureTargets(frame, scene, samples, q.edgeFilter);

    const std::vector<Camera*> cameras = Camera::all(world);
    stats_.cameras = static_cast<int>(cameras.size());
    if (!cameras.empty()) gatherItems(world);
    // When the first camera does not clear the colour, or there is no camera, nothing else would
    // wipe the last frame, so the target is cleared to black here.
    if (cameras.empty() || cameras.front()->clearFlags != CameraClearFlags::Color) {
        glBindFramebuffer(GL_FRAMEBUFFER, separateScene_ ? sceneFbo_ : frameFbo_);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    for (const Camera* c : cameras)
        drawCamera(world, *c, q, separateScene_ ? sceneSize_ : frameSize_);
    // sceneFiltered_ keeps its value from the last separate scene, so separateScene_ has to be
    // checked along with it.
    if (sceneFiltered_ && separateScene_) {
        filterEdges();
    } else if (separateScene_) {
        // This blit also resolves the samples. GL wants equal sizes for that, which holds because
        // a multisampled scene is made at the size of the frame.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, sceneFbo_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, frameFbo_);
        glBlitFramebuffer(0, 0, sceneSize_.x, sceneSize_.y, 0, 0, frameSize_.x, frameSize_.y,
                          GL_COLOR_BUFFER_BIT, scene == frame ? GL_NEAREST : GL_LINEAR);
    }
    // The UI goes straight into the frame at full size, so a lower render scale does not blur its
    // text.
    glBindFramebuffer(GL_FRAMEBUFFER, frameFbo_);
    ui_->draw(world, frameSize_);
    stats_.uiElements = ui_->elementsDrawn();
    stats_.uiDrawCalls = ui_->drawCalls();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // This takes the error out of GL, so it is not blamed on the next frame; each kind is logged
    // once.
    const std::string error = glErrorText();
    if (!error.empty() && warned_.insert("gl:" + error).second)
        logWarning("the GL driver reported {} while drawing a frame", error);
}

void GlRenderer::present(glm::ivec2 drawable) {
    // A minimised window can have a drawable without area, and before the first render there is
    // nothing to show.
    if (!hasFrame() || drawable.x <= 0 || drawable.y <= 0) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, frameFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The whole frame is stretched over the drawable without keeping its aspect. Swapping the
    // buffers is left to the caller.
    glBlitFramebuffer(0, 0, frameSize_.x, frameSize_.y, 0, 0, drawable.x, drawable.y,
                      GL_COLOR_BUFFER_BIT, drawable == frameSize_ ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

RgbaImage GlRenderer::readFrame() const {
    RgbaImage img;
    // Before the first frame the image comes back empty, and callers have to check for that.
    if (!hasFrame()) return img;
    img.width = frameSize_.x;
    img.height = frameSize_.y;
    img.pixels.resize(static_cast<size_t>(img.width) * img.height * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, frameFbo_);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, img.width, img.height, GL_RGBA, GL_UNSIGNED_BYTE, img.pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // GL delivers the bottom row first, while the image is wanted from the top down.
    flipRows(img);
    // The screen is opaque, whatever the UI's blending left in alpha.
    for (size_t i = 3; i < img.pixels.size(); i += 4) img.pixels[i] = 255;
    return img;
}

void GlRenderer::capture(const std::filesystem::path& file) const {
    // Checked here because readFrame would return an empty image without an error.
    if (!hasFrame())
        throw std::runtime_error(
            fmt::format("cannot write {}: nothing has been drawn yet", file.string()));
    writePng(file, readFrame());
}

}  // namespace rr
