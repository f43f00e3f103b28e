# Run by scripts/peer-check.sh inside Blender (blender -b -P this -- OUT [PICTURE]): Blender's own
# Mesh Cache modifier, PLY importer and OBJ importer read what stage wrote into OUT, and must give
# back the positions and colours of stage's CSV files there. With PICTURE, the bounce sample is
# also rendered as Blender plays it. Exits non-zero (through --python-exit-code) on any mismatch.
import math
import os
import sys

import addon_utils
import bpy
from mathutils import Matrix, Vector

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from peer_check_common import Checks, table as read_table  # noqa: E402

args = sys.argv[sys.argv.index("--") + 1:]
out = args[0]
picture = args[1] if len(args) > 1 else None
check = Checks()


def table(name):
    return read_table(out, name)


def close(a, b):
    # The caches and PLY files hold single precision; the CSV files nine digits.
    return abs(a - b) <= 2e-7 * (1 + abs(b))


def byte_close(stored, value):
    # Where value x 255 falls on a halfway point, nine digits may round to either neighbour.
    return abs(stored - value * 255) <= 0.5 + 1e-6


positions, shading = table("positions.csv"), table("shading.csv")
particles = 3  # the bounce sample's particle object
frames = sorted({f for (f, o, i) in positions if o == particles})
count = 1 + max(i for (f, o, i) in positions if o == particles)
sampled = frames[::15] + [frames[-1]]

bpy.ops.wm.read_factory_settings(use_empty=True)
addon_utils.enable("io_mesh_ply")
scene = bpy.context.scene


def evaluated(ob):
    depsgraph = bpy.context.evaluated_depsgraph_get()
    e = ob.evaluated_get(depsgraph)
    mesh = e.to_mesh()
    co = [tuple(v.co) for v in mesh.vertices]
    e.to_mesh_clear()
    return co


# Mesh Cache: the defaults play the host's coordinates as they are; Forward +Z, Up +Y, Flip X
# turn them into Blender's right-handed z-up frame, (x, y, z) -> (x, z, y).
mesh = bpy.data.meshes.new("cached")
mesh.from_pydata([(0, 0, 0)] * count, [], [])
cached = bpy.data.objects.new("cached", mesh)
scene.collection.objects.link(cached)
cache = cached.modifiers.new("cache", 'MESH_CACHE')
cache.frame_start = frames[0]
for fmt in ("PC2", "MDD"):
    cache.cache_format = fmt
    cache.filepath = os.path.join(out, "bounce." + fmt.lower())
    for forward, up, flip, turn in (("POS_Y", "POS_Z", set(), lambda p: p),
                                    ("POS_Z", "POS_Y", {'X'}, lambda p: (p[0], p[2], p[1]))):
        cache.forward_axis, cache.up_axis, cache.flip_axis = forward, up, flip
        for f in sampled:
            scene.frame_set(f)
            co = evaluated(cached)
            bad = 0
            for i in range(count):
                want = turn(positions[(f, particles, i)])
                bad += not all(close(co[i][k], want[k]) for k in range(3))
            check(bad == 0, "%s %s/%s frame %d: %d of %d points off" % (fmt, forward, up, f, bad, count))
print("peer-check: Mesh Cache played PC2 and MDD at %d frames" % len(sampled))

# PLY frames: positions through the importer; colours through its reader (Blender 3.4 keeps
# vertex colours only on face corners, so a particle frame, vertices alone, has none in the mesh).
from io_mesh_ply import import_ply  # noqa: E402


def ply_rows(path):
    header, data, _ = import_ply.read(path)
    names = [p.name for p in next(e for e in header.specs if e.name == b'vertex').properties]
    return [dict(zip(names, row)) for row in data[b'vertex']]


def check_colours(path, shade, obj, f, n):
    rows = ply_rows(path)
    bad = 0
    for i in range(n):
        r, g, b, t = shade[(f, obj, i)]
        row = rows[i]
        bad += not (byte_close(row[b'red'], r) and byte_close(row[b'green'], g) and byte_close(row[b'blue'], b)
                    and byte_close(255 - row[b'alpha'], t))
    check(bad == 0, "%s: %d of %d vertex colours off" % (path, bad, n))


