#pragma once

// The few functions of lilv's C API that the host test reads the bundle's metadata with. The
// shared code carries the framework's copy of lilv (its LV2 host is built on it), but Debian's
// JUCE ships that copy without its headers: these declarations follow lilv.h (0.24).
extern "C"
{
typedef struct LilvWorldImpl LilvWorld;
typedef struct LilvNodeImpl LilvNode;
typedef void LilvNodes;
typedef void LilvIter;

LilvWorld* lilv_world_new (void);
void lilv_world_free (LilvWorld* world);
void lilv_world_load_bundle (LilvWorld* world, const LilvNode* bundleUri);
int lilv_world_load_resource (LilvWorld* world, const LilvNode* resource);
LilvNodes* lilv_world_find_nodes (LilvWorld* world, const LilvNode* subject, const LilvNode* predicate, const LilvNode* object);
LilvNode* lilv_world_get (LilvWorld* world, const LilvNode* subject, const LilvNode* predicate, const LilvNode* object);

LilvNode* lilv_new_uri (LilvWorld* world, const char* uri);
void lilv_node_free (LilvNode* value);
const char* lilv_node_as_string (const LilvNode* value);
float lilv_node_as_float (const LilvNode* value);

LilvIter* lilv_nodes_begin (const LilvNodes* nodes);
const LilvNode* lilv_nodes_get (const LilvNodes* nodes, LilvIter* i);
LilvIter* lilv_nodes_next (const LilvNodes* nodes, LilvIter* i);
bool lilv_nodes_is_end (const LilvNodes* nodes, LilvIter* i);
void lilv_nodes_free (LilvNodes* nodes);
}
