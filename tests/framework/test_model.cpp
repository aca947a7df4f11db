// Models, bones, skinning, materials, and their POD chunks.
#include <cmath>
#include <string>
#include <vector>

#include "framework_fixture.h"
#include "test_podfile_util.h"
#include "vemo_memory.h"
#include "vemo_model.h"
#include "vemo_state.h"

static void expect_near(const vemo_vector &got, const vemo_vector &want, const std::string &what,
                        float tolerance = 1e-4f)
{
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// A bone is a two-vertex polygon, joint then tip, and the returned index is wherever the model
// placed it.
static int new_bone(vemo_model *m, int joint, int tip)
{
    int b = cmodel_new_polygon(m, 2);
    m->polygons[b].indices[0] = joint;
    m->polygons[b].indices[1] = tip;
    return b;
}

// Every polygon's vertex indices, as "a,b,c" words, so moves are visible.
static std::string polygon_text(const vemo_model *m)
{
    std::string out;
    for (int i = 0; i < m->polygon_count; i++) {
        const vemo_poly *p = &m->polygons[i];
        out += i ? " " : "";
        for (int k = 0; k < p->vertex_count; k++)
            out += (k ? "," : "") + std::to_string(p->indices[k]);
        // A polygon stored inline must point at its own storage.
        if (p->vertex_room == VEMO_POLY_INLINE) {
            EXPECT_EQ(p->indices, p->inline_indices) << "polygon " << i;
        }
    }
    return out;
}

TEST(Model, BonesStayInFrontOfThePolygons)
{
    vemo_model *m = vemo_create_model();
    for (int v = 0; v < 6; v++)
        cmodel_new_vertex(m, (float)v, 0, 0);
    new_bone(m, 0, 1);
    new_bone(m, 1, 2);
    // The quad goes after the two bones, at index 2. Once bones exist, the model keeps a weight
    // table with an entry for every vertex.
    EXPECT_EQ(cmodel_new_quad(m, 2, 3, 4, 5), 2);
    EXPECT_EQ(m->bone_count, 2);
    ASSERT_NE(m->bone_weights, nullptr);
    EXPECT_EQ(m->bone_weights[5].weight, 1.0f);
    EXPECT_EQ(cmodel_new_triangle(m, 0, 4, 5), 3);
    // The new bone takes slot 2 so bones stay in front. The quad that sat there moves to the end,
    // behind the triangle.
    EXPECT_EQ(new_bone(m, 2, 3), 2); // the quad moves to the end
    EXPECT_EQ(polygon_text(m), "0,1 1,2 2,3 0,4,5 2,3,4,5");

    // Worked: removing bone 0 moves the last bone (2,3) into slot 0. The emptied slot 2 then takes
    // the last polygon, 2,3,4,5, keeping bones packed at the front.
    cmodel_delete_polygon(m, 0); // the last bone, then the last polygon, fill in
    EXPECT_EQ(m->bone_count, 2);
    EXPECT_EQ(polygon_text(m), "2,3 1,2 2,3,4,5 0,4,5");
    cmodel_delete_polygon(m, 3);
    cmodel_delete_polygon(m, 7); // not there
    EXPECT_EQ(polygon_text(m), "2,3 1,2 2,3,4,5");

    // References to the removed vertex become -1, and those to vertex 5 become 3. So the quad
    // 2,3,4,5 turns into 2,-1,4,3.
    cmodel_delete_vertex(m, 3); // vertex 5 takes its place
    EXPECT_EQ(m->vertex_count, 5);
    EXPECT_EQ(m->vertices[3].x, 5.0f);
    EXPECT_EQ(polygon_text(m), "2,-1 1,2 2,-1,4,3");
    cmodel_delete_vertex(m, 4); // the last one: only its references go
    EXPECT_EQ(polygon_text(m), "2,-1 1,2 2,-1,-1,3");

    cmodel_clear(m);
    EXPECT_EQ(m->vertex_count + m->polygon_count + m->bone_count, 0);
    vemo_destroy_model(m);
}

TEST(Model, TablesGrowByAQuarterOneAtATimeAndPolygonsKeepTheirStorage)
{
    vemo_model *m = vemo_create_model();
    std::vector<int> capacities;
    for (int v = 0; v < 40; v++) {
        cmodel_new_vertex(m, 0, 0, (float)v);
        if (capacities.empty() || capacities.back() != m->vertex_capacity)
            capacities.push_back(m->vertex_capacity);
    }
    // Capacity grows by a quarter of itself, at least one: 1 to 8 step by one, then 8 + 2 = 10, 10
    // + 2 = 12, 12 + 3 = 15, 15 + 3 = 18, 18 + 4 = 22, 22 + 5 = 27, 27 + 6 = 33 and 33 + 8 = 41.
    EXPECT_EQ(capacities,
              (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 15, 18, 22, 27, 33, 41}));
    // Reserving sets the capacity to exactly 100, returns 0 and keeps the forty vertices.
    EXPECT_EQ(cmodel_max_vertices(m, 100), 0);
    EXPECT_EQ(m->vertex_capacity, 100);
    EXPECT_EQ(m->vertices[39].z, 39.0f);

    for (int i = 0; i < 30; i++)
        cmodel_new_triangle(m, i, i + 1, i + 2);
    // Thirty triangles make the polygon table grow many times. Reading the first ones back, with
    // polygon_text checking each inline pointer, shows the indices follow each polygon when the
    // table moves.
    EXPECT_EQ(polygon_text(m).substr(0, 17), "0,1,2 1,2,3 2,3,4");
    EXPECT_EQ(m->polygons[29].indices[2], 31);
    vemo_destroy_model(m);
}

