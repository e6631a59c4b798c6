// The asset tool's spatial structures for mesh files: the AABB tree over a mesh's triangles
// (median split on the triangle centres) and the octree over its batches. The engine only
// reads them.
#pragma once

class Mesh;

// Replaces the mesh's AABB tree: leaves of at most `leafSize` triangles; internal node 0 is
// the root. False when the mesh has no triangles or the tree would not fit the file's 16-bit
// links (the mesh then has no tree).
bool BuildAabbTree(Mesh& mesh, int leafSize = 8);
// Replaces the mesh's octree: a cube over the mesh box split into octants of the batch centres
// until a node holds at most `batchesPerCell` batches, which become its cell. The batches are
// put in cell order (the triangles follow), so each cell names a run of them. False when the
// mesh has no batches or too many for the file's 16-bit fields.
bool BuildMeshOctree(Mesh& mesh, int batchesPerCell = 4);