for f in sampled:
    path = os.path.join(out, "ply", "%d_bounce_particles_%04d.ply" % (particles, f))
    bpy.ops.import_mesh.ply(filepath=path)
    ob = bpy.context.selected_objects[0]
    co = [tuple(v.co) for v in ob.data.vertices]
    check(len(co) == count, "%s: %d vertices, expected %d" % (path, len(co), count))
    bad = sum(not all(close(co[i][k], positions[(f, particles, i)][k]) for k in range(3)) for i in range(min(count, len(co))))
    check(bad == 0, "%s: %d points off" % (path, bad))
    check_colours(path, shading, particles, f, count)
    bpy.data.objects.remove(ob)

# The ground, a mesh: its colour arrives on the face corners.
path = os.path.join(out, "ply", "1_bounce_ground_%04d.ply" % frames[0])
bpy.ops.import_mesh.ply(filepath=path)
ground = bpy.context.selected_objects[0]
check(len(ground.data.vertex_colors) == 1, path + ": no vertex colours in the mesh")
if ground.data.vertex_colors:
    r, g, b, t = shading[(frames[0], 1, 0)]
    bad = sum(not (abs(c.color[0] - r) <= 1 / 255 and abs(c.color[1] - g) <= 1 / 255 and abs(c.color[2] - b) <= 1 / 255)
              for c in ground.data.vertex_colors[0].data)
    check(bad == 0, "%s: %d face-corner colours off" % (path, bad))
bpy.data.objects.remove(ground)

# The age-coloured fountain: every particle its own colour as the age shader gave it.
age = table("age-shading.csv")
age_frames = sorted({f for (f, o, i) in age if o == 1})
age_count = 1 + max(i for (f, o, i) in age if o == 1)
distinct = set()
for f in age_frames[::10]:
    path = os.path.join(out, "age-ply", "1_agefountain_%04d.ply" % f)
    check_colours(path, age, 1, f, age_count)
    distinct |= {tuple(row[k] for k in (b'red', b'green', b'blue', b'alpha')) for row in ply_rows(path)}
check(len(distinct) > 10, "the fountain's PLY frames hold only %d colours" % len(distinct))
print("peer-check: PLY importer read %d particle frames and %d fountain frames" % (len(sampled), len(age_frames[::10])))

# OBJ: Forward Y and Up Z keep the host's coordinates; the material carries the surface colour.
for name, obj in (("steps", 2), ("ground", 1)):
    path = os.path.join(out, name + ".obj")
    bpy.ops.wm.obj_import(filepath=path, forward_axis='Y', up_axis='Z')
    ob = bpy.context.selected_objects[0]
    # The importer keeps the points that faces use, in their order.
    used = sorted({int(w) - 1 for line in open(path) if line.startswith("f ") for w in line.split()[1:]})
    co = [tuple(v.co) for v in ob.data.vertices]
    want = [positions[(frames[0], obj, i)] for i in used]
    check(len(co) == len(want), "%s: %d vertices, its faces use %d" % (path, len(co), len(want)))
    check(all(all(close(a[k], b[k]) for k in range(3)) for a, b in zip(co, want)), path + ": points off")
    r, g, b, t = shading[(frames[0], obj, 0)]
    mat = ob.data.materials[0] if ob.data.materials else None
    bsdf = mat.node_tree.nodes.get("Principled BSDF") if mat and mat.node_tree else None
    colour = bsdf.inputs["Base Color"].default_value if bsdf else (mat.diffuse_color if mat else None)
    check(colour is not None and all(abs(colour[k] - (r, g, b)[k]) <= 1 / 255 for k in range(3)),
          "%s: material colour %s, the surface has %s" % (path, tuple(colour) if colour else None, (r, g, b)))
    bpy.data.objects.remove(ob)

# Imported objects take Rotation X 90 degrees and Scale Z -1 into Blender's frame: the same turn.
ob_matrix = Matrix.LocRotScale(None, Matrix.Rotation(math.radians(90), 3, 'X').to_quaternion(), Vector((1, 1, -1)))
p = ob_matrix @ Vector((0.25, 2.0, -3.0))
check(all(abs(p[k] - (0.25, -3.0, 2.0)[k]) < 1e-6 for k in range(3)), "the object turn maps (x, y, z) to " + str(tuple(p)))


