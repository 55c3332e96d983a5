/*
 * Turns JSON into a checked DeviceProfile and back, and converts the network and consent enums to
 * and from their names. load reads a file and hands its text to parse, which hands the document to
 * fromJson, so a path, a string and a ready document all meet the same checks in read. The first
 * bad value throws a Problem, which fromJson rethrows as a DeviceProfileError naming the source.
 * validate runs the same path on a profile built in code by writing it out with toJson and reading
 * it again. The two functions for command-line flags stand apart from that path.
 */
#include "engine/platform/DeviceProfile.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "engine/core/JsonRead.h"
#include "engine/platform/Device.h"

namespace rr {

namespace {

using nlohmann::json;

// A bad value somewhere in the document; fromJson adds the file's name.
struct Problem {
    std::string message;
};

// Being [[noreturn]] lets choice end in a call to this without a return statement after it. A
// checker that calls it can rely on the value being good from there on.
[[noreturn]] void bad(const std::string& field, const std::string& what) {
    throw Problem{field + ": " + what};
}

std::string shown(const json& v) {
    return jsonExcerpt(v, 40);
}

// The separator goes in only once out has content, so {"width", "height"} becomes "width, height"
// and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

// Refusing unknown keys turns a misspelt setting into an error instead of a silently kept default.
// An empty where means the top level: the message then speaks of "a profile" and has no prefix,
// while a stray key in screen starts with "screen: ".
void onlyKeys(const json& obj, const std::string& where, const std::vector<std::string>& keys) {
    for (const auto& [key, value] : obj.items()) {
        bool known = false;
        for (const auto& k : keys) known = known || k == key;
        if (!known) {
            const std::string prefix = where.empty() ? "" : where + ": ";
            throw Problem{fmt::format("{}unknown key '{}' ({} takes {})", prefix, key,
                                      where.empty() ? "a profile" : where, joined(keys))};
        }
    }
}

// Returns the same reference it was given, so the caller can check and bind a nested object in one
// line; the result lives only as long as the document.
const json& object(const json& v, const std::string& field) {
    if (!v.is_object()) bad(field, "expected an object, got " + shown(v));
    return v;
}

// The JSON library stores unsigned and signed integers as different kinds, and parsed text gives
// unsigned for 5 but signed for -5, so both are handled. A fraction such as 3.0 is neither, leaves
// ok false and is refused.
int wholeNumber(const json& v, const std::string& field, int min, int max) {
    bool ok = false;
    int64_t n = 0;
    if (v.is_number_unsigned()) {
        const uint64_t u = v.get<uint64_t>();
        // Compared while still unsigned, because the cast below can wrap: 18446744073709551615
        // would become -1. ok is already false by then, so the wrapped n is never accepted.
        ok = u <= static_cast<uint64_t>(max);
        n = static_cast<int64_t>(u);
    } else if (v.is_number_integer()) {
        n = v.get<int64_t>();
        ok = true;
    }
    if (!ok || n < min || n > max)
        bad(field,
            fmt::format("expected a whole number from {} to {}, got {}", min, max, shown(v)));
    return static_cast<int>(n);
}

double number(const json& v, const std::string& field, double min, double max) {
    // The negated comparisons also refuse NaN, which fails both >= and <=; a plain v < min || v >
    // max would let it through from a profile built in code. is_number comes first because
    // get<double> on a string throws the library's own exception, which fromJson does not catch.
    if (!v.is_number() || !(v.get<double>() >= min) || !(v.get<double>() <= max))
        bad(field, fmt::format("expected a number from {} to {}, got {}", min, max, shown(v)));
    return v.get<double>();
}

// Profile texts reach the log and the screen: a newline or a terminal escape
// in one could forge log lines, so control characters are refused.
std::string text(const json& v, const std::string& field) {
    if (!v.is_string()) bad(field, "expected text, got " + shown(v));
    std::string s = v.get<std::string>();
    // The bytes must be read as unsigned: where char is signed, the UTF-8 bytes of an accented
    // letter are negative and would count as below 0x20.
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f)
            bad(field, "control characters are not allowed, got " + shown(v));
    return s;
}

// Matches exact, case-sensitive names made by nameOf, so the accepted spellings are the ones
// toJson writes. The quoted list of names is for the error message only.
template <class T, size_t N>
T choice(const json& v, const std::string& field, const std::array<T, N>& values,
         const char* (*nameOf)(T)) {
    std::vector<std::string> names;
    for (T t : values) names.emplace_back(std::string("\"") + nameOf(t) + "\"");
    if (v.is_string())
        for (T t : values)
            if (v.get<std::string>() == nameOf(t)) return t;
    bad(field, "expected one of " + joined(names) + ", got " + shown(v));
}

// Both choice and parseNetwork search this list. A new enumerator needs an entry here as well as a
// case in networkName, or its name is written by toJson but refused when read.
constexpr std::array kNetworks = {NetworkReachability::None, NetworkReachability::Carrier,
                                  NetworkReachability::Wifi};
// The same holds here for consentStatusName and parseConsentStatus.
constexpr std::array kConsentStatuses = {ConsentStatus::Unknown, ConsentStatus::NotRequired,
                                         ConsentStatus::Required, ConsentStatus::Obtained};

// An empty answer from problemWith means the address is accepted; otherwise its text becomes the
// error message. text runs first, so control characters are refused before that check.
std::string webAddress(const json& v, const std::string& field) {
    const std::string url = text(v, field);
    const std::string problem = UrlOpener::problemWith(url);
    if (!problem.empty()) bad(field, problem);
    return url;
}

// Starts from the defaults in the header, and a key that is absent leaves its default alone. Every
// lookup sits behind contains, since [] on a const document must not be given a missing key. A
// throw discards the half-filled profile, so callers get a complete one or none.
DeviceProfile read(const json& doc) {
    DeviceProfile p;
    object(doc, "the profile");
    onlyKeys(doc, "",
             {"comment", "name", "screen", "memoryMb", "network", "consent", "ads", "qualityLevel",
              "links"});
    // Checked like any other text but not stored, so toJson does not give it back.
    if (doc.contains("comment")) text(doc["comment"], "comment");
    if (doc.contains("name")) {
        p.name = text(doc["name"], "name");
        if (p.name.empty() || p.name.size() > 64)
            bad("name", "expected a name of 1 to 64 characters, got " + shown(doc["name"]));
    }
    if (doc.contains("screen")) {
        const json& s = object(doc["screen"], "screen");
        onlyKeys(s, "screen", {"width", "height", "dpi"});
        // A lone width would otherwise be paired with the default height: 720 alone would give
        // 720x1080.
        if (!s.contains("width") || !s.contains("height"))
            bad("screen", "needs both width and height");
        p.screen.width = wholeNumber(s["width"], "screen.width", DeviceProfile::kMinScreenSide,
                                     DeviceProfile::kMaxScreenSide);
        p.screen.height = wholeNumber(s["height"], "screen.height", DeviceProfile::kMinScreenSide,
                                      DeviceProfile::kMaxScreenSide);
        if (s.contains("dpi")) p.dpi = static_cast<float>(number(s["dpi"], "screen.dpi", 50, 1000));
    }
    if (doc.contains("memoryMb"))
        p.memoryMb = wholeNumber(doc["memoryMb"], "memoryMb", DeviceProfile::kMinMemoryMb,
                                 DeviceProfile::kMaxMemoryMb);
    if (doc.contains("network"))
        p.network = choice(doc["network"], "network", kNetworks, networkName);
    if (doc.contains("consent")) {
        const json& c = object(doc["consent"], "consent");
        onlyKeys(c, "consent", {"region", "status"});
        if (c.contains("region")) {
            p.consentRegion = text(c["region"], "consent.region");
            // The emptiness test is needed on its own, because the loop below has nothing to
            // reject in an empty string. The loop uses unsigned char because isalnum is undefined
            // for negative values.
            bool ok = !p.consentRegion.empty() && p.consentRegion.size() <= 16;
            for (unsigned char ch : p.consentRegion)
                ok = ok && (std::isalnum(ch) || ch == '-' || ch == '_');
            if (!ok)
                bad("consent.region",
                    "expected 1 to 16 letters, digits, '-' or '_' (such as \"EEA\"), got " +
                        shown(c["region"]));
        }
        if (c.contains("status"))
            p.consentStatus =
                choice(c["status"], "consent.status", kConsentStatuses, consentStatusName);
    }
    if (doc.contains("ads")) {
        const json& a = object(doc["ads"], "ads");
        onlyKeys(a, "ads", {"fill", "latencyMs", "fail"});
        if (a.contains("fill")) {
            const json& f = a["fill"];
            // true and false are not numbers to the JSON library, so they get their own branch.
            // They are stored as 1.0 and 0.0, and toJson writes them back as numbers.
            if (f.is_boolean())
                p.adFillRate = f.get<bool>() ? 1.0 : 0.0;
            else if (f.is_number() && f.get<double>() >= 0.0 && f.get<double>() <= 1.0)
                p.adFillRate = f.get<double>();
            else
                bad("ads.fill", "expected true, false or a share from 0 to 1, got " + shown(f));
        }
        if (a.contains("latencyMs"))
            p.adLatencyMs =
                wholeNumber(a["latencyMs"], "ads.latencyMs", 0, DeviceProfile::kMaxAdLatencyMs);
        if (a.contains("fail")) {
            static const std::vector<std::string> kFormats = {"banner", "interstitial", "rewarded",
                                                              "appOpen"};
            const json& f = a["fail"];
            if (!f.is_array()) bad("ads.fail", "expected a list of ad formats, got " + shown(f));
            // Entries are kept in file order, and a format listed twice is stored twice. An empty
            // list is valid and makes no format fail.
            for (const json& e : f) {
                const bool known =
                    e.is_string() && std::find(kFormats.begin(), kFormats.end(),
                                               e.get<std::string>()) != kFormats.end();
                if (!known)
                    bad("ads.fail",
                        "expected formats out of \"banner\", \"interstitial\", "
                        "\"rewarded\", \"appOpen\", got " +
                            shown(e));
                p.adFailing.push_back(e.get<std::string>());
            }
        }
    }
    if (doc.contains("qualityLevel"))
        p.qualityLevel =
            wholeNumber(doc["qualityLevel"], "qualityLevel", 0, QualitySettings::kLevelCount - 1);
    if (doc.contains("links")) {
        const json& l = object(doc["links"], "links");
        onlyKeys(l, "links", {"privacyPolicy", "storePage"});
        if (l.contains("privacyPolicy"))
            p.privacyPolicyUrl = webAddress(l["privacyPolicy"], "links.privacyPolicy");
        if (l.contains("storePage")) p.storePageUrl = webAddress(l["storePage"], "links.storePage");
    }
    return p;
}

}  // namespace

