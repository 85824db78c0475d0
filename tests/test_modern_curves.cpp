// ELLIPSE, SPLINE, HELIX, XLINE, RAY and MESH of later releases in release-12
// form: the 3D POLYLINEs, LINEs and polyface POLYLINEs they become, with
// their vertices at the points ezdxf's curve tools give for the same
// parameters (tests/fixtures/make_modern_curves.py writes the drawings and
// curves.expected), the entities that cannot be drawn, the smaller form of
// a spline of too many vertices, and whole conversions into checked DWGs.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "converter.h"
#include "drawing_builder.h"
#include "dwg_writer.h"
#include "modern_dxf.h"
#include "modern_support.h"
#include "run_quarn.h"
#include "spill_buffer.h"

using namespace moderntest;

namespace {

// The std::string around the macro makes the + a string concatenation; two bare literals could not
// be added.
const std::string kDir = std::string(QUARN_FIXTURES) + "/modern_entities/";
const std::vector<std::string> kFiles = {"curves-ascii-ac1015.dxf", "curves-bin-ac1015.dxf", "curves-ascii-ac1032.dxf",
                                         "curves-bin-ac1032.dxf"};

using Point = std::array<double, 3>;

// One entry of curves.expected. For MESH, `points` are the positions and `faces` the corner
// numbers as the face records give them, counted from 1; for FIT, `points` are the fit points and
// not the vertices; for XLINE and RAY they are the two ends of the LINE.
struct Expected {
    std::string type;            // ELLIPSE, SPLINE, HELIX, FIT, XLINE, RAY, MESH
    std::vector<Point> points;
    std::vector<std::vector<long>> faces;
};

// Reads curves.expected into a map keyed by the entity's handle. An entity line gives handle, type
// and point count, and that many lines of x y z follow: "30 ELLIPSE 129" would be followed by 129
// of them. A line "faces N" adds N faces to the entity read last, so it must come behind that
// entity's points.
std::map<std::string, Expected> expectations()
{
    std::map<std::string, Expected> out;
    std::ifstream in(kDir + "curves.expected");
    std::string line;
    // Points into the map, which is sound because std::map does not move its entries when others
    // are inserted. It is null until the first entity line, so a "faces" line cannot open the
    // file.
    Expected* e = nullptr;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string a, b;
        long n = 0;
        s >> a >> b >> n;
        if (a == "faces") {
            // On a "faces" line the second word is the count; n finds no third word and stays 0.
            long count = std::stol(b);
            for (long i = 0; i < count && std::getline(in, line); ++i) {
                std::istringstream f(line);
                std::vector<long> face;
                for (long v; f >> v;) face.push_back(v);
                e->faces.push_back(face);
            }
            continue;
        }
        // operator[] creates the entry. A handle listed twice would collect the points of both
        // listings in one entry.
        e = &out[a];
        e->type = b;
        for (long i = 0; i < n && std::getline(in, line); ++i) {
            std::istringstream p(line);
            Point q{};
            p >> q[0] >> q[1] >> q[2];
            e->points.push_back(q);
        }
    }
    return out;
}

// A POLYLINE with its VERTEXes, or a LINE.
struct Drawn {
    // The whole record with its group 0 first, so head[0].value is the type.
    Entity head;
    // Empty for a LINE. For a polyface it holds the position records and the face records in
    // stream order.
    std::vector<Entity> vertices;
    std::string section;
};

// Gathers the POLYLINEs and LINEs of both sections under their handle (group 5), which is how the
// tests find what an entity became: the record that replaces it carries its handle. Records
// without a handle share the key "". If a handle came twice, the head and section would be those
// of the later record while the vertices of both would pile up, so a vertex count would no longer
// match.
std::map<std::string, Drawn> drawnByHandle(const std::vector<Group>& stream)
{
    std::map<std::string, Drawn> out;
    for (const std::string section : {"ENTITIES", "BLOCKS"}) {
        const std::vector<Entity> list = entities(stream, section);
        for (size_t i = 0; i < list.size(); ++i) {
            const std::string type = list[i][0].value;
            // VERTEX records are passed over here because the loop below has already collected
            // them with their POLYLINE.
            if (type != "POLYLINE" && type != "LINE") continue;
            Drawn& d = out[value(list[i], 5)];
            d.head = list[i];
            d.section = section;
            // The vertices are the unbroken run of VERTEX records right behind the POLYLINE; the
            // first other record, such as its SEQEND, ends the run.
            if (type == "POLYLINE")
                for (size_t k = i + 1; k < list.size() && list[k][0].value == "VERTEX"; ++k) d.vertices.push_back(list[k]);
        }
    }
    return out;
}

// Within 1e-9, in both flavours (a binary DXF's reals reach the translators
// with every digit); `rounded` is for values that come rounded to six
// decimals.
::testing::AssertionResult near(const Entity& e, int code, const Point& p, bool rounded = false)
{
    // A group the entity lacks reads as NAN, so a missing coordinate cannot pass for a 0.
    const Point got{real(e, code, NAN), real(e, code + 10, NAN), real(e, code + 20, NAN)};
    // The largest coordinate scales the tolerance of rounded values: for (14, 3, 0) it is 1e-5 *
    // 15 = 1.5e-4. The exact comparison does not use it.
    const double size = std::fmax(std::fabs(p[0]), std::fmax(std::fabs(p[1]), std::fabs(p[2])));
    const double tolerance = rounded ? 1e-5 * (1.0 + size) : 1e-9;
    // The comparison is negated on purpose: a NAN is not <= anything, so a missing coordinate ends
    // in the failure branch. Written as > tolerance, it would slip through.
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(got[i] - p[i]) <= tolerance))
            return ::testing::AssertionFailure() << "group " << code << ": (" << got[0] << ", " << got[1] << ", "
                                                 << got[2] << ") for (" << p[0] << ", " << p[1] << ", " << p[2] << ")";
    return ::testing::AssertionSuccess();
}

// The parameter is a file name below kDir. All four files are held to the same expectations, so
// the ASCII and binary flavours and both versions must give the same records.
class Curves : public ::testing::TestWithParam<std::string> {};

