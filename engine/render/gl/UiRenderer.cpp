/*
 * Turns the UI tree into one list of screen-space triangles per frame and draws it in as few calls
 * as order allows. draw() walks the nodes, and drawImage, drawText and drawFocusFrame append
 * vertices through triangle(), which groups them into runs sharing a picture texture and a clip
 * rectangle. Only after the walk is the list uploaded and each run drawn. With depth testing off,
 * the order of appending decides what covers what. Glyphs sample a second texture unit, so text
 * and pictures can share a run.
 */
#include "engine/render/gl/UiRenderer.h"


#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/render/gl/Gl.h"
#include "engine/render/gl/GlyphAtlas.h"
#include "engine/render/gl/Shaders.h"
#include "engine/render/gl/Textures.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/MeshEffect.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextLayout.h"
#include "engine/ui/UiLayout.h"
#include "engine/ui/UiSystem.h"

namespace rr {

namespace {

constexpr float kPi = 3.14159265358979f;

// Local rect space to screen pixels: p -> o + ex * p.x + ey * p.y.
struct Affine {
    glm::vec2 o{0.0f}, ex{1.0f, 0.0f}, ey{0.0f, 1.0f};
    glm::vec2 operator()(const glm::vec2& p) const { return o + ex * p.x + ey * p.y; }
};

// Maps the origin and the two unit points and takes differences, which suffices because the
// mapping is affine. With o = (100, 500), ex = (2, 0) and ey = (0, -2), the local point (10, 10)
// lands at (120, 480).
Affine toScreen(const UiNode& node) {
    auto s = [&](const glm::vec2& local) {
        return node.canvas.canvasToScreen(node.placement.toCanvasPoint(local));
    };
    Affine a;
    a.o = s({0.0f, 0.0f});
    a.ex = s({1.0f, 0.0f}) - a.o;
    a.ey = s({0.0f, 1.0f}) - a.o;
    return a;
}

uint8_t channel(float v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// Where a ray from the centre of the unit square at `angle` (clockwise from
// straight down) leaves the square.
glm::vec2 edgePoint(float angle) {
    const glm::vec2 d(-std::sin(angle), -std::cos(angle));
    // The larger component of a unit vector is at least about 0.7, so this never divides by zero.
    // Angle 0 gives (0.5, 0), 45 degrees the corner (0, 0) and 90 degrees (0, 0.5).
    const float k = 0.5f / std::max(std::abs(d.x), std::abs(d.y));
    return glm::vec2(0.5f) + d * k;
}

}  // namespace

// Returns triples of points in the unit square with y up, covering the filled part. An amount of
// zero or less gives an empty list, for every method.
std::vector<glm::vec2> fillTriangles(int fillMethod, float amount) {
    amount = std::clamp(amount, 0.0f, 1.0f);
    std::vector<glm::vec2> out;
    if (amount <= 0.0f) return out;
    auto quad = [&](glm::vec2 a, glm::vec2 b) {  // a bottom-left, b top-right
        const glm::vec2 corners[6] = {a, {a.x, b.y}, b, a, b, {b.x, a.y}};
        for (const glm::vec2& c : corners) out.push_back(c);
    };
    switch (static_cast<FillMethod>(fillMethod)) {
        case FillMethod::None:
            quad({0, 0}, {1, 1});
            break;
        case FillMethod::Horizontal:
            quad({0, 0}, {amount, 1});
            break;
        case FillMethod::Vertical:
            quad({0, 0}, {1, amount});
            break;
        case FillMethod::Radial360: {
            // A full turn needs only the two triangles of a quad, where the fan would take five.
            if (amount >= 1.0f) {
                quad({0, 0}, {1, 1});
                break;
            }
            // The fan runs from straight down to this angle. An amount of 0.25 ends at 90 degrees,
            // so the rim is (0.5, 0), (0, 0), (0, 0.5): two triangles over the lower left quarter.
            const float end = amount * 2.0f * kPi;
            std::vector<glm::vec2> rim{edgePoint(0.0f)};
            // The square's corners lie at odd multiples of 45 degrees.
            for (int k = 1; k < 8; k += 2) {
                const float corner = k * kPi / 4.0f;
                // Strictly less, so an end that falls exactly on a corner, as at 0.125, doesn't
                // add the same point twice and make an empty triangle.
                if (corner < end) rim.push_back(edgePoint(corner));
            }
            rim.push_back(edgePoint(end));
            for (size_t i = 0; i + 1 < rim.size(); ++i) {
                out.push_back(glm::vec2(0.5f));
                out.push_back(rim[i]);
                out.push_back(rim[i + 1]);
            }
            break;
        }
    }
    return out;
}

UiRenderer::UiRenderer(Textures& textures)
    : textures_(textures), program_("ui", shaders::kUiVertex, shaders::kUiFragment) {
    uScreen_ = program_.uniform("uScreen");
    uTex_ = program_.uniform("uTex");
    uGlyphs_ = program_.uniform("uGlyphs");
    // Without a font glyphs_ stays null: drawText then returns at once, while images are still
    // drawn.
    try {
        glyphs_ = std::make_unique<GlyphAtlas>(FontFile::find("DejaVu Sans"));
    } catch (const std::exception& e) {
        logError("texts will not be drawn: {}", e.what());
    }
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    // glVertexAttribPointer records the buffer bound at this moment in the vertex array, so both
    // must be bound before the attributes are described.
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, u)));
    glEnableVertexAttribArray(2);
    // GL_TRUE normalizes the bytes, so 255 reaches the shader as 1.0.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, r)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, glyph)));
    glBindVertexArray(0);
}

