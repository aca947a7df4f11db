/*
 * Builds and edits skinned models and materials: vertices, polygons whose first bone_count entries
 * are two-vertex bones, and per-vertex bone weights. A polygon keeps up to four corners in inline
 * arrays and moves them to separate blocks when it grows. So every struct copy of a polygon,
 * whether from resizing the polygon table or moving one slot into another, is followed by repoint.
 * Growing vertex or polygon room also keeps the weight table sized to vertex_capacity once bones
 * exist. The skeleton is derived in stages: face normals, then bone parents and a parent-first
 * order, then a rest pose turned into bone matrices and bone-space vertex positions, which
 * cmodel_evaluate_bone_vertices blends back into world positions.
 */
#include "vemo_model.h"

#include <cmath>
#include <cstring>

#include "vemo_log.h"
#include "vemo_memory.h"
#include "vemo_pod.h"
#include "vemo_state.h"
#include "vemo_table.h"

static void assertion(const char *what)
{
    // Only logs; the callers still return their own failure value after calling it.
    vemo_debugf("\nAssertion failed: %s\n", what);
}

// ---- Polygons ---------------------------------------------------------------

static bool poly_inline(const vemo_poly *p)
{
    // A room of four or less means the corners live in inline_indices and inline_texture. Any
    // larger room comes from cpoly_set_num_vertices, whose rounding to even makes it six or more.
    return p->vertex_room <= VEMO_POLY_INLINE;
}

// A polygon stored inline that has moved points at its own storage again.
static void repoint(vemo_poly *p)
{
    // Separate blocks are left alone: whichever slot holds the copy now owns them, and the slot it
    // came from must be reset with init_poly, not freed.
    if (poly_inline(p)) {
        p->indices = p->inline_indices;
        p->texture = p->inline_texture;
    }
}

static void init_poly(vemo_poly *p)
{
    // Zeroing drops any separate blocks without freeing them, so this is only for fresh slots or
    // for slots whose blocks were freed or handed to another slot.
    memset(p, 0, sizeof *p);
    p->vertex_room = VEMO_POLY_INLINE;
    // This is the default normal until cmodel_calculate_normals runs, which uses (0, 1, 0) for
    // polygons it cannot measure.
    p->normal = {0, 0, 1};
    repoint(p);
}

static void free_poly_arrays(vemo_poly *p)
{
    if (!poly_inline(p)) {
        vemo_free(p->indices);
        vemo_free(p->texture);
    }
    // Leaves an empty inline polygon; the inline corner data is not cleared, but
    // cpoly_set_num_vertices zeroes reused corners as the count grows again.
    p->vertex_room = VEMO_POLY_INLINE;
    p->vertex_count = 0;
    repoint(p);
}

int cpoly_set_num_vertices(vemo_poly *poly, int n)
{
    // The upper bound keeps n and its even rounding within int16_t: n = 32765 or 32766 both round
    // to 32766.
    if (!poly || n < 0 || n > INT16_MAX - 1)
        return -1;
    int old = poly->vertex_count;
    if (n > poly->vertex_room) {
        // Rounds up to even: n = 5 and n = 6 both give room 6.
        int room = (n + 1) & ~1;
        int32_t *indices = (int32_t *)vemo_calloc((size_t)room * sizeof(int32_t));
        float *texture = (float *)vemo_calloc((size_t)room * 2 * sizeof(float));
        if (!indices || !texture) {
            vemo_free_table(indices);
            vemo_free_table(texture);
            return -1;
        }
        // Copies only the old corners from whichever storage is current, then releases the old
        // blocks unless they were the inline arrays.
        memcpy(indices, poly->indices, (size_t)old * sizeof(int32_t));
        memcpy(texture, poly->texture, (size_t)old * 2 * sizeof(float));
        if (!poly_inline(poly)) {
            vemo_free(poly->indices);
            vemo_free(poly->texture);
        }
        poly->indices = indices;
        poly->texture = texture;
        poly->vertex_room = (int16_t)room;
    } else if (n > old) {
        memset(poly->indices + old, 0, (size_t)(n - old) * sizeof(int32_t));
        memset(poly->texture + old * 2, 0, (size_t)(n - old) * 2 * sizeof(float));
    }
    poly->vertex_count = (int16_t)n;
    return 0;
}

