#pragma once

// Shader sources, in the subset of GLSL 3.30 core and GLSL ES 3.00 that both
// compile (GlProgram puts the #version line in front).

namespace rr::shaders {

// Meshes, instanced, as variants built from these sources with defines in
// front (GlRenderer::meshProgram):
//   KIND           0 lit, 1 reflective, 2 unlit, 3 blob shadow
//   TEXTURED       1 when the material has a texture
//   SHADOW_MODE    0 none, 1 one hardware-filtered tap, 2 four of them (soft)
//   POINT_LIGHTS   1 when point lights may reach it
//   PIXEL_LIGHTING 1: highlights and reflections per pixel; 0: per vertex
// A software rasterizer runs both sides of every branch for a block of
// pixels, so what a draw does not need is left out of its shader rather than
// skipped by a test. What is smooth across a face (ambient light, the
// directional lights' diffuse light) is lit per vertex; fog and the shadow
// fade follow the view depth, which is linear in the position and so exact
// when interpolated however large the triangle.
// Per instance: the model matrix, the colour, material parameters (x
// glossiness, y metallic, z reflection strength, w kind), extra (rgb emission
// or reflection colour, w the lights that light it as bits) and the texture's
// scale and offset.
inline constexpr const char* kMeshVertex = R"(
#define LIT (KIND < 2)
#define NEEDS_POSITION (LIT && (PIXEL_LIGHTING || POINT_LIGHTS))
// Lit per vertex without a texture: the vertex stage works out the whole
// colour but for the shadow, in two parts (vLight and vSunLight).
#define FOLDED (LIT && !PIXEL_LIGHTING && !TEXTURED)
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 iM0;
layout(location = 4) in vec4 iM1;
layout(location = 5) in vec4 iM2;
layout(location = 6) in vec4 iM3;
layout(location = 7) in vec4 iColor;
layout(location = 8) in vec4 iParams;
layout(location = 9) in vec4 iExtra;
layout(location = 10) in vec4 iTexST;
uniform mat4 uViewProj;
uniform vec3 uCameraPos;
uniform vec3 uCameraForward;
uniform vec2 uFogRange;
out vec2 vUv;
flat out vec4 vColor;
out float vFog;
#if LIT
uniform mat4 uShadowMatrix;
uniform vec2 uShadowFade;
uniform float uShadowOffset;
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;
uniform vec3 uFogColor;
uniform int uDirCount;
uniform vec3 uDirToLight[2];
uniform vec3 uDirColor[2];
flat out vec4 vMaterial;  // x share of the colour lit diffusely, y highlight power, z gloss
flat out vec3 vSpecColor;
flat out vec3 vExtra;      // the emission (lit) or the reflection's colour and strength
flat out vec4 vPointOn;   // which point lights light this instance, 1 or 0
flat out vec2 vDirOn;     // which directional lights do (for the highlights)
out vec3 vLight;          // diffuse light that no shadow takes away
out vec3 vSunLight;       // the first directional light's diffuse light
#if SHADOW_MODE > 0
out vec4 vShadow;         // xyz the shadow map's coordinates, w how far shadows have faded
#endif
#if NEEDS_POSITION
out vec3 vWorld;
out vec3 vNormal;
#endif
#if !PIXEL_LIGHTING && !FOLDED
out vec3 vSpecular;       // highlights (and reflections) no shadow takes away
out vec3 vSunSpecular;
#endif
#endif

#if LIT && !PIXEL_LIGHTING
float highlight(vec3 n, vec3 l, vec3 v, float power) {
    return dot(n, l) > 0.0 ? pow(max(dot(n, normalize(l + v)), 0.0), power) : 0.0;
}
#endif

void main() {
    mat4 m = mat4(iM0, iM1, iM2, iM3);
    vec4 world = m * vec4(aPos, 1.0);
    gl_Position = uViewProj * world;
    vUv = aUv * iTexST.xy + iTexST.zw;
#if TEXTURED
    // A negative tiling lays the texture in world metres instead (building
    // fronts: one repeat a bay wide and a floor high whatever the box's size),
    // u along the face as one looks at it, v up from the ground.
    if (iTexST.x < 0.0) {
        vec3 fn = mat3(m) * aNormal;
        float along = abs(fn.x) > abs(fn.z) ? world.z * sign(fn.x) : -world.x * sign(fn.z);
        vUv = vec2(along, world.y) * -iTexST.xy + iTexST.zw;
    }
#endif
    vColor = iColor;
    float depth = dot(world.xyz - uCameraPos, uCameraForward);
    vFog = (depth - uFogRange.x) / max(uFogRange.y - uFogRange.x, 1e-3);
#if LIT
    // The inverse transpose of a scaled rotation, without inverting: m * S^-2.
    vec3 s2 = vec3(dot(iM0.xyz, iM0.xyz), dot(iM1.xyz, iM1.xyz), dot(iM2.xyz, iM2.xyz));
    vec3 n = normalize(mat3(m) * (aNormal / max(s2, vec3(1e-12))));
    int mask = int(iExtra.w + 0.5);
    float gloss = clamp(iParams.x, 0.0, 1.0);
    float metallic = clamp(iParams.y, 0.0, 1.0);
    float power = exp2(gloss * 9.0 + 1.0);
    vMaterial = vec4(1.0 - 0.8 * metallic, power, gloss, 0.0);
    vSpecColor = mix(vec3(0.04 + 0.3 * gloss), iColor.rgb, metallic);
    vExtra = KIND == 0 ? iExtra.rgb : iExtra.rgb * iParams.z;
    vPointOn = vec4((mask & 4) != 0, (mask & 8) != 0, (mask & 16) != 0, (mask & 32) != 0);
    vDirOn = vec2((mask & 1) != 0 && uDirCount > 0, (mask & 2) != 0 && uDirCount > 1);
    vLight = mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5);
    vec3 sun = vDirOn.x * uDirColor[0] * max(dot(n, uDirToLight[0]), 0.0);
    vLight += vDirOn.y * uDirColor[1] * max(dot(n, uDirToLight[1]), 0.0);
#if SHADOW_MODE > 0
    // Looked up a little out along the normal, more where the sun grazes the
    // face, so a surface never shadows itself (acne) without a large bias.
    float graze = 1.0 - max(dot(n, uDirToLight[0]), 0.0);
    vShadow.xyz = (uShadowMatrix * vec4(world.xyz + n * (uShadowOffset * graze), 1.0)).xyz;
    vShadow.w = (mask & 64) != 0
        ? (depth - uShadowFade.x) / max(uShadowFade.y - uShadowFade.x, 1e-3) : 1.0;
    vSunLight = sun;
#else
    vLight += sun;
    vSunLight = vec3(0.0);
#endif
#if NEEDS_POSITION
    vWorld = world.xyz;
    vNormal = n;
#endif
#if !PIXEL_LIGHTING
    vec3 v = normalize(uCameraPos - world.xyz);
    vec3 sunSpec = vDirOn.x * uDirColor[0] * highlight(n, uDirToLight[0], v, power);
    vec3 specular = vSpecColor * gloss * vDirOn.y * uDirColor[1] * highlight(n, uDirToLight[1], v, power);
#if SHADOW_MODE > 0
    vec3 sunSpecular = vSpecColor * gloss * sunSpec;
#else
    specular += vSpecColor * gloss * sunSpec;
    vec3 sunSpecular = vec3(0.0);
#endif
#if KIND == 1
    vec3 r = reflect(-v, n);
    vec3 env = mix(uAmbientGround, uFogColor, smoothstep(-0.1, 0.25, r.y));
    float f = 1.0 - max(dot(n, v), 0.0);
    float f2 = f * f;
    specular += env * vExtra * (0.25 + 0.75 * (0.04 + 0.96 * f2 * f2 * f));
#else
    specular += vExtra;  // the emission
#endif
#if FOLDED
    vec3 diffuse = iColor.rgb * vMaterial.x;
    vLight = diffuse * vLight + specular;
    vSunLight = diffuse * vSunLight + sunSpecular;
#else
    vSpecular = specular;
    vSunSpecular = sunSpecular;
#endif
#endif
#endif
}
)";

