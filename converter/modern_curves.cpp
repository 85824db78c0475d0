// ELLIPSE, SPLINE (and HELIX), XLINE and RAY in release-12 form.
//
// An ELLIPSE becomes a 3D POLYLINE (flags 8, VERTEX flags 32) through equal
// steps of its parameter: 128 steps a full turn, so a full ellipse has 129
// vertices, the last on the first; an elliptical arc keeps the step as near
// as a whole number of steps allows (at least 8) from its start to its end
// parameter. Centre and major axis are world coordinates; the minor axis is
// the extrusion direction crossed with the major axis, ratio times as long.
//
// A SPLINE with control points becomes a 3D POLYLINE of points on the curve,
// 32 per control point, evenly spaced in knot parameter over the domain
// [t_p, t_n] of the degree-p curve with n control points P_0..P_{n-1} and
// knots t_0..t_{n+p}, the first and last point included; weights are
// honoured (homogeneous de Boor evaluation). Knots, weights and control
// points stream through spill buffers; the evaluation walks them once, in
// order, with windows of p+1 control points and 2p knots. A spline without
// knots gets the clamped uniform knot vector. One with fit points only runs
// through them: a cubic Hermite curve on chord-length spans with Bessel
// tangents (the end tangents 12/13 when given, parabolic ends otherwise),
// 32 points a span, every 32nd point a fit point; a closed one (flag 1) runs
// back to its first point. A HELIX is drawn from its spline data.
//
// An XLINE becomes a LINE along it, a RAY one from its base point: clipped to
// the drawing's extents ($EXTMIN, $EXTMAX, together with the base point)
// grown by their diagonal on every side.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "modern_entities.h"
#include "spill_buffer.h"
#include "dwg_writer.h"

