// The soldiers on foot: Trooper, Engineer, Sniper, Grenadier, Grunt, General and SuperSoldier.
//
// Every soldier is an animated model driven by action names ("idle", "run", "aim", "shoot",
// "hit1".."hit3", "cower", "celebrate", "despair", "die" ...), keeps itself idle between
// orders, turns towards whoever hits or threatens it and dies by its "die" action. The armed
// ones add a muzzle effect and a projectile launch; the Sniper and the Grunt lie down to shoot
// and stand up to turn or move; the Grenadier throws in two stages; the Engineer captures.
//
// Which actions loop, hold or chain is the model's data. So that no order hangs on it, every
// wait on an action counts a missing action (or one that has chained on to another) as ended,
// and every wait has a limit of steps. The chains the sequences expect of a model: "shoot"
// back to "idle", "getup" to "stoodidle" or "run", "shoot1" and "shoot2" held or chained to
// "idle", "stand", "getdown", "die" and "jumpin" held.
#include <cmath>
#include <string>

#include "battle/BattleHosts.h"
#include "battle/Structure.h"
#include "battle/Team.h"
#include "core/RandomStream.h"
#include "scene/Animation.h"
#include "scene/ParticleEmitter.h"
#include "scene/SceneNode.h"
#include "units/ProjectileManager.h"
#include "units/UnitBase.h"
#include "units/UnitResources.h"
#include "units/classes/UnitClassMakers.h"

namespace {

constexpr float kStep = 0.02f;
// Steps a soldier waits at most for one of its own actions (5 s).
constexpr int kActionWaitLimit = 250;
// A turn of at least this many degrees makes a Sniper or Grunt stand up first.
constexpr float kProneTurnDegrees = 20.0f;

// LEVEL sounds.
constexpr int kSoundRifleSniper = 2;
constexpr int kSoundRifleStandard = 3;
constexpr int kSoundSuck = 39;
constexpr int kSoundCaptured = 40;

// Launch settings.
constexpr float kShotScale = 0.06f;
constexpr float kGrenadeAngle = 45.0f;

// The stages of a capture the Engineer's step counts at most: the suck delay (13 steps), the
// capture (101), then "jumpin" with its own wait limit.
constexpr int kCaptureStepLimit = 13 + 101 + kActionWaitLimit;

bool SameName(const EngineString& name, const char* text)
{
    return name.EqualsNoCase(EngineString(text)) != 0;
}

float YawTowards(const Vec3& from, const Vec3& to)
{
    const float a = std::atan2(to.z - from.z, to.x - from.x) * 57.2957795f + 360.0f;
    return std::fmod(a, 360.0f);
}

// Whether every emitter of the effect's tree has finished; a tree without one has nothing to
// wait for.
bool EffectFinished(const SceneNode* node)
{
    if (!node)
        return true;
    if (const ParticleEmitter* e = node->GetEmitter(); e && !e->IsFinished())
        return false;
    for (const SceneNode* child : node->children)
        if (!EffectFinished(child))
            return false;
    return true;
}

void FreeEffect(SceneNode*& node)
{
    if (!node)
        return;
    DetachNode(node);
    delete node;
    node = nullptr;
}

void SetHidden(SceneNode* node, bool hidden)
{
    if (!node)
        return;
    if (hidden)
        node->flags |= NodeFlagHidden;
    else
        node->flags &= ~uint32_t(NodeFlagHidden);
}

// ---- The shared soldier ---------------------------------------------------------------------------

class InfantryUnit : public UnitBase
{
public:
    InfantryUnit(UnitType type, Team* team, float topHeight, const char* materialName)
        : UnitBase(team), type_(type), topHeight_(topHeight), materialName_(materialName)
    {
        BuildModelFromPrototype();
    }
    ~InfantryUnit() override
    {
        for (SceneNode*& effect : effects_)
            FreeEffect(effect);
    }

    UnitType GetType() const override { return type_; }
    std::string_view GetMaterialName() const override { return materialName_; }
    bool IsInfantry() const override { return true; }

    void PlayDeathEffects(Unit* killer) override
    {
        if (killer)
            TurnTo(*killer);
        UnitBase::PlayDeathEffects(killer);
        dying_ = Play("die");
        deathPolls_ = 0;
        SetHitShake(0.0f);
    }

