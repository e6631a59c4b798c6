// The unit set: block models drawn in code, a posed skeleton for the soldiers, their materials
// and the particle effects.
#include "tools/zyfor-assets/UnitModels.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

#include "core/MathTypes.h"
#include "scene/Mesh.h"
#include "tools/zyfor-assets/BlockGeometry.h"
#include "tools/zyfor-assets/MaterialList.h"
#include "tools/zyfor-assets/MeshCommands.h"
#include "tools/zyfor-assets/MtlWriter.h"
#include "tools/zyfor-assets/SceneCommands.h"

namespace {

// Part materials shared by every model; none of their names holds a tint name.
constexpr const char* kDark = "Units/Parts/Dark";
constexpr const char* kMetal = "Units/Parts/Metal";
constexpr const char* kSkin = "Units/Parts/Skin";
constexpr const char* kGlass = "Units/Parts/Glass";
constexpr const char* kRotor = "Units/Parts/Rotor";
constexpr const char* kStone = "Units/Parts/Stone";

// These names repeat the constants above by hand. The models use the constants, while the material
// files come from this text, so a rename must touch both or the meshes name a material the set
// does not write.
constexpr const char* kPartMaterials = "Units/Parts/Dark  JUSTCOL 1 colour0=0.18,0.18,0.2,1\n"
                                       "Units/Parts/Metal JUSTCOL 2 colour0=0.35,0.36,0.4,1 power=30\n"
                                       "Units/Parts/Skin  JUSTCOL 1 colour0=0.85,0.68,0.52,1\n"
                                       "Units/Parts/Glass JUSTCOL 2 colour0=0.35,0.55,0.75,1 power=40\n"
                                       "Units/Parts/Rotor JUSTCOL 1 colour0=0.12,0.12,0.12,1\n"
                                       "Units/Parts/Stone JUSTCOL 1 colour0=0.55,0.53,0.5,1\n";

// The files of one model: its meshes and its scene.
struct ModelFiles
{
    // Names are paths without an extension. The scene text refers to its meshes by the same names,
    // so both sides have to be changed together.
    std::vector<std::pair<std::string, std::string>> meshes; // name, text geometry
    std::string scene;                                       // tree description
};

// Fixed notation with four decimals, so a value is good to 0.00005 model units and never comes out
// with an exponent, which keeps the written text the same from run to run.
std::string Num(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", double(v));
    return text;
}

// The offset counts from the parent node, not from the model's origin: a gun below a turret is
// placed in the turret's own space.
std::string At(float x, float y, float z)
{
    return "at " + Num(x) + " " + Num(y) + " " + Num(z);
}

// ---- Soldiers ------------------------------------------------------------------------------

// A 3x4 transform in the engine's row-vector convention: p' = p.x X + p.y Y + p.z Z + T.
struct Affine
{
    // Rows 0 to 2 are where the X, Y and Z axes end up, row 3 is the shift. The defaults make the
    // identity, which the figure's fixed bone 0 relies on.
    Vec3 r[4] = {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1), Vec3(0, 0, 0)};
};

// Applies the three axis rows only and leaves out the shift, so it suits directions; Then adds the
// shift itself for the one row that is a position.
Vec3 Turn(const Affine& m, const Vec3& v)
{
    return Vec3(v.x * m.r[0].x + v.y * m.r[1].x + v.z * m.r[2].x,
                v.x * m.r[0].y + v.y * m.r[1].y + v.z * m.r[2].y,
                v.x * m.r[0].z + v.y * m.r[1].z + v.z * m.r[2].z);
}

// a first, then b.
Affine Then(const Affine& a, const Affine& b)
{
    Affine c;
    for (int i = 0; i < 3; ++i)
        c.r[i] = Turn(b, a.r[i]);
    // The first shift is itself turned by b before b's own shift is added. Leaving out that turn
    // would break Around, whose first step is a pure shift that must be carried through the
    // rotation.
    c.r[3] = Turn(b, a.r[3]) + b.r[3];
    return c;
}

Affine Move(float x, float y, float z)
{
    Affine m;
    m.r[3] = Vec3(x, y, z);
    return m;
}

// Positive angles turn Y towards Z for axis 0, Z towards X for axis 1 and X towards Y for any
// other value. With row vectors each row is an image of an axis, so swapping the signs of the
// sines reverses every pose.
Affine Rotate(int axis, float degrees)
{
    const float a = degrees * 0.017453292f, c = std::cos(a), s = std::sin(a);
    Affine m;
    if (axis == 0)
        m.r[1] = Vec3(0, c, s), m.r[2] = Vec3(0, -s, c);
    else if (axis == 1)
        m.r[0] = Vec3(c, 0, -s), m.r[2] = Vec3(s, 0, c);
    else
        m.r[0] = Vec3(c, s, 0), m.r[1] = Vec3(-s, c, 0);
    return m;
}

// Shifts the pivot to the origin, turns, and shifts back, so the pivot itself stays put. For the
// hip at y = 0.14 the point goes to 0, is unmoved by the turn, and returns to 0.14.
Affine Around(const Vec3& pivot, const Affine& turn)
{
    return Then(Then(Move(-pivot.x, -pivot.y, -pivot.z), turn), Move(pivot.x, pivot.y, pivot.z));
}

// One animation frame of a soldier: lift, forward lean and twist of the torso, the weapon arm
// raised forward, a fall sideways about the feet, a uniform shrink.
struct Pose
{
    // Lift is in model units, the four middle values are degrees, and scale is a factor with 1 for
    // full size. The arm hangs at 0, points ahead at 90 and is overhead at 180. A positive twist
    // turns the front towards -x, and a positive fall tips the head to -x, away from the weapon
    // arm.
    float lift, lean, twist, arm, fall, scale;
};

// Frames 0 .. kInfantryFrameCount - 1; the animation text's keys name them.
constexpr Pose kPoses[kInfantryFrameCount] = {
    {0, 0, 0, 0, 0, 1},          // 0 stand
    {0.005f, 3, 0, 2, 0, 1},     // 1 idle, breathing in
    {0, -2, 0, -2, 0, 1},        // 2 idle, breathing out
    {0, 0, 25, 0, 0, 1},         // 3 bored: looking left
    {0, 0, -25, 0, 0, 1},        // 4 bored: looking right
    {0, 5, 0, 60, 0, 1},         // 5 bored: arm up
    {0.012f, 15, 0, 15, 0, 1},   // 6 run
    {-0.008f, 15, 5, 5, 0, 1},   // 7 run
    {0.012f, 15, 0, 15, 0, 1},   // 8 run
    {-0.008f, 15, -5, 5, 0, 1},  // 9 run
    {0, 6, 0, -8, 0, 1},         // 10 aim
    {0, -6, 0, 12, 0, 1},        // 11 shot recoil
    {-0.06f, 30, 0, -10, 0, 1},  // 12 down, kneeling
    {-0.03f, 15, 0, -5, 0, 1},   // 13 halfway up
    {0, -20, 0, 30, 0, 1},       // 14 hit
    {-0.08f, 40, 0, -40, 0, 1},  // 15 cowering
    {0, -10, 0, 30, 30, 1},      // 16 falling
    {0, -15, 0, 50, 60, 1},      // 17 falling
    {0, -15, 0, 60, 88, 1},      // 18 lying
    {0.04f, -5, 0, 150, 0, 1},   // 19 cheering, up
    {0, 0, 0, 120, 0, 1},        // 20 cheering, down
    {-0.02f, 35, 0, -20, 0, 1},  // 21 slumped
    {0.08f, 10, 0, 40, 0, 1},    // 22 jump
    {0, 10, 0, 60, 0, 1},        // 23 reaching forward
    {0.05f, 0, 0, 170, 0, 0.4f}, // 24 jumping in, small
    {0, -10, 0, 160, 0, 1},      // 25 wind-up
    {0, 15, 0, 60, 0, 1},        // 26 throw
    {0.03f, 10, 0, 90, 0, 1},    // 27 climbing
    {0, 0, 0, 170, 0, 1},        // 28 hanging
    {-0.05f, 0, 0, 20, 0, 1},    // 29 seated
    {0.02f, -5, 0, 170, 0, 1},   // 30 fist up
};

// Both the seam between leg and torso boxes and the pivot of the lean. One constant serves both,
// so the torso bends where the boxes meet.
constexpr float kHip = 0.14f;
// Top of both arm boxes and the pivot of the weapon arm; if the two differed, a raised arm would
// come away from the shoulder.
constexpr float kShoulder = 0.27f;

