// "tolvane3.jpg": a ray-marched still life at the end of the day: a copper sphere ringed by a
// jade torus, smaller glass-smooth spheres and a stone column on rippled sand, lit by a low
// sun with soft shadows, ambient occlusion and one bounce of reflection.
//
// Sphere tracing over a signed distance field; every object's distance is exact or a lower
// bound (the sand's ripples are shallow enough that the height-field bound holds with a 0.8
// step factor).
#include <cmath>

#include "tools/assetgen/noise.h"
#include "tools/assetgen/pictures.h"

namespace tools::assetgen {

namespace {

constexpr int kWidth = 640, kHeight = 480;

struct V3 {
    float x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float length(V3 a) { return std::sqrt(dot(a, a)); }
V3 normalize(V3 a) { return a * (1.0f / length(a)); }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 reflect(V3 d, V3 n) { return d - n * (2.0f * dot(d, n)); }

enum Material { kSand, kCopper, kJade, kPearl, kRuby, kStone };

struct Hit {
    float d;
    Material m;
};

const V3 kSun = normalize({-0.8f, 0.38f, -0.25f});

float sandHeight(float x, float z) {
    // One long swell only: shorter ripples alias into a grid in the distance.
    return 0.05f * std::sin(x * 1.3f + z * 0.6f + 1.5f * std::sin(z * 0.5f));
}

Hit scene(V3 p) {
    Hit h{(p.y - sandHeight(p.x, p.z)) * 0.8f, kSand};
    auto take = [&](float d, Material m) {
        if (d < h.d) h = {d, m};
    };
    take(length(p - V3{0.0f, 1.05f, 0.0f}) - 1.0f, kCopper);
    {
        V3 q = p - V3{0.0f, 0.2f, 0.0f};
        float ring = std::sqrt(q.x * q.x + q.z * q.z) - 1.65f;
        take(std::sqrt(ring * ring + q.y * q.y) - 0.17f, kJade);
    }
    take(length(p - V3{-2.1f, 0.38f, 1.3f}) - 0.38f, kPearl);
    take(length(p - V3{2.05f, 0.45f, -0.4f}) - 0.45f, kRuby);
    take(length(p - V3{1.25f, 0.22f, 1.9f}) - 0.22f, kPearl);
    {
        // A column: a rounded cylinder standing on the sand, back left.
        V3 q = p - V3{-2.7f, 0.0f, -2.4f};
        float radial = std::sqrt(q.x * q.x + q.z * q.z) - 0.32f;
        float vertical = std::fabs(q.y - 1.6f) - 1.6f;
        float outside = std::sqrt(std::max(radial, 0.0f) * std::max(radial, 0.0f) +
                                  std::max(vertical, 0.0f) * std::max(vertical, 0.0f));
        take(std::min(std::max(radial, vertical), 0.0f) + outside - 0.03f, kStone);
    }
    return h;
}

V3 normalAt(V3 p) {
    const float e = 0.001f;
    float dx = scene(p + V3{e, 0, 0}).d - scene(p - V3{e, 0, 0}).d;
    float dy = scene(p + V3{0, e, 0}).d - scene(p - V3{0, e, 0}).d;
    float dz = scene(p + V3{0, 0, e}).d - scene(p - V3{0, 0, e}).d;
    return normalize({dx, dy, dz});
}

bool march(V3 ro, V3 rd, float maxT, float* t, Material* m) {
    float s = 0.01f;
    for (int i = 0; i < 160 && s < maxT; ++i) {
        Hit h = scene(ro + rd * s);
        if (h.d < 0.0005f * s) {
            *t = s;
            *m = h.m;
            return true;
        }
        s += h.d;
    }
    return false;
}

// Penumbra from the closest miss along the shadow ray, relative to the distance travelled.
float softShadow(V3 p, V3 dir) {
    float res = 1.0f, s = 0.02f;
    for (int i = 0; i < 64 && s < 12.0f; ++i) {
        float d = scene(p + dir * s).d;
        if (d < 0.0005f) return 0.0f;
        res = std::min(res, 10.0f * d / s);
        s += std::clamp(d, 0.02f, 0.4f);
    }
    return clamp01(res);
}

float occlusion(V3 p, V3 n) {
    float occ = 0.0f, w = 1.0f;
    for (int i = 1; i <= 5; ++i) {
        float h = 0.06f * i;
        occ += (h - scene(p + n * h).d) * w;
        w *= 0.7f;
    }
    return clamp01(1.0f - 2.5f * occ);
}

V3 skyColour(V3 rd) {
    float up = clamp01(rd.y);
    V3 horizon{0.95f, 0.62f, 0.42f}, zenith{0.08f, 0.2f, 0.6f};
    V3 c = horizon * (1.0f - std::pow(up, 0.4f)) + zenith * std::pow(up, 0.4f);
    float s = clamp01(dot(rd, kSun));
    c = c + V3{1.0f, 0.7f, 0.4f} * (0.35f * std::pow(s, 8.0f) + 2.5f * std::pow(s, 800.0f));
    return c;
}

V3 albedo(Material m, V3 p) {
    switch (m) {
        case kSand: {
            float g = fbm(p.x * 6.0f, p.z * 6.0f, 4, 51);
            return V3{0.78f, 0.62f, 0.45f} * (0.85f + 0.3f * g);
        }
        case kCopper: return {0.75f, 0.38f, 0.2f};
        case kJade: return {0.12f, 0.5f, 0.42f};
        case kPearl: return {0.85f, 0.84f, 0.8f};
        case kRuby: return {0.6f, 0.06f, 0.12f};
        case kStone: {
            float g = fbm(p.y * 3.0f, (p.x + p.z) * 8.0f, 4, 52);
            return V3{0.7f, 0.66f, 0.6f} * (0.8f + 0.3f * g);
        }
    }
    return {0.5f, 0.5f, 0.5f};
}

float glossOf(Material m) {
    switch (m) {
        case kCopper: return 0.45f;
        case kRuby: return 0.35f;
        case kPearl: return 0.25f;
        case kJade: return 0.3f;
        default: return 0.0f;
    }
}

// Direct light only: sun with shadow, sky fill with occlusion, a warm bounce from the sand.
V3 lightSurface(V3 p, V3 n, V3 rd, Material m) {
    V3 a = albedo(m, p);
    float sun = std::max(0.0f, dot(n, kSun)) * softShadow(p + n * 0.002f, kSun);
    float ao = occlusion(p, n);
    float skyLight = (0.5f + 0.5f * n.y) * ao;
    float bounce = clamp01(-n.y * 0.5f + 0.5f) * ao * 0.3f;
    V3 light = V3{2.2f, 1.45f, 0.85f} * sun + V3{0.22f, 0.3f, 0.5f} * skyLight + V3{0.4f, 0.26f, 0.15f} * bounce;
    V3 c{a.x * light.x, a.y * light.y, a.z * light.z};
    V3 half = normalize(kSun - rd);
    float specular = std::pow(std::max(0.0f, dot(n, half)), 60.0f) * sun * (m == kSand ? 0.05f : 0.6f);
    return c + V3{1.0f, 0.85f, 0.65f} * specular;
}

V3 fogged(V3 c, V3 rd, float t) {
    float f = 1.0f - std::exp(-t * 0.012f);
    return c * (1.0f - f) + skyColour(V3{rd.x, 0.02f, rd.z}) * f;
}

V3 shade(V3 ro, V3 rd) {
    float t;
    Material m;
    if (!march(ro, rd, 60.0f, &t, &m)) return skyColour(rd);
    V3 p = ro + rd * t;
    V3 n = normalAt(p);
    V3 c = lightSurface(p, n, rd, m);
    float gloss = glossOf(m);
    if (gloss > 0.0f) {
        V3 r = reflect(rd, n);
        float fres = gloss + (1.0f - gloss) * std::pow(1.0f - std::max(0.0f, dot(n, rd * -1.0f)), 5.0f) * 0.6f;
        float rt;
        Material rm;
        V3 rc;
        if (march(p + n * 0.003f, r, 30.0f, &rt, &rm)) {
            V3 rp = p + n * 0.003f + r * rt;
            rc = fogged(lightSurface(rp, normalAt(rp), r, rm), r, rt);
        } else {
            rc = skyColour(r);
        }
        // Metal tints its reflection with its own colour; the others reflect white.
        if (m == kCopper) rc = V3{rc.x * 1.1f, rc.y * 0.65f, rc.z * 0.4f};
        c = c * (1.0f - fres) + rc * fres;
    }
    return fogged(c, rd, t);
}

}  // namespace

Image paintStillLife() {
    Image img(kWidth, kHeight, 3);
    const V3 eye{0.6f, 1.7f, 5.8f}, target{-0.1f, 0.75f, 0.0f};
    V3 forward = normalize(target - eye);
    V3 right = normalize(cross(forward, V3{0, 1, 0}));
    V3 up = cross(right, forward);
    const float focal = 1.9f;
    // Two samples per pixel on a diagonal: enough to take the stairs off the silhouettes.
    const float offsets[2][2] = {{0.25f, 0.25f}, {0.75f, 0.75f}};
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            V3 sum{0, 0, 0};
            for (const auto& o : offsets) {
                float sx = (2.0f * (x + o[0]) - kWidth) / kHeight;
                float sy = (kHeight - 2.0f * (y + o[1])) / kHeight;
                V3 rd = normalize(forward * focal + right * sx + up * sy);
                sum = sum + shade(eye, rd);
            }
            V3 c = sum * 0.5f;
            // A filmic curve (toe and shoulder), then display gamma.
            auto tone = [](float v) {
                v *= 0.8f;
                float f = (v * (2.51f * v + 0.03f)) / (v * (2.43f * v + 0.59f) + 0.14f);
                return std::pow(clamp01(f), 1.0f / 2.2f);
            };
            float u = (x + 0.5f) / kWidth - 0.5f, v = (y + 0.5f) / kHeight - 0.5f;
            float vignette = 1.0f - 0.35f * (u * u + v * v);
            img.set(x, y, Rgb{tone(c.x), tone(c.y), tone(c.z)} * vignette);
        }
    }
    return img;
}

}  // namespace tools::assetgen
