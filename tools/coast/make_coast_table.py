#!/usr/bin/python3
"""Builds the coastline levels of detail from the GSHHG shorelines that GMT
ships: level 0, src/scan/coast_table.cpp, and the finer levels 1 to 3,
src/scan/coast_level1.bin .. coast_level3.bin (see tools/coast/README.md).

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
  6. check every rule again, and that islands lie in lakes in land;
  7. write level 0 as a table, largest outline first, with a terminating 0,
     or a finer level as the records and points of a level file.

Everything is deterministic: the same GMT data and settings give the same
file byte for byte.

Usage: make_coast_table.py [--level 0..3] [--res R] [--area KM2] [--tol-km KM]
                          [--river-lakes] [-v] [-o FILE]
"""

import argparse
import collections
import math
import subprocess
import sys

import numpy as np

SCALE = 30000           # integer units per Earth radius (set by the level)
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
    """Exact a . (b x c) for rows of int64 vectors: with |coordinates| up
    to 1,000,050 every term stays within 2.1e18 and the sum within 64 bits."""
    return (a[:, 0] * (b[:, 1] * c[:, 2] - b[:, 2] * c[:, 1])
            - a[:, 1] * (b[:, 0] * c[:, 2] - b[:, 2] * c[:, 0])
            + a[:, 2] * (b[:, 0] * c[:, 1] - b[:, 1] * c[:, 0]))