// The three moving bones of a pose: legs, torso, arm.
void PoseBones(const Pose& p, Affine out[3])
{
    // The fall turns about the feet at the origin before the lift is added, so the lift stays
    // vertical even when the soldier lies on his side.
    const Affine legs = Then(Rotate(2, p.fall), Move(0, p.lift, 0));
    const Affine shrink = [&] {
        Affine m;
        m.r[0] = Vec3(p.scale, 0, 0), m.r[1] = Vec3(0, p.scale, 0), m.r[2] = Vec3(0, 0, p.scale);
        return m;
    }();
    // Shrinking comes first and is about the origin, so the feet stay the fixed point and the lift
    // is not scaled: frame 24 is 0.4 of full size but still rises the whole 0.05.
    out[0] = Then(shrink, legs);
    // A forward lean tips the torso's top towards -z, the facing of every model.
    out[1] = Then(Around(Vec3(0, kHip, 0), Then(Rotate(1, p.twist), Rotate(0, -p.lean))), out[0]);
    // Built from the outside in: the arm turns about the shoulder in its rest place, then takes on
    // the torso's whole motion, which already contains the legs'. Each result is therefore a full
    // placement in model space and not one relative to the parent bone. The angle is positive
    // here, since a hanging arm swings towards -z that way, while the torso needs a negative one
    // to tip its top to the same side.
    out[2] = Then(Around(Vec3(0, kShoulder, 0), Rotate(0, p.arm)), out[1]);
}

// Writes twelve numbers, the three axis rows and then the shift, in the order Affine stores them.
std::string FrameLine(const Affine& m)
{
    std::string line = "frame";
    for (const Vec3& row : m.r)
        line += " " + Num(row.x) + " " + Num(row.y) + " " + Num(row.z);
    return line + "\n";
}

// What sets one soldier apart: its proportions, headgear and kit.
struct Soldier
{
    const char* folder;
    const char* tint;     // material name as the unit asks for it
    // Has two uses: it is the name of the scene node and the key by which WeaponGeometry picks a
    // shape.
    const char* weapon;   // part node on the arm, or null
    // Arms, pack, shoulder plates and the weapon's place are all worked out from this, so a
    // broader soldier needs no other change.
    float width;          // half width of the torso
    const char* headgear; // "helmet", "cap", "hood", "beret", "bare"
    bool pack;            // a pack on the back
    bool shoulders;       // broad armoured shoulders
};

const Soldier kSoldiers[] = {
    {"Trooper", "standardmaterial", "bazooka", 0.07f, "helmet", false, false},
    {"Engineer", "standardmaterial", nullptr, 0.07f, "cap", true, false},
    {"Sniper", "standardmaterial", "sniper_rifle", 0.06f, "hood", false, false},
    {"Grenadier", "grenadier", "grenade", 0.075f, "helmet", true, false},
    {"Grunt", "standardmaterial", "rifle_rifle", 0.07f, "beret", false, false},
    {"Generalisimo", "genralisimo", "pistol", 0.075f, "cap", false, true},
    {"SuperSoldier", "standardmaterial", "cannon", 0.09f, "helmet", true, true},
};

// Produces the mesh text in two parts: the boxes, each tied to the bone set before it, then the
// four bones with a frame for each pose. The boxes are drawn in the rest position, and the frames
// move them from there.
std::string FigureGeometry(const Soldier& s, const std::string& tint)
{
    BlockGeometry g;
    const char* t = tint.c_str();
    const float w = s.width;
    // Bone numbers follow the order of the text below: 1 legs, 2 torso, 3 weapon arm. SetBone
    // holds for the boxes after it, so a box moved past the next call would swing with another
    // limb.
    g.SetBone(1);
    g.Box(Vec3(-w + 0.005f, 0, -0.03f), Vec3(-0.01f, kHip, 0.03f), t, nullptr, true);
    g.Box(Vec3(0.01f, 0, -0.03f), Vec3(w - 0.005f, kHip, 0.03f), t, nullptr, true);
    g.Box(Vec3(-w + 0.005f, 0, -0.045f), Vec3(w - 0.005f, 0.02f, 0.03f), kDark); // boots
    g.SetBone(2);
    g.Box(Vec3(-w, kHip, -0.04f), Vec3(w, 0.3f, 0.04f), t);
    g.Box(Vec3(-0.035f, 0.3f, -0.035f), Vec3(0.035f, 0.37f, 0.035f), kSkin);
    const std::string gear = s.headgear;
    // A name that matches none of these, such as "bare", simply leaves the head uncovered.
    if (gear == "helmet")
        g.Prism(0, 0, 0.045f, 8, 0.35f, 0.39f, kDark);
    else if (gear == "cap")
        g.Box(Vec3(-0.04f, 0.36f, -0.06f), Vec3(0.04f, 0.39f, 0.04f), kDark);
    else if (gear == "hood")
        g.Box(Vec3(-0.04f, 0.32f, -0.02f), Vec3(0.04f, 0.39f, 0.045f), t);
    else if (gear == "beret")
        g.Box(Vec3(-0.04f, 0.365f, -0.035f), Vec3(0.03f, 0.385f, 0.04f), kDark);
    if (s.pack)
        g.Box(Vec3(-w + 0.01f, 0.17f, 0.04f), Vec3(w - 0.01f, 0.28f, 0.08f), kDark);
    if (s.shoulders) {
        g.Box(Vec3(-w - 0.03f, 0.26f, -0.04f), Vec3(-w, 0.3f, 0.04f), kMetal);
        g.Box(Vec3(w, 0.26f, -0.04f), Vec3(w + 0.03f, 0.3f, 0.04f), kMetal);
    }
    // Belongs to the torso bone, so this arm leans and twists with the body but does not follow
    // the pose's arm angle.
    g.Box(Vec3(-w - 0.03f, 0.17f, -0.02f), Vec3(-w, kShoulder, 0.02f), kSkin); // the other arm
    g.SetBone(3);
    // The weapon arm is on the +x side, from the shoulder down to 0.17; SoldierModel places the
    // weapon near its lower end, so the two go together.
    g.Box(Vec3(w, 0.17f, -0.02f), Vec3(w + 0.035f, kShoulder, 0.02f), kSkin);
    std::string text = g.Text();
    // Bone 0 stands alone (a parent of 0 marks a root): the legs are the root, the torso hangs
    // on them and the arm on the torso. Every frame is the bone's whole placement.
    std::string bones[4] = {"bone -1\n", "bone 0\n", "bone 1\n", "bone 2\n"};
    // Each pose adds one frame to each bone, so the four lists stay equally long and a frame
    // number means the same pose in all of them. If the frame count were raised without a new row
    // in the table, the missing pose would be all zeros, and its scale of 0 would shrink the
    // figure to a point.
    for (const Pose& p : kPoses) {
        Affine posed[3];
        PoseBones(p, posed);
        // Bone 0 never moves, but still gets a frame for each pose to keep step with the others.
        bones[0] += FrameLine(Affine());
        for (int b = 0; b < 3; ++b)
            bones[b + 1] += FrameLine(posed[b]);
    }
    for (const std::string& b : bones)
        text += b;
    return text;
}

// The weapon, held in the hand pointing forward (-z), on the arm bone.
std::string WeaponGeometry(const std::string& weapon)
{
    // Shapes are drawn around their own origin, the grip, since the scene node carries them to the
    // hand. Parts at negative z lie ahead of the hand and parts at positive z behind it.
    BlockGeometry g;
    if (weapon == "bazooka") {
        // Reaches 0.25 ahead of the hand and 0.12 behind it.
        g.Tube(0, 0, 0.022f, 8, 0.12f, -0.25f, kDark);
    } else if (weapon == "sniper_rifle") {
        g.Box(Vec3(-0.008f, -0.01f, -0.38f), Vec3(0.008f, 0.01f, 0.08f), kDark);
        g.Box(Vec3(-0.01f, 0.01f, -0.05f), Vec3(0.01f, 0.03f, 0.05f), kGlass);
    } else if (weapon == "rifle_rifle") {
        g.Box(Vec3(-0.01f, -0.012f, -0.26f), Vec3(0.01f, 0.012f, 0.08f), kDark);
    } else if (weapon == "grenade") {
        g.Prism(0, 0, 0.022f, 6, -0.02f, 0.025f, kMetal);
    } else if (weapon == "pistol") {
        g.Box(Vec3(-0.008f, -0.01f, -0.1f), Vec3(0.008f, 0.015f, 0.01f), kMetal);
    } else {
        // Any name not listed above ends here; in the table that is "cannon". A new weapon without
        // a branch of its own would get this heavy block too.
        g.Box(Vec3(-0.025f, -0.025f, -0.3f), Vec3(0.025f, 0.025f, 0.1f), kMetal);
    }
    return g.Text();
}

