// A small result list of map queries: units of a type, structures of a type, hexes. It lives on
// the caller's stack and owns nothing.
#pragma once

#include "battle/HexCoord.h"
#include "battle/UnitType.h"

class Structure;
class StructureManager;
class TeamList;
class Unit;

inline constexpr int MAP_OBJECT_LIST_SIZE = 128;

enum MapObjectKind : int32_t
{
    MAP_OBJECT_HEX = 0,
    MAP_OBJECT_UNIT = 1,
    MAP_OBJECT_STRUCTURE = 2,
};

class MapObjectList
{
public:
    void Clear() { count_ = 0; }
    void Destroy() {}
    int GetCount() const { return count_; }
    HexCoord GetHex(int i) const { return InRange(i) ? entries_[i].hex : NO_HEX; }
    int GetKind(int i) const { return InRange(i) ? entries_[i].kind : MAP_OBJECT_HEX; }
    Unit* GetUnit(int i) const { return InRange(i) ? entries_[i].unit : nullptr; }
    Structure* GetStructure(int i) const { return InRange(i) ? entries_[i].structure : nullptr; }

    // Every unit of the side (slot order) whose type matches; nothing without a list or side.
    void AddUnitsOfType(const TeamList* list, UnitType type, int teamKind);
    // Every structure (slot order) of the type and owner.
    void AddStructures(const StructureManager* structures, int type, int teamKind);
    void AddHex(int column, int row);

private:
    struct Entry
    {
        HexCoord hex;
        int kind = MAP_OBJECT_HEX;
        Unit* unit = nullptr;
        Structure* structure = nullptr;
    };
    bool InRange(int i) const { return i >= 0 && i < count_ && i < MAP_OBJECT_LIST_SIZE; }
    bool Full() const { return count_ >= MAP_OBJECT_LIST_SIZE; }

    int count_ = 0;
    Entry entries_[MAP_OBJECT_LIST_SIZE];
};
