#!/usr/bin/env python3
# peer_check_osg.py OUT: Debian's osgconv (OpenSceneGraph) reads the PLY and OBJ files stage wrote
# into OUT; the points and colours it reads are those of stage's CSV files there.
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from peer_check_common import Checks, table  # noqa: E402

out = sys.argv[1]
check = Checks()


def arrays(path):
    """The vertex and colour arrays osgconv reads from a file, from its text output."""
    with tempfile.TemporaryDirectory() as tmp:
        dest = os.path.join(tmp, "read.osgt")
        # osgconv turns OBJ files from y up to z up unless told not to; our files keep the host's axes.
        options = ["-O", "noRotation"] if path.endswith(".obj") else []
        run = subprocess.run(["osgconv"] + options + [path, dest], capture_output=True, text=True)
        if run.returncode != 0 or not os.path.exists(dest):
            return None, None
        text = open(dest).read()

    def vectors(kind):
        m = re.search(kind + r" TRUE \{.*?vector (\d+) \{(.*?)\}", text, re.S)
        if not m:
            return []
        return [[float(v) for v in line.split()] for line in m.group(2).strip().splitlines()]

    return vectors("VertexArray"), vectors("ColorArray")


def near(a, b):
    return abs(a - b) <= 1e-5 * (1 + abs(b))  # osgt text has six digits


positions, shading = table(out, "positions.csv"), table(out, "shading.csv")
frames = sorted({f for (f, o, i) in positions if o == 3})
f = frames[len(frames) // 2]

# A particle frame: every point, in order, with its shaded colour (alpha as opacity).
path = os.path.join(out, "ply", "3_bounce_particles_%04d.ply" % f)
verts, colours = arrays(path)
check(verts is not None, "osgconv cannot read " + path)
n = 1 + max(i for (fr, o, i) in positions if o == 3)
check(verts is not None and len(verts) == n, "%s: osgconv reads %s points, the object has %d" %
      (path, len(verts) if verts else None, n))
if verts:
    check(all(all(near(verts[i][k], positions[(f, 3, i)][k]) for k in range(3)) for i in range(n)), path + ": points off")
    check(len(colours) == n and all(
        all(abs(colours[i][k] - shading[(f, 3, i)][k]) <= 1 / 255 + 1e-6 for k in range(3)) and
        abs(colours[i][3] - (1 - shading[(f, 3, i)][3])) <= 1 / 255 + 1e-6 for i in range(n)), path + ": colours off")

# Meshes as PLY frames and as OBJ files: osgconv keeps their points (placed where the scene has
# them: the ground and the steps stand at the origin).
for path, obj in ((os.path.join(out, "ply", "1_bounce_ground_%04d.ply" % f), 1),
                  (os.path.join(out, "ground.obj"), 1), (os.path.join(out, "steps.obj"), 2)):
    verts, _ = arrays(path)
    # osgconv keeps the points that faces use; which those are, the object's OBJ file says.
    faces = os.path.join(out, ("ground" if obj == 1 else "steps") + ".obj")
    used = {int(w) - 1 for line in open(faces) if line.startswith("f ") for w in line.split()[1:]}
    if path.endswith(".ply"):  # from a PLY file it keeps every point
        used = range(1 + max(i for (fr, o, i) in positions if o == obj))
    want = {tuple(round(v, 4) for v in positions[(f, obj, i)]) for i in used}
    check(verts is not None and len(verts) > 0, "osgconv reads no points from " + path)
    if verts:
        check({tuple(round(v, 4) for v in p) for p in verts} == want, "%s: osgconv's points are not the object's" % path)

# The particle object as OBJ points ("p" statements): osgconv reads all of them.
path = os.path.join(out, "particles.obj")
verts, _ = arrays(path)
check(verts is not None and len(verts) == n, "%s: osgconv reads %s points, the object has %d" %
      (path, len(verts) if verts else None, n))

print("peer-check: osgconv, %d checks, %d failed" % (check.count, len(check.failures)))
sys.exit(1 if check.failures else 0)
