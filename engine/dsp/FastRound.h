#pragma once

#include <cmath>
#include <cstdint>

namespace corvane
{
// std::round (halves away from zero) to the bit, inline: a call to the C library's cost more
// than the bit crusher's own work per held sample. Below 2^23 in size the truncation and the
// remainder x - t are exact, so one comparison each way finds the halves; anything larger (and
// infinity, NaN) is already whole and passes through. The sign is kept, so -0.3 gives -0.
inline float roundHalfAway (float x) noexcept
{
    if (! (std::abs (x) < 8388608.0f))
        return x;
    const float t = (float) (std::int32_t) x;
    const float d = x - t;
    const float r = d >= 0.5f ? t + 1.0f : (d <= -0.5f ? t - 1.0f : t);
    return std::copysign (r, x);
}
} // namespace corvane
