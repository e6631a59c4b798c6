/*
 * Makes the scenery that hides a battle half transparent while the camera is zoomed on it. Collect
 * walks the map once and records matching nodes, each with its own override and a cloned material.
 * SetTarget names the sphere to keep visible, and each update then aims a cone from the camera at
 * it and tests the recorded spheres. A blocking node is given its clone as override and the others
 * get their own back, so the shared materials are not changed here. The recorded node pointers are
 * not owned, so the nodes must outlive the updates and resets that write through them.
 */
#include "game/SceneryFader.h"

#include "game/CameraController.h"
#include "game/Game.h"
#include "render/Material.h"
#include "render/MaterialTable.h"
#include "scene/Mesh.h"
#include "scene/SceneNode.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace {

constexpr const char* kSceneryNames[] = {
    "Tree1/Tree1",       "Tree2/Tree2",     "Tree3/Tree3",     "Crystal1/Crystal1", "Crystal2/Crystal2",
    "Crystal3/Crystal3", "Palm1/Palm1",     "Palm2/Palm2",     "Palm3/Palm3",       "Palm4/Palm4",
    "Palm5/Palm5",       "Cactus1/Cactus1", "Cactus2/Cactus2", "Cactus3/Cactus3",
};

// The cast to unsigned char matters because tolower is undefined for negative values, which UTF-8
// bytes above 127 can be as plain char.
std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

void Walk(SceneNode* node, GameSceneryFader& fader, void (*visit)(GameSceneryFader&, SceneNode*))
{
    visit(fader, node);
    for (SceneNode* child : node->children)
        Walk(child, fader, visit);
}

float HorizontalDistance(const Vec3& a, const Vec3& b)
{
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

} // namespace

// A case-blind substring match, so a longer path such as "Maps/tree1/TREE1_a" counts as well.
bool GameSceneryFader::IsSceneryName(const EngineString& name)
{
    const std::string lower = Lower(name.ToUtf8());
    for (const char* s : kSceneryNames)
        if (lower.find(Lower(s)) != std::string::npos)
            return true;
    return false;
}

void GameSceneryFader::Record(SceneNode* node)
{
    // Once the table is full, further scenery is skipped and simply stays opaque.
    if (count_ >= kMaxEntries || !IsSceneryName(node->GetName()))
        return;
    Entry& e = entries_[count_++];
    e.node = node;
    e.ownOverride = node->materialOverride;
    e.ownMaterial = node->materialOverride ? node->materialOverride : node->GetMaterialIndex();
    // With neither an override nor a node material, the first batch's material stands in as the
    // source of the clone.
    if (!e.ownMaterial)
        if (const Mesh* mesh = GetNodeMesh(node))
            if (mesh->BatchCount() > 0 && mesh->Batch(0))
                e.ownMaterial = mesh->Batch(0)->material;
    // A zero here makes UpdateFrom keep the node on its own look.
    e.fadedMaterial = e.ownMaterial ? CloneMaterialByIndex(e.ownMaterial) : 0;
    if (const BoundingBox* box = GetNodeBounds(node)) {
        e.centre = TransformPoint(node->world, box->Centre());
        Vec3 diagonal;
        box->max.Sub(box->min, diagonal);
        e.radius = diagonal.Length() * 0.5f;
    } else {
        e.centre = Vec3(node->world.row[3].x, node->world.row[3].y, node->world.row[3].z);
        e.radius = 0.0f;
    }
}

void GameSceneryFader::Collect(SceneNode* map)
{
    scene_ = map;
    if (!map)
        return;
    Walk(map, *this, [](GameSceneryFader& f, SceneNode* n) { f.Record(n); });
}

void GameSceneryFader::SetTarget(const Vec3& point, float radius)
{
    enabled_ = true;
    target_ = point;
    targetRadius_ = radius;
}

void GameSceneryFader::ShowOwn(Entry& e)
{
    e.node->materialOverride = e.ownOverride;
}

// The entries are kept, so a later target and update can fade the same nodes again without a new
// Collect.
void GameSceneryFader::Reset()
{
    enabled_ = false;
    for (int i = 0; i < count_ && entries_[i].node; ++i)
        ShowOwn(entries_[i]);
}

void GameSceneryFader::Update()
{
    if (game_ && game_->GetCameraController())
        UpdateFrom(game_->GetCameraController()->GetPose());
}

// Scenery farther from the camera than the target, measured on the ground plane, or outside the
// cone cannot hide the fight and gives 1. Otherwise the cubed downward tilt sets the factor: a
// level view gives 0.5, a forward y of -0.5 gives 0.5 + 0.5 * 0.125 = 0.5625, and straight down
// gives 1.
float GameSceneryFader::FadeFactor(const Matrix4& camera, const Vec3& centre, float radius) const
{
    const Vec3 c(camera.row[3].x, camera.row[3].y, camera.row[3].z);
    if (HorizontalDistance(target_, c) < HorizontalDistance(centre, c) ||
        !cone_.TouchesSphere(centre, radius))
        return 1.0f;
    const float m = -camera.row[2].y;
    return 0.5f + 0.5f * std::clamp(m * m * m, 0.0f, 1.0f);
}

void GameSceneryFader::UpdateFrom(const Matrix4& camera)
{
    const Vec3 c(camera.row[3].x, camera.row[3].y, camera.row[3].z);
    Vec3 d;
    target_.Sub(c, d);
    distance_ = d.Length();
    // A target at the camera itself has no direction to look along: nothing is in the way.
    if (!(distance_ > 1e-6f)) {
        for (int i = 0; i < count_ && entries_[i].node; ++i)
            ShowOwn(entries_[i]);
        return;
    }
    d.DivideInPlace(distance_);
    Matrix4 frame;
    frame.SetIdentity();
    frame.SetFromDirection(d);
    frame.row[3] = Vec3(c.x, c.y, c.z, 1.0f);
    cone_.SetFrame(frame);
    cone_.SetRange(distance_);
    // The angle from the cone's axis to the target's rim, turned from radians to degrees: radius
    // 10 at distance 10 gives 45.
    cone_.SetAngle(std::atan(targetRadius_ / distance_) * 57.29578f);
    for (int i = 0; i < count_ && entries_[i].node; ++i) {
        Entry& e = entries_[i];
        const float f = FadeFactor(camera, e.centre, e.radius);
        Material* own = GetMaterial(e.ownMaterial);
        Material* faded = GetMaterial(e.fadedMaterial);
        if (f >= 1.0f || f < 0.0f || !own || !faded || !e.fadedMaterial) {
            ShowOwn(e);
            continue;
        }
        // Copied afresh on each update, so the clone follows changes to the original and last
        // update's alpha does not build up.
        for (int layer = 0; layer < Material::ColourLayers; ++layer)
            faded->colours[layer] = own->colours[layer];
        faded->colours[0].a = f;
        // Only the top byte, the alpha, is replaced: a factor of 0.5625 becomes 143.
        faded->diffuseColour = (own->diffuseColour & 0x00FFFFFFu) | (ArgbColour(uint8_t(f * 255.0f)) << 24);
        faded->SetBlendMode(3);
        faded->SetAlphaMode(2);
        faded->SetFlags(own->GetFlags() | MaterialForceDepthWrite);
        e.node->materialOverride = e.fadedMaterial;
    }
}