UiRenderer::~UiRenderer() {
    // The GL function pointers are null while GL is not loaded, and then there is nothing that
    // could be deleted.
    if (!glDeleteBuffers) return;
    glDeleteBuffers(1, &vbo_);
    glDeleteVertexArrays(1, &vao_);
}

// Texture 0 means "no picture" and is what glyphs pass. Such triangles join any run with the same
// clip, and a run that began with glyphs adopts the first picture texture it meets. Text, picture
// A, text, picture A make one run; picture B then starts another. A new clip also needs a new run,
// as the scissor is set per draw call.
void UiRenderer::triangle(const Vertex& a, const Vertex& b, const Vertex& c, unsigned texture) {
    if (runs_.empty() || runs_.back().clip != clip_ ||
        (texture && runs_.back().texture && runs_.back().texture != texture))
        runs_.push_back(Run{texture, vertices_.size(), 0, clip_});
    if (texture) runs_.back().texture = texture;
    vertices_.insert(vertices_.end(), {a, b, c});
    runs_.back().count += 3;
}

void UiRenderer::drawImage(const UiNode& node, const Image& image) {
    const Color& c = image.color;
    const MeshEffect* effect = node.object.getComponent<MeshEffect>();
    if (effect && !effect->isActiveAndEnabled()) effect = nullptr;
    // With an effect the colours are its own.
    if (node.group.alpha <= 0.0f || (!effect && c.a <= 0.0f)) return;
    const UiRect& rect = node.placement.rect;
    const glm::vec2 size = rect.size();
    if (size.x <= 0.0f || size.y <= 0.0f) return;
    const Affine a = toScreen(node);
    // The size in screen pixels, rounded up, tells textures_.sprite how large an SVG must be
    // rasterized.
    const int pw = static_cast<int>(std::ceil(glm::length(a.ex) * size.x));
    const int ph = static_cast<int>(std::ceil(glm::length(a.ey) * size.y));
    if (pw <= 0 || ph <= 0) return;

    // Without a usable sprite the white texture stays, and the rect shows as plain colour.
    unsigned texture = textures_.white();
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    const Textures::Sprite* sprite = textures_.sprite(image.sprite, pw, ph);
    if (sprite) {
        texture = sprite->texture;
        u0 = sprite->u0, v0 = sprite->v0, u1 = sprite->u1, v1 = sprite->v1;
    }
    const Textures::Sprite* sliced = image.border > 0.0f && image.fillMethod == FillMethod::None &&
                                             sprite && sprite->width > 0.0f && sprite->height > 0.0f
                                         ? sprite
                                         : nullptr;
    // The image's triangles in the rect's own units, then coloured and placed.
    mesh_.clear();
    uvs_.clear();
    auto add = [&](const glm::vec2& p, float u, float v) {
        mesh_.push_back(UiVertex{p, c});
        uvs_.emplace_back(u, v);
    };
    if (sliced) {
        // Four columns and rows of edges: the corners keep their size.
        const float corner = std::min({image.border, size.x * 0.5f, size.y * 0.5f});
        // The border as a share of the sprite's UV range: 12 on a sprite 48 pixels wide is a
        // quarter. It is scaled by u1 - u0 because an atlas sprite covers only part of its page.
        const float fu = std::min(image.border / sliced->width, 0.5f) * (u1 - u0);
        const float fv = std::min(image.border / sliced->height, 0.5f) * (v1 - v0);
        const float xs[4] = {rect.min.x, rect.min.x + corner, rect.max.x - corner, rect.max.x};
        const float ys[4] = {rect.min.y, rect.min.y + corner, rect.max.y - corner, rect.max.y};
        const float us[4] = {u0, u0 + fu, u1 - fu, u1};
        const float vs[4] = {v1, v1 - fv, v0 + fv, v0};  // bottom row first
        auto at = [&](int i, int j) { add(glm::vec2(xs[i], ys[j]), us[i], vs[j]); };
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) {
                // Slices without area are left out. In the 100 x 20 example the middle row has no
                // height, which leaves six of the nine.
                if (xs[i + 1] <= xs[i] || ys[j + 1] <= ys[j]) continue;
                // Two triangles of the slice's corners, from its lower left.
                static constexpr int kCorners[6][2] = {{0, 0}, {0, 1}, {1, 1},
                                                       {0, 0}, {1, 1}, {1, 0}};
                for (const auto& [di, dj] : kCorners) at(i + di, j + dj);
            }
    } else {
        const std::vector<glm::vec2> tris =
            fillTriangles(static_cast<int>(image.fillMethod),
                          image.fillMethod == FillMethod::None ? 1.0f : image.fillAmount());
        // The unit square's top (y = 1) is the sprite's top row (v0).
        for (const glm::vec2& unit : tris)
            add(rect.min + size * unit, u0 + (u1 - u0) * unit.x, v1 + (v0 - v1) * unit.y);
    }
    // The effect sees positions in rect units, before they are placed on the screen. UVs are not
    // passed to it and are matched by index afterwards, so it must keep the order of the vertices.
    if (effect) effect->ModifyMesh(mesh_);
    auto vertex = [&](size_t k) {
        const UiVertex& m = mesh_[k];
        const glm::vec2 p = a(m.position);
        const Color& col = m.color;
        return Vertex{p.x, p.y, uvs_[k].x, uvs_[k].y, channel(col.r), channel(col.g),
                      channel(col.b), channel(col.a * node.group.alpha), 0.0f};
    };
    // An effect recolours; one that dropped vertices draws what is left.
    const size_t count = std::min(mesh_.size(), uvs_.size());
    for (size_t k = 0; k + 2 < count; k += 3)
        triangle(vertex(k), vertex(k + 1), vertex(k + 2), texture);
    ++elements_;
}

