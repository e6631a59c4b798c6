// The material table, cloning and the ".MTL" reader.
#include "render/MaterialTable.h"

#include "core/ByteBuffer.h"
#include "core/ByteReader.h"
#include "core/DataFile.h"
#include "core/Engine.h"
#include "core/EngineString.h"
#include "core/Lock.h"
#include "render/Material.h"
#include "render/MaterialFile.h"
#include "render/NodeTags.h"
#include "render/TextureName.h"
#include "render/TextureTable.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

// Materials are filled in completely off the table, published by EnterMaterial in the lowest free
// position with a release store, and fetched by lookups with an acquire load and no lock.
// Entering, deleting and cloning share one lock, which must be re-entrant: purging calls
// DeleteMaterial, and cloning calls EnterMaterial, while already holding it. InitMaterials has to
// run first; until then size is 0, so lookups give null and EnterMaterial deletes what it is
// handed. A deleted material's id is given out again, but its serial is not, because the serial
// counter survives even a shutdown.
struct MaterialTableState
{
    // Fixed for the table's life, so a reader on another thread never sees the array move.
    std::unique_ptr<std::atomic<Material*>[]> slots;
    int size = 0;
    Lock lock;
    int cloneCounter = 0;
    uint32_t serials = 0; // the last serial given
    int defaultId = 0;
    int defaultWithNormalsId = 0;
    Material* nullMaterial = nullptr;
    Material* debugMaterial = nullptr;
    MeshMaterialSource meshSource = nullptr;
};

MaterialTableState& Table()
{
    static MaterialTableState table;
    return table;
}

int CurrentGroup()
{
    Engine* engine = GetEngine();
    return engine ? engine->ResourceGroup() : 0;
}

Material* SlotAt(int position)
{
    MaterialTableState& t = Table();
    if (position < 0 || position >= t.size)
        return nullptr;
    // Pairs with the release store in EnterMaterial, so a reader that sees the pointer also sees
    // the finished record, including its id and serial.
    return t.slots[position].load(std::memory_order_acquire);
}

// Ids 1..N-1 hold materials; scans stop before the unused last position.
int UsableIds()
{
    // With 1024 positions this gives 1023, so scans visit positions 0 to 1022; a table not yet
    // created gives 0 rather than -1.
    return Table().size > 0 ? Table().size - 1 : 0;
}

EngineString Text(const char* text)
{
    return EngineString::FromText(text);
}

} // namespace

int InitMaterials(int tableSize)
{
    MaterialTableState& t = Table();
    // The old materials must go before the array is replaced, because the array holds plain
    // pointers and frees nothing itself.
    if (t.slots)
        ShutdownMaterials();
    int size = tableSize > 0 ? tableSize : EffectiveTableSize(EngineConfig().materialTableSize);
    if (size < 1)
        return 0;
    {
        LockGuard guard(t.lock);
        t.slots.reset(new std::atomic<Material*>[size_t(size)]);
        for (int i = 0; i < size; ++i)
            t.slots[i].store(nullptr, std::memory_order_relaxed);
        // Bounds checks go by size, so it is raised only once every position holds null.
        t.size = size;
    }
    // The built-ins live in group 0 whatever group is current, so a purge of a level's group
    // never takes them.
    auto builtIn = [](const char* name, int node, int model, int alpha, int blend, auto&& finish) {
        Material* m = new Material(name, node, model, alpha, blend);
        // The colours or texture are set before EnterMaterial, since other threads may see the
        // material from then on.
        finish(*m);
        m->group = 0;
        int id = EnterMaterial(m);
        // The test on id is needed because GetMaterial(0) would return the material at position 0,
        // not null, and EnterMaterial has already freed m when it returns 0.
        return id ? GetMaterial(id) : nullptr;
    };
    auto grey = [](Material& m) { m.SetColour(ArgbFromRgb(192, 192, 192), 0); };
    // The order of these four calls fixes the ids: each takes the lowest free position of an empty
    // table. "Default" must come first, because GetMaterial falls back to position 0 for an id out
    // of range.
    Material* def = builtIn("Default", 0, 0, 0, 0, grey);
    Material* defNormals = builtIn("DefaultWithNormals", 0, 1, 0, 0, grey);
    t.nullMaterial = builtIn("$$$NullMat", 0, 0, 2, 3,
                             [](Material& m) { m.SetColour(ArgbFromRgba(128, 255, 255, 192), 0); });
    t.debugMaterial = builtIn("$$$DebugMat", 1, 0, 0, 0, [](Material& m) {
        m.textures[0] = MakeCheckerTexture(ArgbFromRgb(220, 220, 220), ColourWhite, 1024);
    });
    t.defaultId = def ? def->id : 0;
    t.defaultWithNormalsId = defNormals ? defNormals->id : 0;
    return 1;
}

