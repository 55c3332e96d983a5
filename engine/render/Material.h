#pragma once

// Materials: a shader name and named properties (colours, floats, vectors,
// textures with a scale and offset each), addressed by name as game code and
// content do ("_Color", "_MainTex", "_ReflectColor"). A material is either a
// shared asset (loaded once from content/materials, seen by every renderer
// that names it) or an instance (a renderer's private copy). Nothing here
// draws; the renderer reads properties() and version().

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/AssetKinds.h"
#include "engine/core/Value.h"

namespace rr {

// Asking for a property the material's shader does not have, or of the wrong
// kind (a colour read as a texture). The message names material and property.
class MaterialError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class MaterialPropertyKind { Color, Float, Vector, Texture };
const char* materialPropertyKindName(MaterialPropertyKind kind);

struct MaterialProperty {
    std::string name;
    MaterialPropertyKind kind = MaterialPropertyKind::Float;
    Color color = Color::white();
    float number = 0.0f;
    glm::vec4 vector{0.0f};
    TextureHandle texture;        // empty: no texture
    glm::vec2 scale{1.0f, 1.0f};  // texture tiling
    glm::vec2 offset{0.0f, 0.0f};
};

// What a shader offers: its properties with their defaults. Materials may
// only use properties their shader declares, so a misspelt "_Colour" in a
// material file is an error rather than a property nobody draws.
struct ShaderInfo {
    std::string name;
    bool transparent = false;  // drawn blended, after the opaque pass
    std::vector<MaterialProperty> properties;
    const MaterialProperty* property(std::string_view name) const;
};

// The shaders the renderer provides ("Standard", "Reflective", "Unlit",
// "Transparent"); null for an unknown name.
const ShaderInfo* findShader(std::string_view name);
std::vector<std::string> shaderNames();

class Material {
public:
    // A material with every property at its shader's default.
    Material(std::string name, const ShaderInfo& shader);

    const std::string& name() const { return name_; }
    const ShaderInfo& shader() const { return *shader_; }
    bool isInstance() const { return instance_; }
    // The private copy a renderer makes; it starts from this material's current values.
    std::shared_ptr<Material> makeInstance() const;

    bool hasProperty(std::string_view name) const { return find(name) != nullptr; }
    // Throws MaterialError when the shader has no such property.
    MaterialPropertyKind kindOf(std::string_view name) const;

    // Each throws MaterialError for a property the shader lacks or of another kind.
    Color color(std::string_view name) const;
    void setColor(std::string_view name, const Color& c);
    float getFloat(std::string_view name) const;
    void setFloat(std::string_view name, float v);
    glm::vec4 vector(std::string_view name) const;
    void setVector(std::string_view name, const glm::vec4& v);
    TextureHandle texture(std::string_view name) const;
    void setTexture(std::string_view name, const TextureHandle& t);  // empty clears it
    glm::vec2 textureScale(std::string_view name) const;
    void setTextureScale(std::string_view name, const glm::vec2& s);
    glm::vec2 textureOffset(std::string_view name) const;
    void setTextureOffset(std::string_view name, const glm::vec2& o);

    // "_Color" and "_MainTex", the properties most code touches.
    Color color() const { return color("_Color"); }
    void setColor(const Color& c) { setColor("_Color", c); }
    TextureHandle mainTexture() const { return texture("_MainTex"); }
    void setMainTexture(const TextureHandle& t) { setTexture("_MainTex", t); }

    const std::vector<MaterialProperty>& properties() const { return properties_; }
    // Grows with every change, so the renderer re-uploads only what changed.
    uint64_t version() const { return version_; }

private:
    const MaterialProperty* find(std::string_view name) const;
    MaterialProperty& expect(std::string_view name, MaterialPropertyKind kind);
    const MaterialProperty& expect(std::string_view name, MaterialPropertyKind kind) const;

    std::string name_;
    const ShaderInfo* shader_;
    bool instance_ = false;
    std::vector<MaterialProperty> properties_;
    uint64_t version_ = 0;
};

}  // namespace rr
