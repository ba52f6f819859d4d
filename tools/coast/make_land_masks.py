#!/usr/bin/python3
"""Builds the reference land masks of tests/data/coast/ with GMT.

For each place and magnification, the 1024 x 1024 orthographic picture that
`orbvis -pos fixed,LAT,LON -mag MAG` draws, and a few Mercator maps
(`-proj merc`): every pixel centre is taken back to the globe and looked up in a `gmt grdlandmask` grid of the GSHHG high
shorelines (all features, lakes and river-lakes as water, islands in lakes
as land) whose nodes lie at most a third of a pixel apart. A mask is a PBM
(P4) of the picture, 1 for land, compressed with gzip; the files are the
same byte for byte from the same GMT and GSHHG.

Usage: make_land_masks.py [-j JOBS] [-o DIR] [NAME_MAG ...]
"""

import argparse
import concurrent.futures
import gzip
import math
import os
import subprocess
import sys
import tempfile

import numpy as np

SIZE = 1024
PLACES = {
    "norway": (61, 6),
    "aegean": (38, 24),
    "japan": (36, 138),
    "chesapeake": (38, -76),
    "great_lakes": (45, -83),
}
MAGS = (1, 4, 16, 64)
# Mercator maps: the whole world, and two close views.
MAPS = (("world", 0, 0, 1), ("norway", 61, 6, 16), ("aegean", 38, 24, 64))
EARTH_KM = 6371.0
DEG = math.pi / 180


def pixel_lonlat(lat0, lon0, mag, mercator=False):
    """Longitude and latitude (degrees) of every pixel centre on the globe
    or map, and the mask of those pixels, as the program's view rotation
    (no turn, no shift) and projection inverted; also the pixel's size in
    km at the centre of the view."""
    ppu = mag * SIZE / (2 * math.pi) if mercator else mag / 2 * SIZE * 0.99
    c = (np.arange(SIZE) + 0.5 - SIZE / 2) / ppu
    X = c[None, :].repeat(SIZE, 0)
    Y = -c[:, None].repeat(SIZE, 1)
    if mercator:
        on = np.abs(X) < math.pi
        phi = np.arctan(np.sinh(Y))
        X, Y, Z = np.cos(phi) * np.sin(X), np.sin(phi), np.cos(phi) * np.cos(X)
    else:
        rr = X * X + Y * Y
        on = rr < 1
        Z = np.sqrt(np.where(on, 1 - rr, 0))
    la, lo = lat0 * DEG, lon0 * DEG
    y = Y * math.cos(la) + Z * math.sin(la)
    z1 = -Y * math.sin(la) + Z * math.cos(la)
    x = X * math.cos(lo) + z1 * math.sin(lo)
    z = -X * math.sin(lo) + z1 * math.cos(lo)
    lat = np.degrees(np.arcsin(np.clip(y, -1, 1)))
    lon = np.degrees(np.arctan2(x, z))
    return lon, lat, on, EARTH_KM / ppu