void ShutdownMaterials()
{
    MaterialTableState& t = Table();
    // A negative group matches every material. This runs while the array still exists, as it is
    // the only route to the materials; cloneCounter, serials and meshSource are left as they are.
    PurgeMaterials(-1);
    LockGuard guard(t.lock);
    t.slots.reset();
    t.size = 0;
    t.defaultId = t.defaultWithNormalsId = 0;
    t.nullMaterial = t.debugMaterial = nullptr;
}

int MaterialTableSize()
{
    return Table().size;
}

// Ownership passes in whatever the result: after a return of 0 the pointer is already freed, so
// callers must not touch it again.
int EnterMaterial(Material* material)
{
    if (!material)
        return 0;
    MaterialTableState& t = Table();
    {
        LockGuard guard(t.lock);
        for (int i = 0; i < UsableIds(); ++i) {
            if (t.slots[i].load(std::memory_order_relaxed) == nullptr) {
                material->id = i + 1;
                // Incremented before use, so the first material gets serial 1 and 0 stays the
                // value of a record that was never entered.
                material->serial = ++t.serials;
                t.slots[i].store(material, std::memory_order_release);
                return i + 1;
            }
        }
    }
    // Reached only when every usable position is taken or there is no table.
    delete material;
    return 0;
}

int NewMaterial(const char* name, int node, int lightingModel, int alphaMode, int blendMode)
{
    Material* m = new Material(name, node, lightingModel, alphaMode, blendMode);
    m->group = CurrentGroup();
    return EnterMaterial(m);
}

Material* GetMaterial(int id)
{
    // In a table of 1024, ids 0, -5 and 1024 all give position 0, while a free id such as 900
    // gives null.
    if (id < 1 || id >= Table().size)
        return SlotAt(0);
    return SlotAt(id - 1);
}

void DeleteMaterial(int id)
{
    MaterialTableState& t = Table();
    Material* m = nullptr;
    {
        LockGuard guard(t.lock);
        if (id < 1 || id > UsableIds())
            return;
        // The position is emptied before the material is freed, so a lookup that starts afterwards
        // gets null.
        m = t.slots[id - 1].exchange(nullptr, std::memory_order_acq_rel);
        // The two built-in pointers are cleared with their material, so NullMaterial and
        // DebugMaterial return null instead of a freed record.
        if (m == t.nullMaterial)
            t.nullMaterial = nullptr;
        if (m == t.debugMaterial)
            t.debugMaterial = nullptr;
    }
    delete m;
}

void DestroyMaterial(Material* material)
{
    if (!material)
        return;
    // The pointer is compared as well as the id: a record that carries an id but is not the one
    // stored there must not cause the id's present holder to be deleted.
    if (material->id > 0 && GetMaterial(material->id) == material) {
        DeleteMaterial(material->id);
        return;
    }
    delete material;
}

int DefaultMaterialId()
{
    return Table().defaultId;
}
int DefaultWithNormalsMaterialId()
{
    return Table().defaultWithNormalsId;
}
Material* NullMaterial()
{
    return Table().nullMaterial;
}
Material* DebugMaterial()
{
    return Table().debugMaterial;
}

