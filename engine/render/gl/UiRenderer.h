#pragma once

// Draws the UI over the 3D view in walkUi order: images (sprite or plain
// colour, tinted, filled in part for gauges) and text labels, with the alpha
// of the CanvasGroups above them. Everything becomes screen-space triangles
// in one vertex buffer, drawn in runs that share a sprite texture (texts read
// the glyph atlas, which every run has at hand, so they never start a run).

#include <glm/vec2.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Value.h"
#include "engine/render/gl/GlProgram.h"
#include "engine/ui/MeshEffect.h"

namespace rr {

class World;
class Textures;
class GlyphAtlas;
class Image;
class Text;
struct UiNode;

// The corners of an image's rect filled in part: triangles in the rect's own
// unit square (0,0 bottom-left to 1,1 top-right). Horizontal fills from the
// left, vertical from the bottom, radial360 clockwise from the bottom.
// Exposed for the tests; amount is 0..1.
std::vector<glm::vec2> fillTriangles(int fillMethod, float amount);

class UiRenderer {
public:
    // Throws std::runtime_error when its shaders do not build. A missing font
    // is logged and texts are then not drawn.
    explicit UiRenderer(Textures& textures);
    ~UiRenderer();
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;

    // Draws into the bound framebuffer, `screen` pixels large.
    void draw(const World& world, glm::ivec2 screen);

    int elementsDrawn() const { return elements_; }
    int drawCalls() const { return drawCalls_; }

private:
    struct Vertex {
        float x, y, u, v;
        uint8_t r, g, b, a;
        float glyph;  // 1: coverage from the glyph atlas; 0: the sprite's texture
    };
    // A screen rect (pixels, top-left origin) a run is cut to.
    struct Clip {
        bool on = false;
        glm::vec2 min{0.0f}, max{0.0f};
        bool operator==(const Clip&) const = default;
    };
    struct Run {
        unsigned texture;  // the sprites'; 0 while only glyphs came
        size_t first;
        size_t count;
        Clip clip;
    };
    // The keyboard focus frame around the focused button's screen rect.
    void drawFocusFrame(const glm::vec2& min, const glm::vec2& max, float scale);
    void drawImage(const UiNode& node, const Image& image);
    void drawText(const UiNode& node, const Text& text);
    // `texture` 0 for glyphs.
    void triangle(const Vertex& a, const Vertex& b, const Vertex& c, unsigned texture);

    Textures& textures_;
    std::unique_ptr<GlyphAtlas> glyphs_;
    GlProgram program_;
    int uScreen_ = -1, uTex_ = -1, uGlyphs_ = -1;
    unsigned vao_ = 0, vbo_ = 0;
    size_t vboCapacity_ = 0;
    std::vector<Vertex> vertices_;
    // One image's triangles before they are placed on the screen (kept to
    // spare an allocation an image).
    std::vector<UiVertex> mesh_;
    std::vector<glm::vec2> uvs_;
    std::vector<Run> runs_;
    Clip clip_;  // of the element being drawn
    int elements_ = 0;
    int drawCalls_ = 0;
};

}  // namespace rr
