#include "game/parking/IconData.h"

#include "engine/render/MeshRenderer.h"

namespace rr {

void IconData::StartRendering() {
    MeshRenderer* r = object().getComponent<MeshRenderer>();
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