int FindMaterialInContext(int group, const char* name)
{
    EngineString wanted = Text(name);
    for (int i = 0; i < UsableIds(); ++i) {
        const Material* m = SlotAt(i);
        if (m && m->group == group && m->name.EqualsNoCase(wanted))
            return i + 1;
    }
    return 0;
}

int FindMaterialContaining(const char* text, int group)
{
    EngineString part = Text(text);
    for (int i = 0; i < UsableIds(); ++i) {
        const Material* m = SlotAt(i);
        if (m && m->group == group && m->name.ContainsNoCase(part))
            return i + 1;
    }
    return 0;
}

int FindMaterialByPath(const char* name)
{
    EngineString wanted = Text(name);
    wanted.ToForwardSlashes();
    for (int i = 0; i < UsableIds(); ++i) {
        const Material* m = SlotAt(i);
        if (!m)
            continue;
        // Slashes are changed in a copy, so the stored name keeps its own spelling.
        EngineString have(m->name);
        have.ToForwardSlashes();
        if (have.EqualsNoCase(wanted))
            return i + 1;
    }
    return 0;
}

int LoadMaterial(const char* name)
{
    if (!name)
        return 0;
    // Loading a name twice in one group gives the same id. A material of that name in another
    // group does not count, so the file is then read again and each group has its own.
    if (int id = FindMaterialInContext(CurrentGroup(), name))
        return id;
    std::unique_ptr<ByteBuffer> file = LoadFileToBuffer(std::string(name) + ".MTL");
    if (!file)
        return 0;
    return ParseMaterialFile(std::span<const uint8_t>(file->Data(), file->Size()), name);
}

// ---- Reading a ".MTL" file -----------------------------------------------------------------

namespace {

std::string_view ReadByteString(ByteReader& in)
{
    // The length is one byte, so a string has at most 255 characters; the view points into the
    // file's bytes and lives no longer than they do.
    uint8_t length = in.U8();
    return in.TakeText(length);
}

// The older files numbered their lighting models differently.
int ConvertOldLightingModel(int model)
{
    // Old models 1 and 2 both become 1, 3 and 8 become 2, and 9 becomes 3; 0 and other numbers
    // pass unchanged.
    switch (model) {
    case 2:
        return 1;
    case 3:
    case 8:
        return 2;
    case 9:
        return 3;
    default:
        return model;
    }
}

} // namespace