    bool IsDeathFinished() const override
    {
        // No "die" to play (or one that never ends) leaves nothing to wait for.
        if (!dying_ || ++deathPolls_ >= kActionWaitLimit)
            return true;
        return Ended("die");
    }

    void UpdateFrame() override
    {
        KeepIdle();
        UnitBase::UpdateFrame();
    }

    void SetHex(HexCoord hex) override
    {
        UnitBase::SetHex(hex);
        if (SetsYawOnPlacing())
            SetModelYaw(DirectionToAngle(GetFacing()));
    }

    Vec3 GetTopPosition() const override
    {
        const Vec3& p = Fields().position;
        return Vec3(p.x, p.y + topHeight_, p.z);
    }

    void Celebrate(int won) override { Play(won ? "celebrate" : "despair"); }

    void Cower(Unit* attacker) override
    {
        if (attacker)
            TurnTo(*attacker);
        Play("cower");
    }

    void UpdateMove() override
    {
        UnitBase::UpdateMove();
        if (!IsJumping())
            Play("run");
        if (IsMoveDone())
            Play("idle", 1);
    }

    void PlayHitReaction(Unit* attacker) override
    {
        if (attacker)
            TurnTo(*attacker);
        const std::string name = "hit" + std::to_string(RandomInt(1, 3, 0));
        Play(name.c_str());
    }

protected:
    // The Engineer keeps the base placement, which leaves the model yaw alone.
    virtual bool SetsYawOnPlacing() const { return true; }
    // Actions the idle keeper leaves playing until another replaces them.
    virtual bool HoldsPose(const EngineString& name) const
    {
        return SameName(name, "celebrate") || SameName(name, "despair") || SameName(name, "cower") ||
               SameName(name, "cowerloop");
    }

    // 1 when the action exists and now plays.
    bool Play(const char* name, int restart = 0)
    {
        AnimController* c = GetAnimController();
        return c && ::PlayAction(*c, name, restart) != 0;
    }
    bool HasAction(const char* name) const
    {
        AnimController* c = GetAnimController();
        return c && FindAction(c->GetActions(), name) != nullptr;
    }
    EngineString CurrentAction() const
    {
        AnimController* c = GetAnimController();
        return c && c->Current() ? c->GetActionName() : EngineString();
    }
    bool CurrentIs(const char* name) const { return SameName(CurrentAction(), name); }
    // Whether the action waited for is over: it has ended, or it is not what plays (it was
    // missing, or has chained on to another), or there is no controller at all.
    bool Ended(const char* name) const
    {
        AnimController* c = GetAnimController();
        if (!c || !c->Current() || !CurrentIs(name))
            return true;
        return c->TakeEnded() != 0;
    }
    bool IdleOrBored() const
    {
        const EngineString name = CurrentAction();
        return SameName(name, "idle") || name.ContainsNoCase(EngineString("bored"));
    }

    void TurnModelToYaw()
    {
        if (SceneNode* model = GetModel()) {
            const Vec3 t = model->local.row[3];
            model->local = RotationYMatrix(270.0f - float(GetModelYaw()));
            model->local.row[3].Assign(t);
        }
    }
    float YawTo(const Unit& target) const { return YawTowards(Fields().position, target.Fields().position); }

    // The model's world transform, brought up to date, and that of one of its parts (the
    // model's own when the part is missing).
    Matrix4 WorldOf(SceneNode* part) const
    {
        SceneNode* model = GetModel();
        if (!model)
            return Matrix4();
        UpdateWorldFromParent(model);
        return part ? part->world : model->world;
    }
    SceneNode* FindPart(const char* name) const
    {
        return GetModel() ? FindNodeByExactName(GetModel(), name) : nullptr;
    }

