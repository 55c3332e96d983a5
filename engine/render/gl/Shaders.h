#pragma once

// Shader sources, in the subset of GLSL 3.30 core and GLSL ES 3.00 that both
// compile (GlProgram puts the #version line in front).

namespace rr::shaders {

// Meshes, instanced. Per instance: the model matrix, the colour, material
// parameters (x glossiness, y metallic, z reflection strength, w kind: 0 lit,
// 1 reflective, 2 unlit, 3 blob shadow), extra (rgb emission or reflection
// colour, w the lights that light it as bits) and the texture's scale and offset.
inline constexpr const char* kMeshVertex = R"(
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
uniform mat4 uShadowMatrix;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
out vec4 vParams;
out vec4 vExtra;
out vec4 vShadowPos;
void main() {
    mat4 m = mat4(iM0, iM1, iM2, iM3);
    vec4 world = m * vec4(aPos, 1.0);
    // The inverse transpose of a scaled rotation, without inverting: m * S^-2.
    vec3 s2 = vec3(dot(iM0.xyz, iM0.xyz), dot(iM1.xyz, iM1.xyz), dot(iM2.xyz, iM2.xyz));
    vNormal = mat3(m) * (aNormal / max(s2, vec3(1e-12)));
    vWorld = world.xyz;
    vUv = aUv * iTexST.xy + iTexST.zw;
    vColor = iColor;
    vParams = iParams;
    vExtra = iExtra;
    vShadowPos = uShadowMatrix * world;
    gl_Position = uViewProj * world;
}
)";

// SHADOW_MODE is defined in front: 0 none, 1 one hardware-filtered tap, 2 a 3 x 3 filter.
inline constexpr const char* kMeshFragment = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
in vec4 vParams;
in vec4 vExtra;
in vec4 vShadowPos;
uniform vec3 uCameraPos;
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;
uniform int uDirCount;
uniform vec3 uDirToLight[2];
uniform vec3 uDirColor[2];
uniform int uPointCount;
uniform vec4 uPointPosRange[4];
uniform vec3 uPointColor[4];
uniform vec3 uFogColor;
uniform vec2 uFogRange;
uniform sampler2D uTex;
uniform int uHasTex;
uniform sampler2DShadow uShadowMap;
uniform float uShadowTexel;
uniform float uShadowFadeStart;
uniform float uShadowFadeEnd;
out vec4 fragColor;

#if SHADOW_MODE > 0
float shadowAt(vec3 p) {
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    float z = p.z - 0.0015;
#if SHADOW_MODE == 1
    return texture(uShadowMap, vec3(p.xy, z));
#else
    float sum = 0.0;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
            sum += texture(uShadowMap, vec3(p.xy + vec2(float(x), float(y)) * uShadowTexel, z));
    return sum / 9.0;
#endif
}
#endif

void main() {
    int kind = int(vParams.w + 0.5);
    if (kind == 3) {
        float r = length(vUv - vec2(0.5)) * 2.0;
        fragColor = vec4(0.0, 0.0, 0.0, vColor.a * (1.0 - smoothstep(0.5, 1.0, r)));
        return;
    }
    // A branch, not a select: sampling costs a software rasterizer dearly.
    vec4 tex = vec4(1.0);
    if (uHasTex != 0) tex = texture(uTex, vUv);
    vec3 base = vColor.rgb * tex.rgb;
    float alpha = vColor.a * tex.a;
    vec3 color;
    float dist = length(uCameraPos - vWorld);
    if (kind == 2) {
        color = base;
    } else {
        vec3 n = normalize(vNormal);
        if (!gl_FrontFacing) n = -n;
        vec3 v = (uCameraPos - vWorld) / max(dist, 1e-5);
        float gloss = clamp(vParams.x, 0.0, 1.0);
        float metallic = clamp(vParams.y, 0.0, 1.0);
        float specPower = exp2(gloss * 9.0 + 1.0);
        vec3 specColor = mix(vec3(0.04 + 0.3 * gloss), base, metallic);
        vec3 diffuseColor = base * (1.0 - 0.8 * metallic);
        color = diffuseColor * mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5);
        int mask = int(vExtra.w + 0.5);
        // Loops of a fixed length (unrolled by the compiler) that stop at the count.
        for (int i = 0; i < 2; ++i) {
            if (i >= uDirCount) break;
            if ((mask & (1 << i)) == 0) continue;
            vec3 l = uDirToLight[i];
            float ndl = max(dot(n, l), 0.0);
            if (ndl <= 0.0) continue;
            float lit = 1.0;
#if SHADOW_MODE > 0
            if (i == 0 && (mask & 64) != 0) {
                float s = shadowAt(vShadowPos.xyz / vShadowPos.w);
                float fade = clamp((dist - uShadowFadeStart) / (uShadowFadeEnd - uShadowFadeStart), 0.0, 1.0);
                lit = mix(s, 1.0, fade);
            }
#endif
            vec3 h = normalize(l + v);
            float spec = pow(max(dot(n, h), 0.0), specPower) * gloss;
            color += (diffuseColor * ndl + specColor * spec) * uDirColor[i] * lit;
        }
        for (int i = 0; i < 4; ++i) {
            if (i >= uPointCount) break;
            if ((mask & (4 << i)) == 0) continue;
            vec3 d = uPointPosRange[i].xyz - vWorld;
            float len = length(d);
            float att = clamp(1.0 - len / uPointPosRange[i].w, 0.0, 1.0);
            att *= att;
            if (att <= 0.0) continue;
            vec3 l = d / max(len, 1e-5);
            float ndl = max(dot(n, l), 0.0);
            vec3 h = normalize(l + v);
            float spec = pow(max(dot(n, h), 0.0), specPower) * gloss;
            color += (diffuseColor * ndl + specColor * spec) * uPointColor[i] * att;
        }
        if (kind == 1) {
            // A simple environment: the sky above the horizon, the ground below,
            // tinted by the reflection colour and stronger at grazing angles.
            vec3 r = reflect(-v, n);
            vec3 env = mix(uAmbientGround, uFogColor, smoothstep(-0.1, 0.25, r.y));
            float f = 1.0 - max(dot(n, v), 0.0);
            float f2 = f * f;
            float fresnel = 0.04 + 0.96 * f2 * f2 * f;
            color += env * vExtra.rgb * vParams.z * (0.25 + 0.75 * fresnel);
        } else {
            color += vExtra.rgb;
        }
    }
    float fog = clamp((dist - uFogRange.x) / max(uFogRange.y - uFogRange.x, 1e-3), 0.0, 1.0);
    color = mix(color, uFogColor, fog);
    fragColor = vec4(color, alpha);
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

// UI: screen-space triangles with a premultiplied colour. uAlphaOnly reads
// the texture's red channel as coverage (glyphs).
inline constexpr const char* kUiVertex = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = vec4(aColor.rgb * aColor.a, aColor.a);
    gl_Position = vec4(aPos.x / uScreen.x * 2.0 - 1.0, 1.0 - aPos.y / uScreen.y * 2.0, 0.0, 1.0);
}
)";

inline constexpr const char* kUiFragment = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
uniform int uAlphaOnly;
out vec4 fragColor;
void main() {
    vec4 t = texture(uTex, vUv);
    fragColor = uAlphaOnly != 0 ? vColor * t.r : vColor * t;
}
)";

}  // namespace rr::shaders
