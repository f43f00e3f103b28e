// Building particles, the computing pass, segment lookup and the displacement of points.
#include "emitter/paths.h"
#include "emitter/collision/collision_handler.h"
#include "emitter/emitter_handler.h"
#include "emitter/module.h"
#include "tests/emitter/emitter_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace zelvar;

namespace {

// An emitter applied to a fake object, with helpers to run frames the way the host does.
class Paths : public ::testing::Test {
protected:
    // Declared before the handler because members are initialised in order and activateEmitter
    // needs a finished host.
    emittertest::EmitterHost host{emittertest::Services::notYet};
    DisplacementHandler h = host.activateEmitter();
    int objectTag = 0, otherTag = 0;
    // item() and newTime both go through this pointer, so a test can move the emitter to another
    // object by changing it alone.
    LWItemID object = &objectTag;
    EmitterInstance *inst = nullptr;
    std::vector<Vec3> points;

    void SetUp() override {
        inst = static_cast<EmitterInstance *>(h.create());
        setPoints({{0, 0, 0}});
    }
    emittertest::Item &item() { return host.items[object]; }
    // Keeps the two views of the object in step: newTime learns the count from the item, while the
    // coordinates reach the emitter only through evaluate.
    void setPoints(const std::vector<Vec3> &p) {
        points = p;
        item().points = static_cast<int32_t>(p.size());
    }
    // The frame number is the time in thirtieths of a second, cut to an integer: 0.17 s gives 5.1
    // and so frame 5.
    void newTime(double t) { EXPECT_EQ(nullptr, h.newTime(inst, object, static_cast<int32_t>(t * 30), t)); }
    // One evaluate per point; the host's position is the point placed by the item.
    std::vector<Vec3> evaluateAll(double t) {
        std::vector<Vec3> out;
        // The access carries no point index, so the emitter counts the calls itself. Points must
        // therefore come in order, once each, after a newTime that starts the pass.
        for (const Vec3 &p : points) {
            // Placement here is a shift only: point (1, 2, 3) of an object at (1, 0, 0) with its
            // pivot at the origin lands on (2, 2, 3). Item axes are not applied, so tests that use
            // this helper leave them alone.
            Vec3 w = item().worldPosition(t);
            LWDisplacementAccess a{
                {p.x, p.y, p.z}, {p.x + w.x - item().pivot.x, p.y + w.y - item().pivot.y, p.z + w.z - item().pivot.z}};
            h.evaluate(inst, &a);
            out.push_back(toVec3(a.pos));
        }
        return out;
    }
    std::vector<Vec3> frame(double t) {
        newTime(t);
        return evaluateAll(t);
    }
};

// Lays the points out as a flat grid, ten to a row and 0.01 apart: point 12 is (0.02, 0, 0.01).
// All have height 0, so any height seen later on a still object comes from the flight.
std::vector<Vec3> disc(int n) {
    std::vector<Vec3> p;
    for (int i = 0; i < n; ++i) p.push_back({0.01 * (i % 10), 0, 0.01 * (i / 10)});
    return p;
}

}  // namespace

// Start frame 5 is 5/30 s, and a birthrate of 10 spaces the births 1/300 s apart. The first
// particle already waits one interval, so it is born at 0.17 s and not at 0.1667 s.
TEST_F(Paths, BirthTimesFollowTheBirthrate) {
    setPoints(disc(3));
    newTime(0);
    ASSERT_EQ(3, inst->pointCount);
    EXPECT_DOUBLE_EQ(5.0 / 30 + 1.0 / 300, inst->particles[0].birthTime);
    EXPECT_DOUBLE_EQ(5.0 / 30 + 2.0 / 300, inst->particles[1].birthTime);
    EXPECT_DOUBLE_EQ(5.0 / 30 + 3.0 / 300, inst->particles[2].birthTime);
    EXPECT_EQ(inst->particles[1].birthTime, inst->particles[1].first->startTime);
    EXPECT_EQ(inst->particles[1].first, inst->particles[1].current);
    EXPECT_EQ(object, inst->objectId);
}

// At 25 frames a second the start frame moves to 0.2 s, but the spacing between births stays at
// 1/300 s, giving 0.2033 s for the first particle.
TEST_F(Paths, BirthOffsetsDoNotDependOnTheFrameRate) {
    setPoints(disc(2));
    secondsPerFrame = 1.0 / 25;
    newTime(0);
    EXPECT_DOUBLE_EQ(5.0 / 25 + 1.0 / 300, inst->particles[0].birthTime);
}