vemo_poly *vemo_create_poly(int n)
{
    // Returns null when allocation fails or n is out of range; a failed count leaves no blocks
    // behind, so freeing the struct is enough.
    vemo_poly *p = (vemo_poly *)vemo_calloc(sizeof(vemo_poly));
    if (!p)
        return nullptr;
    init_poly(p);
    if (cpoly_set_num_vertices(p, n) < 0) {
        vemo_free(p);
        return nullptr;
    }
    return p;
}

void vemo_destroy_cpoly(vemo_poly *poly)
{
    if (!poly)
        return;
    free_poly_arrays(poly);
    vemo_free(poly);
}

void cpoly_copy(vemo_poly *dst, const vemo_poly *src, int shallow)
{
    // Copying onto itself does nothing. Any separate blocks dst held before are not freed here, so
    // dst should own none.
    if (!dst || !src || dst == src)
        return;
    *dst = *src;
    // The struct assignment already copied an inline source whole, so only the pointers need
    // moving to dst's own arrays.
    if (poly_inline(src)) {
        repoint(dst);
        return;
    }
    // A shallow copy shares src's blocks, so only one of the two polygons may later free them.
    if (shallow)
        return;
    // Copies the whole room, not just vertex_count corners, so the copy has the same room and
    // storage kind as src.
    int room = src->vertex_room;
    dst->indices = (int32_t *)vemo_calloc((size_t)room * sizeof(int32_t));
    dst->texture = (float *)vemo_calloc((size_t)room * 2 * sizeof(float));
    if (!dst->indices || !dst->texture) {
        vemo_free_table(dst->indices);
        vemo_free_table(dst->texture);
        // On failure dst becomes an empty inline polygon, losing the copied attributes and normal,
        // and the caller gets no signal.
        init_poly(dst);
        return;
    }
    memcpy(dst->indices, src->indices, (size_t)room * sizeof(int32_t));
    memcpy(dst->texture, src->texture, (size_t)room * 2 * sizeof(float));
}

// ---- Models -----------------------------------------------------------------

static void destroy_model_item(void *item)
{
    vemo_destroy_model((vemo_model *)item);
}

vemo_model *vemo_create_model()
{
    vemo_model *m = (vemo_model *)vemo_calloc(sizeof(vemo_model));
    if (!m)
        return nullptr;
    // Pods learn how to destroy models before they first hold one.
    vemo_set_item_type_destroy(VEMO_ITEM_MODEL, destroy_model_item);
    // 16 bytes is one pose entry of four 4-byte floats, the root entry of a model without bones;
    // cmodel_calculate_bone_parents sets the size once bones exist.
    m->pose_size = 16;
    // Counts live items; vemo_destroy_model and vemo_destroy_material take it back down.
    vemo_items_created++;
    return m;
}

void vemo_destroy_model(vemo_model *model)
{
    if (!model)
        return;
    // Only slots below polygon_count can own separate blocks; the slots above are kept empty by
    // init_poly when they are added or vacated.
    for (int i = 0; i < model->polygon_count; i++)
        free_poly_arrays(&model->polygons[i]);
    vemo_free_table(model->vertices);
    vemo_free_table(model->polygons);
    vemo_free_table(model->bone_weights);
    vemo_free_table(model->vertex_normals);
    vemo_free_table(model->bone_parents);
    vemo_free_table(model->bone_order);
    vemo_free_table(model->bone_matrices);
    vemo_free(model);
    vemo_items_created--;
}

static void default_weights(vemo_bone_weight *w, int from, int to)
{
    for (int i = from; i < to; i++) {
        // Each vertex starts fully on bone 0, with weight 1, both bones 0 and zero bone-space
        // positions, until cmodel_calculate_bone_vertices fills the positions.
        w[i] = vemo_bone_weight{};
        w[i].weight = 1.0f;
    }
}

// A model with bones has a weight record for every vertex it has room for.
static int ensure_weights(vemo_model *m)
{
    // Nothing is made while capacity is zero, so both resize functions call this again at their
    // start. The reader sets bone_count first, and the table appears at the cmodel_max_polygons
    // call, once vertex room exists.
    if (m->bone_count <= 0 || m->bone_weights || m->vertex_capacity <= 0)
        return 0;
    m->bone_weights = (vemo_bone_weight *)vemo_resize_table(nullptr, m->vertex_capacity,
                                                            sizeof(vemo_bone_weight));
    if (!m->bone_weights) {
        assertion("Could not allocate bone_vertex");
        return -1;
    }
    default_weights(m->bone_weights, 0, m->vertex_capacity);
    return 0;
}