def land_mask(lat0, lon0, mag, mercator=False):
    lon, lat, on, pixel_km = pixel_lonlat(lat0, lon0, mag, mercator)
    # A whole map's pixels shrink on the ground away from its equator: the
    # nodes are spaced for its pixels at 45 degrees (a sixth of a pixel at
    # the equator, two thirds of one at 75 degrees).
    if mercator and mag == 1:
        pixel_km *= math.cos(math.radians(45))
    # Increments in whole arc seconds, and bounds on their multiples, keep
    # GMT's grid exactly as asked.
    dlat_s = max(1, math.floor(pixel_km / 3 / (EARTH_KM * DEG) * 3600))
    lat_lo, lat_hi = lat[on].min() * 3600, lat[on].max() * 3600
    south = max(-90 * 3600, (math.floor(lat_lo / dlat_s) - 2) * dlat_s)
    north = min(90 * 3600, (math.ceil(lat_hi / dlat_s) + 2) * dlat_s)
    near_equator = 0.0 if south < 0 < north else min(abs(south), abs(north)) / 3600
    dlon_s = max(1, math.floor(dlat_s / max(math.cos(near_equator * DEG), 0.05)))
    span = lon[on].max() - lon[on].min()
    if span > 180 or north >= 89 * 3600 or south <= -89 * 3600:
        dlon_s = next(d for d in range(dlon_s, 0, -1) if (360 * 3600) % d == 0)
        west, east = -180 * 3600, 180 * 3600
    else:
        west = (math.floor(lon[on].min() * 3600 / dlon_s) - 2) * dlon_s
        east = (math.ceil(lon[on].max() * 3600 / dlon_s) + 2) * dlon_s
    if south % dlat_s or north % dlat_s:
        dlat_s = next(d for d in range(dlat_s, 0, -1)
                      if south % d == 0 and north % d == 0)
    with tempfile.TemporaryDirectory() as tmp:
        grd = os.path.join(tmp, "m.nc")
        xyz = os.path.join(tmp, "m.bin")
        subprocess.run(
            ["gmt", "grdlandmask",
             "-R%.12g/%.12g/%.12g/%.12g" % (west / 3600, east / 3600,
                                            south / 3600, north / 3600),
             "-I%ds/%ds" % (dlon_s, dlat_s), "-Dh", "-A0", "-N0/1/0/1/0",
             "-G" + grd], check=True)
        info = subprocess.run(["gmt", "grdinfo", "-C", grd], check=True,
                              capture_output=True, text=True).stdout.split()
        w, e, s, n = (float(v) for v in info[1:5])
        dx, dy = float(info[7]), float(info[8])
        nx, ny = int(info[9]), int(info[10])
        subprocess.run("gmt grd2xyz %s -ZTLc > %s" % (grd, xyz), shell=True,
                       check=True)
        grid = np.fromfile(xyz, dtype=np.int8).reshape(ny, nx)
    # Nearest node; rows of the grid run from the north down.
    lon_w = np.where(lon < w - dx / 2, lon + 360, lon)
    ix = np.clip(np.rint((lon_w - w) / dx).astype(np.int64), 0, nx - 1)
    iy = np.clip(np.rint((n - lat) / dy).astype(np.int64), 0, ny - 1)
    return on & (grid[iy, ix] == 1)


def write_pbm_gz(path, mask):
    bits = np.packbits(mask.astype(np.uint8), axis=1)
    body = b"P4\n%d %d\n" % (SIZE, SIZE) + bits.tobytes()
    with open(path, "wb") as f:
        f.write(gzip.compress(body, compresslevel=9, mtime=0))


def one(name, mag, outdir):
    mercator = name.endswith("_merc")
    if mercator:
        lat, lon = next((la, lo) for n, la, lo, m in MAPS
                        if n + "_merc" == name and m == mag)
    else:
        lat, lon = PLACES[name]
    mask = land_mask(lat, lon, mag, mercator)
    path = os.path.join(outdir, "%s_%d.pbm.gz" % (name, mag))
    write_pbm_gz(path, mask)
    return "%s: land %.4f" % (path, mask.mean())


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("-j", "--jobs", type=int, default=4)
    ap.add_argument("-o", "--outdir", default="tests/data/coast")
    ap.add_argument("cases", nargs="*",
                    help="NAME_MAG, e.g. norway_16 or norway_merc_16")
    args = ap.parse_args()
    cases = [(n, m) for n in PLACES for m in MAGS]
    cases += [(n + "_merc", m) for n, _, _, m in MAPS]
    if args.cases:
        cases = [(c.rsplit("_", 1)[0], int(c.rsplit("_", 1)[1]))
                 for c in args.cases]
    os.makedirs(args.outdir, exist_ok=True)
    with concurrent.futures.ProcessPoolExecutor(args.jobs) as ex:
        for line in ex.map(one, *zip(*cases), [args.outdir] * len(cases)):
            print(line, file=sys.stderr)


if __name__ == "__main__":
    main()