// The random term runs from -1 to 0.999 and the result is cut to an integer. With a random share
// of 1 that gives 0 to 19, since 19.99 becomes 19; with 0.3 it gives 7 to 12, since 12.997 becomes
// 12.
TEST_F(Paths, LifespansAndNoiseOffsetsFromThePointIndex) {
    struct Case {
        double random;
        int lo, hi;
    } cases[] = {{0, 10, 10}, {1, 0, 19}, {0.3, 7, 12}};
    setPoints(disc(1000));
    for (const Case &c : cases) {
        inst->lifespanRandom = c.random;
        inst->recompute = 1;
        newTime(0);
        int lo = 1000, hi = -1;
        for (int i = 0; i < 1000; ++i) {
            // Each particle's draws start from its own index, so they do not depend on how many
            // particles come before it.
            emittertest::ReferenceRandom r(static_cast<uint32_t>(i));
            const Particle &p = inst->particles[i];
            // The three noise offsets are drawn before the lifespan. Changing that order would
            // change every lifespan, because the fourth draw decides it.
            for (int k = 0; k < 3; ++k) ASSERT_EQ(r.next() % 1024, p.turbSeed[k]) << i;
            int expected = static_cast<int>(10 + 10 * ((0.001 * (r.next() % 2000) - 1) * c.random));
            ASSERT_EQ(expected, p.lifespan) << i << " random " << c.random;
            lo = std::min(lo, p.lifespan);
            hi = std::max(hi, p.lifespan);
        }
        // These are bounds only; the extremes need not turn up among the thousand particles.
        EXPECT_GE(lo, c.lo) << c.random;
        EXPECT_LE(hi, c.hi) << c.random;
    }
}

// Compares for exact equality. The speeds are random here, so the second run can match only if the
// rebuild puts the generator back to the same state as the first.
TEST_F(Paths, SameSettingsSamePaths) {
    setPoints(disc(50));
    inst->velocityRandom = 0.8;
    std::vector<std::vector<Vec3>> first;
    for (int f = 0; f < 20; ++f) first.push_back(frame(f / 30.0));
    inst->recompute = 1;
    for (int f = 0; f < 20; ++f) {
        std::vector<Vec3> again = frame(f / 30.0);
        for (size_t i = 0; i < again.size(); ++i) {
            ASSERT_EQ(first[f][i].x, again[i].x) << f << " " << i;
            ASSERT_EQ(first[f][i].y, again[i].y) << f << " " << i;
            ASSERT_EQ(first[f][i].z, again[i].z) << f << " " << i;
        }
    }
}

TEST_F(Paths, RebuildWhenPivotPointCountObjectOrAbortChange) {
    setPoints(disc(4));
    newTime(0);
    // Only newTime runs here, no evaluate, so nothing but a rebuild can replace the marker 7. The
    // calls build on each other: a changed pivot stays changed, and the next call is measured
    // against the state of the last rebuild.
    auto rebuilt = [&](auto change) {
        inst->particles[0].pathDone = 7;  // a rebuild makes fresh particles
        change();
        newTime(0.1);
        return inst->particles[0].pathDone != 7;
    };
    EXPECT_FALSE(rebuilt([] {}));
    EXPECT_TRUE(rebuilt([&] { item().pivot.x = 1; }));
    EXPECT_EQ(1, inst->pivot.x);
    EXPECT_TRUE(rebuilt([&] { item().pivot.y = 1; }));
    EXPECT_TRUE(rebuilt([&] { item().pivot.z = 1; }));
    EXPECT_FALSE(rebuilt([] {}));
    EXPECT_TRUE(rebuilt([&] { setPoints(disc(5)); }));
    EXPECT_EQ(5, inst->pointCount);
    EXPECT_TRUE(rebuilt([&] { abortRequested = 1; }));
    EXPECT_EQ(0, abortRequested);
    EXPECT_TRUE(rebuilt([&] {
        // Copying the whole item keeps pivot and point count equal, which leaves the object's
        // identity as the only difference.
        host.items[&otherTag] = item();
        object = &otherTag;
    }));
}