void UiRenderer::drawText(const UiNode& node, const Text& text) {
    if (!glyphs_ || text.text.empty()) return;
    const Color& c = text.color;
    const float alpha = c.a * node.group.alpha;
    if (alpha <= 0.0f) return;
    const UiRect& rect = node.placement.rect;
    const Affine a = toScreen(node);
    const float sx = glm::length(a.ex), sy = glm::length(a.ey);
    if (sx <= 0.0f || sy <= 0.0f) return;
    // Glyphs are made at their final screen size rather than stretched: a font size of 24 at a
    // vertical scale of 1.5 asks for 36 pixels.
    const int fontPx = std::clamp(static_cast<int>(std::lround(text.fontSize * sy)), 0, 1024);
    if (fontPx < 1) return;
    // True when the text is neither rotated, skewed nor mirrored; local y points up and screen y
    // down, hence the negative ey.y. Only then can glyphs be put on whole pixels.
    const bool upright = std::abs(a.ex.y) < 1e-4f * sx && std::abs(a.ey.x) < 1e-4f * sy &&
                         a.ex.x > 0.0f && a.ey.y < 0.0f;

    const float width = rect.size().x * sx, height = rect.size().y * sy;
    const int smallest = std::clamp(static_cast<int>(std::lround(text.minFontSize * sy)), 0, 1024);
    const TextBlock laid = layoutText(text.text, glyphs_->font(), {width, height},
                                      TextFit{fontPx, smallest, text.wrap});
    const std::vector<TextLine>& lines = laid.lines;
    // The layout may settle on another size than fontPx, so metrics, glyphs and kerning below must
    // all use this one.
    const int px = laid.pixelSize;

    const GlyphAtlas::Metrics m = glyphs_->metrics(px);
    const float block = m.lineHeight * static_cast<float>(lines.size());
    const int align = static_cast<int>(text.alignment);
    // Alignments count row by row: 5 gives column 2 and row 1, which is middle right.
    const int column = align % 3, row = align / 3;  // left/centre/right, upper/middle/lower
    // May be negative when the text is taller than its rect: a block of 60 in a height of 40
    // starts at -10 when centred, so it sticks out equally above and below.
    float top = row == 0 ? 0.0f : row == 1 ? (height - block) * 0.5f : height - block;
    // Splits the line's spare height: 20 with an ascent of 14 and a descent of 4 leaves 1 pixel
    // above and 1 below.
    top += (m.lineHeight - m.ascent - m.descent) * 0.5f;

    const uint8_t r = channel(c.r), g = channel(c.g), b = channel(c.b), al = channel(alpha);
    // Pixel-local (x right, y down from the rect's top-left) to screen.
    auto place = [&](float x, float y) {
        return a(glm::vec2(rect.min.x + x / sx, rect.max.y - y / sy));
    };
    for (size_t li = 0; li < lines.size(); ++li) {
        const TextLine& line = lines[li];
        const float x0 = column == 0   ? 0.0f
                         : column == 1 ? (width - line.width) * 0.5f
                                       : width - line.width;
        const float baseline = top + m.ascent + m.lineHeight * static_cast<float>(li);
        glm::vec2 origin = place(x0, baseline);
        if (upright) origin = glm::round(origin);
        float pen = 0;
        const std::vector<uint32_t>& cps = line.codepoints;
        for (size_t i = 0; i < cps.size(); ++i) {
            const GlyphAtlas::Glyph& gl = glyphs_->glyph(cps[i], px);
            if (gl.visible) {
                Vertex q[4];
                const float gx[2] = {gl.x0, gl.x1}, gy[2] = {gl.y0, gl.y1};
                const float us[2] = {gl.u0, gl.u1}, vs[2] = {gl.v0, gl.v1};
                // Goes round the glyph's rectangle, so 0, 1, 2 and 0, 2, 3 are its two halves.
                for (int k = 0; k < 4; ++k) {
                    const int ix = (k == 1 || k == 2) ? 1 : 0, iy = k >= 2 ? 1 : 0;
                    glm::vec2 p;
                    if (upright) {
                        // Only the drawn position is rounded, while pen keeps its fraction so that
                        // errors don't add up: advances of 7.4 draw at 0, 7, 15 and 22.
                        p = origin + glm::vec2(std::round(pen) + gx[ix], gy[iy]);
                    } else {
                        p = place(x0 + pen + gx[ix], baseline + gy[iy]);
                    }
                    q[k] = Vertex{p.x, p.y, us[ix], vs[iy], r, g, b, al, 1.0f};
                }
                triangle(q[0], q[1], q[2], 0);
                triangle(q[0], q[2], q[3], 0);
            }
            // Invisible glyphs such as spaces add no triangles but still move the pen.
            pen += gl.advance;
            if (i + 1 < cps.size()) pen += glyphs_->kerning(cps[i], cps[i + 1], px);
        }
    }
    ++elements_;
}