// One more than the capacity grows by a quarter, so vertex-by-vertex
// building does not resize at every step.
static int grown_capacity(int capacity, int n)
{
    // Example: capacity 8 and n 9 give 10; capacity 3 and n 4 give 4, because 3 / 4 is 0; any
    // larger jump gets exactly n.
    if (n == capacity + 1 && capacity + capacity / 4 > n)
        return capacity + capacity / 4;
    return n;
}

int cmodel_max_vertices(vemo_model *model, int n)
{
    // Weights due now are made at the old capacity first, so the resize below grows them together
    // with the vertices.
    if (!model || ensure_weights(model) < 0)
        return -1;
    int old = model->vertex_capacity;
    // Never shrinks; asking for less than the current room counts as success.
    if (n <= old)
        return 0;
    int cap = grown_capacity(old, n);
    vemo_vector *v = (vemo_vector *)vemo_resize_table(model->vertices, cap, sizeof(vemo_vector));
    if (!v) {
        assertion("Could not allocate vertex");
        return -1;
    }
    model->vertices = v;
    // Vertex normals exist only after cmodel_calculate_vertex_normals; from then on they are kept
    // as long as vertex_capacity.
    if (model->vertex_normals) {
        v = (vemo_vector *)vemo_resize_table(model->vertex_normals, cap, sizeof(vemo_vector));
        if (!v) {
            assertion("Could not allocate vertex");
            return -1;
        }
        model->vertex_normals = v;
    }
    if (model->bone_weights) {
        vemo_bone_weight *w = (vemo_bone_weight *)vemo_resize_table(model->bone_weights, cap,
                                                                    sizeof(vemo_bone_weight));
        if (!w) {
            assertion("Could not allocate bone_vertex");
            return -1;
        }
        // New slots get default weights, while the old ones keep their bones and positions.
        default_weights(w, old, cap);
        model->bone_weights = w;
    }
    // Capacity is raised only after every table has been resized.
    model->vertex_capacity = cap;
    return 0;
}

int cmodel_max_polygons(vemo_model *model, int n)
{
    if (!model || ensure_weights(model) < 0)
        return -1;
    int old = model->polygon_capacity;
    if (n <= old)
        return 0;
    int cap = grown_capacity(old, n);
    vemo_poly *p = (vemo_poly *)vemo_resize_table(model->polygons, cap, sizeof(vemo_poly));
    if (!p) {
        assertion("Could not allocate poly");
        return -1;
    }
    model->polygons = p;
    // The resize may move the table and leave inline polygons pointing into the old block, so
    // every existing slot is repointed before use.
    for (int i = 0; i < old; i++)
        repoint(&p[i]);
    // Slots past the count start empty, so later deletion or destruction never frees stray
    // pointers.
    for (int i = old; i < cap; i++)
        init_poly(&p[i]);
    model->polygon_capacity = cap;
    return 0;
}

int cmodel_new_vertex(vemo_model *model, float x, float y, float z)
{
    // Asking for one more than the count triggers the quarter growth, e.g. capacity 8 grows to 10
    // rather than 9.
    if (!model || cmodel_max_vertices(model, model->vertex_count + 1) < 0)
        return -1;
    int i = model->vertex_count++;
    model->vertices[i] = {x, y, z};
    return i;
}

int cmodel_new_polygon(vemo_model *model, int n)
{
    if (!model || n < 0 || cmodel_max_polygons(model, model->polygon_count + 1) < 0)
        return -1;
    vemo_poly *p = model->polygons;
    int i = model->polygon_count;
    // Any polygon with two vertices is treated as a bone.
    if (n == 2) {
        // Bones stay in front: the polygon in the new bone's place moves to
        // the end.
        i = model->bone_count;
        // Example: with 2 bones and 5 polygons, polygon 2 moves to slot 5 and the new bone takes
        // slot 2, so the moved polygon's index changes. Without other polygons the bone is simply
        // appended. Slot polygon_count exists because room for one more was ensured above.
        if (i < model->polygon_count) {
            p[model->polygon_count] = p[i];
            repoint(&p[model->polygon_count]);
        }
    }
    // The old slot's separate blocks now belong to the moved copy, so it is reset, not freed.
    init_poly(&p[i]);
    if (cpoly_set_num_vertices(&p[i], n) < 0)
        return -1;
    model->polygon_count++;
    if (n == 2) {
        model->bone_count++;
        // The first bone creates the weight table if vertex room exists; a failure here is only
        // logged.
        ensure_weights(model);
    }
    return i;
}

