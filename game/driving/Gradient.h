#pragma once

#include <vector>

#include "engine/ui/MeshEffect.h"

namespace rr {

// Colours the rule result panel's graphic with a two-colour gradient along x
// (Horizontal) or y: Color2 to Color1 when colourBool is set (a followed rule),
// Color4 to Color3 otherwise. The renderer runs it on the panel's image every
// frame, so a change of colourBool shows at once; the colours replace the
// image's own colour, alpha included.
class Gradient : public MeshEffect {
public:
    Color Color1 = Color::white();
    Color Color2 = Color::white();
    Color Color3 = Color::white();
    Color Color4 = Color::white();
    bool Horizontal = false;
    bool colourBool = false;

    // Recolours the vertices of a rebuilt mesh; nothing while the effect is
    // not active or the mesh is empty.
    void ModifyMesh(std::vector<UiVertex>& vertices) const override;
    // The colour at t (0 at the lowest coordinate, 1 at the highest).
    Color colourAt(float t) const;

    static void describe(TypeBuilder<Gradient>& t) {
        t.field("Color1", &Gradient::Color1)
            .field("Color2", &Gradient::Color2)
            .field("Color3", &Gradient::Color3)
            .field("Color4", &Gradient::Color4)
            .field("Horizontal", &Gradient::Horizontal)
            .field("colourBool", &Gradient::colourBool);
    }
};

}  // namespace rr
