#!/usr/bin/python3
"""Builds tests/data/sgp4/iss_track.txt: the ISS of tests/data/iss.tle at
several moments, propagated by Debian's python3-sgp4 (the oracle) and
turned into latitude, longitude and height by the same steps the program
takes: the Greenwich sidereal time of src/astro/sunpos.cpp at whole
seconds, then geodetic coordinates on the WGS-84 ellipsoid.

Usage: /usr/bin/python3 tools/satellites/make_track_table.py > tests/data/sgp4/iss_track.txt
"""
import calendar
import math
import sys

from sgp4.api import Satrec, WGS72

TLE = "tests/data/iss.tle"
# Moments around and away from the epoch (2018-01-20 21:33:14 UTC).
MOMENTS = [
    "2018-01-20 21:33:15", "2018-01-20 22:00:00", "2018-01-20 23:17:42",
    "2018-01-21 03:00:00", "2018-01-21 12:34:56", "2018-01-22 06:00:00",
    "2018-01-25 18:45:00", "2018-02-01 00:00:00", "2018-01-19 09:10:11",
]


def julian_date_0h(y, m, d):
    """Julian date at 0h of a Gregorian date."""
    return calendar.timegm((y, m, d, 0, 0, 0)) / 86400.0 + 2440587.5


def sidereal_hours(t):
    """The program's Greenwich sidereal time at Unix time t."""
    tm = __import__("time").gmtime(t)
    jd = julian_date_0h(tm.tm_year, tm.tm_mon, tm.tm_mday)
    cent = (jd - 2451545.0) / 36525.0
    t0 = math.fmod(6.697374558 + 2400.051336 * cent + 0.000025862 * cent * cent, 24.0)
    if t0 < 0:
        t0 += 24.0
    ut = (tm.tm_sec / 60.0 + tm.tm_min) / 60.0 + tm.tm_hour
    g = math.fmod(t0 + ut * 1.002737909, 24.0)
    return g + 24.0 if g < 0 else g


def geodetic(x, y, z):
    a = 6378.137
    f = 1 / 298.257223563
    e2 = f * (2 - f)
    p = math.hypot(x, y)
    lon = math.degrees(math.atan2(y, x))
    phi = math.atan2(z, p * (1 - e2))
    for _ in range(20):
        n = a / math.sqrt(1 - e2 * math.sin(phi) ** 2)
        phi = math.atan2(z + n * e2 * math.sin(phi), p)
    n = a / math.sqrt(1 - e2 * math.sin(phi) ** 2)
    h = p / math.cos(phi) - n
    return math.degrees(phi), lon, h


def main():
    lines = open(TLE).read().splitlines()
    sat = Satrec.twoline2rv(lines[1], lines[2], WGS72)
    print("# unix_time latitude longitude height_km (python3-sgp4, %s)" % TLE)
    for text in MOMENTS:
        t = calendar.timegm(__import__("time").strptime(text, "%Y-%m-%d %H:%M:%S"))
        jd = t / 86400.0 + 2440587.5
        e, r, _ = sat.sgp4(math.floor(jd), jd - math.floor(jd))
        if e:
            sys.exit("error %d at %s" % (e, text))
        g = math.radians(sidereal_hours(t) * 15.0)
        x = math.cos(g) * r[0] + math.sin(g) * r[1]
        y = -math.sin(g) * r[0] + math.cos(g) * r[1]
        lat, lon, h = geodetic(x, y, r[2])
        print("%d %.6f %.6f %.4f" % (t, lat, lon, h))


main()
