// A minimal LV2 host on Debian's lilv library: renders an audio file through one plug-in,
// or compares two files. It links none of the plug-in's code, so it sees the plug-in only
// as any LV2 host would.
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> uris;

LV2_URID mapUri (LV2_URID_Map_Handle, const char* uri)
{
    for (size_t i = 0; i < uris.size(); ++i)
        if (uris[i] == uri)
            return (LV2_URID) (i + 1);
    uris.emplace_back (uri);
    return (LV2_URID) uris.size();
}

const char* unmapUri (LV2_URID_Unmap_Handle, LV2_URID urid)
{
    return urid > 0 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

struct AudioFile
{
    int channels = 0, rate = 0;
    sf_count_t frames = 0;
    std::vector<float> interleaved;
};

bool readFile (const char* path, AudioFile& file)
{
    SF_INFO info {};
    SNDFILE* f = sf_open (path, SFM_READ, &info);
    if (f == nullptr)
        return false;
    file.channels = info.channels;
    file.rate = info.samplerate;
    file.frames = info.frames;
    file.interleaved.resize ((size_t) (info.frames * info.channels));
    sf_readf_float (f, file.interleaved.data(), info.frames);
    sf_close (f);
    return true;
}

int render (const char* uri, const char* inPath, const char* outPath, int blockSize)
{
    AudioFile in;
    if (! readFile (inPath, in))
    {
        std::fprintf (stderr, "cannot read %s\n", inPath);
        return 1;
    }

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all (world);
    LilvNode* uriNode = lilv_new_uri (world, uri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode);
    if (plugin == nullptr)
    {
        std::fprintf (stderr, "plug-in %s not found\n", uri);
        return 1;
    }

    LV2_URID_Map map { nullptr, mapUri };
    LV2_URID_Unmap unmap { nullptr, unmapUri };
    const int32_t maxBlock = blockSize, minBlock = 1;
    const float rate = (float) in.rate;
    const LV2_URID intType = mapUri (nullptr, LV2_ATOM__Int), floatType = mapUri (nullptr, LV2_ATOM__Float);
    LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, mapUri (nullptr, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, mapUri (nullptr, LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &minBlock },
        { LV2_OPTIONS_INSTANCE, 0, mapUri (nullptr, LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), intType, &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, mapUri (nullptr, LV2_PARAMETERS__sampleRate), sizeof (float), floatType, &rate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    LV2_Feature mapFeature { LV2_URID__map, &map };
    LV2_Feature unmapFeature { LV2_URID__unmap, &unmap };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[] = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    LilvInstance* instance = lilv_plugin_instantiate (plugin, in.rate, features);
    if (instance == nullptr)
    {
        std::fprintf (stderr, "instantiation failed\n");
        return 1;
    }

    LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
    LilvNode* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
    LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);

    const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
    std::vector<float> controls (numPorts, 0.0f);
    std::vector<std::vector<float>> audioIn, audioOut;
    std::vector<uint32_t> audioInPorts, audioOutPorts;
    alignas (8) static uint8_t atomIn[256], atomOut[65536];
    std::vector<float> defaults (numPorts, 0.0f);
    lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());

    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        const bool isInput = lilv_port_is_a (plugin, port, inputClass);
        if (lilv_port_is_a (plugin, port, audioClass))
        {
            (isInput ? audioInPorts : audioOutPorts).push_back (i);
        }
        else if (lilv_port_is_a (plugin, port, controlClass))
        {
            controls[i] = std::isnan (defaults[i]) ? 0.0f : defaults[i];
            lilv_instance_connect_port (instance, i, &controls[i]);
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            lilv_instance_connect_port (instance, i, isInput ? (void*) atomIn : (void*) atomOut);
        }
        else
        {
            lilv_instance_connect_port (instance, i, nullptr);
        }
    }

    const int pluginChannels = (int) audioInPorts.size();
    audioIn.assign (audioInPorts.size(), std::vector<float> ((size_t) blockSize));
    audioOut.assign (audioOutPorts.size(), std::vector<float> ((size_t) blockSize));
    for (size_t k = 0; k < audioInPorts.size(); ++k)
        lilv_instance_connect_port (instance, audioInPorts[k], audioIn[k].data());
    for (size_t k = 0; k < audioOutPorts.size(); ++k)
        lilv_instance_connect_port (instance, audioOutPorts[k], audioOut[k].data());

    if (pluginChannels != in.channels)
    {
        std::fprintf (stderr, "the plug-in has %d inputs, the file %d channels\n", pluginChannels, in.channels);
        return 1;
    }

    const LV2_URID sequenceType = mapUri (nullptr, LV2_ATOM__Sequence);
    const LV2_URID chunkType = mapUri (nullptr, LV2_ATOM__Chunk);
    lilv_instance_activate (instance);

    std::vector<float> out (in.interleaved.size());
    for (sf_count_t start = 0; start < in.frames; start += blockSize)
    {
        const int n = (int) std::min<sf_count_t> (blockSize, in.frames - start);
        auto* seqIn = reinterpret_cast<LV2_Atom_Sequence*> (atomIn);
        seqIn->atom.size = sizeof (LV2_Atom_Sequence_Body);
        seqIn->atom.type = sequenceType;
        seqIn->body.unit = 0;
        seqIn->body.pad = 0;
        auto* seqOut = reinterpret_cast<LV2_Atom*> (atomOut);
        seqOut->size = sizeof (atomOut) - sizeof (LV2_Atom);
        seqOut->type = chunkType;

        for (int ch = 0; ch < in.channels; ++ch)
            for (int i = 0; i < n; ++i)
                audioIn[(size_t) ch][(size_t) i] = in.interleaved[(size_t) ((start + i) * in.channels + ch)];

        lilv_instance_run (instance, (uint32_t) n);

        for (int ch = 0; ch < in.channels; ++ch)
            for (int i = 0; i < n; ++i)
                out[(size_t) ((start + i) * in.channels + ch)] = audioOut[(size_t) ch][(size_t) i];
    }

    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);

    SF_INFO info {};
    info.channels = in.channels;
    info.samplerate = in.rate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open (outPath, SFM_WRITE, &info);
    if (f == nullptr)
        return 1;
    sf_writef_float (f, out.data(), in.frames);
    sf_close (f);

    for (auto* node : { uriNode, audioClass, controlClass, atomClass, inputClass })
        lilv_node_free (node);
    lilv_world_free (world);
    return 0;
}