// Fields are read strictly in file order, and those no longer used are still read or skipped,
// because one missed byte would shift everything after it. The reads are not checked one by one;
// the reader's state is tested once at the end, so the fields count only when the result is true.
bool ReadMaterialFileFields(std::span<const uint8_t> file, MaterialFileFields& f)
{
    ByteReader in(file);
    f = MaterialFileFields();
    // A wrapper of two words may precede the record: 4, then the record's size less 8.
    if (in.Size() >= 8) {
        uint32_t first = LoadU32LE(in.Data());
        uint32_t second = LoadU32LE(in.Data() + 4);
        // A record of 500 bytes has 492 in the second word and a file size of 508, which is 492 +
        // 16. The size test matters because a bare version 4 record can also start with the bytes
        // 4, 0, 0, 0. The sum is made in 64 bits so a huge second word cannot wrap.
        if (first == 4 && uint64_t(second) + 16 == in.Size())
            in.Skip(8);
    }
    const int v = in.U8();
    f.version = v;
    int model = in.U8();
    if (v < 29)
        model = ConvertOldLightingModel(model);
    if (v >= 16) {
        const uint8_t* tag = in.Take(8);
        if (tag) {
            f.node = FindNodeByTag(LoadU32LE(tag), LoadU32LE(tag + 4));
            // Eight bytes go into a zeroed array of nine, which leaves the terminating NUL in
            // place.
            std::memcpy(f.tag, tag, 8);
        }
    }
    if (v >= 9)
        f.flags = in.U16();
    if (v < 15) {
        std::string_view legacy = ReadByteString(in);
        if (!legacy.empty()) {
            // Version 8 skips 4 bytes before the model and version 7 skips 10; an empty string has
            // neither the bytes nor the model after it.
            if (v < 9)
                in.Skip(4);
            if (v < 8)
                in.Skip(6);
            model = in.I16();
        }
    }
    f.lightingModel = model;
    if (v < 18)
        ReadByteString(in);
    f.textureCount = v < 25 ? 4 : (v <= 26 ? 7 : 6);
    for (int i = 0; i < f.textureCount; ++i)
        f.textures[i] = ReadByteString(in);
    if (v >= 2)
        f.bumpMap = ReadByteString(in);
    if (v >= 7 && v <= 14)
        ReadByteString(in);
    if (v < 29)
        ReadByteString(in);
    if (v >= 14)
        f.furTexture = ReadByteString(in);
    for (auto& layer : f.colours)
        for (float& value : layer)
            value = in.F32();
    if (v >= 4)
        for (int i = 0; i < f.textureCount; ++i)
            f.addressModes[i] = in.U8();
    if (v < 11)
        in.Skip(4);
    // The flags of versions below 9 are stored here; later versions gave theirs near the start, so
    // each file supplies them once.
    if (v < 9)
        f.flags = in.U16();
    if (v >= 19) {
        f.sortDepthBias = in.F32();
        f.sortOrder = in.I32();
    } else {
        f.sortDepthBias = 0.0f;
        f.sortOrder = 1000;
    }
    if (v >= 21) {
        f.alphaMode = in.U8();
        f.blendMode = in.U8();
        f.cullMode = in.U8();
    } else {
        f.alphaMode = in.U16();
        // The blend mode is a signed byte here, so it goes through int8_t to keep its sign: a
        // stored 0xFF becomes -1. These versions hold no cull mode, which stays at 3.
        int8_t blend = 0;
        in.ReadI8(blend);
        f.blendMode = blend;
    }
    if (v >= 23) {
        f.alphaRef = in.U8();
        f.hasAlphaRef = true;
    }
    f.ambient = in.U32();
    if (v < 15) {
        in.Skip(4);
        f.specular = ColourWhite;
    } else if (v < 20) {
        f.specular = in.U32();
    } else {
        // hasDiffuse lets ParseMaterialFile keep the material's own default when the file has no
        // diffuse colour.
        f.hasDiffuse = true;
        f.diffuse = in.U32();
        f.specular = in.U32();
    }
    f.specularPower = in.F32();
    f.specularIntensity = v >= 3 ? in.F32() : 1.0f;
    if (v <= 16)
        in.Skip(20);
    if (v >= 13) {
        f.hasCook = true;
        f.cookReflectance = in.F32();
        f.cookRoughness = in.F32();
        f.cookScale = in.F32();
    }
    if (v >= 14) {
        f.hasFur = true;
        int8_t layers = 0;
        in.ReadI8(layers);
        f.furLayers = layers;
        f.furLength = in.F32();
        f.furScale = in.F32();
    }
    if (v < 28)
        in.Skip(4);
    if (v >= 24) {
        f.reservedFloats[0] = in.F32();
        f.reservedFloats[1] = in.F32();
    }
    if (v >= 26) {
        for (int& b : f.reservedBytes)
            b = in.U8();
        f.reservedFloats[2] = in.F32();
    }
    return in.Ok();
}

