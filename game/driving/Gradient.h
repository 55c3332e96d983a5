#pragma once

#include <glm/vec2.hpp>

#include <vector>

#include "engine/core/Component.h"

namespace rr {

// A vertex of a UI graphic's mesh, as the gradient colours it.
struct GradientVertex {
    glm::vec2 position{0.0f};
    Color color = Color::white();
};

// Colours the rule result panel's graphic with a two-colour gradient along x
// (Horizontal) or y: Color2 to Color1 when colourBool is set (a followed rule),
// Color4 to Color3 otherwise.
class Gradient : public Component {
public:
    Color Color1 = Color::white();
    Color Color2 = Color::white();
    Color Color3 = Color::white();
    Color Color4 = Color::white();
    bool Horizontal = false;
    bool colourBool = false;

    // Recolours the vertices of a rebuilt mesh; nothing while the effect is
    // not active or the mesh is empty.
    void ModifyMesh(std::vector<GradientVertex>& vertices) const;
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
