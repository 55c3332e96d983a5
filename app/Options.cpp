/*
 * Turns the argument list into a GameOptions in one pass, then checks which options may stand
 * together. A flag that needs a value takes the argument after it, and a flag given twice keeps
 * the later value. Everything refused ends as a UsageError, so the caller gets a complete,
 * consistent set of options or none. The checks on combinations wait until the loop is over, which
 * makes the order of the flags irrelevant to them.
 */
#include "app/Options.h"

#include <charconv>

namespace rr {

namespace {

// Both bounds are inclusive. from_chars skips no leading space and takes no plus sign, so " 5" and
// "+5" are refused along with words and empty text.
int parseInt(const std::string& flag, const std::string& text, int min, int max) {
    int v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars stops quietly at the first character that is no digit: "12x" gives 12 with no
    // error, and only the test that p reached the end refuses it. A number too big for an int sets
    // ec, so it gets the same message as one outside the range.
    if (ec != std::errc() || p != text.data() + text.size() || v < min || v > max)
        throw UsageError(flag + " takes a whole number from " + std::to_string(min) + " to " +
                         std::to_string(max) + ", not '" + text + "'");
    return v;
}

// The text must not be empty: used and the size would both be 0 and it would pass as 0 seconds.
// value() in parseOptions sees to that. Unlike parseInt this takes fractions and exponents, so
// "1e3" is 1000 seconds.
double parseSeconds(const std::string& flag, const std::string& text) {
    size_t used = 0;
    double v = 0;
    try {
        v = std::stod(text, &used);
    } catch (const std::exception&) {
        // stod throws for text with no number and for one out of range. With used at 0 the length
        // test below fails for both, so they share the message for trailing characters such as
        // "5s".
        used = 0;
    }
    // Written as !(v >= 0.0) because stod accepts "nan", and every comparison with NaN is false: v
    // < 0.0 would let it through. "inf" is caught by the upper bound.
    if (used != text.size() || !(v >= 0.0) || v > 86400.0)
        throw UsageError(flag + " takes seconds from 0 to 86400, not '" + text + "'");
    return v;
}

}  // namespace

// The ranges and defaults are typed into this text by hand, such as 1 to 24 for kDemoLevels and 1
// to 5 for the graphics step. A limit changed in parseOptions has to be changed here as well.
std::string usageText() {
    return R"(roadrules - a traffic-rules driving and parking game

usage: roadrules [options]

  --headless           run without a window: fixed 1/60 s frames, as fast as the CPU allows
  --demo               drive the levels from 1 on with the autopilot (a saved game of its own
                       unless --store is given; headless: 90 s unless --frames/--seconds);
                       after the driving levels it goes on into the parking levels
  --demo-parking       the demo, starting at parking level 1
  --script FILE        run a scenario script headless and print its JSON report
                       (format: docs/scripts.md)
  --replay FILE        play a kept run again headless and print its result as the run
                       ended it (format and where runs are kept: docs/replays.md); with
                       --watch, in a window
  --watch              --replay: watch it in a window (space pause, + and - faster and
                       slower, C the camera: follow, from above, rule zones)
  --moment N           --watch: the few seconds around the run's Nth rule result, from
                       above with the rule zones drawn
  --camera NAME        --watch: follow, above or zones to begin with
  --capture FILE       --watch: a screenshot of the last frame shown, when the window closes
  --report FILE        write the script report to FILE instead of standard output
  --render             scripts: draw every frame, in a window when there is a display,
                       offscreen when not (screenshot steps draw either way)
  --store PATH         the saved-game file (default: $XDG_DATA_HOME/roadrules/store.db)
  --read-only-store    scripts: read the saved game but never write it (writes stay in
                       memory), so a script can look at the game another copy is playing
  --content DIR        the content folder (default: found next to the program)
  --scene NAME         the scene to start in (default: build index 0)
  --frames N           stop after N frames (headless, or a window)
  --seconds S          stop after S seconds of game time (headless at 1/60 s frames)
  --level N            --demo: start at driving level N (1 to 24; default 1);
                       --demo-parking: at parking level N
  --graphics N         --demo: play at graphics step N (1 to 5; default: the demo's saved
                       step, 3 on its first run)
  --frame-log FILE     a window: write each frame's time in ms to FILE, one a line, and
                       the median, 95th percentile and longest frame when it closes
  --log-level LEVEL    debug, info, warning, error or off (default: info)
  --device FILE        the device to be: a profile (format: docs/device.md);
                       without one, a 4000 MB 1920x1080 device on wifi
  --memory-mb N        the device's system memory in MB (256 to 65536)
  --screen WxH         the device's screen in pixels, such as 1280x720
  --offline            the device has no network
  --funnel             print the levels' funnel (started, completed, failed, skipped, by mode)
                       from the analytics log next to the saved game, and exit
  --help               show this text
  --version            show the version
)";
}

