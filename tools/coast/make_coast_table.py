#!/usr/bin/python3
"""Builds src/scan/coast_table.cpp from the GSHHG shorelines that GMT ships.

The steps, each needed by the table's readers:
  1. dump the shorelines of levels 1-4 with `gmt coast -M` (pieces cut at
     GMT's internal bins) and join the pieces end to end into closed rings,
     across the 180th meridian as well (Antarctica closes around the pole);
  2. turn every ring into unit vectors and orient it counter-clockwise
     around its smaller side, seen from outside the sphere;
  3. simplify with Douglas-Peucker on the sphere;
  4. quantise to integers (30000 = one Earth radius), drop repeated points;
  5. look for crossing edges with a grid of buckets in exact integer
     arithmetic; an edge that crosses another gets back the dropped point
     farthest from it, and an edge of the raw data that still crosses loses
     its end point; repeat until no edge crosses any other;
  6. write the table, largest outline first, with a terminating 0.

Everything is deterministic: the same GMT data and settings give the same
file byte for byte.

Usage: make_coast_table.py [--res i] [--area 300] [--tol-km 8] [--river-lakes]
                          [-v] [-o FILE]
"""

import argparse
import collections
import math
import subprocess
import sys

import numpy as np

SCALE = 30000           # integer units per Earth radius
EARTH_KM = 6371.0       # only used to express the tolerance in km
# Land for the ocean shore (1) and islands in lakes (3); water for lakes (2)
# and ponds on those islands (4).
SURFACE = {1: +1, 2: -1, 3: +1, 4: -1}


def fail(msg):
    sys.exit("make_coast_table: " + msg)


# ---------------------------------------------------------------- reading

def gmt_version():
    return subprocess.run(["gmt", "--version"], check=True,
                          capture_output=True, text=True).stdout.strip()


def gshhg_version(res):
    err = subprocess.run(
        ["gmt", "coast", "-R0/1/0/1", "-D" + res, "-W1/0.1p", "-M", "-Vl"],
        check=True, capture_output=True, text=True).stderr
    for line in err.splitlines():
        if "GSHHG version" in line:
            return line.split("GSHHG version")[1].strip()
    fail("gmt does not report its GSHHG version")


def dump_level(res, level, area, river_lakes):
    """The pieces of one level's shorelines as lists of (lon, lat)."""
    # Without +l, level 2 holds river-lakes too (with their islands at
    # level 3): wide stretches of rivers, thinner than a pixel.
    out = subprocess.run(
        ["gmt", "coast", "-R-180/180/-90/90", "-D" + res,
         "-W%d/0.1p" % level, "-M",
         "-A%s%s" % (area, "" if river_lakes else "+l")],
        check=True, capture_output=True, text=True).stdout
    pieces, cur = [], None
    for line in out.splitlines():
        if line.startswith(">"):
            cur = []
            pieces.append(cur)
        elif line.strip():
            lon, lat = line.split()[:2]
            cur.append((float(lon), float(lat)))
    return [p for p in pieces if p]


def end_key(p):
    # Pieces meet at bin edges with the same printed coordinates; +180 and
    # -180 are the same meridian, which joins the lines that cross it.
    lon = p[0]
    if lon <= -180.0:
        lon += 360.0
    return (round(lon * 1e5), round(p[1] * 1e5))


def join_pieces(pieces):
    """Closed rings (no repeated closing point) from the bin pieces."""
    rings, open_ = [], []
    for p in pieces:
        (rings if end_key(p[0]) == end_key(p[-1]) else open_).append(p)
    by_start = {}
    for i, p in enumerate(open_):
        k = end_key(p[0])
        if k in by_start:
            fail("two pieces start at %r" % (k,))
        by_start[k] = i
    used = [False] * len(open_)
    for i in range(len(open_)):
        if used[i]:
            continue
        used[i] = True
        ring = list(open_[i])
        start = end_key(ring[0])
        while end_key(ring[-1]) != start:
            j = by_start.get(end_key(ring[-1]))
            if j is None or used[j]:
                fail("a shoreline stays open at %r" % (ring[-1],))
            used[j] = True
            ring.extend(open_[j][1:])
        rings.append(ring)
    return [r[:-1] for r in rings]


