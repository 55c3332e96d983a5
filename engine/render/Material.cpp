/*
 * Gives each material its own copy of the properties its shader declares; the shader table decides
 * which names and kinds exist. The typed getters and setters all go through expect, which finds
 * the property and throws MaterialError for an unknown name or a wrong kind. Setters use its
 * non-const overload, which also raises the version, so a change can be noticed by comparing
 * numbers.
 */
#include "engine/render/Material.h"

#include <fmt/format.h>

namespace rr {

namespace {

// This helper and the two below set only what their kind uses; the other fields keep
// MaterialProperty's defaults.
MaterialProperty colorProperty(std::string name, Color c) {
    MaterialProperty p;
    p.name = std::move(name);
    p.kind = MaterialPropertyKind::Color;
    p.color = c;
    return p;
}
MaterialProperty floatProperty(std::string name, float v) {
    MaterialProperty p;
    p.name = std::move(name);
    p.kind = MaterialPropertyKind::Float;
    p.number = v;
    return p;
}
MaterialProperty textureProperty(std::string name) {
    MaterialProperty p;
    p.name = std::move(name);
    p.kind = MaterialPropertyKind::Texture;
    return p;
}

// Built on the first call and never changed after, so pointers to its entries, held by materials
// and returned by findShader, stay valid.
const std::vector<ShaderInfo>& shaderTable() {
    static const std::vector<ShaderInfo> table = [] {
        std::vector<ShaderInfo> t;
        // Also the shader of a material file that names none.
        t.push_back({"Standard",
                     false,
                     {colorProperty("_Color", Color::white()), textureProperty("_MainTex"),
                      floatProperty("_Glossiness", 0.5f), floatProperty("_Metallic", 0.0f),
                      colorProperty("_EmissionColor", Color::black())}});
        // Car paint: a base colour and texture plus a tinted environment reflection.
        t.push_back(
            {"Reflective",
             false,
             {colorProperty("_Color", Color::white()), textureProperty("_MainTex"),
              colorProperty("_ReflectColor", Color::white()), floatProperty("_Shininess", 0.7f)}});
        t.push_back({"Unlit",
                     false,
                     {colorProperty("_Color", Color::white()), textureProperty("_MainTex")}});
        // Window glass and fades: the colour's alpha is the opacity.
        t.push_back({"Transparent",
                     true,
                     {colorProperty("_Color", Color::white()), textureProperty("_MainTex")}});
        return t;
    }();
    return table;
}

}  // namespace

const char* materialPropertyKindName(MaterialPropertyKind kind) {
    switch (kind) {
        case MaterialPropertyKind::Color:
            return "colour";
        case MaterialPropertyKind::Float:
            return "float";
        case MaterialPropertyKind::Vector:
            return "vector";
        case MaterialPropertyKind::Texture:
            return "texture";
    }
    return "?";
}

const MaterialProperty* ShaderInfo::property(std::string_view n) const {
    for (const auto& p : properties)
        if (p.name == n) return &p;
    return nullptr;
}

// The match is exact, case included; null means an unknown name, which the caller has to handle.
const ShaderInfo* findShader(std::string_view name) {
    for (const auto& s : shaderTable())
        if (s.name == name) return &s;
    return nullptr;
}

std::vector<std::string> shaderNames() {
    std::vector<std::string> out;
    for (const auto& s : shaderTable()) out.push_back(s.name);
    return out;
}

// The property list is copied, so setters change this material and not the shader's defaults. The
// shader itself is kept by pointer and must outlive the material.
Material::Material(std::string name, const ShaderInfo& shader)
    : name_(std::move(name)), shader_(&shader), properties_(shader.properties) {}

std::shared_ptr<Material> Material::makeInstance() const {
    auto copy = std::make_shared<Material>(*this);
    // An instance of an instance keeps its name, so copies of "paint" stay "paint (instance)"
    // without the suffix piling up.
    if (!instance_) copy->name_ = name_ + " (instance)";
    copy->instance_ = true;
    // The copy takes over the current values but counts its own changes from zero.
    copy->version_ = 0;
    return copy;
}

const MaterialProperty* Material::find(std::string_view n) const {
    for (const auto& p : properties_)
        if (p.name == n) return &p;
    return nullptr;
}

MaterialPropertyKind Material::kindOf(std::string_view n) const {
    const MaterialProperty* p = find(n);
    if (!p)
        throw MaterialError(
            fmt::format("material '{}': shader {} has no property '{}'", name_, shader_->name, n));
    return p->kind;
}

const MaterialProperty& Material::expect(std::string_view n, MaterialPropertyKind kind) const {
    const MaterialPropertyKind actual = kindOf(n);
    if (actual != kind)
        throw MaterialError(fmt::format("material '{}': '{}' is a {}, not a {}", name_, n,
                                        materialPropertyKindName(actual),
                                        materialPropertyKindName(kind)));
    // kindOf has thrown for an unknown name, so find cannot return null here.
    return *find(n);
}

MaterialProperty& Material::expect(std::string_view n, MaterialPropertyKind kind) {
    const MaterialProperty& p = static_cast<const Material&>(*this).expect(n, kind);
    // Counted after the checks, so a refused call leaves the version alone; writing an equal value
    // still counts.
    ++version_;
    // Casting const away is allowed because this overload runs on a non-const material.
    return const_cast<MaterialProperty&>(p);
}

// Being const, the getters pick the expect overload that leaves the version alone.
Color Material::color(std::string_view n) const {
    return expect(n, MaterialPropertyKind::Color).color;
}
void Material::setColor(std::string_view n, const Color& c) {
    expect(n, MaterialPropertyKind::Color).color = c;
}
float Material::getFloat(std::string_view n) const {
    return expect(n, MaterialPropertyKind::Float).number;
}
void Material::setFloat(std::string_view n, float v) {
    expect(n, MaterialPropertyKind::Float).number = v;
}
glm::vec4 Material::vector(std::string_view n) const {
    return expect(n, MaterialPropertyKind::Vector).vector;
}
void Material::setVector(std::string_view n, const glm::vec4& v) {
    expect(n, MaterialPropertyKind::Vector).vector = v;
}
TextureHandle Material::texture(std::string_view n) const {
    return expect(n, MaterialPropertyKind::Texture).texture;
}
void Material::setTexture(std::string_view n, const TextureHandle& t) {
    expect(n, MaterialPropertyKind::Texture).texture = t;
}
// Scale and offset are part of the texture property, so they are reached by its name, such as
// "_MainTex", and setTexture leaves them as they were.
glm::vec2 Material::textureScale(std::string_view n) const {
    return expect(n, MaterialPropertyKind::Texture).scale;
}
void Material::setTextureScale(std::string_view n, const glm::vec2& s) {
    expect(n, MaterialPropertyKind::Texture).scale = s;
}
glm::vec2 Material::textureOffset(std::string_view n) const {
    return expect(n, MaterialPropertyKind::Texture).offset;
}
void Material::setTextureOffset(std::string_view n, const glm::vec2& o) {
    expect(n, MaterialPropertyKind::Texture).offset = o;
}

}  // namespace rr
