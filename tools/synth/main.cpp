// rr_synth: cooks one sound description into a 16-bit WAV.
//
//   rr_synth <sound.synth.json> <out.wav>

#include <fmt/format.h>

#include <cstdio>

#include "tools/synth/Synth.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        fmt::print(stderr, "usage: rr_synth <sound.synth.json> <out.wav>\n");
        return 2;
    }
    try {
        const rr::tools::Rendered sound = rr::tools::synthesizeFile(argv[1]);
        rr::tools::writeWav(argv[2], sound);
    } catch (const std::exception& e) {
        fmt::print(stderr, "rr_synth: error: {}\n", e.what());
        return 1;
    }
    return 0;
}