const char* networkName(NetworkReachability n) {
    switch (n) {
        case NetworkReachability::None:
            return "none";
        case NetworkReachability::Carrier:
            return "carrier";
        case NetworkReachability::Wifi:
            return "wifi";
    }
    // Reached only by a value outside the enum. No entry in kNetworks has this name, so validate
    // refuses such a profile.
    return "?";
}

// Compares with networkName itself, so the two cannot drift apart. Case matters: "wifi" is found,
// "WiFi" gives nullopt.
std::optional<NetworkReachability> parseNetwork(std::string_view text) {
    for (NetworkReachability n : kNetworks)
        if (text == networkName(n)) return n;
    return std::nullopt;
}

const char* consentStatusName(ConsentStatus s) {
    switch (s) {
        case ConsentStatus::Unknown:
            return "unknown";
        case ConsentStatus::NotRequired:
            return "notRequired";
        case ConsentStatus::Required:
            return "required";
        case ConsentStatus::Obtained:
            return "obtained";
    }
    return "?";
}

std::optional<ConsentStatus> parseConsentStatus(std::string_view text) {
    for (ConsentStatus s : kConsentStatuses)
        if (text == consentStatusName(s)) return s;
    return std::nullopt;
}

// Translates Problem only; any other exception passes through unchanged. A memoryMb of -5 from
// phone.json leaves read as "memoryMb: expected ..." and gets "device profile phone.json: " put in
// front here.
DeviceProfile DeviceProfile::fromJson(const json& doc, const std::string& source) {
    try {
        return read(doc);
    } catch (const Problem& p) {
        throw DeviceProfileError("device profile " + source + ": " + p.message);
    }
}