// Goes from the expected entities to the drawn ones, so an entity that was lost shows as a missing
// handle. Each type then has its own layout to check: LINE ends, polyface records, fit points on a
// curve, or one vertex per listed point.
TEST_P(Curves, EveryEntityBecomesItsRecordsAtTheExactPoints)
{
    dwgcheck::ScratchDir dir;
    const Filtered r = readFiltered(kDir + GetParam(), true);
    const std::map<std::string, Drawn> drawn = drawnByHandle(r.stream);
    const std::map<std::string, Expected> expected = expectations();
    const bool rounded = false;
    // 17 curves and meshes and 4 lines make 21 entities a copy, and there are two copies, one in
    // ENTITIES and one in a block. The check also keeps an unreadable expectations file from
    // passing as an empty loop.
    ASSERT_EQ(expected.size(), 42u);
    for (const auto& [handle, x] : expected) {
        SCOPED_TRACE(handle + " " + x.type);
        const auto it = drawn.find(handle);
        ASSERT_NE(it, drawn.end());
        const Drawn& d = it->second;
        // These two become a single LINE: its start is group 10, its end group 11, and there are
        // no vertices to look at.
        if (x.type == "XLINE" || x.type == "RAY") {
            EXPECT_EQ(d.head[0].value, "LINE");
            EXPECT_TRUE(near(d.head, 10, x.points[0], rounded));
            EXPECT_TRUE(near(d.head, 11, x.points[1], rounded));
            continue;
        }
        ASSERT_EQ(d.head[0].value, "POLYLINE");
        // Group 66 set to 1 announces that VERTEX records follow.
        EXPECT_EQ(value(d.head, 66), "1");
        // A polyface POLYLINE has flag 64 and gives its number of positions in 71 and of faces in
        // 72. Its position records carry 128 + 64 = 192, its face records 128 alone.
        if (x.type == "MESH") {
            EXPECT_EQ(value(d.head, 70), "64");
            EXPECT_EQ(value(d.head, 71), std::to_string(x.points.size()));
            EXPECT_EQ(value(d.head, 72), std::to_string(x.faces.size()));
            // All positions come first, then all faces. The size is asserted because the loops
            // below index into the vertices by that layout.
            ASSERT_EQ(d.vertices.size(), x.points.size() + x.faces.size());
            for (size_t i = 0; i < x.points.size(); ++i) {
                EXPECT_EQ(value(d.vertices[i], 70), "192");
                EXPECT_TRUE(near(d.vertices[i], 10, x.points[i], rounded)) << "vertex " << i;
            }
            for (size_t f = 0; f < x.faces.size(); ++f) {
                // Face f stands behind the positions: with the 8 corners of the cube, face 0 is
                // record 8.
                const Entity& v = d.vertices[x.points.size() + f];
                EXPECT_EQ(value(v, 70), "128");
                // A corner the face does not have must be absent, not 0: a triangle has groups 71
                // to 73, and 74 reads as "".
                for (size_t k = 0; k < 4; ++k)
                    EXPECT_EQ(value(v, static_cast<int>(71 + k)), k < x.faces[f].size() ? std::to_string(x.faces[f][k]) : "")
                        << "face " << f << " corner " << k;
            }
            continue;
        }
        // Flag 8 marks a 3D polyline, and 32 on each vertex marks it as belonging to one.
        EXPECT_EQ(value(d.head, 70), "8");
        for (const Entity& v : d.vertices) EXPECT_EQ(value(v, 70), "32");
        if (x.type == "FIT") {
            // every 32nd vertex is a fit point, the last one the end
            ASSERT_EQ(d.vertices.size(), 32 * (x.points.size() - 1) + 1);
            // Fit point i is vertex 32 * i, so fit point 2 is vertex 64. The vertices between are
            // not compared here.
            for (size_t i = 0; i < x.points.size(); ++i) EXPECT_TRUE(near(d.vertices[32 * i], 10, x.points[i], rounded)) << i;
            continue;
        }
        ASSERT_EQ(d.vertices.size(), x.points.size());
        for (size_t i = 0; i < x.points.size(); ++i) EXPECT_TRUE(near(d.vertices[i], 10, x.points[i], rounded)) << "vertex " << i;
    }
}

// The vertex counts follow from the parameters alone: 128 steps a turn, arcs
// with the nearest whole number of steps above, at least 8; 32 points a
// control point or a fit-point span.
TEST_P(Curves, VertexCountsFollowFromTheParameters)
{
    dwgcheck::ScratchDir dir;
    const Filtered r = readFiltered(kDir + GetParam(), true);
    const std::map<std::string, Drawn> drawn = drawnByHandle(r.stream);
    // An arc of s steps has s + 1 vertices. From 0.3 to 2.0 it is 1.7 / 2 pi * 128 = 34.6, so 35
    // steps and 36 vertices; from 5.0 to 1.0 the arc runs through 2 pi, a span of 2.283, hence 47
    // steps and 48 vertices; the arc of 0.1 would need 3 steps and is raised to 8. A spline has 32
    // vertices per control point in all, both ends among them, while one through fit points has 32
    // per span and a last one for the end.
    const struct {
        const char* handle;
        // For a mesh this counts position and face records together.
        size_t vertices;
        const char* what;
    } cases[] = {
        {"30", 129, "full ellipse"},
        {"31", 36, "arc 0.3 to 2.0: ceil(34.6) steps"},
        {"32", 48, "arc 5.0 to 1.0 across parameter 0: ceil(46.5) steps"},
        {"33", 9, "arc of 0.1: the 8 steps at least"},
        {"34", 73, "arc 0.5 to 4.0, reversed extrusion"},
        {"35", 129, "full ellipse on a tilted plane"},
        {"36", 6 * 32, "cubic, 6 control points"},
        {"37", 5 * 32, "rational quadratic, 5 control points"},
        {"38", 8 * 32, "closed periodic cubic, 5 + 3 control points"},
        {"39", 5 * 32, "quadratic with a repeated knot"},
        {"3A", 3 * 32, "degree 1"},
        {"3B", 4 * 32 + 1, "5 fit points"},
        {"3C", 2 * 32 + 1, "3 fit points with end tangents"},
        {"3D", 4 * 32 + 1, "4 fit points, closed"},
        {"3E", 25 * 32, "helix of 25 control points"},
        {"43", 8 + 6, "cube: 8 vertices, 6 quads"},
        {"44", 6 + 3 + 1, "pentagon fan of 3 triangles and a triangle"},
    };
    for (const auto& c : cases) {
        // The iterator is asserted before it is dereferenced; a missing handle ends the test with
        // the case's name instead of a crash.
        const auto it = drawn.find(c.handle);
        ASSERT_NE(it, drawn.end()) << c.what;
        EXPECT_EQ(it->second.vertices.size(), c.vertices) << c.what;
        EXPECT_EQ(it->second.section, "ENTITIES") << c.what;
    }
    // A clamped spline runs from its first to its last control point: the
    // whole domain is drawn.
    const Drawn& clamped = drawn.at("36");
    const bool rounded = false;
    // The first and last vertex lie on the end control points because a clamped knot vector makes
    // the curve start and end there. A sampling that stopped one step short would fail on the last
    // one.
    EXPECT_TRUE(near(clamped.vertices.front(), 10, Point{0, 0, 0}, rounded));
    EXPECT_TRUE(near(clamped.vertices.back(), 10, Point{14, 3, 0}, rounded));
    // The block's copies: the same records inside the definition.
    EXPECT_EQ(drawn.at("48").section, "BLOCKS");
    // 129 is the count of a full ellipse, the same as for the copy outside the block.
    EXPECT_EQ(drawn.at("48").vertices.size(), 129u);
    // The first ellipse keeps its layer and colour.
    EXPECT_EQ(value(drawn.at("30").head, 8), "CURVES");
    EXPECT_EQ(value(drawn.at("30").head, 62), "3");
}