# ---------------------------------------------------------------- geometry

def to_xyz(ring):
    a = np.radians(np.array(ring, dtype=np.float64))
    lon, lat = a[:, 0], a[:, 1]
    return np.column_stack((np.cos(lat) * np.sin(lon), np.sin(lat),
                            np.cos(lat) * np.cos(lon)))


def left_area(v):
    """Area (steradians) of the region left of the closed ring v, taken as
    the fan of triangles from its first point, modulo 4 pi."""
    a = v[0]
    b, c = v[1:-1], v[2:]
    num = np.einsum("ij,ij->i", b, np.cross(c, a[None, :]))
    den = 1.0 + b @ a + np.einsum("ij,ij->i", b, c) + c @ a
    s = 2.0 * np.arctan2(num, den).sum()
    return s % (4.0 * math.pi)


def dedupe(v):
    """Drops points equal to their predecessor (cyclically)."""
    keep = np.any(v != np.roll(v, 1, axis=0), axis=1)
    return v[keep]


def seg_dist(p, a, b):
    """Distances of the points p from the chord a-b."""
    ab = b - a
    ll = ab @ ab
    if ll == 0.0:
        return np.linalg.norm(p - a, axis=1)
    t = np.clip((p - a) @ ab / ll, 0.0, 1.0)
    return np.linalg.norm(p - (a + t[:, None] * ab), axis=1)


def farthest_between(v, i, j):
    """Index of the point strictly between i and j (cyclic, j after i)
    farthest from the chord v[i]-v[j], or None if there is none."""
    n = len(v)
    span = (j - i) % n
    if span == 0:
        span = n
    if span < 2:
        return None
    idx = (i + 1 + np.arange(span - 1)) % n
    d = seg_dist(v[idx], v[i], v[j % n])
    return int(idx[int(np.argmax(d))])


def douglas_peucker(v, tol):
    """Sorted indices of the points of closed ring v kept at tolerance tol
    (a chord distance on the unit sphere); at least 3 when v has 3."""
    n = len(v)
    far = int(np.argmax(np.linalg.norm(v - v[0], axis=1)))
    keep = {0, far}
    stack = [(0, far), (far, n)]
    while stack:
        i, j = stack.pop()
        if j - i < 2:
            continue
        idx = np.arange(i + 1, j)
        d = seg_dist(v[idx], v[i], v[j % n])
        k = int(np.argmax(d))
        if d[k] > tol:
            m = int(idx[k])
            keep.add(m)
            stack.append((i, m))
            stack.append((m, j))
    keep = sorted(keep)
    while len(keep) < 3 and len(keep) < n:
        best = None
        for g in range(len(keep)):
            a, b = keep[g], keep[(g + 1) % len(keep)]
            f = farthest_between(v, a, b)
            if f is not None:
                d = seg_dist(v[[f]], v[a], v[b])[0]
                if best is None or d > best[0]:
                    best = (d, f)
        keep = sorted(set(keep) | {best[1]})
    return keep


# ---------------------------------------------------------------- outlines

class Outline:
    """One ring: its float points (oriented), the kept indices, its code."""

    def __init__(self, v, code, level):
        self.v = v
        self.code = code
        self.level = level
        self.keep = []
        self.q = None      # quantised points, int64 (m, 3)
        self.qsrc = None   # index into keep of each quantised point

    def quantise(self):
        q = np.rint(self.v[self.keep] * SCALE).astype(np.int64)
        same = np.all(q == np.roll(q, 1, axis=0), axis=1)
        if len(q) == 1:
            same[:] = False
        sel = np.nonzero(~same)[0]
        self.q = q[sel]
        self.qsrc = sel

    def refine_point(self, e):
        """The dropped point farthest from quantised edge e, to be put back;
        None when the edge is an edge of the data itself."""
        m = len(self.q)
        nk = len(self.keep)
        ki = self.qsrc[e]
        kj = self.qsrc[(e + 1) % m]
        if (e + 1) % m == 0:
            kj += nk
        best = None
        # A quantised edge stands for several kept edges when points merged:
        # the one with the farthest dropped point wins.
        for k in range(ki, kj):
            a, b = self.keep[k % nk], self.keep[(k + 1) % nk]
            f = farthest_between(self.v, a, b)
            if f is not None:
                d = seg_dist(self.v[[f]], self.v[a], self.v[b])[0]
                if best is None or d > best[0]:
                    best = (d, f)
        return None if best is None else best[1]

    def refine(self, e):
        f = self.refine_point(e)
        if f is not None:
            self.keep = sorted(set(self.keep) | {f})
        return f is not None

    def end_point(self, e):
        """The data index of the end point of quantised edge e."""
        return self.keep[self.qsrc[(e + 1) % len(self.q)]]

    def drop_point(self, k):
        self.v = np.delete(self.v, k, axis=0)
        self.keep = [i if i < k else i - 1 for i in self.keep if i != k]