TEST(Model, PolygonsBeyondFourVerticesMoveToTheirOwnArrays)
{
    vemo_poly *p = vemo_create_poly(4);
    for (int k = 0; k < 4; k++) {
        p->indices[k] = 10 + k;
        p->texture[2 * k + 1] = 0.5f * (float)k;
    }
    // Past four vertices, indices and texture move to separate arrays, here with room for six. The
    // first four entries are copied and the new index is zeroed. A negative count is refused with
    // -1.
    ASSERT_EQ(cpoly_set_num_vertices(p, 5), 0);
    EXPECT_EQ(p->vertex_room, 6);
    EXPECT_NE(p->indices, p->inline_indices);
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(p->indices[k], 10 + k);
        EXPECT_EQ(p->texture[2 * k + 1], 0.5f * (float)k);
    }
    EXPECT_EQ(p->indices[4], 0);
    EXPECT_EQ(cpoly_set_num_vertices(p, -1), -1);

    vemo_poly deep, shallow;
    // A deep copy (last argument 0) gets its own arrays, which the caller frees as below. A
    // shallow copy (1) shares the source's arrays.
    cpoly_copy(&deep, p, 0);
    cpoly_copy(&shallow, p, 1);
    EXPECT_NE(deep.indices, p->indices);
    EXPECT_EQ(deep.indices[3], 13);
    EXPECT_EQ(shallow.indices, p->indices);
    vemo_poly *small = vemo_create_poly(3);
    vemo_poly copy;
    // Copying an inline polygon points the copy at its own inline storage, and a new polygon's
    // normal starts as +z.
    cpoly_copy(&copy, small, 0);
    EXPECT_EQ(copy.indices, copy.inline_indices);
    EXPECT_EQ(copy.normal.z, 1.0f);
    vemo_free(deep.indices);
    vemo_free(deep.texture);
    vemo_destroy_cpoly(small);
    vemo_destroy_cpoly(p);
}

TEST(Model, FaceAndVertexNormals)
{
    vemo_model *m = vemo_create_model();
    cmodel_new_vertex(m, 0, 0, 0);
    cmodel_new_vertex(m, 1, 0, 0);
    cmodel_new_vertex(m, 0, 1, 0);
    cmodel_new_vertex(m, 0, 0, 1);
    cmodel_new_triangle(m, 0, 1, 2); // in the xy plane
    cmodel_new_triangle(m, 0, 3, 1); // in the xz plane
    cmodel_new_triangle(m, 0, 0, 0); // degenerate
    int broken = cmodel_new_triangle(m, 0, 1, 9);
    cmodel_calculate_normals(m);
    // (v1 - v0) x (v1 - v2)
    expect_near(m->polygons[0].normal, {0, 0, -1}, "xy");
    expect_near(m->polygons[1].normal, {0, -1, 0}, "xz");
    // A degenerate face and a face with an index past the vertex count both get +y instead of a
    // computed normal.
    expect_near(m->polygons[2].normal, {0, 1, 0}, "degenerate");
    expect_near(m->polygons[broken].normal, {0, 1, 0}, "index out of range");
    // Deleting slot 2 twice removes both bad triangles, since the last one moves into slot 2 after
    // the first delete.
    cmodel_delete_polygon(m, 2);
    cmodel_delete_polygon(m, 2);
    cmodel_calculate_vertex_normals(m);
    ASSERT_NE(m->vertex_normals, nullptr);
    // Vertex 0 lies on both faces, so its normal is their normalized sum, (0, -1, -1) over the
    // square root of 2. Vertices 2 and 3 each lie on one face and take its normal.
    const float h = std::sqrt(0.5f);
    expect_near(m->vertex_normals[0], {0, -h, -h}, "shared");
    expect_near(m->vertex_normals[2], {0, 0, -1}, "one face");
    expect_near(m->vertex_normals[3], {0, -1, 0}, "other face");
    vemo_destroy_model(m);
}