// forceRecompute is shared by all instances, and the first newTime that sees it clears it. Here
// the second instance looks first and is rebuilt, while inst keeps its marker.
TEST_F(Paths, LoadedSettingsRebuildOnlyTheFirstInstanceToLook) {
    setPoints(disc(2));
    auto *second = static_cast<EmitterInstance *>(h.create());
    newTime(0);
    EXPECT_EQ(nullptr, h.newTime(second, object, 0, 0));
    inst->particles[0].pathDone = 7;
    second->particles[0].pathDone = 7;
    inst->recompute = 0;
    forceRecompute = 1;
    EXPECT_EQ(nullptr, h.newTime(second, object, 1, 1 / 30.0));
    newTime(1 / 30.0);
    EXPECT_EQ(0, forceRecompute);
    EXPECT_EQ(0, second->particles[0].pathDone);
    EXPECT_EQ(7, inst->particles[0].pathDone);

    // Loading also sets the instance's own recompute flag, so inst is rebuilt whichever instance
    // uses up the shared flag.
    emittertest::loadLines(h, inst, {"Version 1.00", "Gravity 9.8"});
    newTime(2 / 30.0);
    EXPECT_EQ(0, inst->particles[0].pathDone);
}

// A thousand points are reported in steps of 7, from 7 to 994, which makes 142 reports. The last
// six points bring none, so closing the window cannot depend on a report of the full count.
TEST_F(Paths, ProgressForAThousandPoints) {
    setPoints(disc(1000));
    frame(0);
    ASSERT_EQ(1u, host.seam.progress.size());
    EXPECT_EQ("Calculating paths", host.seam.progress[0].caption);
    std::vector<std::pair<int, int>> expected;
    for (int k = 7; k <= 994; k += 7) expected.emplace_back(k, 1000);
    EXPECT_EQ(expected, host.seam.progress[0].reports);
    EXPECT_TRUE(host.seam.progress[0].closed);
    EXPECT_EQ(nullptr, moduleState->progressWindow);

    // Later frames find the paths done and open nothing.
    frame(1 / 30.0);
    EXPECT_EQ(1u, host.seam.progress.size());
}

TEST_F(Paths, ProgressForSmallObjectsReportsEveryPoint) {
    setPoints(disc(5));
    frame(0);
    std::vector<std::pair<int, int>> expected = {{1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}};
    ASSERT_EQ(1u, host.seam.progress.size());
    EXPECT_EQ(expected, host.seam.progress[0].reports);
    EXPECT_TRUE(host.seam.progress[0].closed);
}

TEST_F(Paths, AbortLeavesTheRestUncomputedAndUnmoved) {
    inst->style = 3;
    setPoints(disc(3));
    // The evaluate calls are made by hand to let the abort fall between two points. At 1.0 s all
    // three particles are born, so a height that stays at 0 means the point was left alone and not
    // that it was still waiting.
    newTime(1.0);
    LWDisplacementAccess a{{0, 0, 0}, {0, 0, 0}};
    h.evaluate(inst, &a);
    EXPECT_GT(a.pos[1], 0.5) << "point 0 flies";
    abortRequested = 1;  // the Abort button, seen between two evaluate calls
    for (int i = 1; i < 3; ++i) {
        LWDisplacementAccess b{{points[i].x, 0, points[i].z}, {points[i].x, 0, points[i].z}};
        h.evaluate(inst, &b);
        EXPECT_EQ(0, b.pos[1]) << i;
        EXPECT_EQ(0, inst->particles[i].pathDone) << i;
    }
    ASSERT_EQ(1u, host.seam.progress.size());
    EXPECT_TRUE(host.seam.progress[0].closed);
    // The new-time call at the start of the frame clears the abort and rebuilds, so point 2 gets
    // its path after all.
    frame(1.0);
    EXPECT_EQ(0, abortRequested);
    EXPECT_EQ(1, inst->particles[2].pathDone) << "started over";
}

// The rebuild request counts as served even with nothing to build. evaluate must then leave the
// world position as it was handed in, here 4, and open no progress window.
TEST_F(Paths, ObjectWithoutPoints) {
    setPoints({});
    newTime(0);
    EXPECT_EQ(0, inst->pointCount);
    EXPECT_EQ(0, inst->recompute);
    LWDisplacementAccess a{{1, 2, 3}, {4, 5, 6}};
    h.evaluate(inst, &a);
    EXPECT_EQ(4, a.pos[0]);
    EXPECT_TRUE(host.seam.progress.empty());
}