ModelFiles SoldierModel(const Soldier& s)
{
    const std::string folder = std::string("Units/") + s.folder;
    // The tint's path is made once and handed to the figure; BuildUnitAssets puts together the
    // same path from the same two fields for the material file, so the joining must stay alike in
    // both.
    const std::string tint = folder + "/" + s.tint;
    ModelFiles m;
    m.meshes.push_back({folder + "/Figure", FigureGeometry(s, tint)});
    m.scene = "node animatedmesh " + folder + "/Unit\n  mesh " + folder + "/Figure\n";
    // Without a weapon the model is the figure alone, with no child node and no second mesh, as
    // for the Engineer.
    if (s.weapon) {
        const std::string weapon = s.weapon;
        const std::string mesh =
            folder + "/" + (weapon == "grenade" ? std::string("Grenade") : std::string("Weapon"));
        // Only the grenade gets a mesh name of its own, the others share "Weapon"; there is no
        // clash because the soldier's folder comes before it.
        m.meshes.push_back({mesh, WeaponGeometry(weapon)});
        // In the hand at the end of the arm (bone 3: attachment 4).
        m.scene += "  node mesh " + weapon + "\n    mesh " + mesh + "\n    bone 4\n    " +
                   At(s.width + 0.02f, 0.18f, -0.02f) + "\n";
    }
    return m;
}

// ---- Vehicles and ships ----------------------------------------------------------------------

// A turreted hull: the root's mesh is the hull; the turret, with the gun below it, and the two
// track or wheel nodes are its children.
struct Rig
{
    const char* folder;
    const char* tint;
    // This and the other part names go into the scene as node names letter for letter, so the
    // spellings in the table are what the finished file holds.
    const char* turret;
    const char* gun;  // null: the turret is the launcher itself
    const char* left; // null: a ship, no tracks
    const char* right;
    // Half sizes: a hull spans twice these in x and z. The top is a height, and it is also where
    // the turret's node is placed.
    float halfWidth, halfLength, hullTop; // hull block
    float turretRadius, turretHeight;
    float gunLength, gunRadius;
    // RigModel lays out one barrel in the middle or two side by side; the table keeps to 0, 1 or
    // 2, with 0 for the launcher that has no gun node.
    int guns;    // barrels side by side
    bool wheels; // wheels rather than tracks
    // Chooses the hull's shape and the turret's place. The running gear depends on the left name
    // instead, so a ship sets this and also leaves both side names null.
    bool ship;
};

const Rig kRigs[] = {
    {"LightTank", "standardmaterial", "tank_turret", "tank_barrels", "tank_wheels_left", "tank_wheels_right",
     0.13f, 0.2f, 0.12f, 0.09f, 0.06f, 0.27f, 0.014f, 1, false, false},
    {"MedTank", "Material", "tank_turret", "tank_barrrel", "tank_track_left", "tank_track_right", 0.15f,
     0.24f, 0.13f, 0.1f, 0.07f, 0.3f, 0.017f, 1, false, false},
    {"HeavyTank", "Material", "tank_turret", "tank_barrel", "tank_wheel_left", "tank_wheel_right", 0.18f,
     0.3f, 0.15f, 0.13f, 0.08f, 0.5f, 0.022f, 1, false, false},
    {"AntiAir", "standardmaterial", "antiaircraft_turret", "antiaircraft_guns", "antiaircraft_track_left",
     "antiaircraft_track_right", 0.14f, 0.22f, 0.12f, 0.08f, 0.08f, 0.27f, 0.01f, 2, false, false},
    {"Artillery", "standardmaterial", "artillery_heavy_body_turret", "artillery_heavy_missile_holder",
     "artillery_heavy_wheels_left", "artillery_heavy_body_right", 0.15f, 0.26f, 0.11f, 0.08f, 0.07f, 0.4f,
     0.025f, 1, true, false},
    {"MLRS", "standardmaterial", "artillery_gun", nullptr, "artillery_wheels_left", "artillery_wheels_right",
     0.14f, 0.25f, 0.11f, 0.1f, 0.09f, 0.0f, 0.0f, 0, true, false},
    {"Destroyer", "destoyer", "destroyer_turret", "destroyer_gun", nullptr, nullptr, 0.12f, 0.38f, 0.1f,
     0.07f, 0.06f, 0.27f, 0.015f, 1, false, true},
    {"Cruiser", "cruiser", "crusier_turret", "cruiser_gun", nullptr, nullptr, 0.15f, 0.42f, 0.12f, 0.09f,
     0.07f, 0.34f, 0.022f, 1, false, true},
    {"Aegis", "anitair boat", "antiair_turret", "antiair_guns", nullptr, nullptr, 0.13f, 0.38f, 0.1f, 0.08f,
     0.08f, 0.27f, 0.01f, 2, false, true},
};

// Tracks or wheels beside the hull, drawn around x = 0 and placed by their nodes.
std::string RunningGear(const Rig& r)
{
    BlockGeometry g;
    // Tracks stick out 0.02 beyond the hull at both ends.
    const float h = r.halfLength + 0.02f;
    if (r.wheels) {
        // Three wheels, with the outer ones at 0.6 of the length: the Artillery has h = 0.28, so
        // they sit at -0.168, 0 and 0.168, each 0.09 long.
        for (float z : {-h * 0.6f, 0.0f, h * 0.6f})
            g.Box(Vec3(-0.025f, 0.0f, z - 0.045f), Vec3(0.025f, 0.09f, z + 0.045f), kDark);
    } else {
        g.Box(Vec3(-0.035f, 0.0f, -h), Vec3(0.035f, 0.08f, h), kDark);
    }
    return g.Text();
}

ModelFiles RigModel(const Rig& r)
{
    const std::string folder = std::string("Units/") + r.folder;
    const std::string tint = folder + "/" + r.tint;
    const char* t = tint.c_str();
    ModelFiles m;
    BlockGeometry hull;
    const float w = r.halfWidth, l = r.halfLength;
    if (r.ship) {
        // The hull block stops 0.1 short of the bow, and the polygons below draw the point. For
        // the Destroyer the block starts at z = -0.28 and the tip is at -0.38. The bottom lies
        // 0.03 below the model's origin.
        hull.Box(Vec3(-w, -0.03f, -l + 0.1f), Vec3(w, r.hullTop, l), t);
        hull.Polygon({{-w, r.hullTop, -l + 0.1f}, {w, r.hullTop, -l + 0.1f}, {0, r.hullTop, -l}},
                     Vec3(0, 1, 0), t);
        // The two bow sides are mirror images with their corners listed in the same order, so they
        // wind opposite ways. The direction passed with each one says which side is the outside
        // and has to be mirrored as well.
        hull.Polygon(
            {{-w, -0.03f, -l + 0.1f}, {0, -0.03f, -l}, {0, r.hullTop, -l}, {-w, r.hullTop, -l + 0.1f}},
            Vec3(-1, 0, -1), t);
        hull.Polygon({{w, -0.03f, -l + 0.1f}, {0, -0.03f, -l}, {0, r.hullTop, -l}, {w, r.hullTop, -l + 0.1f}},
                     Vec3(1, 0, -1), t);
        hull.Box(Vec3(-w * 0.5f, r.hullTop, l * 0.2f), Vec3(w * 0.5f, r.hullTop + 0.08f, l * 0.55f), t);
        // The window band starts 0.005 ahead of the cabin's front, so the glass does not lie in
        // the same plane as the wall there.
        hull.Box(Vec3(-w * 0.5f, r.hullTop + 0.05f, l * 0.2f - 0.005f),
                 Vec3(w * 0.5f, r.hullTop + 0.07f, l * 0.55f), kGlass);
    } else {
        // Land hulls begin 0.04 above the ground, while tracks and wheels reach down to 0.
        hull.Box(Vec3(-w, 0.04f, -l), Vec3(w, r.hullTop, l), t);
        // The rear deck plate goes 0.01 into the hull and stands 0.01 above it, which keeps its
        // top clear of the hull's own top face.
        hull.Box(Vec3(-w * 0.6f, r.hullTop - 0.01f, l * 0.6f), Vec3(w * 0.6f, r.hullTop + 0.01f, l), kMetal);
    }
    m.meshes.push_back({folder + "/Hull", hull.Text()});

    BlockGeometry turret;
    if (!r.gun) {
        // The launcher: a block of tubes facing forward.
        turret.Box(Vec3(-r.turretRadius, 0, -r.turretRadius * 1.2f),
                   Vec3(r.turretRadius, r.turretHeight, 0.08f), t);
        // Spreads three tubes at -0.6, 0 and 0.6 of the radius. For the MLRS, with radius 0.1,
        // that is x = -0.06, 0 and 0.06; they run from z = -0.13 to -0.07, so their ends show 0.01
        // in front of the block's face at -0.12.
        for (int i = 0; i < 3; ++i)
            turret.Tube(-r.turretRadius * 0.6f + r.turretRadius * 0.6f * float(i), r.turretHeight * 0.5f,
                        0.02f, 6, -r.turretRadius * 1.2f - 0.01f, -r.turretRadius * 1.2f + 0.05f, kDark);
    } else {
        turret.Prism(0, 0, r.turretRadius, 8, 0, r.turretHeight, t);
    }
    m.meshes.push_back({folder + "/Turret", turret.Text()});
    // Ships carry the turret forward, clear of the cabin behind the middle: on the Destroyer it is
    // centred at z = -0.133 and the cabin starts at 0.076. Land turrets sit just behind the
    // middle.
    const float turretZ = r.ship ? -l * 0.35f : 0.02f;
    m.scene = "node mesh " + folder + "/Unit\n  mesh " + folder + "/Hull\n";
    m.scene += std::string("  node mesh ") + r.turret + "\n    mesh " + folder + "/Turret\n    " +
               At(0, r.hullTop, turretZ) + "\n";
    // The deeper indent makes the gun a child of the turret, so it turns with it. Its place is
    // therefore measured from the turret: on the HeavyTank 0.044 up and 0.078 forward, and the
    // muzzle lies 0.578 ahead of the turret's centre.
    if (r.gun) {
        BlockGeometry gun;
        for (int i = 0; i < r.guns; ++i) {
            // One barrel is centred, a pair stands 0.05 apart. Every index above 0 gets the same
            // place, so this covers two barrels at most.
            const float x = r.guns == 1 ? 0.0f : (i ? 0.025f : -0.025f);
            gun.Tube(x, 0, r.gunRadius, 8, 0.03f, -r.gunLength, kMetal);
        }
        m.meshes.push_back({folder + "/Gun", gun.Text()});
        m.scene += std::string("    node mesh ") + r.gun + "\n      mesh " + folder + "/Gun\n      " +
                   At(0, r.turretHeight * 0.55f, -r.turretRadius * 0.6f) + "\n";
    }
    // Both sides use one mesh, which works because it is symmetric about x = 0. The offset of
    // 0.035 is half a track's width, so the track's inner face touches the hull: on the LightTank
    // it covers x from 0.13 to 0.2.
    if (r.left) {
        m.meshes.push_back({folder + "/Running", RunningGear(r)});
        m.scene += std::string("  node mesh ") + r.left + "\n    mesh " + folder + "/Running\n    " +
                   At(-w - 0.035f, 0, 0) + "\n";
        m.scene += std::string("  node mesh ") + r.right + "\n    mesh " + folder + "/Running\n    " +
                   At(w + 0.035f, 0, 0) + "\n";
    }
    return m;
}