    // The unit's own clone of an effect (made once; null when the effect is missing), hung under
    // the world scene at the transform, which restarts its emission.
    SceneNode* ShowEffect(int slot, int effect, const Matrix4& at)
    {
        SceneNode*& node = effects_[slot];
        if (!node) {
            if (SceneNode* prototype = GetUnitEffectPrototype(effect))
                node = CloneNode(prototype, 1);
        }
        if (!node)
            return nullptr;
        node->local = at;
        if (SceneNode* world = WorldScene())
            AttachChild(world, node);
        UpdateWorldFromParent(node);
        return node;
    }
    SceneNode* Effect(int slot) const { return effects_[slot]; }
    SceneNode* WorldScene() const
    {
        return GetTeam() ? GetTeam()->GetHosts().Game().GetWorldScene() : nullptr;
    }
    ProjectileManager* Projectiles() const { return GetUnitsHost().GetProjectiles(); }
    static UnitBase* AsUnitBase(Unit& unit) { return dynamic_cast<UnitBase*>(&unit); }
    bool ZoomBattlesOn() const
    {
        const uint32_t flags = GetTeam() ? GetTeam()->GetHosts().Profile().GetFlags() : 0;
        return (flags & PROFILE_FLAG_BATTLE_ZOOM) != 0;
    }

    static constexpr int kEffectSlots = 2;

private:
    // Back to "idle" (or now and then "bored1".."bored5") when an action is over while the
    // soldier stands idle on the map.
    void KeepIdle()
    {
        AnimController* c = GetAnimController();
        if (!c || HoldsPose(CurrentAction()))
            return;
        if (GetState() == UNIT_IDLE && Fields().carrierId == 0 && c->IsActionOver())
            PlayIdleAnim(*c);
    }

    UnitType type_;
    float topHeight_;
    const char* materialName_;
    SceneNode* effects_[kEffectSlots] = {};
    bool dying_ = false;
    mutable int deathPolls_ = 0;
};

// ---- Trooper and SuperSoldier: a shot with a flash and an exhaust ----------------------------------

class RocketInfantry final : public InfantryUnit
{
public:
    RocketInfantry(UnitType type, Team* team) : InfantryUnit(type, team, 0.3f, "standardmaterial")
    {
        if (type == UT_TROOPER)
            bazooka_ = FindPart("bazooka");
    }

    void OnWeaponFired() override
    {
        Play("shoot");
        fired_ = true;
    }

    bool TurnToFace(const Unit& target) override
    {
        fired_ = false;
        Play("aim");
        SetModelYaw(int(YawTo(target)));
        TurnModelToYaw();
        return !GetUnitsHost().IsBattleZoomActive();
    }

    void FireAt(Unit& target) override
    {
        UnitBase* t = AsUnitBase(target);
        if (!t)
            return;
        Matrix4 m = WorldOf(GetType() == UT_TROOPER ? bazooka_ : nullptr);
        if (GetType() == UT_TROOPER) {
            m.RotateY(90.0f);
            m.Translate(0.08f, 0.13f, 0.25f);
        } else {
            m.Translate(-0.165f, 0.41f, -0.6f);
            m.RotateY(180.0f);
        }
        ShowEffect(0, EFFECT_MUZZLE_FLASH_SMALL, m);
        ShowEffect(1, EFFECT_MUZZLE_EXHAUST, m);
        if (ProjectileManager* p = Projectiles())
            p->FireShot(m.row[3], *this, *t, kShotScale);
        else
            OnWeaponFired();
    }

    bool IsFireFinished() const override
    {
        if (!fired_)
            return false;
        return EffectFinished(Effect(0)) && EffectFinished(Effect(1));
    }

    bool HasFired() const { return fired_; }

private:
    SceneNode* bazooka_ = nullptr;
    bool fired_ = false;
};

// ---- Sniper, Grunt and General: a bullet with the sniper flash --------------------------------------

class RifleInfantry : public InfantryUnit
{
public:
    RifleInfantry(UnitType type, Team* team, float topHeight, const char* material, const char* rifle,
                  int sound)
        : InfantryUnit(type, team, topHeight, material), sound_(sound)
    {
        if (rifle)
            rifle_ = FindPart(rifle);
        hasRifleNode_ = rifle != nullptr;
    }

    void FireAt(Unit& target) override
    {
        UnitBase* t = AsUnitBase(target);
        if (!t)
            return;
        Matrix4 m = WorldOf(rifle_);
        if (hasRifleNode_) {
            m.RotateY(180.0f);
            m.Translate(0.005f, 0.085f, 0.5f);
        } else {
            m.Translate(-0.175f, 0.482f, -0.585f);
            m.RotateY(180.0f);
        }
        ShowEffect(0, EFFECT_MUZZLE_FLASH_SNIPER, m);
        if (ProjectileManager* p = Projectiles())
            p->FireBullet(m.row[3], *this, *t);
        else
            OnWeaponFired();
        GetUnitsHost().PlayLevelSound(sound_, false);
    }

private:
    SceneNode* rifle_ = nullptr;
    bool hasRifleNode_ = false;
    int sound_;
};

class GeneralUnit final : public RifleInfantry
{
public:
    explicit GeneralUnit(Team* team)
        : RifleInfantry(UT_GENERAL, team, 0.3f, "genralisimo", nullptr, kSoundRifleStandard)
    {
    }

