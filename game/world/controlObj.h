#pragma once

#include "engine/core/SceneObject.h"

namespace rr {

// Kept for the scenes that bind it; both operations do nothing.
class controlObj : public Component {
public:
    Ref<SceneObject> Object;

    void ActivateObject() {}
    void DeActivateObject() {}

    static void describe(TypeBuilder<controlObj>& t) {
        t.field("Object", &controlObj::Object);
        t.op("ActivateObject", &controlObj::ActivateObject)
            .op("DeActivateObject", &controlObj::DeActivateObject);
    }
};

}  // namespace rr
