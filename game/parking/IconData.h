#pragma once

#include <memory>

#include "engine/core/SceneObject.h"
#include "engine/render/Material.h"

namespace rr {

class MeshRenderer;

// On every solid parking obstacle: where the crash marker goes when the car
// hits it, and the red blink the hit starts.
class IconData : public Component {
public:
    std::shared_ptr<Material> mat;
    Ref<MeshRenderer> renderer;
    Color clr = Color::white();
    Ref<SceneObject> iconTargetPosition;

    // Starts the endless blink: red for 0.6 s, its own colour for 0.6 s.
    void StartRendering();

    static void describe(TypeBuilder<IconData>& t);

private:
    Sequence blink();
};

}  // namespace rr