// A model of one mesh and no parts; `draw` gets the tint material's path.
ModelFiles PlainModel(const std::string& model, const std::string& tint,
                      const std::function<void(BlockGeometry&, const char*)>& draw)
{
    ModelFiles m;
    BlockGeometry g;
    draw(g, tint.c_str());
    // Swaps the last part of the path for "Body": "Units/APC/Unit" becomes "Units/APC/Body". A
    // name without a slash would give plain "Body", since npos + 1 wraps to 0.
    const std::string mesh = model.substr(0, model.rfind('/') + 1) + "Body";
    m.meshes.push_back({mesh, g.Text()});
    m.scene = "node mesh " + model + "\n  mesh " + mesh + "\n";
    return m;
}

// Four wheels, where x is the distance of their centres from the middle and l the half length they
// are spread over. They are part of the body's mesh, so unlike a rig's they have no nodes and
// cannot move by themselves.
void Wheels(BlockGeometry& g, float x, float l)
{
    for (float side : {-1.0f, 1.0f})
        for (float z : {-l * 0.6f, l * 0.6f})
            g.Box(Vec3(side * x - 0.025f, 0, z - 0.045f), Vec3(side * x + 0.025f, 0.09f, z + 0.045f), kDark);
}

// A rotor: two crossed blades in the plane across `axis` (1: about Y, 0: about X).
std::string RotorGeometry(float radius, int axis)
{
    BlockGeometry g;
    if (axis == 1) {
        // Both blades are centred on the origin, so a spin of the node about its axis keeps the
        // hub in place.
        g.Box(Vec3(-radius, 0, -0.012f), Vec3(radius, 0.006f, 0.012f), kRotor, nullptr, true);
        g.Box(Vec3(-0.012f, 0, -radius), Vec3(0.012f, 0.006f, radius), kRotor, nullptr, true);
    } else {
        g.Box(Vec3(0, -radius, -0.01f), Vec3(0.006f, radius, 0.01f), kRotor, nullptr, true);
        g.Box(Vec3(0, -0.01f, -radius), Vec3(0.006f, 0.01f, radius), kRotor, nullptr, true);
    }
    return g.Text();
}

struct Aircraft
{
    const char* folder;
    const char* tint;
    const char* first;
    const char* second;
    // Besides choosing the second rotor, this sets the main rotor's size and place and leaves off
    // the stub wings.
    bool twin; // a second main rotor at the tail rather than a tail rotor
    float halfWidth, halfLength;
};

const Aircraft kAircraft[] = {
    {"TransportChopper", "body", "Helicopter_blades_01", "Helicopter_blades_02", true, 0.09f, 0.3f},
    {"Bomber", "bomber_helicopter", "bomber_blades_01", "bomber_blades_02", false, 0.1f, 0.22f},
    {"Fighter", "fighter_helicopter", "fighter_blades_01", "fighter_blades_02", false, 0.07f, 0.18f},
};

ModelFiles AircraftModel(const Aircraft& a)
{
    const std::string folder = std::string("Units/") + a.folder;
    const std::string tint = folder + "/" + a.tint;
    const char* t = tint.c_str();
    ModelFiles m;
    BlockGeometry body;
    const float w = a.halfWidth, l = a.halfLength;
    body.Box(Vec3(-w, 0, -l), Vec3(w, 0.13f, l * 0.5f), t, nullptr, true);
    // The cockpit glass comes out 0.005 beyond the nose and is narrower than the body, so it shows
    // at the front only.
    body.Box(Vec3(-w * 0.8f, 0.04f, -l - 0.005f), Vec3(w * 0.8f, 0.11f, -l * 0.6f), kGlass);
    body.Box(Vec3(-0.025f, 0.06f, l * 0.5f), Vec3(0.025f, 0.11f, l + 0.2f), t, nullptr, true);
    if (!a.twin) {
        // Stub wings with their weapons.
        body.Box(Vec3(-w - 0.09f, 0.04f, -0.04f), Vec3(w + 0.09f, 0.055f, 0.04f), t, nullptr, true);
        // The weapon pods' tops, at y = 0.04, meet the underside of the wing.
        body.Box(Vec3(-w - 0.08f, 0.015f, -0.06f), Vec3(-w - 0.05f, 0.04f, 0.03f), kMetal, nullptr, true);
        body.Box(Vec3(w + 0.05f, 0.015f, -0.06f), Vec3(w + 0.08f, 0.04f, 0.03f), kMetal, nullptr, true);
    }
    m.meshes.push_back({folder + "/Body", body.Text()});
    // Twin rotors are smaller, though both nodes use this one mesh. On the TransportChopper they
    // stand at z = -0.18 and 0.45, which is 0.63 apart against two radii of 0.22, so the discs do
    // not overlap.
    m.meshes.push_back({folder + "/Rotor", RotorGeometry(a.twin ? 0.22f : 0.26f, 1)});
    m.scene = "node mesh " + folder + "/Unit\n  mesh " + folder + "/Body\n";
    m.scene += std::string("  node mesh ") + a.first + "\n    mesh " + folder + "/Rotor\n    " +
               At(0, 0.15f, a.twin ? -l * 0.6f : -0.02f) + "\n";
    if (a.twin) {
        m.scene += std::string("  node mesh ") + a.second + "\n    mesh " + folder + "/Rotor\n    " +
                   At(0, 0.17f, l + 0.15f) + "\n";
    } else {
        // Modelled flat like a main rotor: the aircraft stands it on its side with a quarter turn
        // about Z as it spins it about X.
        m.meshes.push_back({folder + "/TailRotor", RotorGeometry(0.06f, 1)});
        // Sits 0.03 to the side, just outside the boom's half width of 0.025, and 0.03 short of
        // the boom's end.
        m.scene += std::string("  node mesh ") + a.second + "\n    mesh " + folder + "/TailRotor\n    " +
                   At(0.03f, 0.09f, l + 0.17f) + "\n";
    }
    return m;
}