void UiRenderer::drawFocusFrame(const glm::vec2& min, const glm::vec2& max, float scale) {
    // A bright band with a dark rim, so it shows on light and dark faces alike.
    const float band = std::max(3.0f, 8.0f * scale);
    const float rim = std::max(1.0f, 3.0f * scale);
    auto frame = [&](glm::vec2 lo, glm::vec2 hi, float w, Color c) {
        const uint8_t r = channel(c.r), g = channel(c.g), b = channel(c.b), a = channel(c.a);
        auto quad = [&](glm::vec2 q0, glm::vec2 q1) {
            const Vertex v0{q0.x, q0.y, 0, 0, r, g, b, a, 0.0f}, v1{q1.x, q0.y, 1, 0, r, g, b, a, 0.0f},
                v2{q1.x, q1.y, 1, 1, r, g, b, a, 0.0f}, v3{q0.x, q1.y, 0, 1, r, g, b, a, 0.0f};
            triangle(v0, v1, v2, textures_.white());
            triangle(v0, v2, v3, textures_.white());
        };
        // Two bars take the full width, and the side bars fit between them, so no corner is
        // covered twice.
        quad(lo, {hi.x, lo.y + w});
        quad({lo.x, hi.y - w}, hi);
        quad({lo.x, lo.y + w}, {lo.x + w, hi.y - w});
        quad({hi.x - w, lo.y + w}, {hi.x, hi.y - w});
    };
    const glm::vec2 out(band + rim);
    // The rim lies outside the band and neither covers the element: at scale 1 the rim spans 11 to
    // 8 pixels from its edge and the band 8 to 0.
    frame(min - out, max + out, rim, Color{0.05f, 0.07f, 0.1f, 1.0f});
    frame(min - glm::vec2(band), max + glm::vec2(band), band, Color{1.0f, 0.84f, 0.1f, 1.0f});
    ++elements_;
}