// A four-bone arm bent in every direction (bones listed out of order), and
// skin vertices near the bones.
static vemo_model *arm()
{
    vemo_model *m = vemo_create_model();
    const vemo_vector points[] = {{1, 2, 3}, {3, 2, 3},   {3, 5, 3},  {1, 5, -1},
                                  {0, 0, 0}, {-2, 1, -3}, {2, 2, 3},  {3, 4, 3},
                                  {2, 5, 1}, {-1, 1, -2}, {3, 2, -4}, {0, -1, 0}};
    for (const vemo_vector &p : points)
        cmodel_new_vertex(m, p.x, p.y, p.z);
    new_bone(m, 1, 2); // child of bone 1
    new_bone(m, 0, 1); // root
    new_bone(m, 2, 3); // child of bone 0
    new_bone(m, 3, 5); // child of bone 2
    cmodel_new_quad(m, 6, 7, 8, 9);
    // Each vertex's bone pair is taken from these tables, and its weight cycles 0, 0.25, 0.5,
    // 0.75, 1 with the vertex number mod 5.
    const int first[] = {1, 1, 1, 0, 2, 2, 1, 0, 2, 3, 0, 3};
    const int second[] = {1, 1, 0, 2, 2, 3, 0, 2, 0, 3, 2, 1};
    for (int v = 0; v < 12; v++) {
        m->bone_weights[v].bone1 = (int16_t)first[v];
        m->bone_weights[v].bone2 = (int16_t)second[v];
        m->bone_weights[v].weight = 0.25f * (float)(v % 5);
    }
    // Builds the derived tables the pose tests read: parents, order, pose size and rest matrices.
    cmodel_decorate(m);
    return m;
}

TEST(Model, BoneParentsAndOrder)
{
    vemo_model *m = arm();
    // A bone's parent is the bone whose tip is its joint. Bone 1 (vertex 0 to 1) has none, so it
    // is the root and comes first in the order.
    EXPECT_EQ(std::vector<int>(m->bone_parents, m->bone_parents + 4),
              (std::vector<int>{1, -1, 0, 2}));
    EXPECT_EQ(std::vector<int>(m->bone_order, m->bone_order + 4), (std::vector<int>{1, 0, 2, 3}));
    // The pose takes 16 bytes per bone plus 16 for the root, so 80 for four bones. Each bone gets
    // four floats, so bone 3's data starts at float 12.
    EXPECT_EQ(m->pose_size, 16 * 5);
    EXPECT_EQ(cmodel_get_bone_dat_index(m, 3), 12);

    vemo_model *two = vemo_create_model();
    for (int v = 0; v < 3; v++)
        cmodel_new_vertex(two, (float)v, 0, 0);
    new_bone(two, 0, 1);
    new_bone(two, 1, 2);
    cmodel_calculate_bone_parents(two);
    EXPECT_EQ(two->bone_parents[1], 0);
    EXPECT_EQ(std::vector<int>(two->bone_order, two->bone_order + 2), (std::vector<int>{0, 1}));
    vemo_destroy_model(two);
    vemo_destroy_model(m);
}

