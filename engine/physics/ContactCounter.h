#pragma once

// Counts the contact events its object hears, for demos, tests and scripts
// ("Zone#ContactCounter.triggerEnters"); with `log` set it also writes a log
// line for each enter, exit and collision.

#include <string>

#include "engine/core/Component.h"

namespace rr {

class ContactCounter : public Component {
public:
    int32_t triggerEnters = 0;
    int32_t triggerStays = 0;
    int32_t triggerExits = 0;
    int32_t collisionEnters = 0;
    std::string lastOther;  // path of the object met last
    bool log = false;

    void onTriggerEnter(Collider& other) override;
    void onTriggerStay(Collider& other) override;
    void onTriggerExit(Collider& other) override;
    void onCollisionEnter(const Collision& collision) override;
    void Reset();

    static void describe(TypeBuilder<ContactCounter>& t);
};

}  // namespace rr