void UiRenderer::draw(const World& world, glm::ivec2 screen) {
    vertices_.clear();
    runs_.clear();
    elements_ = 0;
    drawCalls_ = 0;
    if (glyphs_) glyphs_->beginFrame();
    const UiSystem* ui = world.system<UiSystem>();
    const Button* focus = ui ? ui->focus().shown() : nullptr;
    std::optional<std::array<glm::vec2, 3>> focusFrame;  // min, max, scale
    walkUi(world, [&](const UiNode& node) {
        clip_ = Clip{};
        if (node.clip) {
            const glm::vec2 a = node.canvas.canvasToScreen(node.clip->min);
            // The canvas may have y up where the screen has it down, so the mapped corners can
            // swap; min and max put them in order again.
            const glm::vec2 b = node.canvas.canvasToScreen(node.clip->max);
            clip_ = Clip{true, glm::min(a, b), glm::max(a, b)};
        }
        if (focus && &focus->object() == &node.object) {
            // The box around all four mapped corners, so a rotated button gets an upright frame
            // that encloses it.
            glm::vec2 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
            for (const glm::vec2& c : node.placement.canvasCorners()) {
                const glm::vec2 p = node.canvas.canvasToScreen(c);
                lo = glm::min(lo, p);
                hi = glm::max(hi, p);
            }
            // Only remembered here and drawn after the walk, so later elements don't cover it and
            // no clip cuts it off.
            focusFrame = std::array<glm::vec2, 3>{lo, hi, glm::vec2(node.canvas.scaleFactor())};
        }
        for (const auto& comp : node.object.components()) {
            if (!comp->enabled()) continue;
            if (const auto* image = dynamic_cast<const Image*>(comp.get()))
                drawImage(node, *image);
            else if (const auto* text = dynamic_cast<const Text*>(comp.get()))
                drawText(node, *text);
        }
    });
    clip_ = Clip{};
    if (focusFrame) drawFocusFrame((*focusFrame)[0], (*focusFrame)[1], (*focusFrame)[2].x);
    // Leaves before any drawing state is changed, so an empty UI needs no restoring.
    if (vertices_.empty()) return;

    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    const size_t bytes = vertices_.size() * sizeof(Vertex);
    if (bytes > vboCapacity_) {
        // At least doubling keeps reallocations rare as the UI grows: with room for 100 bytes, a
        // need of 120 gives 200 and a need of 300 gives 300.
        vboCapacity_ = std::max(bytes, vboCapacity_ * 2);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vboCapacity_), nullptr,
                     GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), vertices_.data());

    glViewport(0, 0, screen.x, screen.y);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // GL_ONE takes the shader's colour as already multiplied by its alpha, which matches the
    // premultiplied sprites.
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    program_.use();
    glUniform2f(uScreen_, static_cast<float>(screen.x), static_cast<float>(screen.y));
    glUniform1i(uTex_, 0);
    glUniform1i(uGlyphs_, 1);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, glyphs_ ? glyphs_->texture() : textures_.white());
    // Unit 0 must be active again before the loop, or the pictures would replace the glyph texture
    // on unit 1.
    glActiveTexture(GL_TEXTURE0);
    for (const Run& run : runs_) {
        if (run.clip.on) {
            glEnable(GL_SCISSOR_TEST);
            // Rounded outwards, so pixels the clip covers only partly are still drawn.
            const glm::ivec2 lo = glm::ivec2(glm::floor(run.clip.min));
            const glm::ivec2 hi = glm::ivec2(glm::ceil(run.clip.max));
            // GL counts scissor rows from the bottom: a clip from y 100 to 300 on a screen 720
            // high starts at 420 with a height of 200. A negative size would be a GL error, hence
            // the limit at 0.
            glScissor(lo.x, screen.y - hi.y, std::max(hi.x - lo.x, 0), std::max(hi.y - lo.y, 0));
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        // A run of glyphs alone still has texture 0 and gets white.
        glBindTexture(GL_TEXTURE_2D, run.texture ? run.texture : textures_.white());
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(run.first), static_cast<GLsizei>(run.count));
        ++drawCalls_;
    }
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_BLEND);
    // Clearing the depth buffer obeys this mask, so it must be on again for later passes. Depth
    // testing and face culling stay disabled on return.
    glDepthMask(GL_TRUE);
}

}  // namespace rr
