/*
 * Works out where UI elements sit by carrying a placement from the root canvas down through each
 * child. placeUi does this for one object by climbing to its root and replaying the chain
 * downwards; walkUi does it for whole trees, handing group state and clip down as well. Both go
 * through placeChild, so a single query and the walk agree on positions. Nothing is stored between
 * calls.
 */
#include "engine/ui/UiLayout.h"

#include <glm/common.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"

namespace rr {

namespace {

glm::mat3 translation(const glm::vec2& t) {
    glm::mat3 m(1.0f);
    // glm matrices are stored by column, so the third column is the offset added to a point (x, y,
    // 1).
    m[2] = glm::vec3(t, 1.0f);
    return m;
}

// The object's own 2D part of its transform: local position, the rotation
// about Z, and scale.
glm::mat3 localMatrix(const SceneObject& o, const glm::vec2& pivotPosition) {
    // The angle is read off the turned x axis: a quarter turn about Z gives (0, 1, 0) and so 90
    // degrees.
    const glm::vec3 x = o.localRotation() * glm::vec3(1.0f, 0.0f, 0.0f);
    const float a = std::atan2(x.y, x.x);
    const float c = std::cos(a), s = std::sin(a);
    glm::mat3 r(1.0f);
    r[0] = glm::vec3(c, s, 0.0f);
    r[1] = glm::vec3(-s, c, 0.0f);
    glm::mat3 sc(1.0f);
    sc[0][0] = o.localScale().x;
    sc[1][1] = o.localScale().y;
    const glm::vec2 at = pivotPosition + glm::vec2(o.localPosition());
    // Scale acts first, then rotation, then the move, so an element turns and grows about its
    // pivot.
    return translation(at) * r * sc;
}

}  // namespace

glm::vec2 UiPlacement::toCanvasPoint(const glm::vec2& local) const {
    return glm::vec2(toCanvas * glm::vec3(local, 1.0f));
}

std::array<glm::vec2, 4> UiPlacement::canvasCorners() const {
    return {toCanvasPoint(rect.min), toCanvasPoint({rect.min.x, rect.max.y}),
            toCanvasPoint(rect.max), toCanvasPoint({rect.max.x, rect.min.y})};
}

UiRect UiPlacement::canvasBounds() const {
    auto corners = canvasCorners();
    UiRect b{corners[0], corners[0]};
    for (const auto& c : corners) {
        b.min = glm::min(b.min, c);
        b.max = glm::max(b.max, c);
    }
    return b;
}

bool UiPlacement::containsCanvasPoint(const glm::vec2& p) const {
    // Scaled to nothing (a closed pop-up mid-animation): nothing to hit.
    if (std::abs(glm::determinant(toCanvas)) < 1e-9f) return false;
    // Testing in local space keeps a turned element's hit area to its real rectangle instead of
    // its wider canvas bounds.
    const glm::vec2 local = glm::vec2(glm::inverse(toCanvas) * glm::vec3(p, 1.0f));
    return rect.contains(local);
}

const Canvas* rootCanvasOf(const SceneObject& object) {
    const Canvas* root = nullptr;
    // The climb goes on past a match, so with nested canvases the outermost one is left.
    for (const SceneObject* o = &object; o; o = o->parent())
        if (const Canvas* c = o->getComponent<Canvas>()) root = c;
    return root;
}

UiPlacement placeChild(const UiPlacement& parent, const SceneObject& child) {
    UiPlacement p;
    p.canvas = parent.canvas;
    glm::vec2 pivotPosition(0.0f);
    if (const RectTransform* rt = child.getComponent<RectTransform>()) {
        const UiRect& pr = parent.rect;
        const glm::vec2 aMin = pr.min + rt->anchorMin * pr.size();
        const glm::vec2 aMax = pr.min + rt->anchorMax * pr.size();
        // Parent from 0 to 1000, both anchors 0.5, sizeDelta 200, pivot 0.5, anchoredPosition 10:
        // the width is 0 + 200, the pivot sits at 510 and the rect runs from -100 to 100. With
        // anchors 0 and 1 and sizeDelta -20 the width follows the parent, 980.
        const glm::vec2 size = (aMax - aMin) + rt->sizeDelta;
        pivotPosition = aMin + (aMax - aMin) * rt->pivot + rt->anchoredPosition;
        p.rect = {-rt->pivot * size, (glm::vec2(1.0f) - rt->pivot) * size};
    } else {
        // A plain object in between: its children lay out in its parent's
        // rect, moved, turned and scaled with it.
        p.rect = parent.rect;
    }
    p.toCanvas = parent.toCanvas * localMatrix(child, pivotPosition);
    return p;
}

namespace {

UiPlacement placeCanvas(const Canvas& canvas) {
    UiPlacement p;
    p.canvas = &canvas;
    p.rect = {glm::vec2(0.0f), canvas.size()};
    return p;
}

}  // namespace

std::optional<UiPlacement> placeUi(const SceneObject& object) {
    const Canvas* root = rootCanvasOf(object);
    if (!root) return std::nullopt;
    std::vector<const SceneObject*> chain;
    for (const SceneObject* o = &object; o != &root->object(); o = o->parent()) chain.push_back(o);
    UiPlacement p = placeCanvas(*root);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = placeChild(p, **it);
    return p;
}

UiGroupState applyGroups(UiGroupState state, const SceneObject& object) {
    for (const CanvasGroup* g : object.getComponents<CanvasGroup>()) {
        if (!g->enabled()) continue;
        const float alpha = std::clamp(g->alpha, 0.0f, 1.0f);
        if (g->ignoreParentGroups) {
            // Replaces whatever was gathered so far, so a faded or blocked parent no longer
            // counts.
            state = {alpha, g->interactable, g->blocksRaycasts};
        } else {
            state.alpha *= alpha;
            state.interactable = state.interactable && g->interactable;
            state.blocksRaycasts = state.blocksRaycasts && g->blocksRaycasts;
        }
    }
    return state;
}

UiGroupState groupStateOf(const SceneObject& object) {
    std::vector<const SceneObject*> chain;
    for (const SceneObject* o = &object; o; o = o->parent()) chain.push_back(o);
    UiGroupState s;
    // Root first: an ignoring group must come after the ones it discards.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) s = applyGroups(s, **it);
    return s;
}

namespace {

std::optional<UiRect> intersect(const std::optional<UiRect>& a, const UiRect& b) {
    if (!a) return b;
    UiRect r{glm::max(a->min, b.min), glm::min(a->max, b.max)};
    r.max = glm::max(r.max, r.min);  // no overlap: an empty rect, still a clip
    return r;
}

void walkTree(SceneObject& o, const Canvas& canvas, const UiPlacement& parent,
              const UiGroupState& parentGroup, const std::optional<UiRect>& parentClip,
              const std::function<void(const UiNode&)>& visit) {
    if (!o.activeSelf()) return;
    if (const Canvas* nested = o.getComponent<Canvas>(); nested && !nested->enabled()) return;
    const UiPlacement p = placeChild(parent, o);
    const UiGroupState g = applyGroups(parentGroup, o);
    // The node holds references to locals of this call, so a visitor must copy what it wants to
    // keep. It gets the parent's clip because a scroll view cuts its children, not itself.
    visit(UiNode{o, canvas, p, g, parentClip});
    std::optional<UiRect> clip = parentClip;
    if (const ScrollRect* s = o.getComponent<ScrollRect>(); s && s->enabled())
        clip = intersect(parentClip, p.canvasBounds());
    for (const auto& child : o.children()) walkTree(*child, canvas, p, g, clip, visit);
}

}  // namespace

void walkUi(const World& world, const std::function<void(const UiNode&)>& visit) {
    std::vector<Canvas*> roots;
    const auto canvases = world.objectsOfType<Canvas>();
    // A nested canvas is met inside its root's tree; listing it here would visit it twice.
    for (Canvas* c : *canvases)
        if (c->isActiveAndEnabled() && rootCanvasOf(c->object()) == c) roots.push_back(c);
    // Stable, so canvases of equal sortOrder keep the order the world lists them in.
    std::stable_sort(roots.begin(), roots.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortOrder < b->sortOrder; });
    for (Canvas* c : roots) {
        SceneObject& o = c->object();
        const UiPlacement p = placeCanvas(*c);
        const UiGroupState g = groupStateOf(o);
        const std::optional<UiRect> noClip;
        visit(UiNode{o, *c, p, g, noClip});
        for (const auto& child : o.children()) walkTree(*child, *c, p, g, noClip, visit);
    }
}

}  // namespace rr