TEST(Model, TheRestPoseRebuildsTheBonesAndTheSkin)
{
    vemo_model *m = arm();
    for (int b = 0; b < m->bone_count; b++) {
        const vemo_matrix &mat = m->bone_matrices[b];
        const vemo_vector &joint = m->vertices[m->polygons[b].indices[0]];
        const vemo_vector &tip = m->vertices[m->polygons[b].indices[1]];
        std::string what = "bone " + std::to_string(b);
        // In the rest pose, translation entries 9 to 11 are the joint, and the first column
        // (entries 0, 3, 6) is the unnormalized joint-to-tip vector.
        expect_near({mat.m[9], mat.m[10], mat.m[11]}, joint, what + " joint");
        expect_near({mat.m[0], mat.m[3], mat.m[6]},
                    {tip.x - joint.x, tip.y - joint.y, tip.z - joint.z}, what + " axis");
    }
    std::vector<vemo_vector> skin(m->vertex_count);
    // With the rest matrices, skinning puts every vertex back where it was.
    cmodel_evaluate_bone_vertices(m, skin.data());
    for (int v = 0; v < m->vertex_count; v++)
        expect_near(skin[v], m->vertices[v], "vertex " + std::to_string(v));

    std::vector<float> pose(m->pose_size / 4);
    cmodel_calculate_bone_vertices(m, pose.data());
    // The fourth of a bone's floats is its length: bone 1 runs from (1,2,3) to (3,2,3), so length
    // 2.
    EXPECT_NEAR(pose[cmodel_get_bone_dat_index(m, 1) + 3], 2.0f, 1e-5); // bone 1's length
    int32_t root;
    // The root block after the four bone blocks holds the joint in its first three floats, here
    // (1,2,3). Its fourth float carries the root bone's index as raw int bits, copied with memcpy.
    memcpy(&root, &pose[4 * 4 + 3], 4);
    EXPECT_EQ(root, 1);        // the root bone
    EXPECT_EQ(pose[16], 1.0f); // at its joint
    EXPECT_EQ(pose[18], 3.0f);

    // A negative root index pins the tip of that bone instead of a joint.
    root = -2;
    memcpy(&pose[4 * 4 + 3], &root, 4);
    // Root -2 selects bone 2. With the position zeroed, bone 2's joint plus its axis, which is its
    // tip, must land at the origin.
    pose[16] = pose[17] = pose[18] = 0;
    cmodel_calculate_matrices(m, pose.data());
    const vemo_matrix &b2 = m->bone_matrices[2];
    expect_near({b2.m[9] + b2.m[0], b2.m[10] + b2.m[3], b2.m[11] + b2.m[6]}, {0, 0, 0},
                "pinned tip");
    vemo_destroy_model(m);
}

TEST(Model, APoseMovesTheSkinWithItsBones)
{
    vemo_model *m = vemo_create_model();
    cmodel_new_vertex(m, 0, 0, 0);
    cmodel_new_vertex(m, 2, 0, 0);
    cmodel_new_vertex(m, 1, 1, 0);
    new_bone(m, 0, 1);
    // Vertex 2 hangs from bone 0 alone with full weight.
    m->bone_weights[2] = {0, 0, 1.0f, {}, {}};
    cmodel_decorate(m);
    std::vector<float> pose(m->pose_size / 4);
    cmodel_calculate_bone_vertices(m, pose.data());
    // A quarter turn of yaw swings the bone from +x towards +z.
    pose[0] += (float)M_PI / 2;
    pose[4] = 10; // the root's joint moves to (10, 0, 0)
    cmodel_calculate_matrices(m, pose.data());
    std::vector<vemo_vector> skin(3);
    cmodel_evaluate_bone_vertices(m, skin.data());
    // Worked: the bone of length 2 along +x, turned a quarter, points along +z, so the tip goes
    // from (2,0,0) to (10,0,2) once the joint moves. Vertex 2 at (1,1,0), one along the bone and
    // one up, follows to (10,1,1).
    expect_near(skin[0], {10, 0, 0}, "joint");
    expect_near(skin[1], {10, 0, 2}, "tip");
    expect_near(skin[2], {10, 1, 1}, "skin");
    vemo_destroy_model(m);
}

TEST(Model, CountsAsALiveObjectAndMaterialsStartWithTheirColours)
{
    int before = vemo_items_created;
    vemo_model *m = vemo_create_model();
    vemo_material *mat = vemo_create_material();
    EXPECT_EQ(vemo_items_created, before + 2);
    for (int w = 0; w < VEMO_MATERIAL_WORDS; w++) {
        // A new material is all zero words except two preset colours at words 8 and 9.
        uint32_t want = w == 8 ? 0xFF336699u : (w == 9 ? 0xFF606060u : 0u);
        EXPECT_EQ(mat->words[w], want) << w;
    }
    vemo_pod *pod = vemo_create_pod(0);
    cpod_add_item(pod, VEMO_ITEM_MODEL, m);
    cpod_add_item(pod, VEMO_ITEM_MATERIAL, mat);
    vemo_destroy_pod(pod); // destroys both
    EXPECT_EQ(vemo_items_created, before);
}