namespace {

constexpr double fullTurn = 6.283185307179586476925286766559;

bool finite3(const double* p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// ---- the 3D POLYLINE the curves become ----

void startPolyline3d()
{
    emitStart("POLYLINE", true);
    emitInt(66, 1);
    emitPoint(10, 0.0, 0.0, 0.0);
    emitInt(70, 8);
    emitXdata();
}

void vertex3d(const double* p)
{
    emitStart("VERTEX", false);
    emitPoint(10, p[0], p[1], p[2]);
    emitInt(70, 32);
}

// "drawn with fewer" warning: once per type and drawing.
bool warnedSpline = false, warnedHelix = false;

void warnFewer()
{
    const char* type = modernEntity().type;
    bool& warned = std::strcmp(type, "HELIX") == 0 ? warnedHelix : warnedSpline;
    if (warned) return;
    warned = true;
    std::printf("\n    QUARN Warning : %s with too many vertices, drawn with fewer\n\n", type);
}

// ---- ELLIPSE ----

constexpr int ellipseSteps = 128;     // a full turn
constexpr int ellipseArcSteps = 8;    // fewest for an arc

struct Ellipse {
    double center[3], major[3], extrusion[3];
    double ratio, start, end;
    // drawing
    double minor[3];
    double from, span;
    int steps, k, step;   // step: 0 POLYLINE, 1 vertices, 2 SEQEND, 3 done
    bool full;
} el;

void elStart()
{
    for (int i = 0; i < 3; ++i) el.center[i] = el.major[i] = el.extrusion[i] = 0.0;
    el.extrusion[2] = 1.0;
    el.ratio = 1.0;
    el.start = 0.0;
    el.end = fullTurn;
    el.step = el.k = 0;
}

void elGroup(int16_t code, const char* value)
{
    const double x = groupReal(value);
    switch (code) {
    case 10: case 20: case 30: el.center[(code - 10) / 10] = x; break;
    case 11: case 21: case 31: el.major[(code - 11) / 10] = x; break;
    case 210: case 220: case 230: el.extrusion[(code - 210) / 10] = x; break;
    case 40: el.ratio = x; break;
    case 41: el.start = x; break;
    case 42: el.end = x; break;
    default: break;
    }
}

ModernForm elFinish()
{
    if (!finite3(el.center) || !finite3(el.major) || !finite3(el.extrusion) || !std::isfinite(el.ratio) ||
        !std::isfinite(el.start) || !std::isfinite(el.end) || el.ratio <= 0.0)
        return ModernForm::leftOut;
    const double* m = el.major;
    const double* n = el.extrusion;
    const double length = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    double c[3] = {n[1] * m[2] - n[2] * m[1], n[2] * m[0] - n[0] * m[2], n[0] * m[1] - n[1] * m[0]};
    const double cl = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    if (!(length > 0.0) || !(cl > 0.0) || !std::isfinite(length) || !std::isfinite(cl)) return ModernForm::leftOut;
    for (int i = 0; i < 3; ++i) el.minor[i] = c[i] / cl * length * el.ratio;
    if (!finite3(el.minor)) return ModernForm::leftOut;

    double span = std::fmod(el.end - el.start, fullTurn);
    if (span < 0.0) span += fullTurn;
    // Within a millionth of a turn it is full: a binary DXF's reals arrive
    // with six decimals (2 pi as 6.283185).
    el.full = span <= 1e-6 || span >= fullTurn - 1e-6;
    el.from = el.start;
    if (el.full) {
        el.span = fullTurn;
        el.steps = ellipseSteps;
    } else {
        el.span = span;
        const double s = std::ceil(span / fullTurn * ellipseSteps - 1e-9);
        el.steps = s < ellipseArcSteps ? ellipseArcSteps : static_cast<int>(s);
    }
    el.step = el.k = 0;
    return ModernForm::inPlace;
}

bool elProduce()
{
    switch (el.step) {
    case 0:
        startPolyline3d();
        el.step = 1;
        return true;
    case 1: {
        // The last vertex of a full ellipse is its first one again.
        double p[3] = {0.0, 0.0, 0.0};
        if (modernNumbersWritten()) {
            const int k = (el.full && el.k == el.steps) ? 0 : el.k;
            const double t = el.from + el.span * k / el.steps;
            const double ct = std::cos(t), st = std::sin(t);
            for (int i = 0; i < 3; ++i) p[i] = el.center[i] + ct * el.major[i] + st * el.minor[i];
        }
        vertex3d(p);
        if (++el.k > el.steps) el.step = 2;
        return true;
    }
    case 2:
        emitStart("SEQEND", false);
        el.step = 3;
        return true;
    default: return false;
    }
}

// ---- SPLINE and HELIX ----

constexpr int splineDegreeLimit = 32;          // higher degrees are left out
constexpr int pointsPerControlPoint = 32;
constexpr int pointsPerFitSpan = 32;
// Most vertices a spline's POLYLINE has; beyond it, fewer points a span.
constexpr long long splineVertexLimit = 1000000;

struct Point3 {
    double p[3];
};

// Values read in order, of which a window of the last ones stays at hand:
// at(i) for loaded - window < i < loaded after load(i).
template <class T, int window>
struct Window {
    T ring[window];
    long long loaded = 0;
    SpillBuffer<T>* source = nullptr;
    void reset(SpillBuffer<T>* s)
    {
        source = s;
        loaded = 0;
        s->rewind();
    }
    bool load(long long i)
    {
        while (loaded <= i) {
            T v;
            if (!source->next(v)) return false;
            ring[loaded % window] = v;
            ++loaded;
        }
        return true;
    }
    const T& at(long long i) const { return ring[i % window]; }
};

constexpr int kept = splineDegreeLimit + 2;   // knots kept from each end

struct Spline {
    int32_t flags = 0;
    int32_t degree = 0;
    long long knotsDeclared = -1, controlDeclared = -1, fitDeclared = -1;
    bool bad = false;     // a value that cannot be drawn
    bool helixData = false;   // behind the spline data of a HELIX
    SpillBuffer<double> knots{4096};
    SpillBuffer<double> weights{4096};
    SpillBuffer<Point3> control{4096};
    SpillBuffer<Point3> fit{4096};
    double firstKnots[kept];
    double lastKnots[kept];   // ring of the last ones
    double lastKnot;
    bool knotsDescend = false;
    Point3 cp, fp;
    bool cpOpen = false, fpOpen = false;
    double startTangent[3], endTangent[3];
    bool hasStartTangent = false, hasEndTangent = false;
    bool weightBad = false;
    // fit points
    Point3 firstFit[3];
    Point3 lastFit[2];    // the last two kept
    long long fitCount = 0;   // after consecutive repeats are dropped
    long long fitRead = 0;    // every fit point read
    // drawing
    bool fromFit = false;
    int step = 0;
    long long n = 0;          // control points
    long long total = 0, j = 0;   // points to draw, next one
    double t0 = 0.0, t1 = 0.0;
    long long span = 0;       // current knot span k: t_k <= u < t_{k+1}
    bool uniformKnots = false;
    bool rational = false;
    Window<double, 2 * splineDegreeLimit + 4> kw;
    Window<double, splineDegreeLimit + 2> ww;
    Window<Point3, splineDegreeLimit + 2> pw;
    // fit drawing
    long long fitUsed = 0, spans = 0, perSpan = 0;
    bool closedFit = false;
    Window<Point3, 8> fw;
} sp;

void spStart()
{
    sp.flags = sp.degree = 0;
    sp.knotsDeclared = sp.controlDeclared = sp.fitDeclared = -1;
    sp.bad = sp.helixData = false;
    sp.knots.clear();
    sp.weights.clear();
    sp.control.clear();
    sp.fit.clear();
    sp.knotsDescend = false;
    sp.cpOpen = sp.fpOpen = false;
    sp.hasStartTangent = sp.hasEndTangent = false;
    sp.weightBad = false;
    sp.fitCount = sp.fitRead = 0;
    sp.step = 0;
}

void closeControl()
{
    if (sp.cpOpen) {
        if (!finite3(sp.cp.p)) sp.bad = true;
        sp.control.push(sp.cp);
    }
    sp.cpOpen = false;
}

bool samePoint(const Point3& a, const Point3& b)
{
    return a.p[0] == b.p[0] && a.p[1] == b.p[1] && a.p[2] == b.p[2];
}

void closeFit()
{
    if (!sp.fpOpen) return;
    sp.fpOpen = false;
    ++sp.fitRead;
    if (!finite3(sp.fp.p)) {
        sp.bad = true;
        return;
    }
    // A point on the one before adds no span.
    if (sp.fitCount > 0 && samePoint(sp.fp, sp.lastFit[1])) return;
    if (sp.fitCount < 3) sp.firstFit[sp.fitCount] = sp.fp;
    sp.lastFit[0] = sp.lastFit[1];
    sp.lastFit[1] = sp.fp;
    ++sp.fitCount;
    sp.fit.push(sp.fp);
}

void spGroup(int16_t code, const char* value)
{
    if (sp.helixData) return;
    if (code == 100) {
        closeControl();
        closeFit();
        sp.helixData = std::strcmp(value, "AcDbHelix") == 0;
        return;
    }
    const double x = groupReal(value);
    switch (code) {
    case 70: sp.flags = groupInteger(value); break;
    case 71: sp.degree = groupInteger(value); break;
    case 72: sp.knotsDeclared = groupInteger(value); break;
    case 73: sp.controlDeclared = groupInteger(value); break;
    case 74: sp.fitDeclared = groupInteger(value); break;
    case 40: {
        if (!std::isfinite(x)) sp.bad = true;
        const std::size_t i = sp.knots.size();
        if (i > 0 && x < sp.lastKnot) sp.knotsDescend = true;
        if (i < static_cast<std::size_t>(kept)) sp.firstKnots[i] = x;
        sp.lastKnots[i % kept] = x;
        sp.lastKnot = x;
        sp.knots.push(x);
        break;
    }
    case 41:
        if (!std::isfinite(x) || !(x > 0.0)) sp.weightBad = true;
        sp.weights.push(x);
        break;
    case 10:
        closeControl();
        sp.cp = Point3{{x, 0.0, 0.0}};
        sp.cpOpen = true;
        break;
    case 20: case 30:
        if (sp.cpOpen) sp.cp.p[(code - 10) / 10] = x;
        break;
    case 11:
        closeFit();
        sp.fp = Point3{{x, 0.0, 0.0}};
        sp.fpOpen = true;
        break;
    case 21: case 31:
        if (sp.fpOpen) sp.fp.p[(code - 11) / 10] = x;
        break;
    case 12: case 22: case 32:
        sp.startTangent[(code - 12) / 10] = x;
        if (code == 12) sp.startTangent[1] = sp.startTangent[2] = 0.0;
        sp.hasStartTangent = true;
        break;
    case 13: case 23: case 33:
        sp.endTangent[(code - 13) / 10] = x;
        if (code == 13) sp.endTangent[1] = sp.endTangent[2] = 0.0;
        sp.hasEndTangent = true;
        break;
    default: break;
    }
}

// Knot i of the clamped uniform knot vector of n control points, degree p.
double uniformKnot(long long i)
{
    const long long p = sp.degree;
    if (i <= p) return 0.0;
    if (i >= sp.n) return static_cast<double>(sp.n - p);
    return static_cast<double>(i - p);
}

double knot(long long i) { return sp.uniformKnots ? uniformKnot(i) : sp.kw.at(i); }

bool loadKnot(long long i) { return sp.uniformKnots || sp.kw.load(i); }

ModernForm finishFromControl()
{
    const long long n = static_cast<long long>(sp.control.size());
    const long long p = sp.degree;
    const long long k = static_cast<long long>(sp.knots.size());
    const long long w = static_cast<long long>(sp.weights.size());
    if (p < 1 || p > splineDegreeLimit || n < p + 1) return ModernForm::leftOut;
    if (sp.controlDeclared >= 0 && sp.controlDeclared != n) return ModernForm::leftOut;
    if (sp.knotsDeclared >= 0 && sp.knotsDeclared != k) return ModernForm::leftOut;
    if (k != 0 && k != n + p + 1) return ModernForm::leftOut;
    if (w != 0 && (w != n || sp.weightBad)) return ModernForm::leftOut;
    sp.n = n;
    sp.uniformKnots = k == 0;
    if (sp.uniformKnots) {
        sp.t0 = uniformKnot(p);
        sp.t1 = uniformKnot(n);
    } else {
        if (sp.knotsDescend) return ModernForm::leftOut;
        sp.t0 = sp.firstKnots[p];
        sp.t1 = sp.lastKnots[(k - 1 - p) % kept];   // t_n, p+1 from the end
    }
    if (!(sp.t0 < sp.t1) || !std::isfinite(sp.t1 - sp.t0)) return ModernForm::leftOut;
    sp.rational = w != 0;

    long long per = pointsPerControlPoint;
    if (per * n > splineVertexLimit) {
        per = splineVertexLimit / n;
        if (per < 1) per = 1;
        warnFewer();
    }
    sp.total = per * n;
    if (sp.total < 2) sp.total = 2;
    sp.j = 0;
    sp.span = p;
    sp.kw.reset(&sp.knots);
    sp.ww.reset(&sp.weights);
    sp.pw.reset(&sp.control);
    sp.fromFit = false;
    return ModernForm::inPlace;
}

ModernForm finishFromFit()
{
    if (sp.fitDeclared >= 0 && sp.fitDeclared != sp.fitRead) return ModernForm::leftOut;
    if (sp.knotsDeclared > 0 || sp.knots.size() > 0) return ModernForm::leftOut;   // knots without control points
    long long count = sp.fitCount;
    sp.closedFit = (sp.flags & 1) != 0;
    // A closed one whose last point is its first: the closing span is there.
    if (sp.closedFit && count > 2 && samePoint(sp.lastFit[1], sp.firstFit[0])) {
        --count;
        sp.lastFit[1] = sp.lastFit[0];
    }
    if (count < 2 || (sp.closedFit && count < 3)) sp.closedFit = false;
    if (count < 2) return ModernForm::leftOut;
    sp.fitUsed = count;
    sp.spans = sp.closedFit ? count : count - 1;
    long long per = pointsPerFitSpan;
    if (per * sp.spans + 1 > splineVertexLimit) {
        per = (splineVertexLimit - 1) / sp.spans;
        if (per < 1) per = 1;
        warnFewer();
    }
    sp.perSpan = per;
    sp.total = per * sp.spans + 1;
    sp.j = 0;
    sp.fw.reset(&sp.fit);
    sp.fromFit = true;
    for (int i = 0; i < 3; ++i) {
        if (sp.hasStartTangent && !std::isfinite(sp.startTangent[i])) sp.hasStartTangent = false;
        if (sp.hasEndTangent && !std::isfinite(sp.endTangent[i])) sp.hasEndTangent = false;
    }
    return ModernForm::inPlace;
}

ModernForm spFinish()
{
    closeControl();
    closeFit();
    if (sp.bad || sp.knots.failed() || sp.weights.failed() || sp.control.failed() || sp.fit.failed())
        return ModernForm::leftOut;
    sp.step = 0;
    if (sp.control.size() > 0) return finishFromControl();
    if (sp.fitCount > 0) return finishFromFit();
    return ModernForm::leftOut;
}

// The point at parameter u of the curve from its control points; u does not
// decrease from one call to the next.
bool controlPoint(double u, double* out)
{
    const long long p = sp.degree;
    // The span: t_k <= u < t_{k+1} (spans p .. n-1 of n control points), the
    // last non-empty one for u = t_n; empty spans (repeated knots) are passed.
    while (sp.span + 1 < sp.n) {
        if (!loadKnot(sp.span + 1)) return false;
        const double next = knot(sp.span + 1);
        if (u < next || next >= sp.t1) break;
        ++sp.span;
    }
    const long long k = sp.span;
    if (!loadKnot(k + p) || !sp.pw.load(k) || (sp.rational && !sp.ww.load(k))) return false;
    double d[splineDegreeLimit + 1][4];
    for (long long i = 0; i <= p; ++i) {
        const Point3& c = sp.pw.at(k - p + i);
        const double w = sp.rational ? sp.ww.at(k - p + i) : 1.0;
        d[i][0] = c.p[0] * w;
        d[i][1] = c.p[1] * w;
        d[i][2] = c.p[2] * w;
        d[i][3] = w;
    }
    for (long long r = 1; r <= p; ++r)
        for (long long i = p; i >= r; --i) {
            const double a = knot(i + k - p), b = knot(i + 1 + k - r);
            const double alpha = (u - a) / (b - a);
            for (int c = 0; c < 4; ++c) d[i][c] = (1.0 - alpha) * d[i - 1][c] + alpha * d[i][c];
        }
    for (int c = 0; c < 3; ++c) out[c] = d[p][c] / d[p][3];
    return true;
}

// Fit point i of the curve (i may run one past either end of a closed one).
bool fitAt(long long i, Point3& q)
{
    const long long m = sp.fitUsed;
    if (sp.closedFit) {
        if (i < 0) i += m;
        if (i >= m) i -= m;
    }
    if (i < 0 || i >= m) return false;
    if (i < 3) {
        q = sp.firstFit[i];
        return true;
    }
    if (i == m - 1) {
        q = sp.lastFit[1];
        return true;
    }
    if (!sp.fw.load(i)) return false;
    q = sp.fw.at(i);
    return true;
}

void unitChord(const Point3& a, const Point3& b, double* d, double& h)
{
    for (int c = 0; c < 3; ++c) d[c] = b.p[c] - a.p[c];
    h = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int c = 0; c < 3; ++c) d[c] /= h;
}

bool setUnit(const double* v, double* out)
{
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(l > 0.0) || !std::isfinite(l)) return false;
    for (int c = 0; c < 3; ++c) out[c] = v[c] / l;
    return true;
}

