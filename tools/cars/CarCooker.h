#pragma once

// The car cooker: turns the car catalogue (content/cars/cars.json: per car a
// side profile, a few widths, wheel places, windows and handling) into smooth
// meshes and the car prefabs. The format is in docs/cars.md.
//
// Per car NAME it writes, under the cooked folder:
//   meshes/cars/NAME/{body,glass,trim,mirrors,headlamps,taillamps,reverselamps,
//                     indicatorsleft,indicatorsright,tyre,rim[,spoiler]}.mesh.json
//   prefabs/cars/NAME.prefab.json          the playable car (physics, controller)
//   prefabs/cars/display/NAME.prefab.json  the garage's copy: no physics, lights off
//   meshes/cars/NAME/{parked_paint,parked_details}.mesh.json, prefabs/cars/parked/NAME.prefab.json
//                                          a still model, cut coarser, for parked cars
//   meshes/cars/NAME/{traffic_details,traffic_wheel}.mesh.json, prefabs/cars/traffic/NAME.prefab.json
//                                          the same model without its road wheels, and one
//                                          wheel, for passing cars that turn their own
// and cars/catalogue.json: the names and prices in garage order.
//
// The body is a loft: cross-sections across the car at stations along its
// length, each a rounded outline from the sill over the flank and shoulder to
// the roof, sized by the profile's rows and smoothed between them. Wheel
// arches lift the sill over each wheel; windows, lamps and the bed cover are
// patches of that same surface, lifted off it by a few millimetres.

#include <nlohmann/json.hpp>

#include <array>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace rr::cars {

class CarError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One row of the side profile, front to back.
struct ProfileRow {
    float z = 0;         // along the car, + forward
    float bottom = 0;    // sill height
    float belt = 0;      // where the flank ends and the glass (or the bonnet) begins
    float top = 0;       // roof, or bonnet and boot lid where there is no cabin
    float half = 0;      // half width at the belt
    float roofHalf = 0;  // half width of the top surface
};

struct WindowQuad {
    float frontBottom = 0, frontTop = 0, rearTop = 0, rearBottom = 0;  // z at its corners
};

struct Spoiler {
    float z = 0, y = 0, span = 0, chord = 0, posts = 0;
};

struct Handling {
    float mass = 1200, motorForce = 6000, topSpeed = 120, reverseTopSpeed = 30, grip = 2.0f,
          maxSteerAngle = 35, steerSpeed = 160;
    int driveType = 0;
};

struct CarDescription {
    std::string name;
    std::string kind;
    int price = 0;
    std::array<float, 4> paint{1, 1, 1, 1};
    float wheelRadius = 0.33f, wheelWidth = 0.22f, frontAxle = 1.4f, rearAxle = -1.4f,
          track = 1.55f, suspension = 0.2f;
    std::vector<ProfileRow> profile;
    std::optional<std::array<float, 2>> windscreen, rearScreen, bedCover;
    std::vector<WindowQuad> sideWindows;
    std::optional<Spoiler> spoiler;
    bool roofRails = false;
    bool spareWheel = false;
    Handling handling;
};

struct PaintOption {
    std::optional<std::array<float, 4>> color;  // empty: the car's own paint
    std::string swatch;
};

struct Options {
    std::vector<PaintOption> paint;
    std::vector<std::array<float, 4>> tint;
    std::vector<std::string> rims;
    std::vector<std::array<float, 4>> spoiler;
    std::vector<std::array<float, 2>> camber;
    std::vector<float> suspension;  // share of the car's own travel
};

struct Catalogue {
    std::vector<CarDescription> cars;
    Options options;
};

// Reads and checks a description; `file` names it in errors.
Catalogue readCatalogue(const nlohmann::json& doc, const std::string& file);
Catalogue readCatalogueFile(const std::filesystem::path& file);

// A mesh as the mesh files hold it.
struct MeshOut {
    std::vector<double> positions, normals, uvs;  // millimetres and thousandths
    std::vector<uint32_t> indices;
    std::vector<std::array<uint32_t, 2>> submeshes;  // first index, index count; none: one
    size_t vertexCount() const { return positions.size() / 3; }
    nlohmann::json toJson() const;
};

struct CookedCar {
    std::string name;
    std::vector<std::pair<std::string, MeshOut>> meshes;  // "body", ...
    nlohmann::json prefab;
    nlohmann::json display;
};

// How finely the surfaces are cut: the player's and the garage's cars are
// seen close up; parked and passing cars, many at once, from further off.
struct Detail {
    int stations = 150;  // cross-sections along the body
    int bodySteps = 24;  // round the painted outline
    int trimSteps = 6;   // round the underside
    int around = 40;     // round a tyre and a rim
    int boxSteps = 4;    // round the edges of bumpers, mirrors and rails
    int paneSteps = 6;   // up a window (twice as many along it)
};
inline constexpr Detail kCoarse{40, 24, 6, 16, 2, 3};

CookedCar cookCar(const CarDescription& car, const Options& options, const Detail& detail = {});

// The still model: the painted shell and mirrors in one mesh (its renderer's
// one material is the paint a host sets), everything else in one mesh whose
// submeshes take kParkedDetailMaterials in order. The prefab scales it down,
// if need be, to fit a kParkedFit footprint centred on its origin, on the floor.
//
// The traffic's copy shares the paint mesh; its details leave out the four
// road wheels (a spare wheel stays), and `wheel` is one of them on its own,
// turning about x with its face to +x (a tyre and a rim submesh, for the
// materials cars/tyre and cars/rim), for a host to draw at `wheelAt` (front left, front right,
// rear left, rear right; in the prefab's frame) scaled by `scale`, turned
// half round on the left.
struct ParkedModel {
    MeshOut paint, details;
    nlohmann::json prefab;
    MeshOut trafficDetails, wheel;
    nlohmann::json trafficPrefab;
    std::array<std::array<float, 3>, 4> wheelAt{};
    float scale = 1;
};
inline constexpr std::array<float, 2> kParkedFit{1.86f, 4.3f};  // width, length in metres
extern const std::array<const char*, 7> kParkedDetailMaterials;
ParkedModel cookParked(const CarDescription& car);
nlohmann::json catalogueJson(const Catalogue& catalogue);

// Writes everything under `cookedRoot`; returns the number of files written.
int writeCooked(const Catalogue& catalogue, const std::filesystem::path& cookedRoot);

}  // namespace rr::cars