// After the frame both particles have been used up, so the third call has no particle of its own
// and its position stays at 9.
TEST_F(Paths, EvaluatePastTheLastPointLeavesItAlone) {
    setPoints(disc(2));
    frame(1);
    LWDisplacementAccess a{{0, 0, 0}, {9, 9, 9}};
    h.evaluate(inst, &a);
    EXPECT_EQ(9, a.pos[0]);
    EXPECT_EQ(9, a.pos[1]);
}

TEST_F(Paths, FirstEvaluateLeavesPointsWhileACollisionObjectExists) {
    // An object not read yet: it has no tree and the union box stays empty.
    CollisionInstance collider;
    // The module state keeps a bare pointer to this local object, so the list has to be emptied
    // again before the test returns.
    moduleState->colliders = &collider;
    inst->style = 3;
    inst->velocityRandom = 0;
    setPoints(disc(3));
    std::vector<Vec3> first = frame(1.0);
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(points[i].x, first[i].x) << i;
        EXPECT_EQ(points[i].y, first[i].y) << i;
        EXPECT_EQ(1, inst->particles[i].pathDone);
    }
    // The same time is used again, so the movement comes from this being the second pass and not
    // from time going on. Nothing has changed in between that would rebuild the particles.
    std::vector<Vec3> next = frame(1.0);
    EXPECT_GT(next[0].y, 0.5) << "from the next frame on it moves";
    moduleState->colliders = nullptr;
}

// At 0.1 s the object stands at x = 1, so the point (1, 2, 3) is still carried along to x = 2.
TEST_F(Paths, UnbornParticlesRideOnTheObject) {
    item().worldPosition = [](double t) { return Vec3{10 * t, 0, 0}; };
    setPoints({{1, 2, 3}});
    std::vector<Vec3> p = frame(0.1);  // born at 5/30 + 1/300 s
    EXPECT_DOUBLE_EQ(2, p[0].x);
    EXPECT_DOUBLE_EQ(2, p[0].y);
    EXPECT_EQ(0, inst->particles[0].velocity.y);
}

// After one second the height is 5 - 9.8 / 2 = 0.1 and the velocity 5 - 9.8 = -4.8. The first
// newTime is needed to learn the birth time.
TEST_F(Paths, OneSecondOfBallisticFlight) {
    inst->style = 3;
    inst->velocityRandom = 0;
    setPoints({{0, 0, 0}});
    newTime(0);
    double birth = inst->particles[0].birthTime;
    std::vector<Vec3> p = frame(birth + 1);
    EXPECT_NEAR(0.1, p[0].y, 1e-9);
    EXPECT_NEAR(0, p[0].x, 1e-12);
    EXPECT_NEAR(-4.8, inst->particles[0].velocity.y, 1e-9);
    EXPECT_EQ(0, inst->particles[0].velocity.x);
}

TEST_F(Paths, BornParticlesNoLongerFollowTheObject) {
    inst->style = 3;
    inst->velocityRandom = 0;
    setPoints({{0, 0, 0}});
    newTime(0);
    double t = inst->particles[0].birthTime + 0.5;
    std::vector<Vec3> still = frame(t);
    // The object moves away after the particle was born: the host moves the point and the
    // item matrix alike, so the particle stays on its arc.
    item().worldPosition = [birth = inst->particles[0].birthTime](double s) {
        // The object stands still until the birth, so the start of the path is unchanged. Half a
        // second later the host hands in x = 50, and the particle must still come out where it
        // was.
        return Vec3{s > birth ? 100 * (s - birth) : 0, 0, 0};
    };
    inst->recompute = 0;
    std::vector<Vec3> moved = frame(t);
    EXPECT_DOUBLE_EQ(still[0].x, moved[0].x);
    EXPECT_DOUBLE_EQ(still[0].y, moved[0].y);
}

TEST_F(Paths, RecycledParticleIsRebornAfterItsLifespan) {
    inst->recycle = 1;
    inst->lifespan = 30;
    inst->lifespanRandom = 0;
    inst->style = 3;
    inst->velocityRandom = 0;
    setPoints({{0, 0, 0}});
    // One pass at time 0 computes the whole chain of lives, although the particle is not born yet.
    frame(0);
    const Particle &p = inst->particles[0];
    ASSERT_NE(nullptr, p.first->next);
    EXPECT_DOUBLE_EQ(p.first->startTime + 30 / 30.0, p.first->next->startTime);
    std::vector<Vec3> reborn = frame(p.first->next->startTime + 0.01);
    // After 0.01 s the height is 0.05 - 0.00049, hence the wide tolerance.
    EXPECT_NEAR(0.05, reborn[0].y, 1e-3) << "back at the emitter, rising again";
    // The chain holds at most maxBounces + 2 segments.
    int n = 0;
    for (const PathSegment *s = p.first; s; s = s->next) ++n;
    EXPECT_EQ(moduleState->maxBounces + 2, n);
}