    void OnWeaponFired() override
    {
        Play("shoot");
        fired_ = true;
    }

    bool TurnToFace(const Unit& target) override
    {
        fired_ = false;
        Play("aim");
        SetModelYaw(int(YawTo(target)));
        TurnModelToYaw();
        return !GetUnitsHost().IsBattleZoomActive();
    }

    bool IsFireFinished() const override { return fired_ && EffectFinished(Effect(0)); }

private:
    bool fired_ = false;
};

// The Sniper and the Grunt lie down to shoot: they stand up for a wide turn and before a move.
class ProneInfantry final : public RifleInfantry
{
public:
    ProneInfantry(UnitType type, Team* team)
        : RifleInfantry(type, team, type == UT_SNIPER ? 0.2f : 0.3f, "standardmaterial",
                        type == UT_SNIPER ? "sniper_rifle" : "rifle_rifle",
                        type == UT_SNIPER ? kSoundRifleSniper : kSoundRifleStandard)
    {
    }

    void StartIdle() override
    {
        if (GetType() == UT_SNIPER)
            Play("idle");
    }

    void OnWeaponFired() override
    {
        Play("shoot");
        fired_ = true;
    }

    bool TurnToFace(const Unit& target) override
    {
        if (GetType() == UT_GRUNT)
            fired_ = false;
        switch (aimState_) {
        case 0:
            targetYaw_ = YawTo(target);
            if (std::fabs(AngleDifferenceDeg(float(GetModelYaw()), targetYaw_)) < kProneTurnDegrees) {
                SetModelYaw(int(targetYaw_));
                TurnModelToYaw();
                return true;
            }
            aimState_ = 1;
            aimWait_ = 0;
            Play("stand");
            break;
        case 1:
            if (Ended("stand") || ++aimWait_ >= kActionWaitLimit) {
                SetModelYaw(int(targetYaw_));
                aimState_ = 2;
                Play("getdown");
            }
            break;
        default:
            if (Ended("getdown") || ++aimWait_ >= kActionWaitLimit) {
                aimState_ = 0;
                Play("aim");
                TurnModelToYaw();
                return true;
            }
            break;
        }
        TurnModelToYaw();
        return false;
    }

    bool IsFireFinished() const override
    {
        if (GetState() == UNIT_DYING || GetState() == UNIT_DEAD)
            return true;
        if (GetType() == UT_GRUNT && !fired_)
            return false;
        if (!Effect(0))
            return true;
        if (!EffectFinished(Effect(0)))
            return false;
        // The end of "shoot" is taken once; what follows it decides.
        if (!shotEnded_) {
            if (!Ended("shoot"))
                return false;
            shotEnded_ = true;
        }
        return IdleOrBored();
    }

    void FireAt(Unit& target) override
    {
        shotEnded_ = false;
        RifleInfantry::FireAt(target);
    }

    // "getup" first, then the walk once the soldier runs; "getdown" at the end. A model without
    // "getup" or "run" walks as every soldier does, and a "getup" that never chains on is left
    // when it is over or has been waited for long enough.
    void UpdateMove() override
    {
        if (!HasAction("getup") || !HasAction("run")) {
            InfantryUnit::UpdateMove();
            return;
        }
        const EngineString name = CurrentAction();
        const bool running = SameName(name, "run") || SameName(name, "jump");
        if (SameName(name, "stoodidle")) {
            Play("run");
        } else if (SameName(name, "getup")) {
            AnimController* c = GetAnimController();
            if ((c && c->IsActionOver()) || ++getupWait_ >= kActionWaitLimit) {
                Play("run");
                getupWait_ = 0;
            }
        } else if (!running) {
            Play("getup");
            getupWait_ = 0;
        }
        if (running)
            UnitBase::UpdateMove();
        if (IsHexStepDone() && IsMoveDone())
            Play("getdown");
    }

