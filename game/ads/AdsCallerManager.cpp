#include "game/ads/AdsCallerManager.h"

#include "engine/core/Singleton.h"

namespace rr {

AdsCallerManager* AdsCallerManager::Instance() {
    World* w = World::current();
    if (!w) return SingletonSlot<AdsCallerManager>::instance();
    return SingletonSlot<AdsCallerManager>::findOrRegister(*w);
}

void AdsCallerManager::awake() {
    SingletonSlot<AdsCallerManager>::claim(*this);
}

}  // namespace rr