static int new_polygon_with(vemo_model *model, const int *indices, int n)
{
    int i = cmodel_new_polygon(model, n);
    if (i < 0)
        return -1;
    // Indices are stored as given, with no check against vertex_count; the normal calculations
    // skip out-of-range ones.
    for (int k = 0; k < n; k++)
        model->polygons[i].indices[k] = indices[k];
    return i;
}

int cmodel_new_triangle(vemo_model *model, int a, int b, int c)
{
    const int indices[3] = {a, b, c};
    return new_polygon_with(model, indices, 3);
}

int cmodel_new_quad(vemo_model *model, int a, int b, int c, int d)
{
    const int indices[4] = {a, b, c, d};
    return new_polygon_with(model, indices, 4);
}

static void move_polygon(vemo_model *m, int from, int to)
{
    if (from == to)
        return;
    // The struct copy moves ownership of separate blocks; the source slot is left as it is for the
    // caller to overwrite or reset.
    m->polygons[to] = m->polygons[from];
    repoint(&m->polygons[to]);
}

void cmodel_delete_polygon(vemo_model *model, int i)
{
    if (!model || i < 0 || i >= model->polygon_count)
        return;
    free_poly_arrays(&model->polygons[i]);
    int hole = i;
    // Deleting a bone keeps bones in front: the last bone fills the gap, its slot becomes the
    // hole, and the last polygon then fills that. Example: with 3 bones and 6 polygons, deleting 0
    // moves bone 2 to 0 and polygon 5 to 2.
    if (i < model->bone_count) {
        hole = model->bone_count - 1;
        move_polygon(model, hole, i);
        model->bone_count--;
    }
    // When the hole is already the last polygon, this move does nothing.
    move_polygon(model, model->polygon_count - 1, hole);
    model->polygon_count--;
    // The vacated slot's blocks either now belong to the slot it moved to or were freed above, so
    // it is reset without freeing.
    init_poly(&model->polygons[model->polygon_count]);
}

void cmodel_delete_vertex(vemo_model *model, int i)
{
    if (!model || i < 0 || i >= model->vertex_count)
        return;
    // Vertices stay packed by moving the last one into the gap. Example: with 5 vertices, deleting
    // 1 turns references to 1 into -1 and references to 4 into 1.
    int last = model->vertex_count - 1;
    for (int p = 0; p < model->polygon_count; p++) {
        vemo_poly *poly = &model->polygons[p];
        for (int k = 0; k < poly->vertex_count; k++) {
            // Testing i first means that when i is the last vertex, its references still become
            // -1.
            if (poly->indices[k] == i)
                poly->indices[k] = -1;
            else if (poly->indices[k] == last)
                poly->indices[k] = i;
        }
    }
    // Weights and normals follow the moved vertex, so their slots stay aligned with the vertices.
    if (last != i) {
        model->vertices[i] = model->vertices[last];
        if (model->bone_weights)
            model->bone_weights[i] = model->bone_weights[last];
        if (model->vertex_normals)
            model->vertex_normals[i] = model->vertex_normals[last];
    }
    model->vertex_count--;
}

void cmodel_clear(vemo_model *model)
{
    if (!model)
        return;
    for (int i = 0; i < model->polygon_count; i++)
        free_poly_arrays(&model->polygons[i]);
    // Capacities and tables stay allocated for reuse, and the polygons were reset to inline, so
    // the slots need no more work.
    model->vertex_count = model->polygon_count = model->bone_count = 0;
}

// The vertex a polygon names at position k, or null when there is none.
static const vemo_vector *poly_vertex(const vemo_model *m, const vemo_poly *p, int k)
{
    if (k >= p->vertex_count)
        return nullptr;
    int v = p->indices[k];
    // -1 and any other out-of-range index also give null, so deleted corners are skipped.
    return v >= 0 && v < m->vertex_count ? &m->vertices[v] : nullptr;
}