// Equal channel count and length, every sample within the tolerance, and not silent.
int compare (const char* a, const char* b, double tolerance)
{
    AudioFile fa, fb;
    if (! readFile (a, fa) || ! readFile (b, fb))
        return 1;
    if (fa.channels != fb.channels || fa.frames != fb.frames)
    {
        std::fprintf (stderr, "shape differs: %d x %ld against %d x %ld\n", fa.channels, (long) fa.frames, fb.channels, (long) fb.frames);
        return 1;
    }
    double worst = 0.0, peak = 0.0;
    for (size_t i = 0; i < fa.interleaved.size(); ++i)
    {
        worst = std::max (worst, (double) std::fabs (fa.interleaved[i] - fb.interleaved[i]));
        peak = std::max (peak, (double) std::fabs (fa.interleaved[i]));
    }
    std::printf ("largest difference %.3g, peak %.3g\n", worst, peak);
    return worst <= tolerance && peak > 1.0e-3 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 6 && std::strcmp (argv[1], "render") == 0)
        return render (argv[2], argv[3], argv[4], std::atoi (argv[5]));
    if (argc == 5 && std::strcmp (argv[1], "compare") == 0)
        return compare (argv[2], argv[3], std::atof (argv[4]));
    std::fprintf (stderr, "usage: %s render URI IN OUT BLOCK | compare A B TOLERANCE\n", argv[0]);
    return 2;
}