inline constexpr const char* kMeshFragment = R"(
#define LIT (KIND < 2)
#define NEEDS_POSITION (LIT && (PIXEL_LIGHTING || POINT_LIGHTS))
// Lit per vertex without a texture: the vertex stage works out the whole
// colour but for the shadow, in two parts (vLight and vSunLight).
#define FOLDED (LIT && !PIXEL_LIGHTING && !TEXTURED)
in vec2 vUv;
flat in vec4 vColor;
in float vFog;
uniform vec3 uFogColor;
uniform sampler2D uTex;
#if LIT
uniform vec3 uCameraPos;
uniform vec3 uAmbientGround;
uniform int uDirCount;
uniform vec3 uDirToLight[2];
uniform vec3 uDirColor[2];
uniform int uPointCount;
uniform vec4 uPointPosRange[4];
uniform vec3 uPointColor[4];
uniform sampler2DShadow uShadowMap;
uniform float uShadowTexel;
flat in vec4 vMaterial;
flat in vec3 vSpecColor;
flat in vec3 vExtra;
flat in vec4 vPointOn;
flat in vec2 vDirOn;
in vec3 vLight;
in vec3 vSunLight;
#if SHADOW_MODE > 0
in vec4 vShadow;
#endif
#if NEEDS_POSITION
in vec3 vWorld;
in vec3 vNormal;
#endif
#if !PIXEL_LIGHTING && !FOLDED
in vec3 vSpecular;
in vec3 vSunSpecular;
#endif
#endif
out vec4 fragColor;