// A rebuild sets current to the first segment. These particles are born by 0.18 s and live one
// second, so at 1.9 s the first pass has to move on to the second segment by itself.
TEST_F(Paths, FirstFrameAfterARebuildUsesTheSegmentOfItsTime) {
    inst->recycle = 1;
    inst->lifespan = 30;
    inst->lifespanRandom = 0;
    inst->style = 3;
    setPoints(disc(3));
    // A run that starts mid-way: the particles are built and their paths computed at 1.9 s,
    // well into their second life; the next frame at the same time must agree.
    std::vector<Vec3> first = frame(1.9);
    std::vector<Vec3> again = frame(1.9);
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_DOUBLE_EQ(again[i].y, first[i].y) << i;
        EXPECT_EQ(inst->particles[i].first->next, inst->particles[i].current) << i;
    }
}

TEST_F(Paths, RestingParticleSitsExactlyOnItsRestPoint) {
    setPoints({{0, 0, 0}});
    frame(0);
    Particle &p = inst->particles[0];
    // Effects are needed only to have a wind that would push the particle if resting did not rule
    // it out.
    createEffects(*inst);
    inst->effects->wind = {5, 5, 5};
    p.first->atRest = 1;
    p.first->startPos = {1.25, -2.5, 3.75};
    p.spanOf = nullptr;  // the path was edited in place
    std::vector<Vec3> q = frame(3);
    EXPECT_EQ(1.25, q[0].x);
    EXPECT_EQ(-2.5, q[0].y);
    EXPECT_EQ(3.75, q[0].z);
    Vec3 r = particlePositionAt(*inst, 0, 3);
    EXPECT_EQ(1.25, r.x);
}

// A segment holds from its start up to, but not including, the start of the next: time 1 belongs
// to b. Times before the first start give the first segment, and times past the last start give
// the last.
TEST_F(Paths, SegmentLookupUsesHalfOpenSpans) {
    Particle p;
    PathSegment a, b, c;
    a.startTime = 0;
    b.startTime = 1;
    c.startTime = 2;
    a.next = &b;
    b.next = &c;
    p.first = &a;
    struct Case {
        double t;
        const PathSegment *expected;
    } cases[] = {{-1, &a}, {0, &a}, {0.5, &a}, {1, &b}, {1.5, &b}, {2, &c}, {9, &c}};
    for (const Case &k : cases) EXPECT_EQ(k.expected, findSegmentAt(p, k.t)) << k.t;
    // Whatever segment is current, the answer is the same.
    for (PathSegment *current : {&a, &b, &c}) {
        p.current = current;
        for (const Case &k : cases) EXPECT_EQ(k.expected, findSegmentAt(p, k.t)) << k.t;
    }
}

// The frame walk answers from the span it keeps of `current`; whatever the order of the times,
// its answer and the particle's `current` are the full lookup's, and the span is that segment's.
TEST_F(Paths, FrameWalkAgreesWithTheFullLookup) {
    const double inf = std::numeric_limits<double>::infinity();
    PathSegment a, b, c, d;
    a.startTime = 1;
    b.startTime = 2;
    c.startTime = 2;  // a bounce at the very time of the one before
    d.startTime = 3.5;
    d.atRest = 1;
    a.next = &b;
    b.next = &c;
    c.next = &d;
    // The times jump back and forth so that the kept span is often the wrong one. At 2 both b and
    // c start, which leaves b an empty span, so c is the answer.
    const double times[] = {0,   0.5, 1,   1.5, 2,    2.5, 3.5, 9,    inf, 2.25, 0.75, -inf,
                            3.4, 3.5, NAN, 1,   0.99, 2,   1.9, 3.49, 3.5, 100,  0,    1e300};
    // From no current, from each segment as current, and with a span left by another segment.
    for (PathSegment *start : {static_cast<PathSegment *>(nullptr), &a, &b, &c, &d}) {
        Particle p;
        p.first = &a;
        p.current = start;
        for (double t : times) {
            PathSegment *expected = findSegmentAt(p, t);
            EXPECT_EQ(expected, followTime(p, t)) << t;
            EXPECT_EQ(expected, p.current) << t;
            EXPECT_EQ(expected, p.spanOf) << t;
            EXPECT_EQ(expected->startTime, p.span.startTime) << t;
        }
        ASSERT_EQ(&d, p.spanOf);
        // The kept span still belongs to d. Time 2.25 lies in the span from 2 to 3.5, so the walk
        // has to start again from the current segment and end at c.
        p.current = &a;  // set elsewhere: the span of another segment is not used
        EXPECT_EQ(&c, followTime(p, 2.25));
        EXPECT_EQ(&c, p.spanOf);
    }
}

