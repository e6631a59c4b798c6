// The asset tool's spatial structures for mesh files: the AABB tree over a mesh's triangles
// (median split on the triangle centres) and the octree over its batches. The engine only
// reads them.
#pragma once

class Mesh;

// Replaces the mesh's AABB tree: leaves of at most `leafSize` triangles; internal node 0 is
// the root. False when the mesh has no triangles or the tree would not fit the file's 16-bit
// links (the mesh then has no tree).
bool BuildAabbTree(Mesh& mesh, int leafSize = 8);
// Replaces the mesh's octree: a root node over the mesh box whose cell holds every batch.
bool BuildMeshOctree(Mesh& mesh);