def bucket_pairs(lo, hi):
    """Candidate pairs (i, j), i < j, of boxes that share a grid cell; the
    boxes are given by their lowest and highest cell on each axis."""
    span = hi - lo + 1
    ncell = span[:, 0] * span[:, 1] * span[:, 2]
    box = np.repeat(np.arange(len(lo)), ncell)
    off = np.arange(len(box)) - np.repeat(np.cumsum(ncell) - ncell, ncell)
    sy, sz = span[box, 1], span[box, 2]
    cx = lo[box, 0] + off // (sy * sz)
    cy = lo[box, 1] + (off // sz) % sy
    cz = lo[box, 2] + off % sz
    key = (cx * (1 << 21) + cy) * (1 << 21) + cz
    order = np.lexsort((box, key))
    key, box = key[order], box[order]
    starts = np.flatnonzero(np.r_[True, key[1:] != key[:-1]])
    sizes = np.diff(np.r_[starts, len(key)])
    end = np.repeat(starts + sizes, sizes)
    cnt = end - np.arange(len(key)) - 1
    first = np.repeat(np.arange(len(key)), cnt)
    second = first + 1 + (np.arange(len(first))
                          - np.repeat(np.cumsum(cnt) - cnt, cnt))
    n = np.int64(len(lo))
    pairs = np.unique(box[first].astype(np.int64) * n + box[second])
    return pairs // n, pairs % n


def find_crossings(outlines, cell):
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
    m_all = np.array([len(o.q) for o in outlines])
    lo = np.floor_divide(np.minimum(A, B), cell)
    hi = np.floor_divide(np.maximum(A, B), cell)
    pi_, pj_ = bucket_pairs(lo, hi)
    out = []
    batch = 4000000
    for s in range(0, len(pi_), batch):
        i, j = pi_[s:s + batch], pj_[s:s + batch]
        for k in np.nonzero(edges_meet(A, B, own, eidx, m_all, i, j))[0]:
            out.append(((int(own[i[k]]), int(eidx[i[k]])),
                        (int(own[j[k]]), int(eidx[j[k]]))))
    return out


def edges_meet(A, B, own, eidx, m_all, i, j):
    """Whether edges i and j (arrays of indices) cross or touch."""
    a, b, c, d = A[i], B[i], A[j], B[j]
    # Consecutive edges of one outline share a point: only a turn straight
    # back along the same great circle is a fault there.
    m_own = m_all[own[i]]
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
    return np.where(adj, bt, cross)


def settle(outlines, cell, log):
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
        bad = find_crossings(outlines, cell)
        if not bad:
            # Once nothing crosses, a ring simplified or quantised to a
            # sliver may still be inside out: it gets back its farthest
            # dropped point, or goes when it has none.
            flipped = [o for o in outlines
                       if not 0.0 < left_area(o.q / SCALE) < 2.0 * math.pi]
            for o in flipped:
                best = None
                for e in range(len(o.q)):
                    f = o.refine_point(e)
                    if f is not None:
                        a = o.keep[o.qsrc[e]]
                        b = o.keep[(o.qsrc[(e + 1) % len(o.q)]) % len(o.keep)]
                        d = seg_dist(o.v[[f]], o.v[a], o.v[b])[0]
                        if best is None or d > best[0]:
                            best = (d, f)
                if best is None:
                    log("  dropping a ring at %s: turned inside out"
                        % lonlat(o.v[0]))
                    o.v = o.v[:0]
                else:
                    o.keep = sorted(set(o.keep) | {best[1]})
            outlines[:] = [o for o in outlines if len(o.v) >= 3]
            if not flipped:
                return
            continue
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

def check(outlines, cell, sixteen_bits):
    """The table's rules, on the final quantised outlines."""
    for o in outlines:
        q = o.q
        if len(q) < 3:
            fail("outline with %d points" % len(q))
        if np.any(np.all(q == np.roll(q, 1, axis=0), axis=1)):
            fail("repeated point")
        d = np.diff(q, axis=0)
        if sixteen_bits and (np.abs(q[0]).max() > 32767
                             or (len(d) and np.abs(d).max() > 32767)):
            fail("delta out of 16 bits")
        r = np.linalg.norm(q / SCALE, axis=1)
        if np.abs(r - 1.0).max() > 5e-5:
            fail("point off the sphere")
        s = left_area(q / SCALE)
        if not 0.0 < s < 2.0 * math.pi:
            fail("outline not counter-clockwise around its smaller side")
    if find_crossings(outlines, cell):
        fail("crossing edges remain")
    check_nesting(outlines)


def surface_sums(outlines, lat, lon):
    """Sum of the surface codes of the outlines around each point (lat, lon
    in radians): from the edges crossing the meridian between the point
    and the north pole, which lies in no outline. An edge running east to
    west there has its interior, on its left, to the south."""
    a = np.concatenate([o.q for o in outlines]).astype(np.float64) / SCALE
    b = np.concatenate([np.roll(o.q, -1, axis=0)
                        for o in outlines]).astype(np.float64) / SCALE
    code = np.concatenate([np.full(len(o.q), o.code) for o in outlines])
    la, lb = np.arctan2(a[:, 0], a[:, 2]), np.arctan2(b[:, 0], b[:, 2])
    lo_, hi_ = np.minimum(la, lb), np.maximum(la, lb)
    wrap = hi_ - lo_ > math.pi
    order = np.argsort(lon)
    slon = lon[order]
    sums = np.zeros(len(lon), dtype=np.int64)
    # Each edge meets the meridians of the points whose longitude lies in
    # its span (for an edge across 180 degrees, outside it).
    for sel, inside in ((~wrap, True), (wrap, False)):
        e = np.nonzero(sel)[0]
        if inside:
            first = np.searchsorted(slon, lo_[e], "left")
            last = np.searchsorted(slon, hi_[e], "right")
            ranges = [(first, last)]
        else:
            ranges = [(np.zeros_like(e), np.searchsorted(slon, lo_[e], "right")),
                      (np.searchsorted(slon, hi_[e], "left"),
                       np.full(len(e), len(slon)))]
        for f, l in ranges:
            cnt = np.maximum(l - f, 0)
            ed = np.repeat(e, cnt)
            pt = order[np.repeat(f, cnt) + np.arange(cnt.sum())
                       - np.repeat(np.cumsum(cnt) - cnt, cnt)]
            m = np.column_stack((np.cos(lon[pt]), np.zeros(len(pt)),
                                 -np.sin(lon[pt])))
            ew = np.column_stack((np.sin(lon[pt]), np.zeros(len(pt)),
                                  np.cos(lon[pt])))
            sa = np.einsum("ij,ij->i", m, a[ed])
            sb = np.einsum("ij,ij->i", m, b[ed])
            ok = (sa > 0) != (sb > 0)
            t = sa / np.where(ok, sa - sb, 1.0)
            x = a[ed] + t[:, None] * (b[ed] - a[ed])
            xe = np.einsum("ij,ij->i", x, ew)
            north = np.arctan2(x[:, 1], xe) > lat[pt]
            ok &= (xe > 0) & north
            np.add.at(sums, pt[ok], np.where(sa[ok] > 0, 1, -1) * code[ed[ok]])
    return sums


def check_nesting(outlines, n=200000):
    """Islands lie in lakes and lakes in land: over an even lattice of the
    sphere every point is covered by a sum of surface codes of 0 (water)
    or 1 (land), never more or less."""
    golden = math.pi * (3 - math.sqrt(5.0))
    i = np.arange(n)
    lat = np.arcsin(1 - (i + 0.5) * 2 / n)
    lon = np.remainder(i * golden + math.pi, 2 * math.pi) - math.pi
    s = surface_sums(outlines, lat, lon)
    bad = np.nonzero((s != 0) & (s != 1))[0]
    if len(bad):
        k = bad[0]
        fail("surface sum %d at %.4f,%.4f (islands outside lakes?)"
             % (s[k], math.degrees(lat[k]), math.degrees(lon[k])))
    share = (s == 1).mean()
    if not 0.28 < share < 0.30:
        fail("land covers %.4f of the globe" % share)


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


# ------------------------------------------------------- levels of detail

CHUNK = 256     # points per chunk of a large outline
BUNDLE = 1024   # at most this many points in a bundle of small outlines

CAP = [("cap", "<f4", 4)]
BIG = np.dtype(CAP + [("first_chunk", "<i4"), ("chunks", "<i4"),
                      ("points", "<i4"), ("code", "<i4")])
CHUNKREC = np.dtype(CAP + [("first", "<i4", 3), ("last", "<i4", 3),
                           ("offset", "<u4"), ("points", "<i4")])
BUNDLEREC = np.dtype(CAP + [("first_cidx", "<i4"), ("outlines", "<i4"),
                            ("points", "<i4"), ("offset", "<u4")])
MAGIC = b"OVCOAST1"


def cap_of(q):
    """Bounding cap of integer points: a float32 centre and the float32
    cosine of a radius that holds every point's direction."""
    p = q.astype(np.float64)
    p /= np.linalg.norm(p, axis=1)[:, None]
    c = p.sum(axis=0)
    n = np.linalg.norm(c)
    if n < 1e-6 * len(p):
        return np.array([0, 0, 1, -1], dtype=np.float32)
    c32 = (c / n).astype(np.float32)
    cf = c32.astype(np.float64)
    cf /= np.linalg.norm(cf)
    cosr = float((p @ cf).min()) - 1e-7
    cos32 = np.float32(max(cosr, -1.0))
    if float(cos32) > cosr:
        cos32 = np.nextafter(cos32, np.float32(-2))
    return np.array([c32[0], c32[1], c32[2], max(cos32, np.float32(-1))],
                    dtype=np.float32)


def zigzag(v):
    v = np.asarray(v, dtype=np.int64)
    return ((v << 1) ^ (v >> 63)).astype(np.uint64)


def varints(v):
    """LEB128 bytes of unsigned values (7 bits a byte, low bits first)."""
    v = np.asarray(v, dtype=np.uint64)
    n = np.ones(len(v), dtype=np.int64)
    for k in range(1, 10):
        n += v >= (np.uint64(1) << np.uint64(7 * k))
    start = np.cumsum(n) - n
    out = np.zeros(int(n.sum()), dtype=np.uint8)
    for k in range(int(n.max()) if len(n) else 0):
        m = n > k
        byte = (v[m] >> np.uint64(7 * k)) & np.uint64(0x7F)
        more = (n[m] > k + 1).astype(np.uint64) << np.uint64(7)
        out[start[m] + k] = (byte | more).astype(np.uint8)
    return out, n


def write_levels(path, outlines, log):
    """The level file: a header, the records of the large outlines (cut in
    chunks of CHUNK points), of their chunks and of the bundles of small
    outlines, each with a bounding cap, then the points as LEB128
    zigzag deltas."""
    big = [o for o in outlines if len(o.q) > CHUNK]
    small = [o for o in outlines if len(o.q) <= CHUNK]

    def tile_key(o):
        p = o.q[0] / SCALE
        lat = math.degrees(math.asin(max(-1.0, min(1.0, p[1]))))
        lon = math.degrees(math.atan2(p[0], p[2]))
        return (math.floor(lat), math.floor(lon),
                math.floor(lat * 8), math.floor(lon * 8), tuple(o.q[0]))
    small.sort(key=tile_key)

    vals, counts = [], [0]   # the value stream, in pieces
    def put(a):
        a = np.asarray(a, dtype=np.uint64).ravel()
        vals.append(a)
        counts.append(counts[-1] + len(a))
        return counts[-2]    # index of the piece's first value

    bigs = np.zeros(len(big), dtype=BIG)
    chunks = []
    for bi, o in enumerate(big):
        q = o.q
        bigs[bi] = (cap_of(q), len(chunks), (len(q) + CHUNK - 1) // CHUNK,
                    len(q), o.code)
        for s0 in range(0, len(q), CHUNK):
            part = q[s0:s0 + CHUNK]
            first = put(zigzag(np.diff(part, axis=0)))
            chunks.append((cap_of(part), part[0], part[-1], first, len(part)))
    bundles = []
    cidx = len(big)
    i = 0
    while i < len(small):
        tile = tile_key(small[i])[:2]
        j, pts = i, 0
        while (j < len(small) and tile_key(small[j])[:2] == tile
               and (j == i or pts + len(small[j].q) <= BUNDLE)):
            pts += len(small[j].q)
            j += 1
        group = small[i:j]
        prev = np.zeros(3, dtype=np.int64)
        first = None
        for o in group:
            k = put([len(o.q), 1 if o.code > 0 else 0])
            first = k if first is None else first
            put(zigzag(np.vstack((o.q[:1] - prev, np.diff(o.q, axis=0)))))
            prev = o.q[0]
        bundles.append((cap_of(np.concatenate([o.q for o in group])), cidx,
                        len(group), pts, first))
        cidx += len(group)
        i = j

    data, nbytes = varints(np.concatenate(vals) if vals else [])
    byte_at = np.concatenate(([0], np.cumsum(nbytes)))
    crec = np.zeros(len(chunks), dtype=CHUNKREC)
    for k, (cap, f, l, first, n) in enumerate(chunks):
        crec[k] = (cap, f, l, byte_at[first], n)
    brec = np.zeros(len(bundles), dtype=BUNDLEREC)
    for k, (cap, c0, no, n, first) in enumerate(bundles):
        brec[k] = (cap, c0, no, n, byte_at[first])
    head = np.array([SCALE, len(outlines), len(big), len(chunks),
                     len(bundles), sum(len(o.q) for o in outlines),
                     len(data), 0], dtype="<i4")
    with open(path, "wb") as f:
        f.write(MAGIC)
        f.write(head.tobytes())
        f.write(bigs.tobytes())
        f.write(crec.tobytes())
        f.write(brec.tobytes())
        f.write(data.tobytes())
    log("%s: %d large outlines in %d chunks, %d small ones in %d bundles, "
        "%d bytes of points" % (path, len(big), len(chunks), len(small),
                                len(bundles), len(data)))


RESNAME = {"c": "crude", "l": "low", "i": "intermediate", "h": "high",
           "f": "full"}

# The levels of detail and the pixel sizes they serve. Level 0 is the
# built-in table of every whole globe (a pixel of 4 km or more); the finer
# levels come from the high resolution, their tolerance at most a pixel
# and their smallest feature about two pixels of their finest scale.
LEVELS = {
    0: dict(res="i", area="300", tol_km="8", river_lakes=False,
            scale=30000, cell=600, output="src/scan/coast_table.cpp"),
    1: dict(res="h", area="2", tol_km="1", river_lakes=True,
            scale=1000000, cell=1000, output="src/scan/coast_level1.bin"),
    2: dict(res="h", area="0.1", tol_km="0.25", river_lakes=True,
            scale=1000000, cell=300, output="src/scan/coast_level2.bin"),
    3: dict(res="h", area="0", tol_km="0", river_lakes=True,
            scale=1000000, cell=150, output="src/scan/coast_level3.bin"),
}


def main():
    global SCALE
    ap = argparse.ArgumentParser()
    ap.add_argument("--level", type=int, default=0, choices=sorted(LEVELS),
                    help="level of detail: its settings and output file")
    ap.add_argument("--res", choices=sorted(RESNAME))
    ap.add_argument("--area", help="smallest feature kept, km^2 (gmt coast -A)")
    ap.add_argument("--tol-km", help="Douglas-Peucker tolerance, km")
    ap.add_argument("--river-lakes", action="store_true", default=None,
                    help="keep the wide stretches of rivers among the lakes")
    ap.add_argument("-o", "--output")
    ap.add_argument("-v", "--verbose", action="store_true")
    args = ap.parse_args()
    preset = LEVELS[args.level]
    for k in ("res", "area", "tol_km", "river_lakes", "output"):
        if getattr(args, k) is None:
            setattr(args, k, preset[k])
    SCALE = preset["scale"]
    cell = preset["cell"]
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
            o.keep = douglas_peucker(v, tol) if tol > 0 else list(range(len(v)))
            outlines.append(o)
    settle(outlines, cell, log)
    check(outlines, cell, args.level == 0)
    # Largest first; ties by position so the order never depends on GMT's.
    outlines.sort(key=lambda o: (-round(left_area(o.q / SCALE), 12),
                                 tuple(o.q[0])))
    if args.level == 0:
        write_table(args.output, outlines, {
            "gshhg": gshhg_version(args.res), "gmt": gmt_version(),
            "resname": RESNAME[args.res], "area": args.area,
            "tol_km": args.tol_km, "river_lakes": args.river_lakes})
    else:
        write_levels(args.output, outlines, log)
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