TEST_F(Paths, PositionAtForFollowersAndTheSceneWriter) {
    inst->style = 3;
    inst->velocityRandom = 0;
    setPoints({{0, 0, 0}, {1, 0, 0}});
    frame(0);
    EXPECT_EQ(0, particlePositionAt(*inst, 5, 1).y) << "index past the array";
    EXPECT_EQ(0, particlePositionAt(*inst, -1, 1).y);
    // Paths are computed only by evaluate; with no path the first segment's start is given.
    double birth = inst->particles[1].birthTime;
    Vec3 unborn = particlePositionAt(*inst, 1, birth - 0.1);
    EXPECT_EQ(0, unborn.y);
    // The pass is at birth + 0.01 while the query below asks for birth + 1, so the answer follows
    // the time asked for and not that of the frame.
    frame(birth + 0.01);
    Vec3 flying = particlePositionAt(*inst, 1, birth + 1);
    EXPECT_NEAR(0.1, flying.y, 1e-9);
    EXPECT_NEAR(1, flying.x, 1e-12);
}

TEST_F(Paths, CopyFromAnEmitterWithMoreParticlesStaysInsideTheTargetsOwn) {
    setPoints(disc(2));
    frame(1.0);
    auto *source = static_cast<EmitterInstance *>(h.create());
    host.items[&otherTag].points = 60;
    EXPECT_EQ(nullptr, h.newTime(source, &otherTag, 30, 1.0));
    ASSERT_EQ(60, source->pointCount);
    source->evalIndex = 40;  // a pass part-way through

    EXPECT_EQ(nullptr, h.copy(source, inst));
    // The copy takes over the count of 60, yet particles were built in the target for two points
    // only. Until the next rebuild, evaluate must not use count or index to reach into that array.
    EXPECT_EQ(60, inst->pointCount);
    // The host may evaluate the copy before its next new-time call: the points stay put.
    LWDisplacementAccess a{{0, 0, 0}, {7, 8, 9}};
    h.evaluate(inst, &a);
    EXPECT_EQ(7, a.pos[0]);
    EXPECT_EQ(8, a.pos[1]);

    // The next frame rebuilds the copy for its own two points, and they fly again.
    std::vector<Vec3> p = frame(1.5);
    ASSERT_EQ(2, inst->pointCount);
    // The default pattern sprays this flat point sideways, so the change in height comes from
    // gravity alone.
    EXPECT_NE(points[1].y, p[1].y);
    h.destroy(inst);
    inst = nullptr;
}

// The target was last set up at 1.0 s and the source at 2.0 s. The copy asks for a rebuild, so the
// frame below starts afresh at 2.0 s and serves as the reference; the evaluate before it must give
// the same place without that rebuild.
TEST_F(Paths, EvaluateAfterACopyPlacesThePointAtTheCopiedTime) {
    inst->style = 3;
    item().worldPosition = [](double t) { return Vec3{10 * t, 0, 0}; };
    setPoints({{0, 0, 0}});
    frame(1.0);
    auto *source = static_cast<EmitterInstance *>(h.create());
    source->style = 3;
    EXPECT_EQ(nullptr, h.newTime(source, object, 60, 2.0));

    EXPECT_EQ(nullptr, h.copy(source, inst));
    std::vector<Vec3> copied = evaluateAll(2.0);  // before the copy's next new-time call
    std::vector<Vec3> rebuilt = frame(2.0);
    EXPECT_DOUBLE_EQ(rebuilt[0].x, copied[0].x);
    EXPECT_DOUBLE_EQ(rebuilt[0].y, copied[0].y);
}