// Tangent (unit speed along the chords) at fit point i.
void interiorTangent(long long i, double* t)
{
    Point3 a, b, c;
    fitAt(i - 1, a);
    fitAt(i, b);
    fitAt(i + 1, c);
    double d0[3], d1[3], h0, h1;
    unitChord(a, b, d0, h0);
    unitChord(b, c, d1, h1);
    for (int k = 0; k < 3; ++k) t[k] = (h1 * d0[k] + h0 * d1[k]) / (h0 + h1);
}

void fitTangent(long long i, double* t)
{
    const long long m = sp.fitUsed;
    if (sp.closedFit || (i > 0 && i < m - 1)) {
        interiorTangent(i, t);
        return;
    }
    if (i == 0 && sp.hasStartTangent && setUnit(sp.startTangent, t)) return;
    if (i == m - 1 && sp.hasEndTangent && setUnit(sp.endTangent, t)) return;
    Point3 a, b;
    double d[3], h;
    if (i == 0) {
        fitAt(0, a);
        fitAt(1, b);
    } else {
        fitAt(m - 2, a);
        fitAt(m - 1, b);
    }
    unitChord(a, b, d, h);
    if (m < 3) {
        for (int k = 0; k < 3; ++k) t[k] = d[k];
        return;
    }
    // The parabola's end: twice the chord less the neighbour's tangent.
    double n[3];
    interiorTangent(i == 0 ? 1 : m - 2, n);
    for (int k = 0; k < 3; ++k) t[k] = 2.0 * d[k] - n[k];
}