// ---- Chunks -----------------------------------------------------------------

static std::string model_text(const vemo_model *m)
{
    // Flattens the counts, indices, positions, weights, attributes and texture coordinates into
    // one string, so a round trip is checked with a single equality.
    std::string out = std::to_string(m->vertex_count) + "v " + std::to_string(m->bone_count) +
                      "b " + polygon_text(m) + " |";
    char text[64];
    for (int v = 0; v < m->vertex_count; v++) {
        snprintf(text, sizeof text, " %g,%g,%g", m->vertices[v].x, m->vertices[v].y,
                 m->vertices[v].z);
        out += text;
        if (m->bone_weights) {
            const vemo_bone_weight &w = m->bone_weights[v];
            snprintf(text, sizeof text, "/%d,%d,%g", w.bone1, w.bone2, w.weight);
            out += text;
        }
    }
    for (int i = 0; i < m->polygon_count; i++) {
        const vemo_poly &p = m->polygons[i];
        snprintf(text, sizeof text, " a%d,%d", p.attribute_a, p.attribute_b);
        out += text;
        for (int k = 0; k < 2 * p.vertex_count; k++)
            out += " " + std::to_string(p.texture[k]);
    }
    return out;
}

class ModelChunks : public ::testing::Test
{
  protected:
    // Captured per test, so chunk errors can be searched in the log text.
    LogCapture log_;
};

TEST_F(ModelChunks, ModelsAndMaterialsRoundTripThroughPods)
{
    vemo_pod *pod = vemo_create_pod(0);
    vemo_model *m = arm();
    // Seven vertices exceed the inline storage. Together with the attribute values -3 and 300,
    // this shows the chunk keeps separate arrays, sign and width.
    int seven = cmodel_new_polygon(m, 7); // separate arrays
    for (int k = 0; k < 7; k++) {
        m->polygons[seven].indices[k] = k;
        m->polygons[seven].texture[2 * k] = 0.125f * (float)k;
    }
    m->polygons[seven].attribute_a = -3;
    m->polygons[seven].attribute_b = 300;
    vemo_material *mat = vemo_create_material();
    mat->words[0] = 0x12345678u;
    mat->words[23] = 0xFFFFFFFFu;
    cpod_add_item(pod, VEMO_ITEM_MODEL, m);
    cpod_add_item(pod, VEMO_ITEM_MATERIAL, mat);
    cpod_add_item(pod, VEMO_ITEM_MODEL, vemo_create_model()); // empty

    // The pod is saved to bytes and loaded back; items are looked up by the order in which they
    // were added.
    vemo_pod *back = load_pod_bytes(save_pod_bytes(pod));
    ASSERT_NE(back, nullptr);
    vemo_model *m2 = (vemo_model *)cpod_get_item(back, 0, VEMO_ITEM_MODEL);
    vemo_material *mat2 = (vemo_material *)cpod_get_item(back, 1, VEMO_ITEM_MATERIAL);
    vemo_model *empty = (vemo_model *)cpod_get_item(back, 2, VEMO_ITEM_MODEL);
    ASSERT_TRUE(m2 && mat2 && empty);
    EXPECT_EQ(model_text(m2), model_text(m));
    EXPECT_EQ(memcmp(mat2->words, mat->words, sizeof mat->words), 0);
    EXPECT_EQ(empty->vertex_count + empty->polygon_count, 0);
    // The loaded model is ready to pose: its derived tables are made.
    ASSERT_NE(m2->bone_matrices, nullptr);
    EXPECT_EQ(m2->bone_parents[0], 1);
    vemo_destroy_pod(back);
    vemo_destroy_pod(pod);
}