// The first argument is read as an option, so args must not include the program's name. --help,
// --version and --funnel only set a flag and parsing goes on: an unknown option beside them still
// throws.
GameOptions parseOptions(const std::vector<std::string>& args) {
    GameOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the argument after the current flag and moves i onto it, so the loop's own ++i
        // then steps past it. Call it just once for a flag, as a second call would take the
        // following argument too.
        auto value = [&](const char* what) -> std::string {
            // The rfind test asks whether the next argument starts with "--", which means the
            // value was left out: "--store --demo" throws instead of naming a file "--demo". A
            // single dash passes, so "--level -5" reaches parseInt and gets the message with the
            // range.
            if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0)
                throw UsageError(a + " needs " + what);
            // An empty path would quietly mean the default (for --store, the
            // player's own saved game).
            if (args[i + 1].empty()) throw UsageError(a + " needs " + what + ", not an empty text");
            return args[++i];
        };
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--funnel") {
            o.funnel = true;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--replay") {
            o.replay = value("a run file");
        } else if (a == "--watch") {
            o.watch = true;
        } else if (a == "--moment") {
            o.moment = parseInt(a, value("a rule result's number"), 1, 10'000);
        } else if (a == "--camera") {
            // Since value() refuses empty text, an empty camera can stand for "not given", and the
            // --watch check after the loop relies on that. The path options are tested with
            // empty() in the same way.
            o.camera = value("follow, above or zones");
            if (o.camera != "follow" && o.camera != "above" && o.camera != "zones")
                throw UsageError("--camera: '" + o.camera + "' is not follow, above or zones");
        } else if (a == "--capture") {
            o.capture = value("a PNG file");
        } else if (a == "--script") {
            o.script = value("a script file");
            // A script needs no --headless beside it. Game reads this flag too, and records web
            // addresses instead of handing them to a browser.
            o.headless = true;
        } else if (a == "--demo") {
            o.demo = true;
        } else if (a == "--demo-parking") {
            // demoParking goes with demo, so the checks below that test demo alone hold for the
            // parking demo as well.
            o.demo = true;
            o.demoParking = true;
        } else if (a == "--render") {
            o.render = true;
        } else if (a == "--report") {
            o.report = value("a file to write the report to");
        } else if (a == "--read-only-store") {
            o.readOnlyStore = true;
        } else if (a == "--store") {
            o.store = value("a file path");
        } else if (a == "--content") {
            o.content = value("a folder");
        } else if (a == "--scene") {
            o.scene = value("a scene name");
        } else if (a == "--frames") {
            // 0 is a real length here: the optional is set, so a headless run does no frames
            // instead of falling back to its default length.
            o.frames = parseInt(a, value("a number of frames"), 0, 100'000'000);
        } else if (a == "--seconds") {
            o.seconds = parseSeconds(a, value("a number of seconds"));
        } else if (a == "--level") {
            o.level = parseInt(a, value("a level"), 1, kDemoLevels);
        } else if (a == "--graphics") {
            o.graphics = parseInt(a, value("a graphics step"), 1, 5);
        } else if (a == "--frame-log") {
            o.frameLog = value("a file to write the frame times to");
        } else if (a == "--log-level") {
            // Only the level parser's invalid_argument is caught and given the flag's name. The
            // UsageError from value() is a runtime_error, so it passes through with its own
            // message. --screen works the same way.
            try {
                o.logLevel = parseLogLevel(value("a level"));
            } catch (const std::invalid_argument& e) {
                throw UsageError(std::string("--log-level: ") + e.what());
            }
        } else if (a == "--device") {
            o.device = value("a device profile file");
        } else if (a == "--memory-mb") {
            // Device flags are kept apart from the profile, which is only a path at this point.
            // Game lays them over the loaded profile later, so "--memory-mb" counts whether it
            // comes before or after "--device".
            o.deviceFlags.memoryMb =
                parseInt(a, value("a memory size in MB"), DeviceProfile::kMinMemoryMb,
                         DeviceProfile::kMaxMemoryMb);
        } else if (a == "--screen") {
            try {
                o.deviceFlags.screen = parseScreenSize(value("a screen size such as 1280x720"));
            } catch (const std::invalid_argument& e) {
                throw UsageError(std::string("--screen: ") + e.what());
            }
        } else if (a == "--offline") {
            o.deviceFlags.offline = true;
        } else {
            throw UsageError("unknown option '" + a + "' (see --help)");
        }
    }
    // Tests whether each was given, not its value, so "--frames 0 --seconds 5" is refused too.
    if (o.frames && o.seconds) throw UsageError("--frames and --seconds cannot be used together");
    if (o.demo && !o.script.empty())
        throw UsageError("--demo and --script cannot be used together");
    if (o.demo && !o.scene.empty())
        throw UsageError(o.demoParking ? "--demo-parking starts in ParkingScene; leave out --scene"
                                       : "--demo starts in GameScene; leave out --scene");
    // --level, --graphics, --render and --read-only-store need no mention: the checks below tie
    // each to --demo or --script, which are ruled out here.
    if (!o.replay.empty() && (o.demo || !o.script.empty() || !o.scene.empty()))
        throw UsageError("--replay plays a run on its own; leave out --demo, --script and --scene");
    if (o.watch && o.replay.empty()) throw UsageError("--watch is for replays (--replay FILE)");
    // Together with the check before it this makes a chain: --capture needs --watch, and --watch
    // needs --replay.
    if ((o.moment || !o.camera.empty() || !o.capture.empty()) && !o.watch)
        throw UsageError("--moment, --camera and --capture are for watching a replay (--watch)");
    if (o.moment && *o.moment < 1) throw UsageError("--moment counts rule results from 1");
    if (o.render && o.script.empty()) throw UsageError("--render is for scripts (--script FILE)");
    if (o.readOnlyStore && o.script.empty())
        throw UsageError(
            "--read-only-store is for scripts (--script FILE): the game saves as it goes");
    // When both are given without a demo, the message names --level alone.
    if ((o.level || o.graphics) && !o.demo)
        throw UsageError(std::string(o.level ? "--level" : "--graphics") + " is for the demo (--demo)");
    return o;
}

}  // namespace rr
