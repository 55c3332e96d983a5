#include "game/demo/DemoUi.h"

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/platform/Store.h"

namespace rr {

void DemoPictureSwapper::Swap() {
    Image* image = picture.get();
    if (!image || sprites.empty()) {
        logWarning("demo: '{}' has no picture or no sprites to swap", object().path());
        return;
    }
    // Any index a file or a script set, even negative or past the end, steps
    // to a sprite that is there.
    const int64_t count = static_cast<int64_t>(sprites.size());
    index = static_cast<int32_t>(((int64_t{index} % count + count) % count + 1) % count);
    image->setSprite(sprites[static_cast<size_t>(index)]);
}

void DemoPanels::Show(int n) {
    if (n < 0 || static_cast<size_t>(n) >= panels.size()) {
        logWarning("demo: '{}' has no panel {} (it has {})", object().path(), n, panels.size());
        return;
    }
    // Off first, so the panel shown is never covered by one still on.
    for (size_t i = 0; i < panels.size(); ++i)
        if (SceneObject* p = panels[i].get(); p && i != static_cast<size_t>(n)) p->setActive(false);
    if (SceneObject* p = panels[static_cast<size_t>(n)].get()) p->setActive(true);
    current = n;
}

void DemoToggle::awake() {
    if (const Store* store = world().service<Store>()) on = store->getInt(key) != 0;
    show();
}

void DemoToggle::Toggle() {
    const bool next = !on;
    if (Store* store = world().service<Store>()) {
        store->setInt(key, next ? 1 : 0);  // kept and retried if the file is busy
    } else {
        logWarning("demo: no store; '{}' is not saved", key);
    }
    on = next;
    show();
}

void DemoToggle::show() {
    if (SceneObject* t = tick.get()) t->setActive(on);
    if (Text* l = label.get()) l->text = on ? "On" : "Off";
}

}  // namespace rr
