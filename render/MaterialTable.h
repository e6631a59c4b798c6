// The engine-wide material table and the ".MTL" reader.
//
// Materials are named by 1-based ids: id i sits at position i - 1 of N positions (N = the
// configuration's material-table size, 1024 when 0); ids 1..N-1 are used and the last position
// never is. Four built-ins take ids 1-4 at start-up: "Default", "DefaultWithNormals",
// "$$$NullMat" and "$$$DebugMat". The table owns its materials.
//
// Threads: the computer player's planner clones team materials while the main thread draws and
// looks materials up. The positions never move, each is published atomically (a material is
// complete before it becomes visible), and entering, deleting and the clone counter go under the
// table's lock. Lookups by id take no lock. Nothing here does GPU work: textures a file names are
// loaded on the main thread only, through LoadMaterial / ParseMaterialFile, which the planner
// never calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct Material;

// Creates the table (tableSize 0: the configuration's size, then 1024) and the four built-ins;
// a table that exists already is shut down first. 0 when the table could not be made.
int InitMaterials(int tableSize = 0);
// Deletes every material and frees the table.
void ShutdownMaterials();
int MaterialTableSize();

// A new material with the record's defaults, entered at the lowest free id. 0 when the table is
// full (the material is then freed, never left unreachable).
int NewMaterial(const char* name, int node, int lightingModel, int alphaMode, int blendMode);
// Enters a complete material built by the caller and takes ownership: its id is set and it is
// published. On a full table the material is deleted and 0 returned.
int EnterMaterial(Material* material);

// The material at id; an id outside 1..N-1 gives position 0 ("Default"); an empty position null.
Material* GetMaterial(int id);
// Frees the material of an occupied id in 1..N-1; otherwise nothing.
void DeleteMaterial(int id);
// Frees a material whose id is 0 or that is entered (then its position is cleared).
void DestroyMaterial(Material* material);

// Ids of the built-ins.
int DefaultMaterialId();
int DefaultWithNormalsMaterialId();
Material* NullMaterial();
Material* DebugMaterial();

// First id (ascending) of the group whose name equals the text, ignoring case of A-Z.
int FindMaterialInContext(int group, const char* name);
// First id of the group whose name contains the text, ignoring case.
int FindMaterialContaining(const char* text, int group);
// First id of any group whose name equals the request with '\' read as '/', ignoring case.
int FindMaterialByPath(const char* name);

// The material of that name in the current group, else "<name>.MTL" read and parsed. 0 when the
// file is missing or refused.
int LoadMaterial(const char* name);
// Reads a ".MTL" file into a new material called `name`; its id, or 0 when the file is shorter
// than its version needs (nothing is created or loaded then) or the table is full.
int ParseMaterialFile(std::span<const uint8_t> file, const char* name);

// A copy at a new id with a unique name ("<name>_$$<n>"); 0 when the source has no valid id or
// the table is full. Texture ids are shared. Safe on the planner thread.
int CloneMaterial(const Material* source);
int CloneMaterialByIndex(int id);
// Cuts any "_$$..." suffix and appends "_$$" and the clone counter.
void MakeUniqueMaterialName(Material* material);
// Clones made in the run (the counter behind the unique names).
int MaterialCloneCount();

// What ListMeshMaterials reads of a mesh: the mesh table fills `ids` with the material ids of
// the mesh's draw batches in batch order, else of its editable faces in face order, and returns
// false when meshId names no mesh.
using MeshMaterialSource = bool (*)(int meshId, std::vector<int>& ids);
void SetMeshMaterialSource(MeshMaterialSource source);
// The distinct material ids of a mesh in first-use order, at most capacity; returns how many.
// The output is zeroed for capacity entries first.
int ListMeshMaterials(int meshId, int* out, int capacity);

// 0.5 / height of the texture in slot 0 (0.5 / 256 when the slot names no texture), 0 for none.
float MaterialHalfTexel(const Material* material);

// The cull mode to send before the material's batches: its value when 1..3 (none, clockwise,
// counter-clockwise), 0 for any other value read from a file, which changes nothing.
int MaterialCullMode(const Material* material);

// Deletes the materials of a group (every material for a negative group): the engine's purge.
void PurgeMaterials(int group);
