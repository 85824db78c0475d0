// LWPOLYLINE and MESH in release-12 form.
//
// An LWPOLYLINE is a 2D POLYLINE (66 1, its point 0,0 at the elevation)
// with one VERTEX per point and a SEQEND; of its flags, closed (1) and
// linetype generation (128) carry over, a constant width becomes the start
// and end width of the POLYLINE.

#include <cmath>
#include <cstdint>

#include "modern_entities.h"
#include "spill_buffer.h"

namespace {

// ---- LWPOLYLINE ----

struct LwVertex {
    double x, y, start, end, bulge;
    bool hasStart, hasEnd;
};

struct Lwpolyline {
    int32_t flags;
    double width, elevation, thickness;
    double extrusion[3];
    bool hasWidth, hasThickness, hasExtrusion;
    bool open;            // a vertex is being read
    LwVertex v;
    SpillBuffer<LwVertex> vertices{8192};
    int step;             // 0 POLYLINE, 1 vertices, 2 SEQEND, 3 done
} lw;

void lwStart()
{
    lw.flags = 0;
    lw.width = lw.elevation = lw.thickness = 0.0;
    lw.extrusion[0] = lw.extrusion[1] = 0.0;
    lw.extrusion[2] = 1.0;
    lw.hasWidth = lw.hasThickness = lw.hasExtrusion = false;
    lw.open = false;
    lw.vertices.clear();
    lw.step = 0;
}

void lwClose()
{
    if (lw.open) lw.vertices.push(lw.v);
    lw.open = false;
}

void lwGroup(int16_t code, const char* value)
{
    const auto x = [value] { return groupReal(value); };   // read only by the groups that are reals
    switch (code) {
    case 70: lw.flags = groupInteger(value); break;
    case 43:
        lw.width = x();
        lw.hasWidth = true;
        break;
    case 38: lw.elevation = x(); break;
    case 39:
        lw.thickness = x();
        lw.hasThickness = true;
        break;
    case 10:
        lwClose();
        lw.v = LwVertex{x(), 0.0, 0.0, 0.0, 0.0, false, false};
        lw.open = true;
        break;
    case 20:
        if (lw.open) lw.v.y = x();
        break;
    case 40:
        if (lw.open) {
            lw.v.start = x();
            lw.v.hasStart = true;
        }
        break;
    case 41:
        if (lw.open) {
            lw.v.end = x();
            lw.v.hasEnd = true;
        }
        break;
    case 42:
        if (lw.open) lw.v.bulge = x();
        break;
    case 210:
    case 220:
    case 230:
        lw.extrusion[(code - 210) / 10] = x();
        lw.hasExtrusion = true;
        break;
    default: break;
    }
}

ModernForm lwFinish()
{
    lwClose();
    lw.vertices.rewind();
    return ModernForm::inPlace;
}

bool lwProduce()
{
    switch (lw.step) {
    case 0:
        emitStart("POLYLINE", true);
        emitInt(66, 1);
        emitPoint(10, 0.0, 0.0, lw.elevation);
        emitInt(70, lw.flags & (1 | 128));
        if (lw.hasWidth && lw.width != 0.0) {
            emitReal(40, lw.width);
            emitReal(41, lw.width);
        }
        if (lw.hasThickness && lw.thickness != 0.0) emitReal(39, lw.thickness);
        if (lw.hasExtrusion) emitPoint(210, lw.extrusion[0], lw.extrusion[1], lw.extrusion[2]);
        emitXdata();
        lw.step = 1;
        return true;
    case 1: {
        LwVertex v;
        if (!lw.vertices.next(v)) {
            lw.step = 2;
            return true;
        }
        emitStart("VERTEX", false);
        emitPoint(10, v.x, v.y, lw.elevation);
        if (v.hasStart) emitReal(40, v.start);
        if (v.hasEnd) emitReal(41, v.end);
        if (v.bulge != 0.0) emitReal(42, v.bulge);
        emitInt(70, 0);
        return true;
    }
    case 2:
        emitStart("SEQEND", false);
        lw.step = 3;
        return true;
    default: return false;
    }
}

// ---- MESH ----
// A polyface POLYLINE (flags 64, 71 vertex count, 72 face count): the
// vertices of the base mesh (VERTEX flags 192), then one face record (VERTEX
// flags 128, 71-74 the 1-based vertex numbers) per face of up to four
// vertices; a larger face becomes a fan of triangles around its first vertex
// whose inner edges are invisible (a negative number hides the edge from its
// vertex to the next). Subdivision levels, edges and creases are not drawn.
// A polyface numbers its vertices and counts its faces in 16 bits: a mesh of
// more vertices or faces is left out.

constexpr long meshLimit = 32767;

struct MeshVertex {
    double p[3];
};

enum class MeshList : uint8_t { none, vertices, faces, other };

struct Mesh {
    MeshList list;
    long vertexCount;     // 92
    long faceItems;       // 93, items of the face list still to come
    bool faceItemsSeen;
    bool bad;
    bool open;
    MeshVertex v;
    SpillBuffer<MeshVertex> vertices{4096};
    SpillBuffer<int32_t> faceList{8192};   // each face: its size, then its vertex indices
    long faceNeed;        // indices still to read of the face in hand
    long faces;           // face records drawn
    int32_t low, high;    // smallest and largest vertex index
    // drawing
    int step;             // 0 POLYLINE, 1 vertices, 2 faces, 3 SEQEND, 4 done
    long size, read;      // the face in hand, its indices read
    int32_t corner[4];
} me;

void meshStart()
{
    me.list = MeshList::none;
    me.vertexCount = -1;
    me.faceItems = 0;
    me.faceItemsSeen = false;
    me.bad = me.open = false;
    me.vertices.clear();
    me.faceList.clear();
    me.faceNeed = 0;
    me.faces = 0;
    me.low = INT32_MAX;
    me.high = -1;
    me.step = 0;
}

void meshClose()
{
    if (!me.open) return;
    me.open = false;
    if (!std::isfinite(me.v.p[0]) || !std::isfinite(me.v.p[1]) || !std::isfinite(me.v.p[2])) me.bad = true;
    me.vertices.push(me.v);
}

void meshGroup(int16_t code, const char* value)
{
    switch (code) {
    case 92:
        meshClose();
        if (me.vertexCount >= 0) me.bad = true;   // one vertex list only
        me.vertexCount = groupInteger(value);
        me.list = MeshList::vertices;
        break;
    case 10:
        meshClose();
        if (me.list != MeshList::vertices) {
            me.bad = true;
            break;
        }
        me.v = MeshVertex{{groupReal(value), 0.0, 0.0}};
        me.open = true;
        break;
    case 20:
    case 30:
        if (me.open) me.v.p[(code - 10) / 10] = groupReal(value);
        break;
    case 93:
        meshClose();
        if (me.faceItemsSeen) me.bad = true;
        me.faceItemsSeen = true;
        me.faceItems = groupInteger(value);
        me.list = MeshList::faces;
        break;
    case 90: {
        if (me.list != MeshList::faces) break;   // edges, overrides
        const int32_t item = groupInteger(value);
        if (me.faceItems <= 0) {
            me.bad = true;   // more items than the list's size
            break;
        }
        --me.faceItems;
        if (me.faceNeed == 0) {
            if (item < 0 || item > me.faceItems) {
                me.bad = true;
                break;
            }
            me.faceNeed = item;
            me.faces += item <= 4 ? (item > 0 ? 1 : 0) : item - 2;
        } else {
            --me.faceNeed;
            if (item < me.low) me.low = item;
            if (item > me.high) me.high = item;
        }
        me.faceList.push(item);
        break;
    }
    case 94:
    case 95:
        meshClose();
        me.list = MeshList::other;
        break;
    default: break;
    }
}

ModernForm meshFinish()
{
    meshClose();
    const long n = static_cast<long>(me.vertices.size());
    if (me.bad || me.vertices.failed() || me.faceList.failed()) return ModernForm::leftOut;
    if (me.vertexCount != n || n == 0 || me.faceItems != 0 || me.faceNeed != 0) return ModernForm::leftOut;
    if (n > meshLimit || me.faces > meshLimit) return ModernForm::leftOut;
    if (me.high >= n || (me.high >= 0 && me.low < 0)) return ModernForm::leftOut;
    me.vertices.rewind();
    me.faceList.rewind();
    me.step = 0;
    me.size = me.read = 0;
    return ModernForm::inPlace;
}

void meshFace(const int32_t* v, int count, const bool* visible)
{
    emitStart("VERTEX", false);
    emitPoint(10, 0.0, 0.0, 0.0);
    emitInt(70, 128);
    for (int i = 0; i < count; ++i) emitInt(static_cast<int16_t>(71 + i), visible[i] ? v[i] + 1 : -(v[i] + 1));
}

// Emits the next face record; false when the face list is done.
bool meshNextFace()
{
    for (;;) {
        int32_t item;
        if (me.read == me.size) {
            if (!me.faceList.next(item)) return false;
            me.size = item;
            me.read = 0;
            continue;
        }
        if (!me.faceList.next(item)) return false;
        const long i = me.read++;
        if (me.size <= 4) {
            me.corner[i] = item;
            if (me.read < me.size) continue;
            const bool visible[4] = {true, true, true, true};
            meshFace(me.corner, static_cast<int>(me.size), visible);
            return true;
        }
        // A fan: triangle (v0, v[i-1], v[i]) for i = 2 .. size-1.
        if (i == 0) me.corner[0] = item;
        if (i <= 1) {
            me.corner[1] = item;
            continue;
        }
        const int32_t t[3] = {me.corner[0], me.corner[1], item};
        const bool visible[3] = {i == 2, true, i == me.size - 1};
        meshFace(t, 3, visible);
        me.corner[1] = item;
        return true;
    }
}

bool meshProduce()
{
    switch (me.step) {
    case 0:
        emitStart("POLYLINE", true);
        emitInt(66, 1);
        emitPoint(10, 0.0, 0.0, 0.0);
        emitInt(70, 64);
        emitInt(71, static_cast<long>(me.vertices.size()));
        emitInt(72, me.faces);
        emitXdata();
        me.step = 1;
        return true;
    case 1: {
        MeshVertex v;
        if (!me.vertices.next(v)) {
            me.step = 2;
            return true;
        }
        emitStart("VERTEX", false);
        emitPoint(10, v.p[0], v.p[1], v.p[2]);
        emitInt(70, 192);
        return true;
    }
    case 2:
        if (!meshNextFace()) me.step = 3;
        return true;
    case 3:
        emitStart("SEQEND", false);
        me.step = 4;
        return true;
    default: return false;
    }
}

} // namespace

const ModernTranslator lwpolylineTranslator = {lwStart, lwGroup, lwFinish, lwProduce};
const ModernTranslator meshTranslator = {meshStart, meshGroup, meshFinish, meshProduce};