DeviceProfile DeviceProfile::parse(std::string_view text, const std::string& source) {
    json doc;
    try {
        doc = parseJson(text);
    } catch (const JsonReadError& e) {
        throw DeviceProfileError("device profile " + source + ": not valid JSON: " + e.what());
    }
    // Outside the try, so an error about a value is not reported as invalid JSON.
    return fromJson(doc, source);
}

// Failures to read the file and failures in its content both reach the caller as
// DeviceProfileError; kMaxFileBytes is passed along as the limit for reading.
DeviceProfile DeviceProfile::load(const std::filesystem::path& file) {
    const std::string source = file.string();
    std::string text;
    try {
        text = readTextFile(file, kMaxFileBytes);
    } catch (const JsonReadError& e) {
        throw DeviceProfileError("device profile " + source + ": " + e.what());
    }
    return parse(text, source);
}

json DeviceProfile::toJson() const {
    // Each inner pair starts with a string, which is what makes the library build objects here and
    // not arrays. dpi widens from float to double without loss, so reading it back gives the same
    // float.
    json doc = {
        {"name", name},
        {"screen", {{"width", screen.width}, {"height", screen.height}, {"dpi", dpi}}},
        {"memoryMb", memoryMb},
        {"network", networkName(network)},
        {"consent", {{"region", consentRegion}, {"status", consentStatusName(consentStatus)}}},
        {"ads", {{"fill", adFillRate}, {"latencyMs", adLatencyMs}, {"fail", adFailing}}},
    };
    // Unset optionals are left out and not written as null, because read would refuse a null. The
    // first link that is set creates the links object.
    if (qualityLevel) doc["qualityLevel"] = *qualityLevel;
    if (privacyPolicyUrl) doc["links"]["privacyPolicy"] = *privacyPolicyUrl;
    if (storePageUrl) doc["links"]["storePage"] = *storePageUrl;
    return doc;
}