// The models that are one mesh: APC, Truck, Ferry, Submarine and the gate.
ModelFiles ApcModel()
{
    return PlainModel("Units/APC/Unit", "Units/APC/apc", [](BlockGeometry& g, const char* t) {
        g.Box(Vec3(-0.14f, 0.05f, -0.22f), Vec3(0.14f, 0.17f, 0.22f), t);
        g.Box(Vec3(-0.1f, 0.17f, -0.05f), Vec3(0.1f, 0.2f, 0.15f), t);
        // Models face -z, so the rear is the +z end; the door lies on the outside of the hull's
        // back face.
        g.Box(Vec3(-0.05f, 0.07f, 0.22f), Vec3(0.05f, 0.15f, 0.23f), kDark); // rear door
        // With wheels 0.05 wide, a centre at 0.165 puts their inner faces exactly on the hull's
        // sides at 0.14.
        Wheels(g, 0.165f, 0.22f);
    });
}

ModelFiles TruckModel()
{
    return PlainModel("Units/Truck/Unit", "Units/Truck/standardmaterial",
                      [](BlockGeometry& g, const char* t) {
                          g.Box(Vec3(-0.12f, 0.05f, -0.24f), Vec3(0.12f, 0.19f, -0.1f), t);
                          // The windscreen starts 0.005 ahead of the cab, so that it shows in
                          // front of the cab's face.
                          g.Box(Vec3(-0.1f, 0.13f, -0.245f), Vec3(0.1f, 0.18f, -0.2f), kGlass);
                          g.Box(Vec3(-0.13f, 0.05f, -0.08f), Vec3(0.13f, 0.16f, 0.24f), t);
                          g.Prism(0, 0.08f, 0.05f, 8, 0.16f, 0.2f, kMetal); // the supply drum
                          Wheels(g, 0.14f, 0.22f);
                      });
}

ModelFiles FerryModel()
{
    return PlainModel("Units/TransportBoat/Unit", "Units/TransportBoat/Material",
                      [](BlockGeometry& g, const char* t) {
                          g.Box(Vec3(-0.2f, -0.03f, -0.36f), Vec3(0.2f, 0.05f, 0.36f), t);
                          // The side walls stand on the deck's edges and leave the middle open, as
                          // befits a boat that carries vehicles.
                          g.Box(Vec3(-0.2f, 0.05f, -0.36f), Vec3(-0.17f, 0.1f, 0.36f), t);
                          g.Box(Vec3(0.17f, 0.05f, -0.36f), Vec3(0.2f, 0.1f, 0.36f), t);
                          g.Box(Vec3(-0.17f, 0.05f, -0.37f), Vec3(0.17f, 0.07f, -0.33f), kDark); // the ramp
                          g.Box(Vec3(-0.08f, 0.1f, 0.26f), Vec3(0.08f, 0.2f, 0.35f), kGlass);
                      });
}

ModelFiles SubmarineModel()
{
    return PlainModel(
        "Units/Submarine/Unit", "Units/Submarine/submarine", [](BlockGeometry& g, const char* t) {
            g.Tube(0, 0.02f, 0.07f, 10, -0.38f, 0.38f, t);
            // The tower begins at y = 0.06, below the hull's top at 0.09, so the round hull leaves
            // no gap under it.
            g.Box(Vec3(-0.03f, 0.06f, -0.12f), Vec3(0.03f, 0.16f, 0.02f), t);
            g.Box(Vec3(-0.004f, 0.16f, -0.08f), Vec3(0.004f, 0.22f, -0.07f), kMetal); // periscope
        });
}

// The gate across a wall, along x: pillars of stone and the tinted leaves between them.
ModelFiles DoorModel()
{
    return PlainModel("Structures/Wall_Closed/Wall_Closed", "Structures/Wall_Closed/qy_wall_gate",
                      [](BlockGeometry& g, const char* t) {
                          g.Box(Vec3(-0.5f, 0, -0.08f), Vec3(-0.3f, 0.42f, 0.08f), kStone);
                          g.Box(Vec3(0.3f, 0, -0.08f), Vec3(0.5f, 0.42f, 0.08f), kStone);
                          // The leaves stop 0.005 short of the middle on each side, leaving a thin
                          // seam; the bar crosses it and stands 0.01 proud of both leaves, front
                          // and back.
                          g.Box(Vec3(-0.3f, 0, -0.04f), Vec3(-0.005f, 0.34f, 0.04f), t);
                          g.Box(Vec3(0.005f, 0, -0.04f), Vec3(0.3f, 0.34f, 0.04f), t);
                          g.Box(Vec3(-0.3f, 0.15f, -0.05f), Vec3(0.3f, 0.19f, 0.05f), kDark); // the bar
                      });
}

// ---- Projectiles ---------------------------------------------------------------------------

// The projectiles' own materials: a glow that stays bright in any light, the casings.
constexpr const char* kGlow = "Projectiles/Parts/Glow";
constexpr const char* kFlame = "Projectiles/Parts/Flame";
constexpr const char* kCasing = "Projectiles/Parts/Casing";
constexpr const char* kOlive = "Projectiles/Parts/Olive";

// As with the unit parts, the names repeat the constants above and must be changed together with
// them. Glow and Flame use the same kind 0 as the unlit team tints.
constexpr const char* kProjectileMaterials = "Projectiles/Parts/Glow   JUSTCOL 0 colour0=1,0.85,0.4,1\n"
                                             "Projectiles/Parts/Flame  JUSTCOL 0 colour0=1,0.45,0.1,1\n"
                                             "Projectiles/Parts/Casing JUSTCOL 2 "
                                             "colour0=0.55,0.55,0.5,1 power=30\n"
                                             "Projectiles/Parts/Olive  JUSTCOL 1 colour0=0.3,0.38,0.2,1\n";

// A ball of `rings` bands and `sides` faces around, centred on `c`.
void Ball(BlockGeometry& g, const Vec3& c, float radius, int rings, int sides, const char* material)
{
    // Ring 0 is the pole at +y and the last ring the one at -y. Side number `sides` comes back to
    // the start angle, so the last face closes the ball without wrapping the index.
    auto at = [&](int ring, int side) {
        const float polar = 3.1415927f * float(ring) / float(rings);
        const float around = 6.2831853f * float(side) / float(sides);
        return Vec3(c.x + radius * std::sin(polar) * std::cos(around), c.y + radius * std::cos(polar),
                    c.z + radius * std::sin(polar) * std::sin(around));
    };
    for (int ring = 0; ring < rings; ++ring)
        for (int side = 0; side < sides; ++side) {
            // Four corners, going down one side and up the next. At the top pole the first and
            // last fall together, at the bottom the second and third, which is why one of each
            // pair is dropped. The two cases are exclusive, so a ball needs at least two rings.
            std::vector<Vec3> corners = {at(ring, side), at(ring + 1, side), at(ring + 1, side + 1),
                                         at(ring, side + 1)};
            // The bands at the poles close in one point: triangles there.
            if (ring == 0)
                corners.erase(corners.begin() + 3);
            else if (ring == rings - 1)
                corners.erase(corners.begin() + 1);
            // The mean of the corners, less the centre, points outwards because a ball bulges
            // everywhere. The sum counts on a new Vec3 starting at zero. With 6 rings and 10 sides
            // this makes 20 triangles and 40 four-cornered faces.
            Vec3 mid;
            for (const Vec3& p : corners)
                mid = mid + p * (1.0f / float(corners.size()));
            g.Polygon(corners, mid - c, material);
        }
}

// A cone along Z around (x, y): its base ring of `radius` at z0, its point at z1, base closed.
void Cone(BlockGeometry& g, float x, float y, float radius, int sides, float z0, float z1,
          const char* material)
{
    std::vector<Vec3> base;
    // The tip may lie on either side of the base: noses pass z1 above z0, flames pass it below,
    // and the sign tests further down follow that.
    const Vec3 tip(x, y, z1);
    for (int k = 0; k < sides; ++k) {
        const float a0 = 6.2831853f * float(k) / float(sides), a1 = 6.2831853f * float(k + 1) / float(sides);
        const Vec3 p0(x + radius * std::cos(a0), y + radius * std::sin(a0), z0);
        const Vec3 p1(x + radius * std::cos(a1), y + radius * std::sin(a1), z0);
        const Vec3 out((p0.x + p1.x) * 0.5f - x, (p0.y + p1.y) * 0.5f - y, 0);
        // The 0.01 towards the tip only tilts the direction to the right side; it is not the
        // cone's exact slope.
        g.Polygon({p0, p1, tip}, out + Vec3(0, 0, z1 > z0 ? 0.01f : -0.01f), material);
        base.push_back(p0);
    }
    // The base looks away from the tip, whichever way the cone points.
    g.Polygon(base, Vec3(0, 0, z1 > z0 ? -1.0f : 1.0f), material);
}

// One projectile model: a mesh root whose node material is its main material (the projectile
// node takes the root's mesh and material, and nothing below it). The flying kinds are turned
// so their Z axis is the direction of flight: noses point to +z. The cannon ball is drawn at
// unit size and scaled down by the shot.
struct ProjectileModel
{
    // Must begin with "Projectiles/": ProjectileModelFiles cuts off that many characters without
    // checking what they are.
    const char* model;
    // Written on the root node itself; the faces drawn below may still name other materials.
    const char* material;
    std::function<void(BlockGeometry&)> draw;
};