namespace {

// The material's folder ("Units/Tank/") followed by the texture's file name.
std::string BesideMaterial(const char* materialName, std::string_view textureName)
{
    // Material "Units/Tank/Hull" with texture "Art/steel" gives "Units/Tank/steel"; the texture's
    // own folder is dropped.
    std::string_view material(materialName);
    std::string path(material.substr(0, FileNameStart(material)));
    path.append(textureName.substr(FileNameStart(textureName)));
    return path;
}

int ResolveTexture(const char* materialName, std::string_view name, bool cubeMaps)
{
    if (name.empty())
        return 0;
    std::string beside = BesideMaterial(materialName, name);
    // The name as written is tried before the material's folder, first as an ordinary texture and
    // then, if allowed, as a cube map; the first non-zero id wins, and 0 means all attempts
    // failed.
    if (int id = LoadTexture(name, 1))
        return id;
    if (int id = LoadTexture(beside, 1))
        return id;
    if (!cubeMaps)
        return 0;
    if (int id = LoadCubeMap(name))
        return id;
    return LoadCubeMap(beside);
}

} // namespace

int ParseMaterialFile(std::span<const uint8_t> file, const char* name)
{
    // A null name would be undefined behaviour in the string_view that BesideMaterial builds from
    // it.
    if (!name)
        name = "";
    MaterialFileFields f;
    if (!ReadMaterialFileFields(file, f))
        return 0;

    // The alpha and blend modes passed as 0 are placeholders, replaced below by the file's values.
    auto m = std::make_unique<Material>(name, f.node, f.lightingModel, 0, 0);
    m->group = CurrentGroup();
    m->flags = f.flags;
    for (int i = 0; i < f.textureCount; ++i) {
        int id = ResolveTexture(name, f.textures[i], true);
        // Versions 25 and 26 carry seven names but a material has six slots, so the seventh id is
        // not kept.
        if (i < Material::TextureSlots)
            m->textures[i] = id;
    }
    if (!f.bumpMap.empty()) {
        m->bumpMap = LoadEnvironmentMap(f.bumpMap);
        if (!m->bumpMap)
            m->bumpMap = LoadEnvironmentMap(BesideMaterial(name, f.bumpMap));
    }
    if (!f.furTexture.empty())
        m->furTexture = ResolveTexture(name, f.furTexture, false);
    for (int layer = 0; layer < Material::ColourLayers; ++layer)
        m->colours[layer] =
            ColourF(f.colours[layer][0], f.colours[layer][1], f.colours[layer][2], f.colours[layer][3]);
    // Files below version 4 store no address modes, so the material keeps its default of 1 (wrap)
    // in each slot.
    if (f.version >= 4)
        for (int i = 0; i < f.textureCount && i < Material::TextureSlots; ++i)
            m->addressModes[i] = f.addressModes[i];
    m->sortDepthBias = f.sortDepthBias;
    m->sortOrder = f.sortOrder;
    m->alphaMode = f.alphaMode;
    m->blendMode = f.blendMode;
    m->cullMode = f.cullMode;
    if (f.hasAlphaRef)
        m->alphaRef = f.alphaRef;
    m->ambientColour = f.ambient;
    if (f.hasDiffuse)
        m->diffuseColour = f.diffuse;
    m->specularColour = f.specular;
    m->specularPower = f.specularPower;
    // A file below version 3 gives 1.0 here, not the 0.3 a new material starts with.
    m->specularIntensity = f.specularIntensity;
    // Without this test an older file's zeros would overwrite the defaults 0.9, 0.3 and 0.6; the
    // fur block below protects its 16 layers in the same way.
    if (f.hasCook) {
        m->cookReflectance = f.cookReflectance;
        m->cookRoughness = f.cookRoughness;
        m->cookScale = f.cookScale;
    }
    if (f.hasFur) {
        m->furLayers = f.furLayers;
        m->furLength = f.furLength;
        m->furScale = f.furScale;
    }
    for (int i = 0; i < 3; ++i) {
        m->reservedFloats[i] = f.reservedFloats[i];
        m->reservedBytes[i] = f.reservedBytes[i];
    }
    // The material is published last, with all its fields set; release hands it to EnterMaterial,
    // which frees it if the table is full.
    return EnterMaterial(m.release());
}

