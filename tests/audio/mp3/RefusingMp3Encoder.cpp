// An MP3 encoder component with LAME's interface that takes every setting
// and refuses every block of sound (as LAME does when it cannot go on: its
// result -1), for the tests of what a job tells when the encoder fails.
// Built as a loadable module and put where the program looks for the
// component.

#include <cstdlib>

namespace {

struct Encoder
{
    int channels = 2;
};

} // namespace

#define QUORIN_SETTING(name)                                                                                 \
    extern "C" int lame_set_##name(void*, int)                                                               \
    {                                                                                                        \
        return 0;                                                                                            \
    }                                                                                                        \
    extern "C" int lame_get_##name(void*)                                                                    \
    {                                                                                                        \
        return 0;                                                                                            \
    }

QUORIN_SETTING(mode)
QUORIN_SETTING(force_ms)
QUORIN_SETTING(error_protection)
QUORIN_SETTING(brate)
QUORIN_SETTING(quality)
QUORIN_SETTING(VBR)
QUORIN_SETTING(VBR_min_bitrate_kbps)
QUORIN_SETTING(VBR_max_bitrate_kbps)
QUORIN_SETTING(VBR_q)
QUORIN_SETTING(VBR_mean_bitrate_kbps)
QUORIN_SETTING(in_samplerate)
QUORIN_SETTING(out_samplerate)

extern "C" void* lame_init()
{
    return new Encoder;
}

extern "C" int lame_close(void* encoder)
{
    delete static_cast<Encoder*>(encoder);
    return 0;
}

extern "C" const char* get_lame_short_version()
{
    return "3.100";
}

extern "C" int lame_set_num_channels(void* encoder, int channels)
{
    static_cast<Encoder*>(encoder)->channels = channels;
    return 0;
}

extern "C" int lame_get_num_channels(void* encoder)
{
    return static_cast<Encoder*>(encoder)->channels;
}

extern "C" int lame_set_compression_ratio(void*, float)
{
    return 0;
}

extern "C" float lame_get_compression_ratio(void*)
{
    return 11.0f;
}

extern "C" int lame_init_params(void*)
{
    return 0;
}

extern "C" int lame_encode_flush(void*, unsigned char*, int)
{
    return 0;
}

extern "C" int lame_encode_buffer_interleaved_ieee_float(void*, const float*, int, unsigned char*, int)
{
    return -1;
}