#if SHADOW_MODE > 0 && LIT
// 1 lit, 0 in shadow, fading to lit towards the shadow distance.
float sunShadow() {
    vec3 p = vShadow.xyz;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    float z = p.z - 0.0015;
#if SHADOW_MODE == 1
    float s = texture(uShadowMap, vec3(p.xy, z));
#else
    // Four filtered taps 1.5 texels apart: a 4 x 4 texel footprint, smooth.
    vec2 o = vec2(0.75 * uShadowTexel);
    float s = 0.25 * (texture(uShadowMap, vec3(p.xy + vec2(-o.x, -o.y), z)) +
                      texture(uShadowMap, vec3(p.xy + vec2(o.x, -o.y), z)) +
                      texture(uShadowMap, vec3(p.xy + vec2(-o.x, o.y), z)) +
                      texture(uShadowMap, vec3(p.xy + vec2(o.x, o.y), z)));
#endif
    return mix(s, 1.0, clamp(vShadow.w, 0.0, 1.0));
}
#endif

#if LIT && PIXEL_LIGHTING
// x^p without pow: (1 - (1 - x) p / 16)^16 matches it closely near x = 1,
// where highlights live, and costs four multiplications.
float highlight(float ndh, float power) {
    float t = max(1.0 - (1.0 - ndh) * power * 0.0625, 0.0);
    t *= t;
    t *= t;
    t *= t;
    return t * t;
}
#endif