def render(path, frame):
    """The bounce sample as Blender plays it: the PC2 cache on points, the ground and the steps
    from OBJ, the camera where the scene's camera stands."""
    bpy.ops.wm.read_factory_settings(use_empty=True)
    sc = bpy.context.scene
    turn = ob_matrix
    for name in ("ground", "steps"):
        bpy.ops.wm.obj_import(filepath=os.path.join(out, name + ".obj"), forward_axis='Y', up_axis='Z')
        ob = bpy.context.selected_objects[0]
        ob.rotation_euler = (math.radians(90), 0, 0)
        ob.scale = (1, 1, -1)
    m = bpy.data.meshes.new("particles")
    m.from_pydata([(0, 0, 0)] * count, [], [])
    ob = bpy.data.objects.new("particles", m)
    sc.collection.objects.link(ob)
    c = ob.modifiers.new("cache", 'MESH_CACHE')
    c.cache_format, c.filepath, c.frame_start = 'PC2', os.path.join(out, "bounce.pc2"), frames[0]
    c.forward_axis, c.up_axis, c.flip_axis = 'POS_Z', 'POS_Y', {'X'}
    tree = bpy.data.node_groups.new("points", 'GeometryNodeTree')
    tree.inputs.new('NodeSocketGeometry', "Geometry")
    tree.outputs.new('NodeSocketGeometry', "Geometry")
    nin, nout = tree.nodes.new('NodeGroupInput'), tree.nodes.new('NodeGroupOutput')
    to_points = tree.nodes.new('GeometryNodeMeshToPoints')
    to_points.inputs["Radius"].default_value = 0.035
    set_mat = tree.nodes.new('GeometryNodeSetMaterial')
    spark = bpy.data.materials.new("spark")
    spark.use_nodes = True
    r, g, b, t = shading[(frame, particles, 0)]
    spark.node_tree.nodes["Principled BSDF"].inputs["Base Color"].default_value = (r, g, b, 1)
    spark.node_tree.nodes["Principled BSDF"].inputs["Emission"].default_value = (r * 0.4, g * 0.4, b * 0.4, 1)
    set_mat.inputs["Material"].default_value = spark
    tree.links.new(nin.outputs[0], to_points.inputs["Mesh"])
    tree.links.new(to_points.outputs[0], set_mat.inputs["Geometry"])
    tree.links.new(set_mat.outputs[0], nout.inputs[0])
    ob.modifiers.new("points", 'NODES').node_group = tree
    # The scene's camera, at (6, 3.2, -3.5) looking at (0, 0.7, 1.2) in host coordinates.
    cam = bpy.data.objects.new("camera", bpy.data.cameras.new("camera"))
    sc.collection.objects.link(cam)
    cam.location = turn @ Vector((6.0, 3.2, -3.5))
    aim = (turn @ Vector((0.0, 0.7, 1.2))) - cam.location
    cam.rotation_euler = aim.to_track_quat('-Z', 'Y').to_euler()
    cam.data.sensor_fit = 'VERTICAL'
    cam.data.angle_y = 2 * math.atan(1 / 3.2)
    sc.camera = cam
    sun = bpy.data.objects.new("sun", bpy.data.lights.new("sun", 'SUN'))
    sun.data.energy = 3.5
    sun.rotation_euler = (math.radians(40), math.radians(20), math.radians(30))
    sc.collection.objects.link(sun)
    world = bpy.data.worlds.new("world")
    world.use_nodes = True
    world.node_tree.nodes["Background"].inputs[0].default_value = (0.05, 0.05, 0.06, 1)
    world.node_tree.nodes["Background"].inputs[1].default_value = 0.6
    sc.world = world
    sc.render.engine = 'CYCLES'
    sc.cycles.device = 'CPU'
    sc.cycles.samples = 24
    sc.cycles.use_denoising = False
    sc.render.resolution_x, sc.render.resolution_y = 400, 300
    sc.render.image_settings.file_format = 'PNG'
    sc.render.image_settings.color_mode = 'RGB'
    sc.frame_set(frame)
    sc.render.filepath = path
    bpy.ops.render.render(write_still=True)


if picture:
    render(picture, frames[len(frames) // 2])
    check(os.path.exists(picture), picture + " was not rendered")

print("peer-check: Blender %s, %d checks, %d failed" % (bpy.app.version_string, check.count, len(check.failures)))
if check.failures:
    sys.exit(1)
