// rr_atlas: cooks the sprite folder into the atlas the renderer binds.
//
//   rr_atlas <sprite folder> <output folder> [--scale S] [--padding P]
//            [--max-page N] [--separate-over N]

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/atlas/AtlasCooker.h"

namespace {

// Prints the reason and the call syntax to stderr and returns 2, so main can end with "return
// usage(...)". A failed cook ends with 1 instead, which lets a build script tell a bad command
// line from a bad sprite.
int usage(const std::string& why) {
    fmt::print(stderr,
               "rr_atlas: {}\nusage: rr_atlas <sprite folder> <output folder> [--scale S] "
               "[--padding P] [--max-page N] [--separate-over N]\n",
               why);
    return 2;
}

// The whole text must be a number: strtod leaves end at the first character it could not use, so
// "2.5" passes while "2x" and "" fail. The copy gives strtod the closing zero a string_view need
// not have.
bool parseNumber(std::string_view text, double& out) {
    const std::string s(text);
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return !s.empty() && end && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    std::string source, out;
    rr::tools::AtlasOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with("--")) {
            // Checked first because the value is read from argv[i + 1] below.
            if (i + 1 >= argc) return usage(fmt::format("{} needs a value", arg));
            double v = 0;
            if (!parseNumber(argv[i + 1], v))
                return usage(fmt::format("{}: '{}' is not a number", arg, argv[i + 1]));
            ++i;
            if (arg == "--scale")
                options.scale = v;
            else if (arg == "--padding")
                options.padding = int(v);
            else if (arg == "--max-page")
                options.maxPageSize = int(v);
            else if (arg == "--separate-over")
                options.separateOver = int(v);
            else
                return usage(fmt::format("unknown option {}", arg));
        } else if (source.empty()) {
            source = arg;
        } else if (out.empty()) {
            out = arg;
        } else {
            return usage(fmt::format("unexpected argument '{}'", arg));
        }
    }
    // The output folder is filled only once the source is set, so this one test catches either of
    // them missing.
    if (out.empty()) return usage("a sprite folder and an output folder are needed");
    try {
        const rr::tools::AtlasResult r = rr::tools::cookAtlas(source, out, options);
        fmt::print("rr_atlas: {} sprites on {} page(s) of {}x{}, {} separate picture(s)\n",
                   r.sprites.size(), r.pages.size(), r.width, r.height, r.images.size());
    } catch (const std::exception& e) {
        fmt::print(stderr, "rr_atlas: error: {}\n", e.what());
        return 1;
    }
    return 0;
}
