#include "game/parking/IconData.h"

#include "engine/render/MeshRenderer.h"

namespace rr {

void IconData::StartRendering() {
    // The object's own renderer, or for an obstacle drawn by a model under it
    // (a parked catalogue car), the model's first: the car's paint.
    MeshRenderer* r = object().getComponentInChildren<MeshRenderer>();
    renderer = Ref<MeshRenderer>(r);
    if (!r || r->materialCount() == 0) return;  // nothing to blink
    mat = r->materialPtr(0);
    clr = mat->color();
    startSequence(blink());
}

Sequence IconData::blink() {
    for (;;) {
        if (mat) mat->setColor(Color{1.0f, 0.0f, 0.0f, 1.0f});
        co_await waitSeconds(0.6f);
        if (mat) mat->setColor(clr);
        co_await waitSeconds(0.6f);
    }
}

}  // namespace rr