void main() {
#if KIND == 3
    float r = length(vUv - vec2(0.5)) * 2.0;
    fragColor = vec4(0.0, 0.0, 0.0, vColor.a * (1.0 - smoothstep(0.5, 1.0, r)));
#else
#if TEXTURED
    vec4 tex = texture(uTex, vUv);
    vec3 base = vColor.rgb * tex.rgb;
    float alpha = vColor.a * tex.a;
#else
    vec3 base = vColor.rgb;
    float alpha = vColor.a;
#endif
#if LIT
    vec3 diffuse = base * vMaterial.x;
#if SHADOW_MODE > 0
    float shadow = sunShadow();
#else
    float shadow = 1.0;
#endif
#if FOLDED
    vec3 color = vLight + vSunLight * shadow;
#else
    vec3 color = diffuse * (vLight + vSunLight * shadow);
#endif
#if KIND == 0 && PIXEL_LIGHTING
    color += vExtra;
#endif
#if NEEDS_POSITION
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
#endif
#if PIXEL_LIGHTING
    vec3 v = normalize(uCameraPos - vWorld);
    vec3 shine = vec3(0.0);
    for (int i = 0; i < 2; ++i) {
        if (i >= uDirCount) break;
        vec3 l = uDirToLight[i];
        float on = dot(n, l) > 0.0 ? vDirOn[i] : 0.0;
        shine += uDirColor[i] * (on * highlight(max(dot(n, normalize(l + v)), 0.0), vMaterial.y) *
                                (i == 0 ? shadow : 1.0));
    }
#elif !FOLDED
    color += vSpecular + vSunSpecular * shadow;
#endif
#if POINT_LIGHTS
    for (int i = 0; i < 4; ++i) {
        if (i >= uPointCount) break;
        vec3 d = uPointPosRange[i].xyz - vWorld;
        float len = length(d);
        float att = clamp(1.0 - len / uPointPosRange[i].w, 0.0, 1.0);
        att *= att * vPointOn[i];
        vec3 l = d / max(len, 1e-5);
        float ndl = max(dot(n, l), 0.0);
        color += diffuse * (ndl * att) * uPointColor[i];
#if PIXEL_LIGHTING
        shine += uPointColor[i] * (att * highlight(max(dot(n, normalize(l + v)), 0.0), vMaterial.y));
#endif
    }
#endif
#if PIXEL_LIGHTING
    color += vSpecColor * (shine * vMaterial.z);
#if KIND == 1
    // A simple environment: the sky above the horizon, the ground below,
    // tinted by the reflection colour and stronger at grazing angles.
    vec3 r = reflect(-v, n);
    vec3 env = mix(uAmbientGround, uFogColor, smoothstep(-0.1, 0.25, r.y));
    float f = 1.0 - max(dot(n, v), 0.0);
    float f2 = f * f;
    color += env * vExtra * (0.25 + 0.75 * (0.04 + 0.96 * f2 * f2 * f));
#endif
#endif
#else
    vec3 color = base;
#endif
    fragColor = vec4(mix(color, uFogColor, clamp(vFog, 0.0, 1.0)), alpha);
#endif
}
)";

// The sky: one triangle over the whole view at the far plane, drawn after the
// opaque meshes so it only colours what nothing covers (depth test LEQUAL
// against the cleared depth). From the horizon, in the fog's colour so far
// things sink into it, up to a deeper zenith, with a glow round the sun.
inline constexpr const char* kSkyVertex = R"(
uniform mat4 uInvViewProj;
out vec4 vFar;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = vec4(p, 1.0, 1.0);
    vFar = uInvViewProj * vec4(p, 1.0, 1.0);
}
)";

inline constexpr const char* kSkyFragment = R"(
in vec4 vFar;
uniform vec3 uCameraPos;
uniform vec3 uHorizon;
uniform vec3 uZenith;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
out vec4 fragColor;
void main() {
    vec3 d = normalize(vFar.xyz / vFar.w - uCameraPos);
    float up = clamp(d.y, 0.0, 1.0);
    vec3 c = mix(uHorizon, uZenith, pow(up, 0.55));
    float s = max(dot(d, uSunDir), 0.0);
    c += uSunColor * (0.18 * pow(s, 6.0) + 0.6 * pow(s, 300.0));
    fragColor = vec4(c, 1.0);
}
)";

inline constexpr const char* kDepthVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 3) in vec4 iM0;
layout(location = 4) in vec4 iM1;
layout(location = 5) in vec4 iM2;
layout(location = 6) in vec4 iM3;
uniform mat4 uViewProj;
void main() {
    gl_Position = uViewProj * (mat4(iM0, iM1, iM2, iM3) * vec4(aPos, 1.0));
}
)";

