#!/usr/bin/env python3
"""Side by side with a stock 3D suite's particles: the same scenes run by stage and baked by the
suite (Debian's blender package, 3.4), in one sitting, alternating, and the ratios of the medians.

    bench/side_by_side.py [--build build/native] [--peers DIR] [--rounds 5] [--cpu 13]
                          [--cases terrain,terrain100k,none,play] [--all-cores]

--peers is the folder of the suite's scripts (blender_particles.py, blender_pc2_playback.py);
by default ../shared/bench-peers beside the repository, or beside its parent folder.

The scenes are the ones the suite's scripts build (bench/peer_scene.cpp writes ours). Each round
runs every case once in each program, pinned to one processor (--cpu), the two programs taking
turns to go first. Timed: our whole `stage run` process; the suite's bake alone (its own clock,
one process per round, one thread). The playback case plays a QMF file of 10,000 particles x
300 frames (baked by stage from the plane case) against the suite's Mesh Cache modifier playing
a PC2 file of its own plane case; per frame, ours is the difference between a run that plays the
file ten times over (3000 frames) and a 1-frame run divided by 2999, the suite's its 300 scene
steps divided by 300.

--all-cores adds, for the particle cases, our run with every thread the module may use
(ZELVAR_THREADS unset, not pinned) and the suite's bake with all its threads.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PARTICLE_CASES = ("none", "plane", "terrain", "terrain100k")


def find_peers(given):
    candidates = [given] if given else [os.path.join(ROOT, "..", "shared", "bench-peers"),
                                        os.path.join(ROOT, "..", "..", "shared", "bench-peers")]
    for c in candidates:
        if c and os.path.isfile(os.path.join(c, "blender_particles.py")):
            return os.path.abspath(c)
    sys.exit("side_by_side: the suite's scripts are not in %s; name their folder with --peers"
             % " or ".join(candidates))


def pinned(cpu, argv):
    return (["taskset", "-c", str(cpu)] + argv) if cpu is not None else argv


def run_stage(argv, cwd, env):
    """Wall seconds of one whole stage process."""
    start = time.perf_counter()
    done = subprocess.run(argv, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit("side_by_side: %s failed (%d):\n%s" % (" ".join(argv), done.returncode, done.stderr))
    return seconds


def run_blender(argv, what):
    done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if done.returncode != 0:
        sys.exit("side_by_side: the suite failed on %s:\n%s" % (what, done.stdout[-4000:]))
    return done.stdout


# The suite's particle script with the terrain made finer: 200 x 250 quads, 100,000 triangles.
FINE_TERRAIN = """
import sys
path = sys.argv[sys.argv.index("--") + 1]
sys.argv[sys.argv.index("--") + 1:sys.argv.index("--") + 2] = []
src = open(path).read().replace("\\nmain()\\n", "\\n")
g = {"__name__": "peer_fine_terrain", "__file__": path}
exec(compile(src, path, "exec"), g)
g["TERRAIN_QX"], g["TERRAIN_QY"] = 200, 250
g["main"]()
"""


def blender_bake(peers, case, cpu, threads, work):
    script = os.path.join(peers, "blender_particles.py")
    argv = ["blender", "-b", "--factory-startup", "-t", str(threads)]
    if case == "terrain100k":
        wrapper = os.path.join(work, "fine_terrain.py")
        if not os.path.exists(wrapper):
            with open(wrapper, "w") as f:
                f.write(FINE_TERRAIN)
        argv += ["--python", wrapper, "--", script]
    else:
        argv += ["--python", script, "--"]
    argv += ["--cases", "terrain" if case == "terrain100k" else case, "--repeats", "1"]
    out = run_blender(pinned(cpu, argv), case)
    m = re.search(r"RESULT\s+\S+\s+tris=(\d+)\s+bake median ([0-9.]+) s", out)
    if not m:
        sys.exit("side_by_side: no bake time in the suite's output:\n" + out[-4000:])
    return float(m.group(2))


def blender_playback(peers, cpu):
    out = run_blender(pinned(cpu, ["blender", "-b", "--factory-startup", "-t", "1", "--python",
                                   os.path.join(peers, "blender_pc2_playback.py"), "--", "--repeats", "1"]),
                      "playback")
    m = re.search(r"whole frames median ([0-9.]+) s", out)
    if not m:
        sys.exit("side_by_side: no playback time in the suite's output:\n" + out[-4000:])
    return float(m.group(1)) / 300


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build", "native"))
    ap.add_argument("--peers")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--cpu", type=int, default=os.cpu_count() - 1)
    ap.add_argument("--cases", default="terrain,terrain100k,none,play")
    ap.add_argument("--all-cores", action="store_true")
    ap.add_argument("--keep", help="write the scenes here and keep them")
    args = ap.parse_args()

    cases = args.cases.split(",")
    for c in cases:
        if c not in PARTICLE_CASES + ("play",):
            sys.exit("side_by_side: unknown case %s" % c)
    peers = find_peers(args.peers)
    if not shutil.which("blender"):
        sys.exit("side_by_side: blender is not installed (apt-get install -y blender)")
    bindir = os.path.join(os.path.abspath(args.build), "bin")
    stage = os.path.join(bindir, "stage")
    for tool in (stage, os.path.join(bindir, "peer_scene")):
        if not os.path.exists(tool):
            sys.exit("side_by_side: %s is missing; build it first (make native)" % tool)

    work = os.path.abspath(args.keep) if args.keep else tempfile.mkdtemp(prefix="side_by_side.")
    os.makedirs(work, exist_ok=True)
    try:
        subprocess.run([os.path.join(bindir, "peer_scene"), work], check=True)
        one = dict(os.environ, ZELVAR_THREADS="1")
        every = {k: v for k, v in os.environ.items() if k != "ZELVAR_THREADS"}
        if "play" in cases:
            run_stage([stage, "run", "plane.lws", "--bake", "play.qmf", "--bake-object", "2"], work, one)

        ours = {c: [] for c in cases}
        peer = {c: [] for c in cases}
        ours_all = {c: [] for c in cases}
        peer_all = {c: [] for c in cases}
        print("suite: %s; %d processors; load %.1f; pinned to processor %s"
              % (subprocess.run(["blender", "--version"], stdout=subprocess.PIPE, text=True)
                 .stdout.splitlines()[0], os.cpu_count(), os.getloadavg()[0], args.cpu), flush=True)
        for r in range(args.rounds):
            for c in cases:
                def our_turn():
                    if c == "play":
                        full = run_stage(pinned(args.cpu, [stage, "run", "play.lws"]), work, one)
                        first = run_stage(pinned(args.cpu, [stage, "run", "play.lws", "--frames", "1-1"]), work, one)
                        ours[c].append((full - first) / 2999)
                    else:
                        ours[c].append(run_stage(pinned(args.cpu, [stage, "run", c + ".lws"]), work, one))
                        if args.all_cores:
                            ours_all[c].append(run_stage([stage, "run", c + ".lws"], work, every))

                def peer_turn():
                    if c == "play":
                        peer[c].append(blender_playback(peers, args.cpu))
                    else:
                        peer[c].append(blender_bake(peers, c, args.cpu, 1, work))
                        if args.all_cores:
                            peer_all[c].append(blender_bake(peers, c, None, 0, work))

                for turn in ((our_turn, peer_turn) if r % 2 == 0 else (peer_turn, our_turn)):
                    turn()
                print("round %d %-11s ours %.4f s, suite %.4f s" % (r + 1, c, ours[c][-1], peer[c][-1]), flush=True)

        print("\nmedians of %d rounds (load at the end %.1f)" % (args.rounds, os.getloadavg()[0]))
        for c in cases:
            o, p = statistics.median(ours[c]), statistics.median(peer[c])
            unit = "ms a frame" if c == "play" else "s"
            k = 1000 if c == "play" else 1
            print("%-11s one thread: ours %.4f %s, suite %.4f %s: %.2fx"
                  % (c, o * k, unit, p * k, unit, p / o))
            if args.all_cores and ours_all[c]:
                oa, pa = statistics.median(ours_all[c]), statistics.median(peer_all[c])
                print("%-11s all cores:  ours %.4f s (%.2fx the suite's one thread), suite %.4f s: %.2fx"
                      % (c, oa, p / oa, pa, pa / oa))
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
