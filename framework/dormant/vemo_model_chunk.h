#ifndef VEMO_MODEL_CHUNK_H
#define VEMO_MODEL_CHUNK_H

// The POD chunks of models (CMOD), materials (CMAT) and animations (CANI),
// and the voxel blocks of voxmaps (CVMP), which the POD file reads and
// writes through vemo_pod_shape_hook (vemo_podfile.h).

// Installs the whole table: a program that uses these items calls it before
// it reads or writes a POD file holding them.
void vemo_shape_chunks_install();

#endif
