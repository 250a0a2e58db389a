// The CLAP entry point: one library, two plug-ins (stereo and mono).
#include "clap/ClapPlugin.h"

#include <cstring>

namespace corvane::clap
{
namespace
{
// Rejects a null argument, an incompatible CLAP version or an unknown id before anything is
// allocated, so a null result leaves nothing to free.
const clap_plugin_t* createPlugin (const clap_plugin_factory_t*, const clap_host_t* host, const char* id)
{
    if (host == nullptr || id == nullptr || ! clap_version_is_compatible (host->clap_version))
        return nullptr;
    int channels = 0;
    if (std::strcmp (id, stereoId) == 0)
        channels = 2;
    else if (std::strcmp (id, monoId) == 0)
        channels = 1;
    else
        return nullptr;
    // The plain new is matched by the plug-in's destroy callback, which deletes the Plugin.
    return (new Plugin (host, channels))->clapPlugin();
}

// The count and the index mapping must agree: 0 gives stereo, 1 gives mono and 2 or more gives
// null.
const clap_plugin_factory_t factory {
    [] (const clap_plugin_factory_t*) -> uint32_t { return 2; },
    [] (const clap_plugin_factory_t*, uint32_t index) -> const clap_plugin_descriptor_t*
    { return index == 0 ? &descriptor (2) : index == 1 ? &descriptor (1) : nullptr; },
    createPlugin
};
} // namespace
} // namespace corvane::clap

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry {
    CLAP_VERSION_INIT,
    [] (const char*) { return true; },
    [] () {},
    [] (const char* id) -> const void* { return std::strcmp (id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &corvane::clap::factory : nullptr; }
};
