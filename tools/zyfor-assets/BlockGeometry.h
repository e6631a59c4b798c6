// A text geometry (the mesh commands' format) built from flat polygons, blocks and prisms whose
// faces turn their fronts outwards, whatever order the corners come in. The asset tool draws its
// demo models with it; the same calls give the same text.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/MathTypes.h"

class BlockGeometry
{
public:
    // Every vertex made from here on hangs on this bone with its whole weight (a skinned mesh);
    // below 0, vertices carry no weights.
    void SetBone(int bone) { bone_ = bone; }

    // A flat polygon (a fan over its corners) whose front faces `outward`; no material: the
    // mesh's default.
    void Polygon(const std::vector<Vec3>& corners, const Vec3& outward, const char* material, bool uv = false)
    {
        std::vector<int> ids;
        for (const Vec3& p : corners)
            ids.push_back(Vertex(p));
        for (size_t k = 1; k + 1 < corners.size(); ++k)
            Face(ids, corners, 0, k, k + 1, outward, material, uv);
    }
    // Both sides of a flat polygon, for thin parts seen from either side.
    void TwoSided(const std::vector<Vec3>& corners, const char* material)
    {
        Polygon(corners, Vec3(0, 1, 0), material, true);
        Polygon(corners, Vec3(0, -1, 0), material, true);
    }
    // An axis-aligned block standing on its minimum y (no bottom face unless asked).
    void Box(const Vec3& lo, const Vec3& hi, const char* material, const char* top = nullptr,
             bool bottom = false)
    {
        const float x0 = lo.x, y0 = lo.y, z0 = lo.z, x1 = hi.x, y1 = hi.y, z1 = hi.z;
        Polygon({{x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}}, Vec3(0, 1, 0),
                top ? top : material);
        Polygon({{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}}, Vec3(0, 0, -1), material);
        Polygon({{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}}, Vec3(0, 0, 1), material);
        Polygon({{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}}, Vec3(-1, 0, 0), material);
        Polygon({{x1, y0, z0}, {x1, y0, z1}, {x1, y1, z1}, {x1, y1, z0}}, Vec3(1, 0, 0), material);
        if (bottom)
            Polygon({{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}}, Vec3(0, -1, 0), material);
    }
    // An upright prism of `sides` faces around (x, z), with a top.
    void Prism(float x, float z, float radius, int sides, float y0, float y1, const char* material,
               const char* top = nullptr)
    {
        std::vector<Vec3> cap;
        for (int k = 0; k < sides; ++k) {
            const float a0 = 6.2831853f * float(k) / float(sides),
                        a1 = 6.2831853f * float(k + 1) / float(sides);
            const Vec3 p0(x + radius * std::cos(a0), 0, z + radius * std::sin(a0));
            const Vec3 p1(x + radius * std::cos(a1), 0, z + radius * std::sin(a1));
            const Vec3 mid((p0.x + p1.x) * 0.5f - x, 0, (p0.z + p1.z) * 0.5f - z);
            Polygon({{p0.x, y0, p0.z}, {p1.x, y0, p1.z}, {p1.x, y1, p1.z}, {p0.x, y1, p0.z}}, mid, material);
            cap.push_back(Vec3(p0.x, y1, p0.z));
        }
        Polygon(cap, Vec3(0, 1, 0), top ? top : material);
    }
    // A prism of `sides` faces lying along Z around (x, y), from z0 to z1, with both ends.
    void Tube(float x, float y, float radius, int sides, float z0, float z1, const char* material)
    {
        std::vector<Vec3> front, back;
        for (int k = 0; k < sides; ++k) {
            const float a0 = 6.2831853f * float(k) / float(sides),
                        a1 = 6.2831853f * float(k + 1) / float(sides);
            const Vec3 p0(x + radius * std::cos(a0), y + radius * std::sin(a0), 0);
            const Vec3 p1(x + radius * std::cos(a1), y + radius * std::sin(a1), 0);
            const Vec3 mid((p0.x + p1.x) * 0.5f - x, (p0.y + p1.y) * 0.5f - y, 0);
            Polygon({{p0.x, p0.y, z0}, {p1.x, p1.y, z0}, {p1.x, p1.y, z1}, {p0.x, p0.y, z1}}, mid, material);
            front.push_back(Vec3(p0.x, p0.y, z0));
            back.push_back(Vec3(p0.x, p0.y, z1));
        }
        Polygon(front, Vec3(0, 0, z0 < z1 ? -1.0f : 1.0f), material);
        Polygon(back, Vec3(0, 0, z0 < z1 ? 1.0f : -1.0f), material);
    }
    const std::string& Text() const { return text_; }

private:
    int Vertex(const Vec3& p)
    {
        char line[96];
        std::snprintf(line, sizeof line, "v %.4f %.4f %.4f\n", double(p.x), double(p.y), double(p.z));
        text_ += line;
        if (bone_ >= 0)
            text_ += "w " + std::to_string(bone_) + " 255\n";
        return count_++;
    }
    void Face(const std::vector<int>& ids, const std::vector<Vec3>& p, size_t a, size_t b, size_t c,
              const Vec3& outward, const char* material, bool uv)
    {
        const Vec3 u = p[b] - p[a], v = p[c] - p[a];
        const Vec3 n(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
        if (n.x * outward.x + n.y * outward.y + n.z * outward.z < 0)
            std::swap(b, c);
        text_ += "f " + std::to_string(ids[a]) + " " + std::to_string(ids[b]) + " " + std::to_string(ids[c]);
        if (material) {
            // A name with a space is written in quotes.
            const std::string name = material;
            text_ += name.find(' ') == std::string::npos ? " m " + name : " m \"" + name + "\"";
        }
        if (uv) {
            // The spanner's texture spans its 0.2 x 0.1 extent.
            char coords[128];
            auto u0 = [](const Vec3& q) { return double((q.x + 0.1f) / 0.2f); };
            auto v0 = [](const Vec3& q) { return double((q.z + 0.05f) / 0.1f); };
            std::snprintf(coords, sizeof coords, " uv %.4f %.4f %.4f %.4f %.4f %.4f", u0(p[a]), v0(p[a]),
                          u0(p[b]), v0(p[b]), u0(p[c]), v0(p[c]));
            text_ += coords;
        }
        text_ += "\n";
    }

    std::string text_;
    int count_ = 0;
    int bone_ = -1;
};