def det3(a, b, c):
    """Exact a . (b x c) for rows of int64 vectors (|coordinates| <= 30001,
    so every product fits 64 bits)."""
    return (a[:, 0] * (b[:, 1] * c[:, 2] - b[:, 2] * c[:, 1])
            - a[:, 1] * (b[:, 0] * c[:, 2] - b[:, 2] * c[:, 0])
            + a[:, 2] * (b[:, 0] * c[:, 1] - b[:, 1] * c[:, 0]))


def find_crossings(outlines, cell=600):
    """Pairs ((outline, edge), (outline, edge)) of edges that cross or
    touch, tested as great-circle arcs with exact integer orientation."""
    A, B, own, eidx = [], [], [], []
    for oi, o in enumerate(outlines):
        m = len(o.q)
        A.append(o.q)
        B.append(np.roll(o.q, -1, axis=0))
        own.append(np.full(m, oi))
        eidx.append(np.arange(m))
    A = np.concatenate(A)
    B = np.concatenate(B)
    own = np.concatenate(own)
    eidx = np.concatenate(eidx)
    lo = np.floor_divide(np.minimum(A, B), cell)
    hi = np.floor_divide(np.maximum(A, B), cell)
    cells = collections.defaultdict(list)
    for e in range(len(A)):
        for cx in range(lo[e, 0], hi[e, 0] + 1):
            for cy in range(lo[e, 1], hi[e, 1] + 1):
                for cz in range(lo[e, 2], hi[e, 2] + 1):
                    cells[(cx, cy, cz)].append(e)
    pi_, pj_ = [], []
    for members in cells.values():
        if len(members) < 2:
            continue
        mm = np.array(members)
        i, j = np.triu_indices(len(mm), 1)
        pi_.append(mm[i])
        pj_.append(mm[j])
    if not pi_:
        return []
    pairs = np.unique(np.column_stack((np.concatenate(pi_),
                                       np.concatenate(pj_))), axis=0)
    i, j = pairs[:, 0], pairs[:, 1]
    a, b, c, d = A[i], B[i], A[j], B[j]
    # Consecutive edges of one outline share a point: only a turn straight
    # back along the same great circle is a fault there.
    m_own = np.array([len(o.q) for o in outlines])[own[i]]
    same = own[i] == own[j]
    adj_ij = same & ((eidx[i] + 1) % m_own == eidx[j])
    adj_ji = same & ((eidx[j] + 1) % m_own == eidx[i])
    d1 = det3(a, b, c)
    d2 = det3(a, b, d)
    d3 = det3(c, d, a)
    d4 = det3(c, d, b)
    cross = (np.sign(d1) * np.sign(d2) <= 0) & (np.sign(d3) * np.sign(d4) <= 0)
    # Arcs on one great circle: they meet when their spans overlap.
    col = (d1 == 0) & (d2 == 0) & (d3 == 0) & (d4 == 0)
    ab = b - a
    t = lambda p: np.einsum("ij,ij->i", p - a, ab)
    tl = np.einsum("ij,ij->i", ab, ab)
    tc, td = t(c), t(d)
    overlap = (np.maximum(tc, td) >= 0) & (np.minimum(tc, td) <= tl)
    cross = np.where(col, overlap, cross)
    # Back-tracking at a shared point: for edges (p, q), (q, r) the arcs
    # overlap when r is on the great circle p-q and on q's p side.
    def backtrack(p, q, r):
        return (det3(p, q, r) == 0) & (np.einsum("ij,ij->i", p - q, r - q) > 0)
    bt = np.where(adj_ij, backtrack(a, b, d), False) | \
        np.where(adj_ji, backtrack(c, d, b), False)
    adj = adj_ij | adj_ji
    # A three-point outline has every pair adjacent both ways.
    bad = np.where(adj, bt, cross)
    out = []
    for k in np.nonzero(bad)[0]:
        out.append(((int(own[i[k]]), int(eidx[i[k]])),
                    (int(own[j[k]]), int(eidx[j[k]]))))
    return out


