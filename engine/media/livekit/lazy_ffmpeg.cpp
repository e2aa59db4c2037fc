// libwebrtc decodes H.264 with FFmpeg, and linking libavcodec directly makes every start of the
// program map it and its ~70 codec libraries, though most runs never receive H.264. These are the
// only FFmpeg functions libwebrtc calls; each opens the library on first use (on a decoder thread)
// and forwards to it. Without the library, opening a decoder fails and the call goes on without
// that codec.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>

namespace {

#define QUENLO_STRINGIFY_(x) #x
#define QUENLO_STRINGIFY(x) QUENLO_STRINGIFY_(x)
constexpr const char* kAvcodecLibrary = "libavcodec.so." QUENLO_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
constexpr const char* kAvutilLibrary = "libavutil.so." QUENLO_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);

void* openLibrary(const char* name) {
    void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!handle) std::fprintf(stderr, "[LiveKit] %s is not available: %s\n", name, dlerror());
    return handle;
}

void* avcodecHandle() {
    static void* const handle = openLibrary(kAvcodecLibrary);
    return handle;
}

void* avutilHandle() {
    static void* const handle = openLibrary(kAvutilLibrary);
    return handle;
}

template <typename Fn>
Fn resolve(void* handle, const char* name) {
    return handle ? reinterpret_cast<Fn>(dlsym(handle, name)) : nullptr;
}

}  // namespace

// Each forwarder resolves its function once; |fallback| is what a missing library yields.
#define QUENLO_FORWARD(handle, ret, name, params, args, fallback)                     \
    ret name params {                                                                 \
        using Fn = ret(*) params;                                                     \
        static const Fn fn = resolve<Fn>(handle(), #name);                            \
        if (!fn) return fallback;                                                     \
        return fn args;                                                               \
    }

extern "C" {

QUENLO_FORWARD(avcodecHandle, const AVCodec*, avcodec_find_decoder, (enum AVCodecID id), (id), nullptr)
QUENLO_FORWARD(avcodecHandle, AVCodecContext*, avcodec_alloc_context3, (const AVCodec* codec), (codec), nullptr)
QUENLO_FORWARD(avcodecHandle, void, avcodec_free_context, (AVCodecContext** avctx), (avctx), void())
QUENLO_FORWARD(avcodecHandle, int, avcodec_open2,
               (AVCodecContext* avctx, const AVCodec* codec, AVDictionary** options),
               (avctx, codec, options), AVERROR(ENOSYS))
QUENLO_FORWARD(avcodecHandle, int, avcodec_send_packet, (AVCodecContext* avctx, const AVPacket* avpkt),
               (avctx, avpkt), AVERROR(ENOSYS))
QUENLO_FORWARD(avcodecHandle, int, avcodec_receive_frame, (AVCodecContext* avctx, AVFrame* frame),
               (avctx, frame), AVERROR(ENOSYS))
QUENLO_FORWARD(avcodecHandle, void, avcodec_align_dimensions, (AVCodecContext* s, int* width, int* height),
               (s, width, height), void())
QUENLO_FORWARD(avcodecHandle, AVPacket*, av_packet_alloc, (void), (), nullptr)
QUENLO_FORWARD(avcodecHandle, void, av_packet_free, (AVPacket** pkt), (pkt), void())

QUENLO_FORWARD(avutilHandle, AVFrame*, av_frame_alloc, (void), (), nullptr)
QUENLO_FORWARD(avutilHandle, void, av_frame_free, (AVFrame** frame), (frame), void())
QUENLO_FORWARD(avutilHandle, void, av_frame_unref, (AVFrame* frame), (frame), void())
QUENLO_FORWARD(avutilHandle, AVBufferRef*, av_buffer_create,
               (uint8_t* data, size_t size, void (*free)(void* opaque, uint8_t* data), void* opaque, int flags),
               (data, size, free, opaque, flags), nullptr)
QUENLO_FORWARD(avutilHandle, void*, av_buffer_get_opaque, (const AVBufferRef* buf), (buf), nullptr)
QUENLO_FORWARD(avutilHandle, int, av_image_check_size,
               (unsigned int w, unsigned int h, int log_offset, void* log_ctx), (w, h, log_offset, log_ctx),
               AVERROR(ENOSYS))

}  // extern "C"
