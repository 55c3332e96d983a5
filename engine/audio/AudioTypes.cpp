/*
 * Makes the audio components known to the type registry under the names given here.
 */
#include "engine/audio/AudioTypes.h"

#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"

namespace rr {

void registerAudioTypes(TypeRegistry& registry) {
    registry.add<AudioSource>("AudioSource");
    registry.add<AudioListener>("AudioListener");
}

}  // namespace rr