const std::vector<ProjectileModel>& ProjectileModels()
{
    // Built on the first call and kept until the program ends, so the reference handed out stays
    // valid.
    static const std::vector<ProjectileModel> models = {
        {"Projectiles/CanonBall", kGlow,
         [](BlockGeometry& g) { Ball(g, Vec3(0, 0, 0), 0.75f, 6, 10, kGlow); }},
        // Bomb, shell and barrage rocket: a finned casing with a burning nozzle.
        {"Projectiles/Rocket", kCasing,
         [](BlockGeometry& g) {
             // Casing, nose and flame share their end planes: the tube runs from -0.12 to 0.04,
             // the nose goes on to 0.09 and the flame back to -0.17.
             g.Tube(0, 0, 0.02f, 8, -0.12f, 0.04f, kCasing);
             Cone(g, 0, 0, 0.02f, 8, 0.04f, 0.09f, kCasing);
             for (int k = 0; k < 4; ++k) {
                 const float a = 1.5707963f * float(k), c = std::cos(a), s = std::sin(a);
                 // A fin: a thin plate from the casing outwards, at the tail.
                 const Vec3 in(0.02f * c, 0.02f * s, 0), out(0.045f * c, 0.045f * s, 0);
                 // The fin is 0.06 long at the casing and 0.03 at its outer edge, so its front
                 // edge slopes back. All its corners lie in one plane through the axis.
                 const std::vector<Vec3> fin = {in + Vec3(0, 0, -0.12f), out + Vec3(0, 0, -0.12f),
                                                out + Vec3(0, 0, -0.09f), in + Vec3(0, 0, -0.06f)};
                 // The plate has no thickness, so the same corners are drawn twice with opposite
                 // directions to give it a face on either side.
                 g.Polygon(fin, Vec3(-s, c, 0), kDark);
                 g.Polygon(fin, Vec3(s, -c, 0), kDark);
             }
             Cone(g, 0, 0, 0.014f, 8, -0.12f, -0.17f, kFlame);
         }},
        // One rocket of the fighter's salvo: a small dart with a long flame behind it.
        {"Projectiles/FireSpit", kGlow,
         [](BlockGeometry& g) {
             g.Tube(0, 0, 0.01f, 6, -0.03f, 0.03f, kCasing);
             Cone(g, 0, 0, 0.01f, 6, 0.03f, 0.05f, kGlow);
             // The flame's base is 0.012 against the casing's 0.01, so a thin edge of it shows
             // around the tail.
             Cone(g, 0, 0, 0.012f, 6, -0.03f, -0.12f, kFlame);
         }},
        // The grenadier's grenade: the "grenade" part's size, with its lever.
        {"Projectiles/Grenade", kOlive,
         [](BlockGeometry& g) {
             Ball(g, Vec3(0, 0, 0), 0.025f, 4, 8, kOlive);
             g.Box(Vec3(-0.006f, 0.022f, -0.006f), Vec3(0.006f, 0.034f, 0.006f), kDark);
             g.Box(Vec3(0.004f, 0.016f, -0.004f), Vec3(0.01f, 0.032f, 0.004f), kMetal);
         }},
    };
    return models;
}

ModelFiles ProjectileModelFiles(const ProjectileModel& p)
{
    // "Projectiles/Rocket" gives "Rocket", and the mesh becomes "Projectiles/Meshes/Rocket". The
    // folder in between keeps the mesh name apart from the model's.
    const std::string name = std::string(p.model).substr(std::string("Projectiles/").size());
    const std::string mesh = std::string("Projectiles/Meshes/") + name;
    ModelFiles m;
    BlockGeometry g;
    p.draw(g);
    m.meshes.push_back({mesh, g.Text()});
    m.scene = std::string("node mesh ") + p.model + "\n  mesh " + mesh + "\n  material " + p.material + "\n";
    return m;
}

// ---- Particle effects ----------------------------------------------------------------------

// One emitter of an effect: its fields as "emit" lines and its colour keys.
struct Burst
{
    // Used as a node name only when an effect has several emitters; a lone emitter takes the
    // effect's name instead.
    const char* name;
    // Fields are split at "|" and must not end in one, as that would add an empty "emit" line.
    const char* fields;
    // Eight hex digits for each key with exactly one space between; the reader below steps through
    // by position, so a second space would shift the keys after it.
    const char* keys;
};

struct Effect
{
    const char* name;
    // Written to every emitter of the effect, so the emitters of one group cannot differ in it.
    bool oneShot;
    std::vector<Burst> emitters; // one: the root is the emitter; more: a group of them
    bool alongZ = false;         // emits along its own Z axis, not upwards: a trail
};