// The profile read back is thrown away; only the exception matters. The name in quotes takes the
// place of a file name in the message.
void DeviceProfile::validate() const {
    fromJson(toJson(), "'" + name + "'");
}

// Works on its own copy, so the caller's profile is unchanged. Values are taken as given with no
// range check here. A screen override replaces both sides but leaves dpi, and offline can only
// switch the network off.
DeviceProfile applyOverrides(DeviceProfile profile, const DeviceOverrides& flags) {
    if (flags.memoryMb) profile.memoryMb = *flags.memoryMb;
    if (flags.screen) profile.screen = *flags.screen;
    if (flags.offline) profile.network = NetworkReachability::None;
    return profile;
}

ScreenSize parseScreenSize(std::string_view text) {
    auto side = [&](std::string_view part, const char* which) {
        int v = 0;
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
        // from_chars stops at the first character that does not fit, so the end must be compared
        // too: "720p" would otherwise pass as 720. It takes no leading space or plus sign, and a
        // number too large for int is reported through ec.
        if (part.empty() || ec != std::errc() || end != part.data() + part.size() ||
            v < DeviceProfile::kMinScreenSide || v > DeviceProfile::kMaxScreenSide)
            throw std::invalid_argument(
                fmt::format("the {} must be a whole number from {} to {}, not '{}'", which,
                            DeviceProfile::kMinScreenSide, DeviceProfile::kMaxScreenSide, part));
        return v;
    };
    // Splits at the first x, so in "1280x720x2" the height part is "720x2", which side refuses.
    const size_t x = text.find('x');
    if (x == std::string_view::npos)
        throw std::invalid_argument(
            fmt::format("expected WIDTHxHEIGHT in pixels, such as 1280x720, not '{}'", text));
    // Braces evaluate left to right, so when both sides are bad the error is about the width.
    return ScreenSize{side(text.substr(0, x), "width"), side(text.substr(x + 1), "height")};
}

}  // namespace rr
