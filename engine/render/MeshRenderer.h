#pragma once

// Draw state of a mesh: one material per submesh, shadow flags and the
// component's own enabled flag. The renderer draws renderMaterial(i).
//
// Materials are shared assets by default: sharedMaterial(i) is the asset every
// renderer naming it sees, so a change there shows on all of them. material(i)
// gives this renderer its own instance on first use (a copy of the asset as it
// is then) and keeps it, so changes through it stay on this renderer. With
// `materialInstances` set in content the renderer makes its instances when it
// wakes. Replacing a slot's material (setSharedMaterial, or the "materials"
// field) drops that slot's instance.
//
// Scripts see the first material through two fields: "color" (its "_Color")
// and "texture" (its "_MainTex"). Setting one to a different value changes
// this renderer's own instance; setting the value it already has changes
// nothing. A copy made by instantiate therefore keeps the colour and texture
// its original shows; other instance changes do not carry over.

#include <memory>
#include <vector>

#include "engine/core/AssetKinds.h"
#include "engine/core/Component.h"
#include "engine/render/Material.h"

namespace rr {

class MeshRenderer : public Component {
public:
    std::vector<MaterialHandle> materials;
    bool materialInstances = false;
    bool castShadows = true;
    bool receiveShadows = true;

    size_t materialCount() const { return materials.size(); }
    // Each throws std::out_of_range for a slot that does not exist, and
    // AssetError when the slot is empty or its material cannot be loaded.
    Material& sharedMaterial(size_t i = 0) const;
    Material& material(size_t i = 0);
    // The instance as a shared pointer, for code that keeps it (a blinking
    // obstacle remembers the material it flashes).
    std::shared_ptr<Material> materialPtr(size_t i = 0);
    // What is drawn: the instance when there is one, else the shared asset.
    const Material& renderMaterial(size_t i = 0) const;
    bool hasInstance(size_t i = 0) const;

    // Puts a shared material into slot i (growing the list when i is past
    // its end) and drops the slot's instance.
    void setSharedMaterial(size_t i, const MaterialHandle& handle);
    void setSharedMaterials(std::vector<MaterialHandle> handles);
    // Gives slot i (growing the list when i is past its end) an instance that
    // no asset stands behind, such as a material made in code; the slot may
    // have no handle at all. Replacing the slot's handle drops it, as it
    // drops any instance.
    void setMaterialInstance(size_t i, std::shared_ptr<Material> material);

    void awake() override;

    static void describe(TypeBuilder<MeshRenderer>& t);

private:
    struct Slot {
        MaterialHandle handle;  // what the slot was resolved from
        std::shared_ptr<Material> shared;
        std::shared_ptr<Material> instance;
    };
    // Slot i, in step with `materials` (which content and scripts write directly).
    Slot& slot(size_t i) const;
    const std::shared_ptr<Material>& resolveShared(size_t i) const;
    // The material the script fields read: null when it cannot be known
    // without an Assets service.
    const Material* shownMaterial() const;
    Color shownColour() const;
    TextureHandle shownTexture() const;

    mutable std::vector<Slot> slots_;
};

}  // namespace rr
