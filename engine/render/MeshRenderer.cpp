/*
 * Resolves a renderer's material handles to materials on demand and caches the results beside the
 * public list. Lookups by index go through slot(), which first brings the cache in step with
 * `materials`, so code that writes the list directly need not announce it. Drawing prefers a
 * slot's instance and falls back to the shared asset, fetched from Assets on first need. The
 * script fields at the end read without creating an instance and write through material(0), which
 * creates one if needed.
 */
#include "engine/render/MeshRenderer.h"

#include <fmt/format.h>

#include <stdexcept>

#include "engine/core/SceneObject.h"
#include "engine/render/Assets.h"
#include "engine/render/MeshFilter.h"

namespace rr {

const MeshData& MeshFilter::meshData() const {
    return Assets::of(world()).mesh(mesh);
}

MeshRenderer::Slot& MeshRenderer::slot(size_t i) const {
    if (i >= materials.size())
        throw std::out_of_range(fmt::format("MeshRenderer on '{}': no material slot {} (it has {})",
                                            object().path(), i, materials.size()));
    // Shrinking the list destroys the slots past the new end along with their instances. At an
    // unchanged size this does nothing, so references from earlier calls stay valid.
    slots_.resize(materials.size());
    Slot& s = slots_[i];
    // A handle written straight into `materials` is noticed here, at the next lookup; the mismatch
    // discards both the cached asset and the instance.
    if (s.handle != materials[i]) s = Slot{materials[i], nullptr, nullptr};
    return s;
}

const std::shared_ptr<Material>& MeshRenderer::resolveShared(size_t i) const {
    Slot& s = slot(i);
    if (!s.shared) {
        if (s.handle.empty())
            throw AssetError(
                fmt::format("MeshRenderer on '{}': material slot {} is empty", object().path(), i));
        s.shared = Assets::of(world()).materialPtr(s.handle);
    }
    return s.shared;
}

Material& MeshRenderer::sharedMaterial(size_t i) const {
    return *resolveShared(i);
}

std::shared_ptr<Material> MeshRenderer::materialPtr(size_t i) {
    Slot& s = slot(i);
    // resolveShared() calls slot(i) again, but the list has not changed since, so `s` still refers
    // to the same slot. A slot with an instance returns it even when its handle is empty.
    if (!s.instance) s.instance = resolveShared(i)->makeInstance();
    return s.instance;
}

Material& MeshRenderer::material(size_t i) {
    return *materialPtr(i);
}

const Material& MeshRenderer::renderMaterial(size_t i) const {
    const Slot& s = slot(i);
    return s.instance ? *s.instance : *resolveShared(i);
}

bool MeshRenderer::hasInstance(size_t i) const {
    return bool(slot(i).instance);
}

void MeshRenderer::setSharedMaterial(size_t i, const MaterialHandle& handle) {
    if (i >= materials.size()) materials.resize(i + 1);
    materials[i] = handle;
    // Assigned outright because slot() resets only on a different handle; setting the same handle
    // again must drop the instance too.
    slot(i) = Slot{handle, nullptr, nullptr};
}

void MeshRenderer::setSharedMaterials(std::vector<MaterialHandle> handles) {
    materials = std::move(handles);
    slots_.clear();
}

void MeshRenderer::setMaterialInstance(size_t i, std::shared_ptr<Material> material) {
    if (i >= materials.size()) materials.resize(i + 1);
    // slot(i) records the current handle first, so the next lookup finds a match and keeps this
    // instance. A null pointer returns the slot to its shared material.
    slot(i).instance = std::move(material);
}

void MeshRenderer::awake() {
    if (!materialInstances) return;
    for (size_t i = 0; i < materials.size(); ++i) materialPtr(i);
}

const Material* MeshRenderer::shownMaterial() const {
    if (materials.empty()) return nullptr;
    const Slot& s = slot(0);
    if (s.instance) return s.instance.get();
    // Checked after the instance, which can be shown without Assets.
    if (materials[0].empty() || !world().service<Assets>()) return nullptr;
    return resolveShared(0).get();
}

Color MeshRenderer::shownColour() const {
    const Material* m = shownMaterial();
    return m && m->hasProperty("_Color") && m->kindOf("_Color") == MaterialPropertyKind::Color
               ? m->color("_Color")
               : Color::white();
}

TextureHandle MeshRenderer::shownTexture() const {
    const Material* m = shownMaterial();
    return m && m->hasProperty("_MainTex") && m->kindOf("_MainTex") == MaterialPropertyKind::Texture
               ? m->texture("_MainTex")
               : TextureHandle{};
}

void MeshRenderer::describe(TypeBuilder<MeshRenderer>& t) {
    t.field("materials", &MeshRenderer::materials)
        .field("materialInstances", &MeshRenderer::materialInstances)
        .field("castShadows", &MeshRenderer::castShadows)
        .field("receiveShadows", &MeshRenderer::receiveShadows);
    // Listed after "materials", so a copy sets its materials before its colour.
    t.property<Color>(
        "color", [](const MeshRenderer& r) { return r.shownColour(); },
        [](MeshRenderer& r, Color c) {
            // Compares with the shown value, so writing white to a renderer without materials is
            // accepted, as white is what it shows.
            if (c == r.shownColour()) return;
            if (r.materials.empty()) throw FieldError("the renderer has no material to colour");
            try {
                r.material(0).setColor("_Color", c);
            } catch (const MaterialError& e) {
                throw FieldError(e.what());
            }
        });
    t.property<TextureHandle>(
        "texture", [](const MeshRenderer& r) { return r.shownTexture(); },
        [](MeshRenderer& r, TextureHandle tex) {
            if (tex == r.shownTexture()) return;
            if (r.materials.empty()) throw FieldError("the renderer has no material to texture");
            if (!tex.empty()) {
                try {
                    // Looked up only for its exception, before material(0) can create an instance.
                    Assets::of(r.world()).texture(tex);
                } catch (const AssetError& e) {
                    throw FieldError(e.what());
                }
            }
            try {
                r.material(0).setTexture("_MainTex", tex);
            } catch (const MaterialError& e) {
                throw FieldError(e.what());
            }
        });
}

}  // namespace rr
