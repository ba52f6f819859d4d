// Angle constants shared by the astronomy, the projections, the shading and
// the markers: pi and its multiples, and the degree conversions, written
// out as the exact doubles every module must agree on.
#pragma once

namespace orbvis {

inline constexpr double deg_to_rad = 0.017453292519943295;
inline constexpr double rad_to_deg = 57.29577951308232;
inline constexpr double two_pi = 6.283185307179586;
inline constexpr double pi = 3.141592653589793;
inline constexpr double quarter_pi = 0.7853981633974483;

}  // namespace orbvis