// Looping and short effects are spent within a second unless they stream (emission time 100000)
// for as long as they stay attached: the engineer's suck, the track dust.
const std::vector<Effect>& Effects()
{
    // Long field lists are split over several literals, which the compiler joins with nothing in
    // between. The spaces and bars at the breaks therefore matter: "drag " followed by "2|" reads
    // as "drag 2|", and without that trailing space the name and the number would run together.
    static const std::vector<Effect> effects = {
        {"Particles/MuzzleExhaust",
         false,
         {{"Exhaust",
           "basesize 0.06|emissiontime 0.15|lifetime 0.5|rate 40|startsize 0.05|endsize 0.16|sizemode 1|drag "
           "2|"
           "conemin 0|conemax 25|speedmin 0.4|speedmax 0.9",
           "C0A0A0A0 00606060"}}},
        {"Particles/MuzzleFlashSmall",
         false,
         {{"Flash",
           "basesize 0.08|emissiontime 0.08|lifetime 0.12|rate 60|startsize 0.09|endsize 0.02|sizemode 1|"
           "conemin 0|conemax 15|speedmin 0.2|speedmax 0.5",
           "FFFFF0A0 00FF8000"}}},
        {"Particles/MuzzleFlashSniper",
         false,
         {{"Flash",
           "basesize 0.05|emissiontime 0.05|lifetime 0.1|rate 60|startsize 0.06|endsize 0.01|sizemode 1|"
           "conemin 0|conemax 8|speedmin 0.3|speedmax 0.6",
           "FFFFFFC0 00FFA040"}}},
        {"Particles/EngineerSuck",
         false,
         {{"Swirl",
           "basesize 0.04|emissiontime 100000|lifetime 0.8|rate 30|startsize 0.05|endsize 0.01|sizemode 1|"
           "spawnshape 1|radiusmin 0.2|radiusmax 0.3|directionmode 1|speedmin -0.3|speedmax "
           "-0.4|rotationmode 1|"
           "rotationspeed 90",
           "FF60C0FF 0040FFFF"}}},
        {"Particles/ComboTracer",
         false,
         {{"Tracer",
           "storekind 1|trailtime 0.05|basesize 0.02|emissiontime 1|lifetime 0.25|rate 24|startsize 0.015|"
           "endsize 0.01|conemin 0|conemax 3|speedmin 9|speedmax 10",
           "FFFFE060 80FF8000"}}},
        {"Particles/tank_track_smoke",
         false,
         {{"Dust",
           "basesize 0.08|emissiontime 100000|lifetime 1.2|rate 10|startsize 0.06|endsize 0.25|sizemode "
           "1|drag 1|"
           "conemin 0|conemax 40|speedmin 0.1|speedmax 0.3",
           "A0A08870 00806850"}}},
        {"Particles/BloodSplatSmall",
         true,
         {{"Splat",
           "basesize 0.03|emissiontime 0|lifetime 0.4|rate 14|startsize 0.03|endsize 0.015|sizemode "
           "1|gravity 4|"
           "conemin 0|conemax 60|speedmin 0.5|speedmax 1.2",
           "FFB01010 00600000"}}},
        {"Particles/Ricochet",
         true,
         {{"Sparks",
           "storekind 1|trailtime 0.04|basesize 0.02|emissiontime 0|lifetime 0.3|rate 12|startsize 0.012|"
           "endsize 0.006|gravity 6|conemin 10|conemax 70|speedmin 2|speedmax 4",
           "FFFFF0B0 00FF9020"}}},
        {"Particles/ComboExplosion_airbourne1",
         true,
         {{"Fire",
           "basesize 0.2|emissiontime 0|lifetime 0.6|rate 24|startsize 0.15|endsize 0.4|sizemode 1|drag 2|"
           "conemin 0|conemax 180|speedmin 0.8|speedmax 1.6",
           "FFFFD060 C0FF6000 00401000"},
          {"Smoke",
           "basesize 0.25|emissiontime 0|lifetime 1.4|rate 10|startsize 0.2|endsize 0.6|sizemode 1|drag 1|"
           "conemin 0|conemax 180|speedmin 0.3|speedmax 0.6",
           "A0404040 00202020"}}},
        {"Particles/ComboExplosion_airbourne2",
         true,
         {{"Fire",
           "basesize 0.24|emissiontime 0|lifetime 0.7|rate 30|startsize 0.18|endsize 0.5|sizemode 1|drag 2|"
           "conemin 0|conemax 180|speedmin 1|speedmax 1.8",
           "FFFFE080 C0FF5000 00401000"},
          {"Debris",
           "storekind 1|trailtime 0.1|basesize 0.02|emissiontime 0|lifetime 1|rate 12|startsize 0.02|"
           "endsize 0.01|gravity 8|conemin 0|conemax 90|speedmin 2|speedmax 3.5",
           "FF606060 00303030"}}},
        {"Particles/ComboExplosion_airbourne3",
         true,
         {{"Fire",
           "basesize 0.3|emissiontime 0|lifetime 0.8|rate 36|startsize 0.2|endsize 0.6|sizemode 1|drag 2|"
           "conemin 0|conemax 180|speedmin 1.2|speedmax 2",
           "FFFFF0A0 C0FF7000 00402000"},
          {"Smoke",
           "basesize 0.3|emissiontime 0|lifetime 1.6|rate 12|startsize 0.25|endsize 0.7|sizemode 1|drag 1|"
           "conemin 0|conemax 180|speedmin 0.3|speedmax 0.7",
           "A0383838 00181818"}}},
        {"Particles/ComboExplosion_ground1",
         true,
         {{"Fire",
           "basesize 0.2|emissiontime 0|lifetime 0.6|rate 24|startsize 0.15|endsize 0.45|sizemode 1|drag 2|"
           "conemin 0|conemax 60|speedmin 0.8|speedmax 1.5",
           "FFFFD060 C0FF6000 00401000"},
          {"Smoke",
           "basesize 0.25|emissiontime 0|lifetime 1.8|rate 12|startsize 0.2|endsize 0.7|sizemode 1|drag 1|"
           "conemin 0|conemax 30|speedmin 0.3|speedmax 0.6",
           "A0404040 00202020"}}},
        {"Particles/ComboExplosion_ground2",
         true,
         {{"Fire",
           "basesize 0.25|emissiontime 0|lifetime 0.7|rate 30|startsize 0.2|endsize 0.5|sizemode 1|drag 2|"
           "conemin 0|conemax 50|speedmin 1|speedmax 1.8",
           "FFFFE080 C0FF5000 00401000"},
          {"Dirt",
           "basesize 0.04|emissiontime 0|lifetime 0.9|rate 16|startsize 0.04|endsize 0.03|gravity 8|"
           "conemin 0|conemax 40|speedmin 1.5|speedmax 3",
           "FF604830 00302010"}}},
        {"Particles/ComboExplosion_ground3",
         true,
         {{"Fire",
           "basesize 0.3|emissiontime 0|lifetime 0.8|rate 36|startsize 0.25|endsize 0.6|sizemode 1|drag 2|"
           "conemin 0|conemax 60|speedmin 1.2|speedmax 2",
           "FFFFF0A0 C0FF7000 00402000"},
          {"Smoke",
           "basesize 0.3|emissiontime 0|lifetime 2|rate 14|startsize 0.25|endsize 0.8|sizemode 1|drag 1|"
           "conemin 0|conemax 30|speedmin 0.3|speedmax 0.7",
           "A0383838 00181818"}}},
        {"Particles/ComboExplosion_water1",
         true,
         {{"Spray",
           "basesize 0.06|emissiontime 0|lifetime 1|rate 40|startsize 0.06|endsize 0.12|sizemode 1|"
           "gravity 6|conemin 0|conemax 25|speedmin 2|speedmax 3.5",
           "E0E0F0FF 0080A0C0"},
          {"Flash",
           "basesize 0.2|emissiontime 0|lifetime 0.3|rate 8|startsize 0.2|endsize 0.35|sizemode 1|"
           "conemin 0|conemax 90|speedmin 0.2|speedmax 0.4",
           "FFFFD080 00FF6000"}}},
        {"Particles/Combo_chard",
         true,
         {{"Scorch",
           "basesize 0.3|emissiontime 0|lifetime 3|rate 4|startsize 0.3|endsize 0.35|sizemode 1|"
           "drag 4|conemin 0|conemax 90|speedmin 0.02|speedmax 0.05",
           "C0101010 00101010"}}},
        {"Particles/ComboExplosion_grenade",
         true,
         {{"Fire",
           "basesize 0.15|emissiontime 0|lifetime 0.5|rate 20|startsize 0.12|endsize 0.3|sizemode 1|drag 2|"
           "conemin 0|conemax 60|speedmin 0.6|speedmax 1.2",
           "FFFFD060 C0FF6000 00401000"},
          {"Dirt",
           "basesize 0.03|emissiontime 0|lifetime 0.8|rate 12|startsize 0.03|endsize 0.02|gravity 8|"
           "conemin 0|conemax 40|speedmin 1.2|speedmax 2.4",
           "FF604830 00302010"}}},
        {"Particles/ComboExplosion_missile",
         true,
         {{"Fire",
           "basesize 0.18|emissiontime 0|lifetime 0.55|rate 24|startsize 0.14|endsize 0.35|sizemode 1|"
           "drag 2|conemin 0|conemax 90|speedmin 0.8|speedmax 1.5",
           "FFFFE090 C0FF7000 00402000"},
          {"Sparks",
           "storekind 1|trailtime 0.05|basesize 0.02|emissiontime 0|lifetime 0.5|rate 16|startsize 0.015|"
           "endsize 0.008|gravity 6|conemin 0|conemax 80|speedmin 2|speedmax 4",
           "FFFFF0B0 00FF9020"}}},
        {"Particles/ComboExplosion_barrage",
         true,
         {{"Fire",
           "basesize 0.14|emissiontime 0|lifetime 0.45|rate 18|startsize 0.1|endsize 0.28|sizemode 1|"
           "drag 2|conemin 0|conemax 70|speedmin 0.6|speedmax 1.2",
           "FFFFD070 C0FF6000 00401000"}}},
        {"Particles/Combo_Unit_build",
         true,
         {{"Ring",
           "basesize 0.05|emissiontime 0|lifetime 0.9|rate 36|startsize 0.05|endsize 0.02|sizemode 1|"
           "spawnshape 1|radiusmin 0.3|radiusmax 0.3|conemin 0|conemax 5|speedmin 0.6|speedmax 0.9",
           "FF80FFFF 0000C0FF"},
          {"Glow",
           "basesize 0.4|emissiontime 0|lifetime 0.5|rate 4|startsize 0.3|endsize 0.6|sizemode 1|"
           "conemin 0|conemax 10|speedmin 0.05|speedmax 0.1",
           "80FFFFFF 0080C0FF"}}},
        {"Particles/Combo_resupply",
         true,
         {{"Sparkle",
           "basesize 0.04|emissiontime 0|lifetime 0.8|rate 24|startsize 0.04|endsize 0.01|sizemode 1|"
           "spawnshape 1|radiusmin 0.15|radiusmax 0.25|conemin 0|conemax 10|speedmin 0.4|speedmax 0.7",
           "FF80FF80 0040FF40"}}},
        {"Particles/Combo_splash_small",
         true,
         {{"Splash",
           "basesize 0.04|emissiontime 0|lifetime 0.6|rate 20|startsize 0.04|endsize 0.06|sizemode 1|"
           "gravity 6|conemin 0|conemax 35|speedmin 1|speedmax 1.8",
           "E0E8F0FF 0090B0D0"}}},
        // The barrage rocket's exhaust, hung behind the rocket with its Z axis pointing back:
        // it streams for as long as the rocket flies and leaves its smoke where it was born.
        {"Particles/Rocket",
         false,
         {{"Exhaust",
           "basesize 0.05|emissiontime 100000|lifetime 0.7|rate 45|startsize 0.03|endsize 0.12|sizemode 1|"
           "drag 1|conemin 0|conemax 12|speedmin 0.2|speedmax 0.4",
           "FFFFD070 C0E08030 80808080 00505050"}},
         true},
        // The turn-start income: a one-shot shower of gold coins over the refinery.
        {"Particles/Coins",
         true,
         {{"Coins",
           "basesize 0.06|emissiontime 0|lifetime 0.9|rate 16|startsize 0.06|endsize 0.05|gravity 5|"
           "conemin 0|conemax 30|speedmin 1.5|speedmax 2.5",
           "FFFFD700 80E0A000"}}},
    };
    return effects;
}