bool fitCurvePoint(long long j, double* out)
{
    const long long s = j / sp.perSpan;
    const long long r = j % sp.perSpan;
    if (s >= sp.spans) {   // the last point
        Point3 q;
        if (!fitAt(sp.closedFit ? 0 : sp.fitUsed - 1, q)) return false;
        for (int c = 0; c < 3; ++c) out[c] = q.p[c];
        return true;
    }
    Point3 a, b;
    if (!fitAt(s, a) || !fitAt(s + 1, b)) return false;
    if (r == 0) {
        for (int c = 0; c < 3; ++c) out[c] = a.p[c];
        return true;
    }
    double ta[3], tb[3], d[3], h;
    fitTangent(s, ta);
    fitTangent(sp.closedFit && s + 1 == sp.fitUsed ? 0 : s + 1, tb);
    unitChord(a, b, d, h);
    const double x = static_cast<double>(r) / static_cast<double>(sp.perSpan);
    const double x2 = x * x, x3 = x2 * x;
    const double h00 = 2 * x3 - 3 * x2 + 1, h10 = x3 - 2 * x2 + x, h01 = -2 * x3 + 3 * x2, h11 = x3 - x2;
    for (int c = 0; c < 3; ++c) out[c] = h00 * a.p[c] + h10 * h * ta[c] + h01 * b.p[c] + h11 * h * tb[c];
    return true;
}