// Looks at the filtered stream as a whole instead of at known handles: a later type that got
// through, a warning, or a handle given to two records would show here even if the entity itself
// were drawn correctly.
TEST_P(Curves, NoLaterTypeRemainsAndHandlesAreUnique)
{
    dwgcheck::ScratchDir dir;
    const Filtered r = readFiltered(kDir + GetParam(), true);
    EXPECT_EQ(r.output.find("no release-12 form"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("drawn with fewer"), std::string::npos) << r.output;
    std::set<std::string> handles;
    // Counts the records that have a handle. Without a lower bound on it the uniqueness check
    // would also pass if no record had one.
    size_t counted = 0;
    for (const std::string section : {"ENTITIES", "BLOCKS"})
        for (const Entity& e : entities(r.stream, section)) {
            for (const char* t : {"ELLIPSE", "SPLINE", "HELIX", "XLINE", "RAY", "MESH"}) EXPECT_NE(e[0].value, t);
            const std::string h = value(e, 5);
            if (h.empty()) continue;
            ++counted;
            // insert() reports false in `second` when the handle is already in the set, across
            // both sections.
            EXPECT_TRUE(handles.insert(h).second) << "handle " << h << " twice";
        }
    // The entity pass gives the new entities of ENTITIES their handles (those
    // of BLOCKS get theirs in the definition pass: the DWG check holds them).
    EXPECT_GT(counted, 2000u);
}

TEST_P(Curves, ConvertsIntoACheckedDwg)
{
    const Converted c = convertDrawing(kDir + GetParam());
    ASSERT_TRUE(c.made) << c.output;
    EXPECT_TRUE(c.dwg.ok()) << c.dwg.report();
    EXPECT_EQ(dwgcheck::failureLines(c.output), "");
    EXPECT_EQ(c.output.find("no release-12 form"), std::string::npos) << c.output;
    // Per copy: 6 ellipses, 8 splines, a helix and 2 meshes; 4 lines.
    for (bool inBlocks : {false, true}) {
        EXPECT_EQ(recordCount(c.dwg, KVEN_POLYLINE, inBlocks), 17u) << "POLYLINE";
        // Each POLYLINE must be closed by a SEQEND of its own, so the two counts have to agree in
        // the block definitions and outside them.
        EXPECT_EQ(recordCount(c.dwg, KVEN_SEQEND, inBlocks), 17u) << "SEQEND";
        EXPECT_EQ(recordCount(c.dwg, KVEN_LINE, inBlocks), 4u) << "LINE";
    }
}

// GoogleTest accepts letters, digits and underscores in a parameter name, so the generator cuts
// the four characters of ".dxf" and turns the dashes into underscores: "curves-bin-ac1015.dxf"
// becomes "curves_bin_ac1015".
INSTANTIATE_TEST_SUITE_P(Fixtures, Curves, ::testing::ValuesIn(kFiles), [](const auto& info) {
    std::string n = info.param.substr(0, info.param.size() - 4);
    for (char& ch : n)
        if (ch == '-') ch = '_';
    return n;
});

// ---- what cannot be drawn ----

using quarntest::Groups;

// Puts the type, the handle ABC and layer 0 in front of an entity's own groups. The fixed handle
// is what the tests look up afterwards, so two such entities in one drawing cannot be told apart
// by handle.
Groups withCommon(const std::string& type, const Groups& body)
{
    Groups g = {{0, type}, {5, "ABC"}, {8, "0"}};
    g.insert(g.end(), body.begin(), body.end());
    return g;
}

// Makes a zigzag (0, 0, 0), (1, 1, 0), (2, 0, 0), (3, 1, 0) and so on, in which no two neighbours
// coincide. `code` is the group of x, with y at code + 10 and z at code + 20: 10 serves for
// control points and mesh vertices, 11 for fit points.
Groups points(int code, int count)
{
    Groups g;
    for (int i = 0; i < count; ++i) {
        g.push_back({code, std::to_string(i)});
        g.push_back({code + 10, std::to_string(i % 2)});
        g.push_back({code + 20, "0"});
    }
    return g;
}

// Strings the parts together in the order given, which matters because the counts, knots and
// points of a DXF entity are read as a sequence.
Groups join(std::initializer_list<Groups> parts)
{
    Groups g;
    for (const Groups& p : parts) g.insert(g.end(), p.begin(), p.end());
    return g;
}

// std::to_string writes six decimals, exact for the small whole numbers used here. It cannot
// produce an overflowing number, so the cases with an infinite knot spell out their groups as
// text.
Groups knots(std::initializer_list<double> values)
{
    Groups g;
    for (double v : values) g.push_back({40, std::to_string(v)});
    return g;
}

// Serves the faulty cases and the sound ones alike; `body` is what withCommon puts behind the
// handle and layer.
struct LeftOutCase {
    const char* what;
    const char* type;
    Groups body;
};

// Each case gets a drawing of its own, so the warning speaks of 1 entity. Three things must hold:
// nothing is drawn under the handle ABC, the type is reported, and the reading goes on behind the
// faulty entity.
TEST(CurvesLeftOut, EntitiesThatCannotBeDrawnAreLeftOutAndCounted)
{
    const Groups ellipse = {{10, "0"}, {20, "0"}, {30, "0"}, {11, "2"}, {21, "0"}, {31, "0"}, {40, "0.5"}};
    // A consistent head for a cubic: 4 control points and degree 3 need 4 + 3 + 1 = 8 knots. The
    // cases then break one of these numbers or the data behind them.
    const Groups cubic4 = {{71, "3"}, {72, "8"}, {73, "4"}};
    // Values such as 1e400 lie beyond the range of a double and stand for infinity. With its
    // extrusion along the major axis an ellipse has no direction left for its minor one. In a
    // mesh, 93 is the length of the face list, in which each face gives its corner count and then
    // its indexes from 0: "4: 3 0 1 2" is one triangle, so with 3 vertices an index of 3 is out of
    // range, and "3: 3 0 1" ends before its third corner.
    const LeftOutCase cases[] = {
        {"ellipse centre infinite", "ELLIPSE", {{10, "1e400"}, {11, "2"}, {40, "0.5"}}},
        {"ellipse ratio 0", "ELLIPSE", {{11, "2"}, {40, "0"}}},
        {"ellipse major axis zero", "ELLIPSE", {{40, "0.5"}}},
        {"ellipse extrusion along its major axis", "ELLIPSE", join({ellipse, {{210, "1"}, {220, "0"}, {230, "0"}}})},
        {"ellipse end parameter infinite", "ELLIPSE", join({ellipse, {{42, "-1e999"}}})},
        {"spline degree 0", "SPLINE", join({{{71, "0"}, {73, "2"}}, points(10, 2)})},
        {"spline degree above its control points", "SPLINE", join({{{71, "4"}, {73, "3"}}, points(10, 3)})},
        {"spline degree above the bound", "SPLINE", join({{{71, "33"}}, points(10, 40)})},
        {"spline 73 says 4, 3 follow", "SPLINE",
         join({cubic4, knots({0, 0, 0, 0, 1, 1, 1, 1}), points(10, 3)})},
        {"spline 72 says 8, 7 follow", "SPLINE", join({cubic4, knots({0, 0, 0, 0, 1, 1, 1}), points(10, 4)})},
        {"spline knots not control points + degree + 1", "SPLINE",
         join({{{71, "3"}, {72, "7"}, {73, "4"}}, knots({0, 0, 0, 1, 1, 1, 1}), points(10, 4)})},
        {"spline knots descend", "SPLINE", join({cubic4, knots({0, 0, 0, 0, 2, 1, 1, 1}), points(10, 4)})},
        {"spline of one knot value", "SPLINE", join({cubic4, knots({1, 1, 1, 1, 1, 1, 1, 1}), points(10, 4)})},
        {"spline knot infinite", "SPLINE",
         join({cubic4, {{40, "0"}, {40, "0"}, {40, "0"}, {40, "0"}, {40, "1e999"}, {40, "1e999"}, {40, "1e999"},
                        {40, "1e999"}}, points(10, 4)})},
        {"spline 2 weights for 4 control points", "SPLINE",
         join({cubic4, knots({0, 0, 0, 0, 1, 1, 1, 1}), {{41, "1"}, {41, "2"}}, points(10, 4)})},
        {"spline weight 0", "SPLINE",
         join({cubic4, knots({0, 0, 0, 0, 1, 1, 1, 1}), {{41, "1"}, {41, "0"}, {41, "1"}, {41, "1"}}, points(10, 4)})},
        {"spline control point infinite", "SPLINE",
         join({cubic4, knots({0, 0, 0, 0, 1, 1, 1, 1}), points(10, 3), {{10, "1"}, {20, "1e999"}, {30, "0"}}})},
        {"spline without points", "SPLINE", {{71, "3"}, {73, "0"}, {74, "0"}}},
        {"spline of one fit point", "SPLINE", join({{{71, "3"}, {74, "1"}}, points(11, 1)})},
        {"spline 74 says 5, 3 fit points follow", "SPLINE", join({{{71, "3"}, {74, "5"}}, points(11, 3)})},
        {"spline fit points with knots but no control points", "SPLINE",
         join({{{71, "3"}, {72, "2"}}, knots({0, 1}), points(11, 3)})},
        {"helix of degree 0", "HELIX", join({{{100, "AcDbSpline"}, {71, "0"}}, points(10, 3), {{100, "AcDbHelix"}}})},
        {"xline without direction", "XLINE", {{10, "1"}, {20, "2"}, {30, "0"}}},
        {"ray base infinite", "RAY", {{10, "1e999"}, {11, "1"}}},
        {"mesh 92 says 4, 3 follow", "MESH", join({{{92, "4"}}, points(10, 3), {{93, "4"}, {90, "3"}, {90, "0"}, {90, "1"}, {90, "2"}}})},
        {"mesh index beyond its vertices", "MESH",
         join({{{92, "3"}}, points(10, 3), {{93, "4"}, {90, "3"}, {90, "0"}, {90, "1"}, {90, "3"}}})},
        {"mesh negative index", "MESH",
         join({{{92, "3"}}, points(10, 3), {{93, "4"}, {90, "3"}, {90, "0"}, {90, "-1"}, {90, "2"}}})},
        {"mesh face larger than the list", "MESH",
         join({{{92, "3"}}, points(10, 3), {{93, "3"}, {90, "3"}, {90, "0"}, {90, "1"}}})},
        {"mesh list shorter than 93 says", "MESH",
         join({{{92, "3"}}, points(10, 3), {{93, "5"}, {90, "3"}, {90, "0"}, {90, "1"}, {90, "2"}}})},
        {"mesh list longer than 93 says", "MESH",
         join({{{92, "3"}}, points(10, 3), {{93, "3"}, {90, "2"}, {90, "0"}, {90, "1"}, {90, "2"}}})},
        {"mesh vertex infinite", "MESH",
         join({{{92, "1"}, {10, "1e999"}, {20, "0"}, {30, "0"}}, {{93, "2"}, {90, "1"}, {90, "0"}}})},
    };
    for (const LeftOutCase& c : cases) {
        SCOPED_TRACE(c.what);
        dwgcheck::ScratchDir dir;
        const std::string bytes = quarntest::asciiDXF(quarntest::drawing("AC1015", {}, {}, {}, withCommon(c.type, c.body)));
        ASSERT_TRUE(dwgcheck::writeFileBytes("bad.dxf", std::vector<uint8_t>(bytes.begin(), bytes.end())));
        const Filtered r = readFiltered("bad.dxf");
        const std::map<std::string, Drawn> drawn = drawnByHandle(r.stream);
        // No record may be left under the handle, neither a POLYLINE nor a LINE; a partly drawn
        // entity would count as well.
        EXPECT_EQ(drawn.count("ABC"), 0u);
        EXPECT_NE(r.output.find(std::string("1 entities of type ") + c.type + " have no release-12 form"),
                  std::string::npos)
            << r.output;
        // The drawing's own LINE behind it is still there.
        EXPECT_EQ(ofType(entities(r.stream, "ENTITIES"), "LINE").size(), 1u);
    }
}

// The same groups, sound, are drawn: the cases above fail for their fault alone.
TEST(CurvesLeftOut, TheSoundFormsOfTheCasesAreDrawn)
{
    const Groups cubic4 = {{71, "3"}, {72, "8"}, {73, "4"}};
    // Some bodies leave groups out: the ellipse has no centre, the xline no base point, one spline
    // no knots. They must still be drawn, so a missing group of this kind is no fault. Two fit
    // points are enough where one is not, and weights other than 1 are accepted as long as there
    // is one for each control point.
    const LeftOutCase cases[] = {
        {"ellipse", "ELLIPSE", {{11, "2"}, {40, "0.5"}}},
        {"spline", "SPLINE", join({cubic4, knots({0, 0, 0, 0, 1, 1, 1, 1}), points(10, 4)})},
        {"spline of degree 1 and no knots", "SPLINE", join({{{71, "1"}}, points(10, 2)})},
        {"spline weighted", "SPLINE",
         join({cubic4, knots({0, 0, 0, 0, 1, 1, 1, 1}), {{41, "1"}, {41, "2"}, {41, "1"}, {41, "1"}}, points(10, 4)})},
        {"spline of two fit points", "SPLINE", join({{{71, "3"}, {74, "2"}}, points(11, 2)})},
        {"helix", "HELIX",
         join({{{100, "AcDbSpline"}, {71, "1"}, {73, "3"}}, points(10, 3),
               {{100, "AcDbHelix"}, {10, "5"}, {11, "1"}, {12, "1"}, {40, "9"}, {41, "9"}}})},
        {"xline", "XLINE", {{11, "1"}}},
        {"mesh", "MESH", join({{{92, "3"}}, points(10, 3), {{93, "4"}, {90, "3"}, {90, "0"}, {90, "1"}, {90, "2"}}})},
    };
    for (const LeftOutCase& c : cases) {
        SCOPED_TRACE(c.what);
        dwgcheck::ScratchDir dir;
        const std::string bytes = quarntest::asciiDXF(quarntest::drawing("AC1015", {}, {}, {}, withCommon(c.type, c.body)));
        ASSERT_TRUE(dwgcheck::writeFileBytes("good.dxf", std::vector<uint8_t>(bytes.begin(), bytes.end())));
        const Filtered r = readFiltered("good.dxf");
        EXPECT_EQ(drawnByHandle(r.stream).count("ABC"), 1u);
        EXPECT_EQ(r.output.find("no release-12 form"), std::string::npos) << r.output;
    }
}

// Hand-made entities: what their data give.
TEST(CurvesHandMade, TheirRecordsFollowFromTheirData)
{
    // Has neither 72 nor any knot. Degree 3 with 5 control points needs 9 knots: clamped and
    // uniform, that is four equal ones at each end and one in the middle.
    const Groups cubic5 = join({{{71, "3"}, {73, "5"}}, points(10, 5)});
    // The points are A A B with A = (0, 0, 0) and B = (3, 4, 0). One span is left, so 32 + 1 = 33
    // vertices and not 65.
    const Groups fitAAB = {{71, "3"}, {74, "3"}, {11, "0"}, {21, "0"}, {31, "0"}, {11, "0"}, {21, "0"}, {31, "0"},
                           {11, "3"}, {21, "4"}, {31, "0"}};
    // Flag 70 says closed and the last point already repeats the first, so closing adds no fourth
    // span: A B, B C and C A give 3 * 32 + 1 = 97 vertices.
    const Groups closedABCA = {{70, "1"}, {71, "3"}, {74, "4"}, {11, "0"}, {21, "0"}, {31, "0"}, {11, "4"},
                               {21, "0"}, {31, "0"}, {11, "4"}, {21, "3"}, {31, "0"}, {11, "0"}, {21, "0"}, {31, "0"}};
    // The face list has 9 entries: 5 and its five indexes, then 2 and its two. Group 90 is used
    // again for the edge list behind 94, so a reader that took each 90 for a face entry would go
    // wrong here.
    const Groups mesh = join({{{91, "2"}, {92, "5"}}, points(10, 5),
                              {{93, "9"}, {90, "5"}, {90, "0"}, {90, "1"}, {90, "2"}, {90, "3"}, {90, "4"},
                               {90, "2"}, {90, "4"}, {90, "0"}, {94, "1"}, {90, "0"}, {90, "1"}, {95, "1"},
                               {140, "0"}}});
    const struct {
        const char* what;
        const char* type;
        Groups body;
        size_t vertices;
        std::vector<std::string> lastFace;   // 71-74 of the last record, when a mesh
    } cases[] = {
        {"no knots: the clamped uniform vector", "SPLINE", cubic5, 5 * 32, {}},
        {"a fit point on the one before adds no span", "SPLINE", fitAAB, 33, {}},
        {"closed fit points, the last on the first", "SPLINE", closedABCA, 3 * 32 + 1, {}},
        // a pentagon: triangles (1 2 3) (1 3 4) (1 4 5) with the inner edges
        // hidden; a face of two vertices; edges and creases are not drawn
        {"mesh of a pentagon and a two-vertex face", "MESH", mesh, 5 + 3 + 1, {"5", "1", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dwgcheck::ScratchDir dir;
        const std::string bytes = quarntest::asciiDXF(quarntest::drawing("AC1015", {}, {}, {}, withCommon(c.type, c.body)));
        ASSERT_TRUE(dwgcheck::writeFileBytes("m.dxf", std::vector<uint8_t>(bytes.begin(), bytes.end())));
        const Filtered r = readFiltered("m.dxf");
        const std::map<std::string, Drawn> drawn = drawnByHandle(r.stream);
        ASSERT_EQ(drawn.count("ABC"), 1u) << r.output;
        const Drawn& d = drawn.at("ABC");
        ASSERT_EQ(d.vertices.size(), c.vertices);
        if (std::string(c.type) == "MESH") {
            // Three triangles for the pentagon and one record for the two-vertex face.
            EXPECT_EQ(value(d.head, 72), "4");
            // Corner numbers count from 1, so the mesh's index 0 is corner 1. A negative number
            // hides the edge that starts at that corner: in (1 2 -3) the edge from 3 back to 1 is
            // inside the pentagon, in (-1 3 -4) both 1 to 3 and 4 to 1 are. The two-vertex face of
            // indexes 4 and 0 becomes (5 1).
            const std::vector<std::vector<std::string>> faces = {
                {"1", "2", "-3", ""}, {"-1", "3", "-4", ""}, {"-1", "4", "5", ""}, c.lastFace};
            for (size_t f = 0; f < faces.size(); ++f)
                for (int k = 0; k < 4; ++k)
                    EXPECT_EQ(value(d.vertices[5 + f], 71 + k), faces[f][k]) << "face " << f << " corner " << k;
        }
    }
    // The closed one ends on its first point; the one through A A B is the
    // straight segment A B, its points evenly along it.
    {
        // Both splines go into one drawing, so the second is built by hand with the handle ABD;
        // withCommon would give it ABC again and the map would merge the two.
        dwgcheck::ScratchDir dir;
        const std::string bytes = quarntest::asciiDXF(quarntest::drawing(
            "AC1015", {}, {}, {}, join({withCommon("SPLINE", fitAAB), {{0, "SPLINE"}, {5, "ABD"}}, closedABCA})));
        ASSERT_TRUE(dwgcheck::writeFileBytes("f.dxf", std::vector<uint8_t>(bytes.begin(), bytes.end())));
        const Filtered r = readFiltered("f.dxf");
        const std::map<std::string, Drawn> drawn = drawnByHandle(r.stream);
        const Drawn& line = drawn.at("ABC");
        // With A at the origin and B = (3, 4, 0), vertex k lies at k / 32 of the way: vertex 16 is
        // (1.5, 2, 0). The doubled A must not bend or bunch the points.
        for (size_t k = 0; k < line.vertices.size(); ++k)
            EXPECT_TRUE(near(line.vertices[k], 10, Point{3.0 * k / 32.0, 4.0 * k / 32.0, 0.0})) << k;
        const Drawn& closed = drawn.at("ABD");
        // The spans are 32 vertices long, so vertex 32 is B, 64 is C and the last one, 96, is A
        // again.
        EXPECT_TRUE(near(closed.vertices.back(), 10, Point{0, 0, 0}));
        EXPECT_TRUE(near(closed.vertices[32], 10, Point{4, 0, 0}));
        EXPECT_TRUE(near(closed.vertices[64], 10, Point{4, 3, 0}));
    }
}

// A polyface numbers its vertices in 16 bits: a mesh of more is left out.
TEST(CurvesHandMade, AMeshOfMoreVerticesThanAPolyfaceNumbersIsLeftOut)
{
    // 32767 is the largest signed 16-bit number; the two rounds stand on either side of the limit.
    for (int n : {32767, 32768}) {
        SCOPED_TRACE(n);
        dwgcheck::ScratchDir dir;
        // The one triangle uses the last vertex, index n - 1, so that the highest number really
        // occurs in a face record.
        const Groups body = join({{{92, std::to_string(n)}}, points(10, n),
                                  {{93, "4"}, {90, "3"}, {90, "0"}, {90, "1"}, {90, std::to_string(n - 1)}}});
        const std::string bytes = quarntest::asciiDXF(quarntest::drawing("AC1015", {}, {}, {}, withCommon("MESH", body)));
        ASSERT_TRUE(dwgcheck::writeFileBytes("m.dxf", std::vector<uint8_t>(bytes.begin(), bytes.end())));
        const Filtered r = readFiltered("m.dxf");
        const std::map<std::string, Drawn> drawn = drawnByHandle(r.stream);
        if (n == 32767) {
            ASSERT_EQ(drawn.count("ABC"), 1u);
            // 32767 positions and one face record. The limit applies to the positions and not to
            // the sum of the records.
            EXPECT_EQ(drawn.at("ABC").vertices.size(), 32768u);
            // The third corner, index 32766 counted from 0, is written as 32767.
            EXPECT_EQ(value(drawn.at("ABC").vertices.back(), 73), "32767");
        } else {
            EXPECT_EQ(drawn.count("ABC"), 0u);
            EXPECT_NE(r.output.find("1 entities of type MESH have no release-12 form"), std::string::npos);
        }
    }
}

// A helix's own groups (axis, start point, radius, turns) do not reach its
// spline: the polyline is the spline of its control points alone.
TEST(CurvesHelix, ItsOwnGroupsAreNotSplineData)
{
    dwgcheck::ScratchDir dir;
    // A linear spline with 2 control points and 2 + 1 + 1 = 4 knots. If the groups behind the
    // AcDbHelix marker were read as spline data, (5, 5, 5) would be a third control point, 40 a
    // fifth knot and 41 a weight, and the counts in 72 and 73 would no longer hold.
    const Groups body = join({{{100, "AcDbSpline"}, {71, "1"}, {72, "4"}, {73, "2"}}, knots({0, 0, 1, 1}),
                              {{10, "0"}, {20, "0"}, {30, "0"}, {10, "31"}, {20, "0"}, {30, "0"}},
                              {{100, "AcDbHelix"}, {90, "29"}, {10, "5"}, {20, "5"}, {30, "5"}, {11, "7"}, {21, "7"},
                               {31, "7"}, {12, "0"}, {22, "0"}, {32, "1"}, {40, "3"}, {41, "2"}, {42, "1"}}});
    const std::string bytes = quarntest::asciiDXF(quarntest::drawing("AC1015", {}, {}, {}, withCommon("HELIX", body)));
    ASSERT_TRUE(dwgcheck::writeFileBytes("helix.dxf", std::vector<uint8_t>(bytes.begin(), bytes.end())));
    const Filtered r = readFiltered("helix.dxf");
    // Taken as a copy: the map is a temporary that is gone at the end of this statement, and a
    // reference into it would dangle.
    const Drawn d = drawnByHandle(r.stream).at("ABC");
    ASSERT_EQ(d.vertices.size(), 64u);
    // 64 points evenly along the segment from 0 to 31: x = 31 k / 63.
    for (size_t k = 0; k < d.vertices.size(); ++k)
        EXPECT_TRUE(near(d.vertices[k], 10, Point{31.0 * static_cast<double>(k) / 63.0, 0.0, 0.0})) << k;
}

// XLINE and RAY against extents that miss them, and a drawing without extents.
TEST(CurvesXline, TheBoxHoldsTheBasePointAndTheExtents)
{
    // The box of extents and base point is grown by its own diagonal d, and the line is cut where
    // it leaves the grown box. For the first case d = sqrt(500) = 22.36, so x runs from -22.36 to
    // 42.36 at y = 5. The ray has a box of 3 x 4 with d = 5: it starts at its base and ends at y =
    // 4 + 5 = 9. In the last case the box is a single point, and the direction's length of 2 makes
    // no difference.
    const struct {
        const char* what;
        Groups header;
        const char* type;
        // `base` and `dir` go into the entity's groups 10 and 11; `from` and `to` are the LINE's
        // ends in that order, so a line drawn backwards fails.
        Point base, dir, from, to;
    } cases[] = {
        // extents 0..10 x 0..10 x 0..0 with the base point (20, 5, 0): box
        // 0..20 x 0..10 x 0, diagonal sqrt(500), grown to -d..20+d in x.
        {"xline beside the extents",
         {{9, "$EXTMIN"}, {10, "0"}, {20, "0"}, {30, "0"}, {9, "$EXTMAX"}, {10, "10"}, {20, "10"}, {30, "0"}},
         "XLINE", {20, 5, 0}, {1, 0, 0}, {-std::sqrt(500.0), 5, 0}, {20 + std::sqrt(500.0), 5, 0}},
        {"ray up from the extents' corner",
         {{9, "$EXTMIN"}, {10, "0"}, {20, "0"}, {30, "0"}, {9, "$EXTMAX"}, {10, "3"}, {20, "4"}, {30, "0"}},
         "RAY", {3, 4, 0}, {0, 1, 0}, {3, 4, 0}, {3, 9, 0}},
        // without extents ($EXTMIN above $EXTMAX): the base point grown by a unit
        {"xline of a drawing without extents", {}, "XLINE", {2, 3, 4}, {0, 0, 2}, {2, 3, 3}, {2, 3, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dwgcheck::ScratchDir dir;
        const Groups body = {{10, std::to_string(c.base[0])}, {20, std::to_string(c.base[1])},
                             {30, std::to_string(c.base[2])}, {11, std::to_string(c.dir[0])},
                             {21, std::to_string(c.dir[1])},  {31, std::to_string(c.dir[2])}};
        const std::string bytes = quarntest::asciiDXF(quarntest::drawing("AC1015", c.header, {}, {}, withCommon(c.type, body)));
        ASSERT_TRUE(dwgcheck::writeFileBytes("x.dxf", std::vector<uint8_t>(bytes.begin(), bytes.end())));
        const Filtered r = readFiltered("x.dxf", true);
        const Drawn d = drawnByHandle(r.stream).at("ABC");
        EXPECT_EQ(d.head[0].value, "LINE");
        EXPECT_TRUE(near(d.head, 10, c.from));
        EXPECT_TRUE(near(d.head, 11, c.to));
    }
}

// ---- the bound ----

// Reads a drawing through the filter as the passes do (the block-name pass up
// to the end of the BLOCKS section, then the viewport pass), counting the
// VERTEXes of each POLYLINE of the viewport pass instead of keeping the groups.
std::vector<long> vertexCounts(const std::string& path, std::string& output)
{
    std::vector<long> counts;
    // Starts before the passes, since the warnings are printed while they read.
    quarntest::StdoutCapture capture;
    createTempFiles();
    // Set before the first readGroup, because the reading depends on whether the file is ASCII or
    // binary.
    dxfType = setDXFFileType(path.c_str());
    for (ModernPass pass : {ModernPass::blockNames, ModernPass::viewports}) {
        // Opened afresh for each pass, so both read from the first group.
        FILE* f = std::fopen(path.c_str(), "r");
        // The counts then stay empty, which the callers notice by comparing their number.
        if (f == nullptr) break;
        startModernPass(pass);
        char code[groupTextSize], value[groupTextSize];
        // `sectionName` is true for just the one group that follows 0 SECTION, where the section's
        // name stands.
        bool sectionName = false, inBlocks = false;
        while (readGroup(f, code, value) == resultSuccess) {
            const std::string v = value;
            // Tested before the flag is renewed on the next line, since it has to tell about the
            // previous group. Other groups 2, such as the name of a block, do not change
            // `inBlocks`.
            if (sectionName && groupCode(code) == 2) inBlocks = v == "BLOCKS";
            sectionName = groupCode(code) == 0 && v == "SECTION";
            if (groupCode(code) != 0) continue;
            if (v == "EOF") break;
            if (pass != ModernPass::viewports) {
                // The block-name pass ends with the BLOCKS section; in a drawing that has none it
                // runs on to EOF.
                if (inBlocks && v == "ENDSEC") break;
                continue;
            }
            // In this pass the BLOCKS section is counted too, so a block's polylines come before
            // those of ENTITIES in the result.
            if (v == "POLYLINE") counts.push_back(0);
            if (v == "VERTEX" && !counts.empty()) ++counts.back();
        }
        std::fclose(f);
    }
    deleteTempFiles();
    output = capture.text();
    return counts;
}

TEST(CurvesBound, SplinesOfTooManyVerticesAreDrawnWithFewerAndOneWarningPerType)
{
    dwgcheck::ScratchDir dir;
    // 40000 control points: 32 a point would be 1,280,000 vertices; 25 a
    // point keeps to the bound of 1,000,000. The fit-point spline: 39999
    // spans of 25 points and its end. One spline inside a block (drawn in
    // both passes), one in the ENTITIES section, and a HELIX: the warning
    // comes once for SPLINE and once for HELIX.
    const int n = 40000;
    // A HELIX can share these groups as its spline part once the AcDbSpline marker stands before
    // them.
    const Groups big = join({{{71, "1"}, {73, std::to_string(n)}}, points(10, n)});
    const Groups fit = join({{{71, "3"}, {74, std::to_string(n)}}, points(11, n)});
    const Groups entitiesGroups =
        join({withCommon("SPLINE", fit), withCommon("HELIX", join({{{100, "AcDbSpline"}}, big}))});
    const Groups blocks = join({{{0, "BLOCK"}, {8, "0"}, {2, "BIG"}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"}},
                                withCommon("SPLINE", big), {{0, "ENDBLK"}, {8, "0"}}});
    const std::string bytes = quarntest::asciiDXF(quarntest::drawing("AC1015", {}, {}, blocks, entitiesGroups));
    ASSERT_TRUE(dwgcheck::writeFileBytes("big.dxf", std::vector<uint8_t>(bytes.begin(), bytes.end())));
    std::string output;
    const std::vector<long> counts = vertexCounts("big.dxf", output);
    ASSERT_EQ(counts.size(), 3u);   // the block's, then the two of ENTITIES
    EXPECT_EQ(counts[0], 1000000);
    // 999,976 vertices, just below the bound; with 32 a span there would be 1,279,969.
    EXPECT_EQ(counts[1], 39999L * 25 + 1);
    EXPECT_EQ(counts[2], 1000000);
    const std::string spline = "\n    QUARN Warning : SPLINE with too many vertices, drawn with fewer\n\n";
    const std::string helix = "\n    QUARN Warning : HELIX with too many vertices, drawn with fewer\n\n";
    const size_t at = output.find(spline);
    ASSERT_NE(at, std::string::npos) << output;
    // The second search starts one character behind the first hit, so a repeated warning would be
    // found.
    EXPECT_EQ(output.find(spline, at + 1), std::string::npos) << output;
    const size_t h = output.find(helix);
    ASSERT_NE(h, std::string::npos) << output;
    EXPECT_EQ(output.find(helix, h + 1), std::string::npos) << output;
    EXPECT_EQ(output.find("no release-12 form"), std::string::npos);

    // A new drawing may be warned again.
    const std::string one = quarntest::asciiDXF(quarntest::drawing("AC1015", {}, {}, {}, withCommon("SPLINE", big)));
    ASSERT_TRUE(dwgcheck::writeFileBytes("one.dxf", std::vector<uint8_t>(one.begin(), one.end())));
    std::string again;
    // The braces make a list of one element with the value 1000000, not a vector of that length.
    EXPECT_EQ(vertexCounts("one.dxf", again), std::vector<long>{1000000});
    EXPECT_NE(again.find(spline), std::string::npos) << again;
}

}  // namespace

// The records of a long curve beyond the ones kept in memory go to a
// temporary file and come back in order, as often as they are read, also
// after the buffer is cleared and used again.
TEST(CurvesSpill, RecordsBeyondMemoryComeBackInOrder)
{
    struct Point3 {
        double x, y, z;
    };
    // Keeps 16 records in memory; the 200000 of the first round go far beyond that, the 10 of the
    // second stay below.
    SpillBuffer<Point3> b(16);
    // The second round checks that clear() leaves an empty buffer that is no longer marked as
    // spilled.
    for (int round = 0; round < 2; ++round) {
        const int count = round == 0 ? 200000 : 10;
        // Halves and quarters are exact in binary, so the values can be compared with ASSERT_EQ. z
        // holds the round, which would give away a record left over from the first one.
        for (int i = 0; i < count; ++i) ASSERT_TRUE(b.push(Point3{i * 0.5, -i * 0.25, static_cast<double>(round)}));
        EXPECT_EQ(b.size(), static_cast<std::size_t>(count));
        EXPECT_EQ(b.spilled(), count > 16);
        for (int reading = 0; reading < 2; ++reading) {
            // Each reading starts with rewind(), the first one as well, since the buffer was
            // written to just before.
            b.rewind();
            Point3 p{};
            for (int i = 0; i < count; ++i) {
                ASSERT_TRUE(b.next(p)) << i;
                ASSERT_EQ(p.x, i * 0.5);
                ASSERT_EQ(p.y, -i * 0.25);
                ASSERT_EQ(p.z, static_cast<double>(round));
            }
            // One more read must report the end, and failed() below must still be false: running
            // out of records is not an error.
            EXPECT_FALSE(b.next(p));
        }
        EXPECT_FALSE(b.failed());
        b.clear();
    }
}
