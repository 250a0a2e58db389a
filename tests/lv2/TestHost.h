#pragma once

// What both small LV2 hosts share: a URID map of their own and failures that are counted, so
// one run reports every check that failed.
#include <lv2/urid/urid.h>

#include <cstdio>
#include <string>
#include <vector>

namespace lv2test
{
inline std::vector<std::string> uris;

inline LV2_URID mapUri (LV2_URID_Map_Handle, const char* uri)
{
    for (size_t i = 0; i < uris.size(); ++i)
        if (uris[i] == uri)
            return (LV2_URID) (i + 1);
    uris.emplace_back (uri);
    return (LV2_URID) uris.size();
}

inline const char* unmapUri (LV2_URID_Unmap_Handle, LV2_URID urid)
{
    return urid > 0 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

inline int failures = 0;

inline void expect (bool ok, const std::string& what)
{
    if (! ok)
    {
        std::fprintf (stderr, "FAIL: %s\n", what.c_str());
        ++failures;
    }
}
} // namespace lv2test