bool spProduce()
{
    switch (sp.step) {
    case 0:
        startPolyline3d();
        sp.step = 1;
        return true;
    case 1: {
        double p[3] = {0.0, 0.0, 0.0};
        bool ok = true;
        if (!sp.fromFit && !modernNumbersWritten() && !sp.knots.spilled() && !sp.weights.spilled() &&
            !sp.control.spilled()) {
            // The numbers go nowhere, and the windows read from memory
            // cannot fail: the point is not computed.
        } else if (sp.fromFit) {
            ok = fitCurvePoint(sp.j, p);
        } else {
            const double u = sp.j + 1 == sp.total
                                 ? sp.t1
                                 : sp.t0 + (sp.t1 - sp.t0) * static_cast<double>(sp.j) / static_cast<double>(sp.total - 1);
            ok = controlPoint(u, p);
        }
        // A spill file that fails to read back ends the vertices early.
        if (ok) vertex3d(p);
        if (!ok || ++sp.j >= sp.total) sp.step = 2;
        return true;
    }
    case 2:
        emitStart("SEQEND", false);
        sp.step = 3;
        return true;
    default: return false;
    }
}

// ---- XLINE and RAY ----

struct Xline {
    double base[3], dir[3];
    double from[3], to[3];
    bool done;
} xl;