inline constexpr const char* kDepthFragment = R"(
out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
)";

// The edge filter over the finished 3D view: one full-screen triangle made
// from gl_VertexID. Where the brightness changes sharply it blends along the
// edge (estimated from four diagonal taps between pixels) with two or four
// more taps; elsewhere the centre tap stands. Nine bilinear taps a pixel: far
// cheaper on a software rasterizer than shading every pixel at several
// samples.
inline constexpr const char* kEdgeFilterVertex = R"(
out vec2 vUv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

inline constexpr const char* kEdgeFilterFragment = R"(
in vec2 vUv;
uniform sampler2D uScene;
uniform vec2 uTexel;  // one pixel in texture coordinates
out vec4 fragColor;
float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
void main() {
    vec3 m = texture(uScene, vUv).rgb;
    float nw = luma(texture(uScene, vUv + vec2(-0.5, -0.5) * uTexel).rgb);
    float ne = luma(texture(uScene, vUv + vec2(0.5, -0.5) * uTexel).rgb);
    float sw = luma(texture(uScene, vUv + vec2(-0.5, 0.5) * uTexel).rgb);
    float se = luma(texture(uScene, vUv + vec2(0.5, 0.5) * uTexel).rgb);
    float lm = luma(m);
    float lo = min(lm, min(min(nw, ne), min(sw, se)));
    float hi = max(lm, max(max(nw, ne), max(sw, se)));
    vec2 dir = vec2(-((nw + ne) - (sw + se)), (nw + sw) - (ne + se));
    float reduce = max((nw + ne + sw + se) * (0.25 / 8.0), 1.0 / 128.0);
    float scale = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
    dir = clamp(dir * scale, vec2(-8.0), vec2(8.0)) * uTexel;
    vec3 a = 0.5 * (texture(uScene, vUv + dir * (1.0 / 3.0 - 0.5)).rgb +
                    texture(uScene, vUv + dir * (2.0 / 3.0 - 0.5)).rgb);
    vec3 b = a * 0.5 + 0.25 * (texture(uScene, vUv - dir * 0.5).rgb +
                               texture(uScene, vUv + dir * 0.5).rgb);
    float lb = luma(b);
    vec3 edge = (lb < lo || lb > hi) ? a : b;
    // Flat areas keep their own pixel: no blur where there is no edge.
    fragColor = vec4(hi - lo < max(1.0 / 24.0, hi * 0.125) ? m : edge, 1.0);
}
)";

// UI: screen-space triangles with a premultiplied colour, textured by the
// sprite (unit 0) or, for glyphs (aGlyph 1), by the glyph atlas's red channel
// as coverage (unit 1). Both are read so that sprites and the texts between
// them go in one draw: a draw call costs a software rasterizer far more than a
// second texture read over the few pixels the UI covers.
inline constexpr const char* kUiVertex = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in float aGlyph;
uniform vec2 uScreen;
out vec2 vUv;
flat out vec4 vColor;
flat out float vGlyph;
void main() {
    vUv = aUv;
    vColor = vec4(aColor.rgb * aColor.a, aColor.a);
    vGlyph = aGlyph;
    gl_Position = vec4(aPos.x / uScreen.x * 2.0 - 1.0, 1.0 - aPos.y / uScreen.y * 2.0, 0.0, 1.0);
}
)";

inline constexpr const char* kUiFragment = R"(
in vec2 vUv;
flat in vec4 vColor;
flat in float vGlyph;
uniform sampler2D uTex;
uniform sampler2D uGlyphs;
out vec4 fragColor;
void main() {
    vec4 t = texture(uTex, vUv);
    float coverage = texture(uGlyphs, vUv).r;
    fragColor = vGlyph > 0.5 ? vColor * coverage : vColor * t;
}
)";

}  // namespace rr::shaders