    int GetAimState() const { return aimState_; }

protected:
    bool HoldsPose(const EngineString& name) const override
    {
        return InfantryUnit::HoldsPose(name) || SameName(name, "stoodidle");
    }

private:
    float targetYaw_ = 0.0f;
    int aimState_ = 0;
    int aimWait_ = 0; // steps of one turn's stand-up and lie-down together
    int getupWait_ = 0;
    bool fired_ = false;
    mutable bool shotEnded_ = false;
};

// ---- Grenadier: "shoot1", then the throw with "shoot2" ----------------------------------------------

class GrenadierUnit final : public InfantryUnit
{
public:
    explicit GrenadierUnit(Team* team) : InfantryUnit(UT_GRENADIER, team, 0.3f, "grenadier")
    {
        grenade_ = FindPart("grenade");
    }

    bool TurnToFace(const Unit& target) override
    {
        Play("aim");
        SetModelYaw(int(YawTo(target)));
        TurnModelToYaw();
        return !GetUnitsHost().IsBattleZoomActive();
    }

    void FireAt(Unit& target) override
    {
        Play("shoot1");
        targetId_ = target.GetId();
        pending_ = true;
        stage_ = 1;
        // With a battle zoom the throw waits for the end of "shoot1".
        if (ZoomBattlesOn() && !GetUnitsHost().IsFastForward())
            return;
        Throw();
    }

    bool IsFireFinished() const override { return const_cast<GrenadierUnit*>(this)->PollThrow(); }

    void ReleasePendingShot() override { Throw(); }

    void Resupply(int silent) override
    {
        UnitBase::Resupply(silent);
        SetHidden(grenade_, false);
    }

    bool IsThrowPending() const { return pending_; }

private:
    bool PollThrow()
    {
        if (pending_ && (!ZoomBattlesOn() || GetUnitsHost().IsFastForward())) {
            Throw();
            return false;
        }
        if (stage_ == 1) {
            if (!Ended("shoot1"))
                return false;
            stage_ = 2;
            Play("shoot2");
            SetHidden(grenade_, true);
            Throw();
            return false;
        }
        if (stage_ == 2) {
            if (!Ended("shoot2"))
                return false;
            stage_ = 0;
            if (Fields().ammo > 0)
                SetHidden(grenade_, false);
            Play("idle");
            return true;
        }
        return IdleOrBored() || !GetAnimController() || !HasAction("idle");
    }

    void Throw()
    {
        if (!pending_)
            return;
        pending_ = false;
        UnitBase* target = nullptr;
        if (GetTeam())
            target = dynamic_cast<UnitBase*>(GetTeam()->FindUnitInBattle(targetId_));
        // A target gone by now takes nothing.
        if (!target)
            return;
        Matrix4 m = WorldOf(nullptr);
        m.TranslateWorld(0.25f, 0.5f, 0.0f);
        m.RotateY(180.0f);
        m.RotateX(-45.0f);
        if (ProjectileManager* p = Projectiles())
            p->ThrowGrenade(kGrenadeAngle, m, *this, *target);
    }

    SceneNode* grenade_ = nullptr;
    int targetId_ = 0;
    int stage_ = 0; // 1 "shoot1" plays, 2 "shoot2" plays
    bool pending_ = false;
};

// ---- Engineer: captures structures and neutral units ------------------------------------------------

class EngineerUnit final : public InfantryUnit
{
public:
    explicit EngineerUnit(Team* team) : InfantryUnit(UT_ENGINEER, team, 0.3f, "standardmaterial") {}
    ~EngineerUnit() override { StopLoop(); }

    void StartCapture(float suckDelay, float captureTime) override
    {
        suckDelay_ = suckDelay;
        captureLeft_ = captureTime;
        captureSteps_ = 0;
        jumpWait_ = 0;
        jumpingIn_ = false;
    }

    bool StepCaptureStructure(Structure& structure) override { return Step(&structure, nullptr); }
    bool StepCaptureUnit(Unit& target) override { return Step(nullptr, &target); }

