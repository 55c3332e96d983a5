#pragma once

// Draws the world: every enabled camera in depth order (mesh renderers lit by
// directional and point lights, shadow maps or blob shadows, fog towards the
// camera's clear colour), then the UI on top. Add it to the world as a system
// and it draws in the frame's render phase; or call renderFrame() yourself.
//
// The picture is drawn into a framebuffer of its own, the size of the UI's
// screen (UiSystem, else the Device's resolution, else setFallbackSize), with
// the 3D view at the quality level's render scale, MSAA and edge filter. present() copies
// it to the window; capture() writes it to a PNG. Needs a current GL context
// (GlContext) for its whole life.
//
// The quality level comes from the world's Device (its current level), or
// from setQualityLevel; without either it is level 2.

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/World.h"
#include "engine/platform/Device.h"
#include "engine/render/gl/GlProgram.h"

namespace rr {

struct MeshData;
struct RgbaImage;
class Camera;
class Textures;
class UiRenderer;

struct RenderStats {
    int cameras = 0;
    int objects = 0;    // mesh renderers considered
    int visible = 0;    // drawn by some camera after culling
    int drawCalls = 0;  // 3D and shadow draws
    int shadowCasters = 0;
    int blobShadows = 0;
    int uiElements = 0;
    int uiDrawCalls = 0;
};

class GlRenderer : public System {
public:
    // `cookedDir`: where the build put cooked content (the sprite atlas);
    // empty to rasterize sprites from their files. Throws std::runtime_error
    // when the shaders do not build.
    explicit GlRenderer(std::filesystem::path cookedDir = defaultCookedDir());
    ~GlRenderer() override;
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // The build's cooked folder, when it was compiled in; else empty.
    static std::filesystem::path defaultCookedDir();

    void render(World& world) override;
    void renderFrame(World& world);

    // Copies the last frame to the window's framebuffer, stretched to `drawable`.
    void present(glm::ivec2 drawable);
    // The last frame, top row first.
    RgbaImage readFrame() const;
    // Writes the last frame as a PNG, making missing folders; throws
    // std::runtime_error naming the file when it cannot.
    void capture(const std::filesystem::path& file) const;

    void setFallbackSize(glm::ivec2 size) { fallbackSize_ = size; }
    void setQualityLevel(std::optional<int> level) { qualityOverride_ = level; }
    const QualityLevel& quality(const World& world) const;
    glm::ivec2 frameSize() const { return frameSize_; }
    const RenderStats& stats() const { return stats_; }
    bool hasFrame() const { return frameSize_.x > 0; }

    // Builds every variant of the mesh shader now (they are otherwise built
    // when first drawn with); throws std::runtime_error naming the first that
    // does not build.
    void prepareShaders();
    // With warm-up on, each frame after the first builds one more of the
    // shader variants the current quality level may draw with, so the first
    // frame shows as soon as the UI's shader is built and later scenes (the
    // menu after the splash) find theirs ready. Off by default.
    void setWarmUp(bool on) { warmUp_ = on; }
    // Variants built so far (for tests and the start-up bench).
    size_t builtVariants() const { return meshPrograms_.size(); }

private:
    struct GpuMesh;
    struct Instance;
    struct Item;
    struct Batch;
    struct Lights;
    struct Target;
    struct MeshProgram;
    struct CameraUniforms;

    GpuMesh& gpuMesh(const MeshData& mesh);
    void gatherItems(World& world);
    void gatherLights(World& world, const glm::vec3& cameraPos, int pointBudget, Lights& out);
    void drawCamera(World& world, const Camera& camera, const QualityLevel& q, glm::ivec2 size);
    MeshProgram* meshProgram(int variant);
    bool useMeshProgram(int variant, const CameraUniforms& camera);
    void drawBatches(const std::vector<Batch>& batches, const CameraUniforms* camera);
    void bindInstanceAttributes(size_t byteOffset, bool depthOnly);
    void ensureTargets(glm::ivec2 frame, glm::ivec2 scene, int samples, bool filtered);
    void filterEdges();
    void ensureShadowMap(int size);
    bool useDepthProgram();
    bool useEdgeProgram();
    void drawSky(const glm::mat4& viewProj, const glm::vec3& cameraPos, const glm::vec3& horizon,
                 const Lights& lights);
    void warmUpOne(const QualityLevel& q);

    std::unique_ptr<Textures> textures_;
    std::unique_ptr<UiRenderer> ui_;
    std::filesystem::path cookedDir_;
    // The mesh shader's variants by what they draw (see meshProgram), built
    // when first needed; null for one that failed to build (logged once).
    std::unordered_map<int, std::unique_ptr<MeshProgram>> meshPrograms_;
    int currentVariant_ = -1;
    bool prepareThrows_ = false;
    uint64_t cameraPass_ = 0;  // which camera's uniforms the programs hold
    GlProgram depthProgram_;  // built when shadows are first drawn
    int depthViewProj_ = -1;
    bool depthTried_ = false;
    GlProgram edgeProgram_;  // built when the edge filter is first drawn
    int edgeTexel_ = -1;
    bool edgeTried_ = false;
    GlProgram skyProgram_;  // built when a sky is first drawn
    bool skyTried_ = false;
    unsigned emptyVao_ = 0;  // the edge filter's and the sky's triangles need no vertex data
    bool warmUp_ = false;
    int warmLevel_ = -1, warmNext_ = 0;
    std::unordered_map<const MeshData*, std::unique_ptr<GpuMesh>> meshes_;
    std::unique_ptr<MeshData> blobQuad_;
    std::vector<Item> items_;
    std::vector<Instance> instances_;
    unsigned instanceVbo_ = 0;
    size_t instanceCapacity_ = 0;

    // The frame (colour texture + depth) and, when it differs in size or
    // samples or is edge-filtered, the 3D view's own target resolved into it
    // (with the filter its colour is a texture the filter reads).
    unsigned frameFbo_ = 0, frameColor_ = 0, frameDepth_ = 0;
    unsigned sceneFbo_ = 0, sceneColor_ = 0, sceneDepth_ = 0, sceneTexture_ = 0;
    glm::ivec2 frameSize_{0}, sceneSize_{0};
    int sceneSamples_ = 0;
    bool sceneFiltered_ = false;
    bool separateScene_ = false;
    unsigned shadowFbo_ = 0, shadowTex_ = 0;
    int shadowSize_ = 0;

    glm::ivec2 fallbackSize_{1280, 720};
    std::optional<int> qualityOverride_;
    RenderStats stats_;
    std::set<std::string> warned_;
};

}  // namespace rr