static vemo_vector sub(const vemo_vector &a, const vemo_vector &b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

static float length(const vemo_vector &v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

void cmodel_calculate_normals(vemo_model *model)
{
    if (!model)
        return;
    // Only the first three corners are used, so a quad is taken as flat. Bones, and polygons with
    // missing corners, get (0, 1, 0).
    for (int i = 0; i < model->polygon_count; i++) {
        vemo_poly *p = &model->polygons[i];
        const vemo_vector *v0 = poly_vertex(model, p, 0), *v1 = poly_vertex(model, p, 1),
                          *v2 = poly_vertex(model, p, 2);
        if (p->vertex_count < 3 || !v0 || !v1 || !v2) {
            p->normal = {0, 1, 0};
            continue;
        }
        // Both edges start at v1; their normalized cross product is the face normal, and its sign
        // follows the corner order.
        vemo_vector a = sub(*v1, *v0), b = sub(*v1, *v2);
        vemo_cross_product(&a, &b, &p->normal);
        vemo_normalize(&p->normal);
    }
}

void cmodel_calculate_vertex_normals(vemo_model *model)
{
    if (!model || model->vertex_capacity <= 0)
        return;
    // The normals table is grown to the full vertex capacity, so that cmodel_max_vertices keeps it
    // in step from then on.
    if (vemo_table_entries(model->vertex_normals, sizeof(vemo_vector)) < model->vertex_capacity) {
        vemo_vector *n = (vemo_vector *)vemo_resize_table(
            model->vertex_normals, model->vertex_capacity, sizeof(vemo_vector));
        if (!n) {
            assertion("Could not allocate vertex");
            return;
        }
        model->vertex_normals = n;
    }
    vemo_vector *sum = model->vertex_normals;
    // Face normals are read as they stand, so cmodel_calculate_normals should run first.
    memset(sum, 0, (size_t)model->vertex_count * sizeof(vemo_vector));
    // Each polygon, bones included, adds its face normal to every corner. Example: faces with
    // normals (0, 0, 1) and (0, 1, 0) sharing a vertex sum to (0, 1, 1), which normalizes to about
    // (0, 0.707, 0.707).
    for (int i = 0; i < model->polygon_count; i++) {
        const vemo_poly *p = &model->polygons[i];
        for (int k = 0; k < p->vertex_count; k++) {
            int v = p->indices[k];
            if (v < 0 || v >= model->vertex_count)
                continue;
            sum[v].x += p->normal.x;
            sum[v].y += p->normal.y;
            sum[v].z += p->normal.z;
        }
    }
    for (int v = 0; v < model->vertex_count; v++) {
        float len = length(sum[v]);
        // A vertex used by no polygon, or whose faces cancel out, gets (0, 1, 0) rather than a
        // division by nearly zero.
        if (len < 0.001f)
            sum[v] = {0, 1, 0};
        else
            sum[v] = {sum[v].x / len, sum[v].y / len, sum[v].z / len};
    }
}

// The vertex index at position k of bone i; -1 when it has none.
static int bone_vertex(const vemo_model *m, int bone, int k)
{
    // The bone is not checked against bone_count; callers pass indices below it. The result may
    // itself be -1 for a deleted corner.
    const vemo_poly *p = &m->polygons[bone];
    return k < p->vertex_count ? p->indices[k] : -1;
}

void cmodel_calculate_bone_parents(vemo_model *model)
{
    if (!model)
        return;
    int bones = model->bone_count;
    // There is one pose entry of four 4-byte floats per bone, plus the root entry: 3 bones give 64
    // bytes.
    model->pose_size = 16 * (bones + 1);
    vemo_free_table(model->bone_parents);
    vemo_free_table(model->bone_order);
    model->bone_parents = model->bone_order = nullptr;
    // Without bones, both tables stay null.
    if (bones <= 0)
        return;
    int32_t *parents = (int32_t *)vemo_calloc((size_t)bones * sizeof(int32_t));
    int32_t *order = (int32_t *)vemo_calloc((size_t)bones * sizeof(int32_t));
    uint8_t *placed = (uint8_t *)vemo_calloc((size_t)bones);
    if (!parents || !order || !placed) {
        vemo_free_table(parents);
        vemo_free_table(order);
        vemo_free_table(placed);
        assertion("Could not allocate bone");
        return;
    }
    // A bone's parent is a bone whose tip is the same vertex index as its joint; equal positions
    // under different indices do not link. With several matches, the highest index wins.
    for (int i = 0; i < bones; i++) {
        int joint = bone_vertex(model, i, 0);
        parents[i] = -1;
        for (int j = 0; j < bones; j++) {
            // joint >= 0 keeps a deleted joint from matching a deleted tip.
            if (j != i && joint >= 0 && bone_vertex(model, j, 1) == joint)
                parents[i] = j;
        }
    }
    int n = 0;
    // Repeated passes place a bone once its parent is placed. Example: parents -1, 2, 0 give the
    // order 0, 2 in the first pass and 1 in the second; the third pass finds nothing and ends the
    // loop.
    for (bool progress = true; progress;) {
        progress = false;
        for (int i = 0; i < bones; i++) {
            if (!placed[i] && (parents[i] < 0 || placed[parents[i]])) {
                placed[i] = 1;
                order[n++] = i;
                progress = true;
            }
        }
    }
    // Bones in a loop of parents have no place in any pass; they go last,
    // so the order still names every bone once.
    for (int i = 0; i < bones; i++) {
        if (!placed[i])
            order[n++] = i;
    }
    vemo_free(placed);
    model->bone_parents = parents;
    model->bone_order = order;
}

static void set_root_index(float *entry, int32_t index)
{
    // The root index takes the length slot of the root entry; memcpy keeps its exact bits instead
    // of converting it to float.
    memcpy(&entry[3], &index, sizeof index);
}

static int32_t root_index(const float *entry)
{
    int32_t index;
    memcpy(&index, &entry[3], sizeof index);
    return index;
}

// The rest pose of every bone, and the root entry, into pose.
static void rest_pose(const vemo_model *m, float *pose)
{
    int bones = m->bone_count;
    // Without a parents table of full length, every bone counts as a root.
    bool parents = vemo_table_entries(m->bone_parents, sizeof(int32_t)) >= bones;
    const float half_pi = (float)M_PI / 2;
    for (int i = 0; i < bones; i++) {
        const vemo_poly *p = &m->polygons[i];
        const vemo_vector *joint = poly_vertex(m, p, 0), *tip = poly_vertex(m, p, 1);
        float *entry = &pose[VEMO_POSE_ENTRY * i];
        // A bone missing a corner leaves its entry in the caller's buffer unchanged.
        if (!joint || !tip)
            continue;
        vemo_vector d = sub(*tip, *joint);
        float len = length(d);
        vemo_normalize(&d);
        // Yaw turns in the x-z plane from +x, and pitch rises toward +y; bone_matrix rebuilds the
        // direction as (cos yaw cos pitch, sin pitch, sin yaw cos pitch).
        float yaw = std::atan2(d.z, d.x);
        float flat = std::sqrt(d.x * d.x + d.z * d.z);
        float pitch = flat != 0 ? std::atan(d.y / flat) : (d.y < 0 ? -half_pi : half_pi);
        // Turning the yaw half round is undone by taking the pitch over the
        // top; a level bone counts as rising, or it would end up pointing
        // backwards.
        if (d.z < 0) {
            // Example: d = (0, 0, -1) gives yaw -pi/2, turned to pi/2, and pitch 0, turned to pi;
            // cos pi = -1 then makes bone_matrix's direction (0, 0, -1) again.
            yaw += (float)M_PI;
            pitch = pitch + (half_pi - std::fabs(pitch)) * 2 * (d.y < 0 ? -1.0f : 1.0f);
        }
        entry[0] = yaw;
        entry[1] = pitch;
        entry[2] = 0;
        // The length becomes the matrix scale, so column 0 of the bone matrix reaches from joint
        // to tip.
        entry[3] = len;
        // With several roots, the last one processed sets the root entry.
        if (!parents || m->bone_parents[i] < 0) {
            float *root = &pose[VEMO_POSE_ENTRY * bones];
            root[0] = joint->x;
            root[1] = joint->y;
            root[2] = joint->z;
            set_root_index(root, i);
        }
    }
}

void cmodel_calculate_bone_vertices(vemo_model *model, float *pose_out)
{
    if (!model)
        return;
    int bones = model->bone_count;
    // A model without bones drops any weight table and reports only a zeroed root entry.
    if (bones <= 0) {
        vemo_free_table(model->bone_weights);
        model->bone_weights = nullptr;
        if (pose_out)
            memset(pose_out, 0, VEMO_POSE_ENTRY * sizeof(float));
        return;
    }
    float *pose = (float *)vemo_calloc((size_t)(bones + 1) * VEMO_POSE_ENTRY * sizeof(float));
    if (!pose) {
        assertion("Could not allocate bone");
        return;
    }
    rest_pose(model, pose);
    // With pose_out, the pose is only copied out; matrices and weights stay untouched.
    if (pose_out) {
        memcpy(pose_out, pose, (size_t)(bones + 1) * VEMO_POSE_ENTRY * sizeof(float));
        vemo_free(pose);
        return;
    }
    // The matrices must hold the rest pose before vertices can be expressed in bone space.
    cmodel_calculate_matrices(model, pose);
    vemo_free(pose);
    // Stops if the weights cannot be made or the matrices were not built.
    if (ensure_weights(model) < 0 ||
        vemo_table_entries(model->bone_matrices, sizeof(vemo_matrix)) < bones)
        return;
    for (int v = 0; v < model->vertex_count; v++) {
        vemo_bone_weight *w = &model->bone_weights[v];
        // Out-of-range bone numbers fall back to bone 0, the same rule
        // cmodel_evaluate_bone_vertices uses, so the stored position and its later use agree.
        int b1 = w->bone1 >= 0 && w->bone1 < bones ? w->bone1 : 0;
        int b2 = w->bone2 >= 0 && w->bone2 < bones ? w->bone2 : 0;
        vemo_apply_matrix_inverse(&model->bone_matrices[b1], &model->vertices[v], &w->pos1);
        vemo_apply_matrix_inverse(&model->bone_matrices[b2], &model->vertices[v], &w->pos2);
    }
}

static vemo_vector first_column(const vemo_matrix &m)
{
    // The 3x3 part is stored as m[row * 3 + col], with the translation in m[9..11]. Column 0 is
    // the bone's direction times its length, so translation plus column 0 is the tip.
    return {m.m[0], m.m[3], m.m[6]};
}

static void set_translation(vemo_matrix &m, const vemo_vector &t)
{
    m.m[9] = t.x;
    m.m[10] = t.y;
    m.m[11] = t.z;
}

static vemo_vector translation(const vemo_matrix &m)
{
    return {m.m[9], m.m[10], m.m[11]};
}

// The rotation of one pose entry, scaled by its length; translation 0.
static void bone_matrix(const float *entry, vemo_matrix *out)
{
    float ca = std::cos(entry[0]), sa = std::sin(entry[0]);
    float cb = std::cos(entry[1]), sb = std::sin(entry[1]);
    float cc = std::cos(entry[2]), sc = std::sin(entry[2]);
    float s = entry[3];
    vemo_vector r[3];
    // r[0] is the bone's direction from yaw and pitch, r[1] brings in the roll, and r[2] completes
    // the frame as their cross product.
    r[0] = {ca * cb, sb, sa * cb};
    r[1] = {-ca * sb * sc - sa * cc, sc * cb, ca * cc - sa * sb * sc};
    vemo_cross_product(&r[0], &r[1], &r[2]);
    // Each r[col] becomes column col, scaled by the length.
    for (int col = 0; col < 3; col++) {
        out->m[0 + col] = s * r[col].x;
        out->m[3 + col] = s * r[col].y;
        out->m[6 + col] = s * r[col].z;
    }
    out->m[9] = out->m[10] = out->m[11] = 0;
}

void cmodel_calculate_matrices(vemo_model *model, const float *pose)
{
    if (!model || !pose || model->bone_count <= 0)
        return;
    int bones = model->bone_count;
    // The matrices table is replaced whenever its size differs from bone_count.
    if (vemo_table_entries(model->bone_matrices, sizeof(vemo_matrix)) != bones) {
        vemo_free_table(model->bone_matrices);
        model->bone_matrices = (vemo_matrix *)vemo_calloc((size_t)bones * sizeof(vemo_matrix));
        if (!model->bone_matrices) {
            assertion("Could not allocate bone");
            return;
        }
    }
    vemo_matrix *m = model->bone_matrices;
    for (int i = 0; i < bones; i++)
        bone_matrix(&pose[VEMO_POSE_ENTRY * i], &m[i]);
    // bone_order puts parents before children, so each parent's translation is final before its
    // children's joints are placed at its tip. Roots keep translation 0.
    if (vemo_table_entries(model->bone_order, sizeof(int32_t)) >= bones &&
        vemo_table_entries(model->bone_parents, sizeof(int32_t)) >= bones) {
        for (int k = 0; k < bones; k++) {
            int bone = model->bone_order[k];
            int parent = model->bone_parents[bone];
            if (parent < 0 || parent >= bones)
                continue;
            vemo_vector t = translation(m[parent]), axis = first_column(m[parent]);
            set_translation(m[bone], {t.x + axis.x, t.y + axis.y, t.z + axis.z});
        }
    }
    const float *root = &pose[VEMO_POSE_ENTRY * bones];
    int32_t k = root_index(root);
    vemo_vector origin;
    // A non-negative k anchors bone k's joint and a negative k anchors the tip of bone -k, so the
    // tip of bone 0 cannot be chosen. When k is out of range, the matrices stay relative to roots
    // at the origin.
    if (k >= 0 && k < bones) {
        origin = translation(m[k]);
    } else if (k < 0 && k > -bones) {
        vemo_vector t = translation(m[-k]), axis = first_column(m[-k]);
        origin = {t.x + axis.x, t.y + axis.y, t.z + axis.z};
    } else {
        return;
    }
    // One shift moves the whole skeleton. Example: root (1, 2, 3) with k = 0 and bone 0 at the
    // origin adds (1, 2, 3) to every translation.
    vemo_vector shift = {root[0] - origin.x, root[1] - origin.y, root[2] - origin.z};
    for (int i = 0; i < bones; i++) {
        vemo_vector t = translation(m[i]);
        set_translation(m[i], {t.x + shift.x, t.y + shift.y, t.z + shift.z});
    }
}

void cmodel_evaluate_bone_vertices(const vemo_model *model, vemo_vector *out)
{
    if (!model || !out)
        return;
    int bones = model->bone_count;
    // Without bones, a weight per vertex and a matrix per bone, the vertices are copied unchanged.
    bool skinned =
        bones > 0 &&
        vemo_table_entries(model->bone_weights, sizeof(vemo_bone_weight)) >= model->vertex_count &&
        vemo_table_entries(model->bone_matrices, sizeof(vemo_matrix)) >= bones;
    for (int v = 0; v < model->vertex_count; v++) {
        if (!skinned) {
            out[v] = model->vertices[v];
            continue;
        }
        const vemo_bone_weight *w = &model->bone_weights[v];
        int b1 = w->bone1 >= 0 && w->bone1 < bones ? w->bone1 : 0;
        int b2 = w->bone2 >= 0 && w->bone2 < bones ? w->bone2 : 0;
        vemo_vector p1, p2;
        vemo_apply_matrix(&model->bone_matrices[b1], &w->pos1, &p1);
        vemo_apply_matrix(&model->bone_matrices[b2], &w->pos2, &p2);
        // This is a linear blend: weight 0.25 with p1 = (0, 0, 0) and p2 = (4, 0, 0) gives (3, 0,
        // 0).
        float a = w->weight, b = 1 - w->weight;
        out[v] = {a * p1.x + b * p2.x, a * p1.y + b * p2.y, a * p1.z + b * p2.z};
    }
}

void cmodel_decorate(vemo_model *model)
{
    // The order matters, because rest_pose reads bone_parents and cmodel_calculate_matrices reads
    // bone_order, and the second call builds both.
    cmodel_calculate_normals(model);
    cmodel_calculate_bone_parents(model);
    cmodel_calculate_bone_vertices(model, nullptr);
}

int cmodel_get_bone_dat_index(const vemo_model *, int bone)
{
    // Gives the float offset of a bone's entry within a pose; the model is unused. Bone 3 starts
    // at float 12.
    return VEMO_POSE_ENTRY * bone;
}

// ---- Materials --------------------------------------------------------------

static void destroy_material_item(void *item)
{
    vemo_destroy_material((vemo_material *)item);
}

vemo_material *vemo_create_material()
{
    vemo_material *m = (vemo_material *)vemo_calloc(sizeof(vemo_material));
    if (!m)
        return nullptr;
    vemo_set_item_type_destroy(VEMO_ITEM_MATERIAL, destroy_material_item);
    // Words 8 and 9 get fixed default colours, which a read material chunk replaces with its own.
    m->words[8] = 0xFF336699u;
    m->words[9] = 0xFF606060u;
    vemo_items_created++;
    return m;
}

void vemo_destroy_material(vemo_material *material)
{
    if (!material)
        return;
    vemo_free(material);
    vemo_items_created--;
}