// ---- Cloning ------------------------------------------------------------------------------

int MaterialCloneCount()
{
    LockGuard guard(Table().lock);
    return Table().cloneCounter;
}

void MakeUniqueMaterialName(Material* material)
{
    if (!material)
        return;
    // The counter is only read here, so two calls with no clone made between them append the same
    // number.
    int counter = MaterialCloneCount();
    material->name.StripUniqueSuffix();
    material->name.SetUniqueSuffix(counter);
}

int CloneMaterial(const Material* source)
{
    if (!source)
        return 0;
    MaterialTableState& t = Table();
    LockGuard guard(t.lock);
    // The source is read under the lock, so a delete on the other thread cannot free it midway.
    int id = source->id;
    // The range is tested first because it guards the array index. The pointer must also be the
    // one stored at its id, so a record that was never entered is refused.
    if (id < 1 || id > UsableIds() || t.slots[id - 1].load(std::memory_order_acquire) != source)
        return 0;
    auto copy = std::make_unique<Material>(*source);
    copy->name = EngineString(source->name);
    // The clone belongs to the current group, so purging the source's group leaves it alone unless
    // the two are the same.
    copy->group = CurrentGroup();
    copy->id = 0;
    // Raised before naming: with the counter at 4, the clone of "Hull" or of "Hull_$$2" is called
    // "Hull_$$5".
    ++t.cloneCounter;
    MakeUniqueMaterialName(copy.get());
    int cloneId = EnterMaterial(copy.release());
    if (!cloneId)
        --t.cloneCounter; // a full table makes no clone, so the next name is not skipped
    return cloneId;
}

int CloneMaterialByIndex(int id)
{
    // The lock spans both lookup and copy, so the material cannot be deleted between them. An id
    // out of range is resolved by GetMaterial to position 0, which is then what gets cloned; an
    // empty position gives 0.
    LockGuard guard(Table().lock);
    return CloneMaterial(GetMaterial(id));
}

// ---- Meshes, half texels, purge -------------------------------------------------------------

void SetMeshMaterialSource(MeshMaterialSource source)
{
    Table().meshSource = source;
}

int ListMeshMaterials(int meshId, int* out, int capacity)
{
    if (!out || capacity <= 0)
        return 0;
    for (int i = 0; i < capacity; ++i)
        out[i] = 0;
    std::vector<int> ids;
    MeshMaterialSource source = Table().meshSource;
    if (!source || !source(meshId, ids))
        return 0;
    int held = 0;
    for (int id : ids) {
        bool seen = false;
        // Batches 5, 7, 5, 9 give 5, 7, 9 and return 3; with a capacity of 2 they give 5, 7 and
        // return 2. The search is linear over the ids already written.
        for (int i = 0; i < held && !seen; ++i)
            seen = out[i] == id;
        if (seen)
            continue;
        out[held++] = id;
        if (held == capacity)
            break;
    }
    return held;
}

float MaterialHalfTexel(const Material* material)
{
    if (!material)
        return 0.0f;
    int height = GetTextureHeight(material->textures[0]);
    // A height of 512 gives about 0.00098. The fallback of 256 gives about 0.00195 and also
    // prevents a division by zero.
    return 0.5f / float(height > 0 ? height : 256);
}

int MaterialCullMode(const Material* material)
{
    if (!material || material->cullMode < 1 || material->cullMode > 3)
        return 0;
    return material->cullMode;
}

void PurgeMaterials(int group)
{
    MaterialTableState& t = Table();
    // Held across the whole scan, so no material can be entered or cloned into the group halfway
    // through; DeleteMaterial takes it again for each one.
    LockGuard guard(t.lock);
    for (int i = 0; i < t.size; ++i) {
        Material* m = t.slots[i].load(std::memory_order_relaxed);
        if (m && (group < 0 || m->group == group))
            DeleteMaterial(i + 1);
    }
}