    float GetSuckDelay() const { return suckDelay_; }
    float GetCaptureLeft() const { return captureLeft_; }
    SceneNode* GetSuckNode() const { return Effect(0); }
    UnitSoundHandle GetLoopSound() const { return loop_; }

protected:
    bool SetsYawOnPlacing() const override { return false; }

private:
    bool Step(Structure* structure, Unit* target)
    {
        // A capture that has run past all of its stages gives up with the engineer in place.
        if (++captureSteps_ > kCaptureStepLimit) {
            StopLoop();
            return true;
        }
        if (!Effect(0) && GetUnitEffectPrototype(EFFECT_ENGINEER_SUCK))
            MakeSuckNode();
        if (GetUnitsHost().IsBattleZoomActive())
            return false;
        if (captureLeft_ == 0.0f && jumpingIn_) {
            if (Ended("jumpin") || ++jumpWait_ >= kActionWaitLimit) {
                Die(1, nullptr);
                return true;
            }
            return false;
        }
        if (suckDelay_ != 0.0f) {
            suckDelay_ -= kStep;
            if (suckDelay_ < 0.0f) {
                suckDelay_ = 0.0f;
                if (loop_ == 0)
                    loop_ = GetUnitsHost().PlayLevelSound(kSoundSuck, true);
                Play("suck");
                PlaceSuckNode();
            }
            return false;
        }
        if (captureLeft_ == 0.0f)
            return false;
        captureLeft_ -= kStep;
        if (captureLeft_ > 0.0f)
            return false;
        captureLeft_ = 0.0f;
        StopLoop();
        const int kind = GetTeamKind();
        if (structure) {
            const int capturingBefore = structure->GetCapturingTeam();
            const int ownerBefore = structure->GetTeam();
            AddCapturePoints(*structure, 1.0f, kind);
            // A structure that takes two captures keeps the effect shown until the second.
            if (structure->GetTeam() != kind)
                return true;
            HideSuckNode();
            GetUnitsHost().PlayLevelSound(kSoundCaptured, false);
            if (ownerBefore == kind && capturingBefore != ownerBefore)
                return true;
        } else {
            UnitBase* unit = dynamic_cast<UnitBase*>(target);
            if (unit)
                unit->ChangeTeam(kind);
            // A unit whose new side had no room stays where it was, and so does the engineer.
            if (!unit || unit->GetTeamKind() != kind)
                return true;
            HideSuckNode();
            GetUnitsHost().PlayLevelSound(kSoundCaptured, false);
        }
        return JumpIn();
    }

    // The engineer jumps into what it took and is gone when "jumpin" ends; without the action
    // it is gone at once.
    bool JumpIn()
    {
        if (!Play("jumpin")) {
            Die(1, nullptr);
            return true;
        }
        jumpingIn_ = true;
        jumpWait_ = 0;
        return false;
    }

    void MakeSuckNode()
    {
        // Made detached; the first suck hangs it in the world.
        ShowEffect(0, EFFECT_ENGINEER_SUCK, Matrix4());
        if (Effect(0))
            DetachNode(Effect(0));
    }

    void PlaceSuckNode()
    {
        Matrix4 m = WorldOf(nullptr);
        m.RotateY(180.0f);
        m.TranslateWorld(0.0f, 0.25f, 0.0f);
        ShowEffect(0, EFFECT_ENGINEER_SUCK, m);
    }

    void HideSuckNode()
    {
        if (Effect(0))
            DetachNode(Effect(0));
    }

    void StopLoop()
    {
        if (loop_ != 0)
            GetUnitsHost().StopSound(loop_);
        loop_ = 0;
    }

    float suckDelay_ = 0.0f;
    float captureLeft_ = 0.0f;
    UnitSoundHandle loop_ = 0;
    int captureSteps_ = 0;
    int jumpWait_ = 0;
    bool jumpingIn_ = false;
};

} // namespace

std::unique_ptr<UnitBase> MakeInfantryUnit(UnitType type, Team* team)
{
    switch (type) {
    case UT_TROOPER:
    case UT_SUPERSOLDIER:
        return std::make_unique<RocketInfantry>(type, team);
    case UT_ENGINEER:
        return std::make_unique<EngineerUnit>(team);
    case UT_SNIPER:
    case UT_GRUNT:
        return std::make_unique<ProneInfantry>(type, team);
    case UT_GRENADIER:
        return std::make_unique<GrenadierUnit>(team);
    case UT_GENERAL:
        return std::make_unique<GeneralUnit>(team);
    default:
        return nullptr;
    }
}