def settle(outlines, log):
    """Quantises and refines until no edge crosses another."""
    rounds = 0
    while True:
        for o in outlines:
            o.quantise()
        # Rings whose kept points quantise to fewer than 3 get more points
        # back; those that have no more to give are too small to keep.
        small = [o for o in outlines if len(o.q) < 3]
        for o in small:
            if not any(o.refine(e) for e in range(len(o.q))):
                log("  dropping a ring at %s: under 3 points" % lonlat(o.v[0]))
                o.v = o.v[:0]
        outlines[:] = [o for o in outlines if len(o.v) >= 3]
        if small:
            continue
        bad = find_crossings(outlines)
        if not bad:
            return
        rounds += 1
        if rounds > 200:
            fail("crossings do not go away: %r" % bad[:5])
        log("round %d: %d crossing pairs" % (rounds, len(bad)))
        # Work out every change against this round's indices, then apply.
        add = collections.defaultdict(set)
        drop = {}
        for pair in bad:
            raw = []
            for oi, e in pair:
                f = outlines[oi].refine_point(e)
                if f is not None:
                    add[oi].add(f)
                else:
                    raw.append((oi, e))
            if len(raw) == 2:
                # Two edges of the data itself cross: the smaller outline
                # gives way by losing the end point of its edge.
                oi, e = min(raw, key=lambda r: (len(outlines[r[0]].v), r))
                if oi not in drop:
                    o = outlines[oi]
                    log("  data edges cross at %s: dropping a point of a "
                        "%d-point ring" % (lonlat(o.v[o.end_point(e)]),
                                           len(o.v)))
                    drop[oi] = o.end_point(e)
        for oi, fs in add.items():
            outlines[oi].keep = sorted(set(outlines[oi].keep) | fs)
        for oi, k in drop.items():
            outlines[oi].drop_point(k)


def lonlat(p):
    return "%.3f,%.3f" % (math.degrees(math.atan2(p[0], p[2])),
                          math.degrees(math.asin(max(-1.0, min(1.0, p[1])))))


# ---------------------------------------------------------------- checking

def check(outlines):
    """The table's rules, on the final quantised outlines."""
    for o in outlines:
        q = o.q
        if len(q) < 3:
            fail("outline with %d points" % len(q))
        if np.any(np.all(q == np.roll(q, 1, axis=0), axis=1)):
            fail("repeated point")
        d = np.diff(q, axis=0)
        if np.abs(q[0]).max() > 32767 or (len(d) and np.abs(d).max() > 32767):
            fail("delta out of 16 bits")
        r = np.linalg.norm(q / SCALE, axis=1)
        if np.abs(r - 1.0).max() > 5e-5:
            fail("point off the sphere")
        s = left_area(q / SCALE)
        if not 0.0 < s < 2.0 * math.pi:
            fail("outline not counter-clockwise around its smaller side")
    if find_crossings(outlines):
        fail("crossing edges remain")


# ---------------------------------------------------------------- output