TEST_F(ModelChunks, WeightsTheReaderExpectsAreAlwaysWritten)
{
    // A weight table left behind after the last bone went: the chunk must
    // still read back, and the next item with it.
    vemo_model *m = arm();
    // Deleting slot 0 until no bone remains still leaves the weight table allocated.
    while (m->bone_count > 0)
        cmodel_delete_polygon(m, 0);
    ASSERT_NE(m->bone_weights, nullptr);
    vemo_pod *pod = vemo_create_pod(0);
    cpod_add_item(pod, VEMO_ITEM_MODEL, m);
    cpod_add_item(pod, VEMO_ITEM_MATERIAL, vemo_create_material());
    vemo_pod *back = load_pod_bytes(save_pod_bytes(pod));
    // The reader logs the mismatch but still reads this chunk and the material after it.
    EXPECT_NE(log_.text().find("Error: bad bone_vertex syncronisation!"), std::string::npos);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->count, 2);
    EXPECT_NE(cpod_get_item(back, 1, VEMO_ITEM_MATERIAL), nullptr);
    vemo_destroy_pod(back);
    vemo_destroy_pod(pod);
}

TEST_F(ModelChunks, BoneNumbersAreClampedOnReading)
{
    ChunkBytes c;
    // A hand-built model chunk: two vertices of 12 bytes each, one two-vertex polygon and one
    // bone, followed by weights naming bones -4, 9 and 1. With a single bone only 0 is valid, so
    // each is clamped to 0.
    c.header().tag("CMOD").i32(0).i32(2).i32(1).i32(1).fill(24);
    c.i16(2).i16(0).i16(0).i32(0).fill(8).i32(1).fill(8);
    c.i16(-4).i16(9).fill(4).i16(0).i16(1).fill(4);
    vemo_pod *pod = load_pod_bytes(c.str());
    ASSERT_NE(pod, nullptr);
    vemo_model *m = (vemo_model *)cpod_get_item(pod, 0, VEMO_ITEM_MODEL);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->bone_weights[0].bone1, 0);
    EXPECT_EQ(m->bone_weights[0].bone2, 0);
    EXPECT_EQ(m->bone_weights[1].bone2, 0);
    vemo_destroy_pod(pod);
}

TEST_F(ModelChunks, DamagedChunksAreRefused)
{
    // Builds a model chunk head with the given counts and 12 bytes per non-negative vertex, so the
    // cases can append polygons and weights.
    auto model = [](int v, int p, int b) {
        ChunkBytes c;
        c.tag("CMOD").i32(0).i32(v).i32(p).i32(b).fill((size_t)(12 * (v > 0 ? v : 0)));
        return c;
    };
    struct Case {
        const char *what;
        std::string chunk;
    } cases[] = {
        {"negative vertex count", model(-1, 0, 0).str()},
        {"negative bone count", model(0, 0, -1).str()},
        {"more bones than polygons", model(2, 0, 1).str()},
        {"vertices past the end", ChunkBytes().tag("CMOD").i32(0).i32(1000).i32(0).i32(0).str()},
        {"huge polygon count", model(1, 0x7fffffff, 0).str()},
        {"negative polygon size", model(1, 1, 0).i16(-1).i16(0).i16(0).str()},
        {"polygon past the end", model(1, 1, 0).i16(3).i16(0).i16(0).i32(0).fill(8).str()},
        {"vertex index out of range", model(2, 1, 0).i16(1).i16(0).i16(0).i32(2).fill(8).str()},
        {"vertex index below -1", model(2, 1, 0).i16(1).i16(0).i16(0).i32(-2).fill(8).str()},
        {"a bone naming a vertex the model lacks",
         model(3, 1, 1).i16(3).i16(0).i16(0).i32(0).fill(8).i32(1).fill(8).i32(3).fill(8).str()},
        {"weights cut short",
         model(2, 1, 1).i16(2).i16(0).i16(0).i32(0).fill(8).i32(1).fill(8).fill(12).str()},
        {"material cut short", ChunkBytes().tag("CMAT").i32(96).fill(50).str()},
    };
    int before = vemo_items_created;
    for (const Case &c : cases) {
        LogCapture log;
        // Each damaged chunk follows a valid bitmap chunk, so refusing it must also discard the
        // bitmap already read, keeping the live item count unchanged.
        vemo_pod *pod = load_pod_bytes(ChunkBytes().header().bitmap(1, 1).raw(c.chunk).str());
        EXPECT_EQ(pod, nullptr) << c.what;
        EXPECT_NE(log.text().find("damaged"), std::string::npos) << c.what;
        vemo_destroy_pod(pod);
    }
    EXPECT_EQ(vemo_items_created, before); // nothing half-made is left behind
}