void xlStart()
{
    for (int i = 0; i < 3; ++i) xl.base[i] = xl.dir[i] = 0.0;
    xl.done = false;
}

void xlGroup(int16_t code, const char* value)
{
    const double x = groupReal(value);
    switch (code) {
    case 10: case 20: case 30: xl.base[(code - 10) / 10] = x; break;
    case 11: case 21: case 31: xl.dir[(code - 11) / 10] = x; break;
    default: break;
    }
}

ModernForm xlFinish()
{
    double d[3];
    if (!finite3(xl.base) || !finite3(xl.dir) || !setUnit(xl.dir, d)) return ModernForm::leftOut;
    // The extents, when they are set, and the base point.
    double lo[3], hi[3];
    bool extents = true;
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(kvhd.extmin[i]) || !std::isfinite(kvhd.extmax[i]) || kvhd.extmin[i] > kvhd.extmax[i] ||
            std::fabs(kvhd.extmin[i]) >= 1e19 || std::fabs(kvhd.extmax[i]) >= 1e19)
            extents = false;
    for (int i = 0; i < 3; ++i) {
        lo[i] = hi[i] = xl.base[i];
        if (extents) {
            lo[i] = std::fmin(lo[i], kvhd.extmin[i]);
            hi[i] = std::fmax(hi[i], kvhd.extmax[i]);
        }
    }
    const double dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
    double grow = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (!(grow > 0.0)) grow = 1.0;   // a box of one point: a unit around it
    if (!std::isfinite(grow)) return ModernForm::leftOut;
    const bool ray = std::strcmp(modernEntity().type, "RAY") == 0;
    double tmin = ray ? 0.0 : -HUGE_VAL, tmax = HUGE_VAL;
    for (int i = 0; i < 3; ++i) {
        if (d[i] == 0.0) continue;   // the base point lies within this slab
        double a = (lo[i] - grow - xl.base[i]) / d[i];
        double b = (hi[i] + grow - xl.base[i]) / d[i];
        if (a > b) {
            const double t = a;
            a = b;
            b = t;
        }
        tmin = std::fmax(tmin, a);
        tmax = std::fmin(tmax, b);
    }
    for (int i = 0; i < 3; ++i) {
        xl.from[i] = xl.base[i] + tmin * d[i];
        xl.to[i] = xl.base[i] + tmax * d[i];
    }
    if (ray)
        for (int i = 0; i < 3; ++i) xl.from[i] = xl.base[i];
    if (!finite3(xl.from) || !finite3(xl.to)) return ModernForm::leftOut;
    return ModernForm::inPlace;
}

bool xlProduce()
{
    if (xl.done) return false;
    emitStart("LINE", true);
    emitPoint(10, xl.from[0], xl.from[1], xl.from[2]);
    emitPoint(11, xl.to[0], xl.to[1], xl.to[2]);
    emitXdata();
    xl.done = true;
    return true;
}

} // namespace

void resetCurveWarnings() { warnedSpline = warnedHelix = false; }

const ModernTranslator ellipseTranslator = {elStart, elGroup, elFinish, elProduce};
const ModernTranslator splineTranslator = {spStart, spGroup, spFinish, spProduce};
const ModernTranslator xlineTranslator = {xlStart, xlGroup, xlFinish, xlProduce};