def write_table(path, outlines, settings):
    npts = sum(len(o.q) for o in outlines)
    land = [o for o in outlines if o.code > 0]
    water = [o for o in outlines if o.code < 0]
    nints = sum(2 + 3 * len(o.q) for o in outlines) + 1
    lines = []
    w = lines.append
    w("// Coastlines and lake shores of the Earth, generated by")
    w("// tools/coast/make_coast_table.py; do not edit by hand.")
    w("//")
    w("// Data: GSHHG %s (Global Self-consistent Hierarchical High-resolution"
      % settings["gshhg"])
    w("// Geography, P. Wessel and W. H. F. Smith), read through GMT %s:"
      % settings["gmt"])
    w("// %s resolution, features of at least %s km^2, shore levels 1-4"
      % (settings["resname"], settings["area"]))
    w("// (land, lake, island in lake, pond)%s, Antarctica by"
      % ("" if settings["river_lakes"] else " without river-lakes"))
    w("// its ice front, simplified (Douglas-Peucker on the sphere) to %s km."
      % settings["tol_km"])
    w("//")
    w("// GSHHG is (c) 2014 the GMT Team and is distributed under the GNU")
    w("// Lesser General Public License, version 3 or (at your option) any")
    w("// later version. This table is derived from it and is distributed")
    w("// under the same licence.")
    w("//")
    w("// %d outlines, %d points: %d land outlines (%d points), %d water"
      % (len(outlines), npts, len(land), sum(len(o.q) for o in land),
         len(water)))
    w("// outlines (%d points); %d integers, %d bytes."
      % (sum(len(o.q) for o in water), nints, 2 * nints))
    w("#include \"scan/coast_table.h\"")
    w("")
    w("namespace orbvis {")
    w("")
    w("const int16_t coast_table[] = {")
    for o in outlines:
        q = o.q
        d = np.vstack((q[:1], np.diff(q, axis=0)))
        w("  %d, %d," % (len(q), o.code))
        row = []
        for t in d:
            row.append("%d,%d,%d," % (t[0], t[1], t[2]))
            if len(row) == 6:
                w("  " + " ".join(row))
                row = []
        if row:
            w("  " + " ".join(row))
    w("  0};")
    w("")
    w("}  // namespace orbvis")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


RESNAME = {"c": "crude", "l": "low", "i": "intermediate", "h": "high",
           "f": "full"}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--res", default="i", choices=sorted(RESNAME))
    ap.add_argument("--area", default="300",
                    help="smallest feature kept, km^2 (gmt coast -A)")
    ap.add_argument("--tol-km", default="8",
                    help="Douglas-Peucker tolerance, km")
    ap.add_argument("--river-lakes", action="store_true",
                    help="keep the wide stretches of rivers among the lakes")
    ap.add_argument("-o", "--output", default="src/scan/coast_table.cpp")
    ap.add_argument("-v", "--verbose", action="store_true")
    args = ap.parse_args()
    log = (lambda s: print(s, file=sys.stderr)) if args.verbose \
        else (lambda s: None)
    tol = float(args.tol_km) / EARTH_KM

    outlines = []
    for level in (1, 2, 3, 4):
        rings = join_pieces(dump_level(args.res, level, args.area,
                                           args.river_lakes))
        log("level %d: %d rings, %d points"
            % (level, len(rings), sum(len(r) for r in rings)))
        for r in rings:
            v = dedupe(to_xyz(r))
            if len(v) < 3:
                # Two-point slivers where a shore grazes a bin edge.
                log("  discarding a %d-point sliver at %s" % (len(v),
                                                             lonlat(v[0])))
                continue
            if left_area(v) > 2.0 * math.pi:
                v = v[::-1].copy()
            o = Outline(v, SURFACE[level], level)
            o.keep = douglas_peucker(v, tol)
            outlines.append(o)
    settle(outlines, log)
    check(outlines)
    # Largest first; ties by position so the order never depends on GMT's.
    outlines.sort(key=lambda o: (-round(left_area(o.q / SCALE), 12),
                                 tuple(o.q[0])))
    write_table(args.output, outlines, {
        "gshhg": gshhg_version(args.res), "gmt": gmt_version(),
        "resname": RESNAME[args.res], "area": args.area,
        "tol_km": args.tol_km, "river_lakes": args.river_lakes})
    sizes = [len(o.q) for o in outlines]
    deltas = max(int(np.abs(np.diff(o.q, axis=0)).max()) for o in outlines)
    log("%d outlines, %d points (%d to %d per outline), deltas within +-%d, "
        "land share %.4f" % (
            len(outlines), sum(sizes), min(sizes), max(sizes), deltas,
            sum(o.code * left_area(o.q / SCALE) for o in outlines)
            / (4 * math.pi)))
    for lv in (1, 2, 3, 4):
        sel = [o for o in outlines if o.level == lv]
        log("level %d: %d outlines, %d points"
            % (lv, len(sel), sum(len(o.q) for o in sel)))


if __name__ == "__main__":
    main()