// Turns one table row into the scene text that SceneFile builds: a lone emitter becomes the root,
// while several become children of a transform root that bears the effect's name.
std::string EffectDescription(const Effect& e)
{
    auto emitter = [&](const Burst& b, const std::string& indent) {
        std::string d;
        std::string fields = b.fields;
        size_t start = 0;
        // Takes one field per pass up to the next bar; "gravity 8|conemin 0" gives two "emit"
        // lines. The last field has no bar after it and leaves through the break.
        while (start <= fields.size()) {
            const size_t bar = fields.find('|', start);
            const std::string field =
                fields.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
            d += indent + "emit " + field + "\n";
            if (bar == std::string::npos)
                break;
            start = bar + 1;
        }
        d += indent + "emit oneshot " + (e.oneShot ? "1" : "0") + "\n";
        std::string keys = b.keys;
        // Nine is eight digits and a space: the 26 characters of "FFFFD060 C0FF6000 00401000" give
        // keys at 0, 9 and 18. The last one needs no space after it.
        for (size_t k = 0; k < keys.size(); k += 9)
            d += indent + "key " + keys.substr(k, 8) + "\n";
        return d;
    };
    // Effects burst upwards: the emitters' Z axis turned to point up.
    const std::string up = e.alongZ ? "matrix 1 0 0 0 1 0 0 0 1 0 0 0" : "matrix 1 0 0 0 0 -1 0 1 0 0 0 0";
    // The matrix rows are the images of the axes: in the turned one the third row is 0 1 0, so the
    // emitter's Z points to +Y. A trail keeps the identity and goes where its parent node points
    // its Z axis.
    if (e.emitters.size() == 1)
        return std::string("node emitter ") + e.name + "\n  " + up + "\n" + emitter(e.emitters[0], "  ");
    // A group needs a deeper indent for its emitters' lines, and each emitter carries its own copy
    // of the matrix, as the transform root has none.
    std::string d = std::string("node transform ") + e.name + "\n";
    for (const Burst& b : e.emitters)
        d += std::string("  node emitter ") + b.name + "\n    " + up + "\n" + emitter(b, "    ");
    return d;
}

// ---- Files ---------------------------------------------------------------------------------

bool MeshFile(const std::string& geometry, const std::string& name, std::vector<UnitAssetFile>& out,
              std::string& error)
{
    Mesh* mesh = BuildMeshFromText(geometry, name, &error);
    if (!mesh) {
        error = name + ": " + error;
        return false;
    }
    const std::vector<unsigned char> bytes = MeshFileBytes(*mesh, 15, false);
    // The mesh is needed only until its bytes exist. Removing it here, ahead of the check, frees
    // its table slot on success and on failure, and so keeps the whole set from needing more than
    // one slot at a time.
    DestroyMesh(mesh);
    // MeshFileBytes reports failure by an empty result and takes no error text, so the message is
    // made here.
    if (bytes.empty()) {
        error = name + ": the mesh does not fit a mesh file";
        return false;
    }
    out.push_back({name + ".MDL", std::vector<uint8_t>(bytes.begin(), bytes.end())});
    return true;
}

bool SceneFile(const std::string& description, const std::string& name, std::vector<UnitAssetFile>& out,
               std::string& error)
{
    std::vector<unsigned char> bytes;
    if (!BuildSceneFile(description, 18, false, bytes, &error)) {
        // The builder's own message is kept and the name put in front, so the user can tell which
        // of the many scenes failed.
        error = name + ": " + error;
        return false;
    }
    out.push_back({name + ".CNT", std::vector<uint8_t>(bytes.begin(), bytes.end())});
    return true;
}

// Writes the meshes first and the scene last, stopping at the first failure. The model path names
// the scene file, while the scene text spells its root node's name itself; the callers must keep
// the two alike.
bool ModelFilesOut(const ModelFiles& m, const std::string& model, std::vector<UnitAssetFile>& out,
                   std::string& error)
{
    for (const auto& [name, text] : m.meshes)
        if (!MeshFile(text, name, out, error))
            return false;
    return SceneFile(m.scene, model, out, error);
}

// The material list separates its parts with spaces, so a name containing one, such as
// "Units/Aegis/anitair boat", has to be quoted to stay whole.
std::string Quoted(const std::string& name)
{
    return name.find(' ') == std::string::npos ? name : "\"" + name + "\"";
}

} // namespace

// Gathers one material list for the whole set, writes it out, then adds the models group by group
// and the effects last. The output list is not cleared: files go behind what is already there, and
// after a failure those added so far remain, so a caller must go by the result and not by the
// list.
bool BuildUnitAssets(std::string_view infantryActions, std::vector<UnitAssetFile>& out, std::string& error)
{
    // The tints are unlit and light, so a tint shows its team colour nearly as it is.
    std::string materials = std::string(kPartMaterials) + kProjectileMaterials;
    auto tint = [&](const std::string& path) {
        materials += Quoted(path) + " JUSTCOL 0 colour0=0.85,0.85,0.82,1\n";
    };
    for (const Soldier& s : kSoldiers)
        tint(std::string("Units/") + s.folder + "/" + s.tint);
    for (const Rig& r : kRigs)
        tint(std::string("Units/") + r.folder + "/" + r.tint);
    for (const Aircraft& a : kAircraft)
        tint(std::string("Units/") + a.folder + "/" + a.tint);
    // These repeat the tint paths inside the one-mesh model functions, which have no table to read
    // them from; a new model of that sort needs its tint added here.
    for (const char* path : {"Units/APC/apc", "Units/Truck/standardmaterial", "Units/TransportBoat/Material",
                             "Units/Submarine/submarine", "Structures/Wall_Closed/qy_wall_gate"})
        tint(path);
    std::vector<MaterialListEntry> entries;
    // The whole list is parsed before anything is added, so a bad line leaves the output
    // untouched.
    if (!ParseMaterialList(materials, entries, &error))
        return false;
    for (const MaterialListEntry& e : entries) {
        UnitAssetFile file{e.name + ".MTL",
                           WriteMaterialFile(e.fields, kCurrentMaterialVersion, false, &error)};
        // An empty result means the material could not be written; the reason is whatever the
        // writer put in the error text.
        if (file.bytes.empty())
            return false;
        out.push_back(std::move(file));
    }

    for (const Soldier& s : kSoldiers) {
        const std::string folder = std::string("Units/") + s.folder;
        if (!ModelFilesOut(SoldierModel(s), folder + "/Unit", out, error))
            return false;
        // Each soldier gets the same action text, byte for byte. Its keys refer to frames by
        // number, so reordering the pose table changes what the actions show, and nothing here
        // checks the one against the other.
        out.push_back({folder + "/ZyforUnit.TXT",
                       std::vector<uint8_t>(infantryActions.begin(), infantryActions.end())});
    }
    for (const Rig& r : kRigs)
        if (!ModelFilesOut(RigModel(r), std::string("Units/") + r.folder + "/Unit", out, error))
            return false;
    for (const Aircraft& a : kAircraft)
        if (!ModelFilesOut(AircraftModel(a), std::string("Units/") + a.folder + "/Unit", out, error))
            return false;
    // The five models are built in full before the first is written. Each path stands both here
    // and in its model function, and the two have to match, since one names the file and the other
    // the root node.
    const std::pair<ModelFiles, const char*> plain[] = {{ApcModel(), "Units/APC/Unit"},
                                                        {TruckModel(), "Units/Truck/Unit"},
                                                        {FerryModel(), "Units/TransportBoat/Unit"},
                                                        {SubmarineModel(), "Units/Submarine/Unit"},
                                                        {DoorModel(), "Structures/Wall_Closed/Wall_Closed"}};
    for (const auto& [files, model] : plain)
        if (!ModelFilesOut(files, model, out, error))
            return false;
    for (const ProjectileModel& p : ProjectileModels())
        if (!ModelFilesOut(ProjectileModelFiles(p), p.model, out, error))
            return false;
    // Effects have no meshes, so each of them is a scene file alone.
    for (const Effect& e : Effects())
        if (!SceneFile(EffectDescription(e), e.name, out, error))
            return false;
    return true;
}

// Returns 2 for a wrong number of arguments, 1 when the action text cannot be read, and otherwise
// the result of the shared build and write.
int RunUnitsCommand(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: zyfor-assets units <infantry actions.TXT> <output folder>\n");
        return 2;
    }
    std::string actions;
    // Read before the build starts, so a bad input path ends the command with nothing written.
    if (!ReadToolFile(argv[1], actions)) {
        std::fprintf(stderr, "zyfor-assets: cannot read %s\n", argv[1]);
        return 1;
    }
    // The lambda passes the structure set's file list straight to BuildUnitAssets, which works
    // only as long as UnitAssetFile and StructureAssetFile are the same type.
    return BuildAndWriteAssetFiles(
        256,
        [&](std::vector<StructureAssetFile>& files, std::string& error) {
            return BuildUnitAssets(actions, files, error);
        },
        argv[2]);
}
