#pragma once

// What the content cookers (the city, the levels) share to write scene and
// prefab files: plan maths on (x, z) and a scene-object tree that turns
// into the JSON of docs/scene_files.md.

#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace rr::tools {

using nlohmann::json;

constexpr float kPi = 3.14159265358979f;

// ---- plan maths: positions are (x, z), x east, z north, y up ----
struct P {
    float x = 0, z = 0;
    P operator+(P o) const { return {x + o.x, z + o.z}; }
    P operator-(P o) const { return {x - o.x, z - o.z}; }
    P operator*(float s) const { return {x * s, z * s}; }
    bool operator==(const P& o) const = default;
};
inline float dot(P a, P b) {
    return a.x * b.x + a.z * b.z;
}
inline float length(P p) {
    return std::sqrt(dot(p, p));
}
inline P unit(P p) {
    const float l = length(p);
    return l > 0 ? p * (1.0f / l) : P{};
}
// The right hand of someone facing `d` (x is right of z).
inline P rightOf(P d) {
    return {d.z, -d.x};
}
inline float yawOf(P d) {
    return std::atan2(d.x, d.z) * 180.0f / kPi;
}
// Millimetres are enough, and keep the cooked files short and stable.
inline float round3(float v) {
    return std::round(v * 1000.0f) / 1000.0f;
}
inline json vec3(float x, float y, float z) {
    return json::array({round3(x), round3(y), round3(z)});
}

// ---- the object tree ----
// A scene object under construction. `Self` is the cooker's own node type
// (it adds naming rules and helpers of its own); the setters return it.
template <class Self>
struct SceneNode {
    std::string name;
    Self* parent = nullptr;
    json fields = json::object();  // tag, layer, active, position, rotation, scale, comment
    json components = json::array();
    std::vector<std::unique_ptr<Self>> children;

    Self& self() { return static_cast<Self&>(*this); }

    // A child with exactly this name.
    Self& addChild(const std::string& n) {
        auto c = std::make_unique<Self>();
        c->name = n;
        c->parent = &self();
        children.push_back(std::move(c));
        return *children.back();
    }
    std::string path() const { return parent ? parent->path() + "/" + name : name; }

    Self& at(float x, float y, float z) {
        fields["position"] = vec3(x, y, z);
        return self();
    }
    Self& yaw(float degrees) {
        if (std::fabs(degrees) > 1e-4f) fields["rotation"] = vec3(0, degrees, 0);
        return self();
    }
    Self& euler(float x, float y, float z) {
        fields["rotation"] = vec3(x, y, z);
        return self();
    }
    Self& scale(float x, float y, float z) {
        fields["scale"] = vec3(x, y, z);
        return self();
    }
    Self& tag(const char* t) {
        fields["tag"] = t;
        return self();
    }
    Self& layer(int l) {
        if (l) fields["layer"] = l;
        return self();
    }
    Self& inactive() {
        fields["active"] = false;
        return self();
    }
    Self& comment(const std::string& c) {
        fields["comment"] = c;
        return self();
    }
    Self& component(const char* type, json f = json::object(), bool enabled = true) {
        json c = {{"type", type}};
        if (!enabled) c["enabled"] = false;
        if (!f.empty()) c["fields"] = std::move(f);
        components.push_back(std::move(c));
        return self();
    }
    Self& draw(const char* mesh, const std::string& material, bool shadows = true) {
        component("MeshFilter", {{"mesh", mesh}});
        json f = {{"materials", json::array({material})}};
        if (!shadows) f["castShadows"] = false;
        return component("MeshRenderer", std::move(f));
    }
    // A box collider; size 1 and centre 0 are left out.
    Self& box(bool trigger = false, float sx = 1, float sy = 1, float sz = 1, float cx = 0,
              float cy = 0, float cz = 0) {
        json f = json::object();
        if (sx != 1 || sy != 1 || sz != 1) f["size"] = vec3(sx, sy, sz);
        if (cx != 0 || cy != 0 || cz != 0) f["center"] = vec3(cx, cy, cz);
        if (trigger) f["isTrigger"] = true;
        return component("BoxCollider", std::move(f));
    }

    int count() const {
        int n = 1;
        for (const auto& c : children) n += c->count();
        return n;
    }
    json toJson() const {
        json j = {{"name", name}};
        for (const auto& [k, v] : fields.items()) j[k] = v;
        if (!components.empty()) j["components"] = components;
        if (!children.empty()) {
            json list = json::array();
            for (const auto& c : children) list.push_back(c->toJson());
            j["children"] = std::move(list);
        }
        return j;
    }
};

// ---- road signs ----
// The post, back plate and face of a road sign under `sign`, for traffic
// travelling along `travel` (plan direction) to read: the sign's +z looks
// back at that traffic, and the face, a plane tipped up by 90 degrees about
// x, lies on the plate's +z side, where its picture reads the right way round
// (from behind it is hidden by the plate).
template <class N>
void signPost(N& sign, P at, float y, P travel, const std::string& kind) {
    sign.at(at.x, y, at.z).yaw(yawOf(P{-travel.x, -travel.z}));
    sign.add("Post").at(0, 1.3f, 0).scale(0.08f, 2.6f, 0.08f).draw("cylinder", "driving/pole");
    sign.add("Back").at(0, 2.6f, 0.06f).scale(0.82f, 0.82f, 0.04f).draw("box", "driving/pole");
    sign.add("Face")
        .at(0, 2.6f, 0.085f)
        .euler(90, 0, 0)
        .scale(0.8f, 1, 0.8f)
        .draw("plane", "city/sign_" + kind, false);
}

// ---- level descriptors ----
// Where a level's car starts: its scene name, plan position and heading.
struct LevelSpawn {
    std::string scene;
    P at;
    float yaw = 0;
};
// The prefab of level descriptors a mode scene places: `root`/Level0 (never
// chosen: no scene) and `root`/Level<n> for each level, inactive, with a
// LevelDataScript naming its scene and its child Spawnpoint (y 0.05).
inline json levelDescriptors(const std::string& root, const std::vector<LevelSpawn>& spawns,
                             const std::string& comment) {
    auto descriptor = [&](const std::string& name, const std::string& scene,
                          const std::string& spawnPath) {
        return json{{"name", name},
                    {"active", false},
                    {"components",
                     json::array({{{"type", "LevelDataScript"},
                                   {"fields", {{"Spawnpoint", spawnPath}, {"SceneName", scene}}}}})}};
    };
    json levels = json::array({descriptor("Level0", "", root + "/Level0")});
    for (size_t i = 0; i < spawns.size(); ++i) {
        const std::string name = "Level" + std::to_string(i + 1);
        json d = descriptor(name, spawns[i].scene, root + "/" + name + "/Spawnpoint");
        json spawn = {{"name", "Spawnpoint"},
                      {"position", vec3(spawns[i].at.x, 0.05f, spawns[i].at.z)},
                      {"components", json::array()}};
        if (std::fabs(spawns[i].yaw) > 1e-4f) spawn["rotation"] = vec3(0, round3(spawns[i].yaw), 0);
        d["children"] = json::array({spawn});
        levels.push_back(std::move(d));
    }
    return {{"comment", comment}, {"objects", json::array({{{"name", root}, {"children", levels}}})}};
}

}  // namespace rr::tools
