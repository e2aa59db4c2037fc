// libwebrtc links a dozen libraries that only a meeting or a call uses: D-Bus through GIO (the
// screen-cast portal), SRTP with NSS, TLS for DTLS, VP8/VP9, JPEG, X11 capture extensions and the
// simple PulseAudio API. Linked directly, every start of the program maps and relocates them and
// their own dependencies (about twenty libraries, 2-3 MB of memory). Each function listed here is
// instead a stub in this program that opens its library on the first call, looks the function up
// and jumps to it; later calls jump straight through the stored address. The stubs forward the
// caller's registers untouched, so they fit any signature. These libraries are installed with the
// program: one that cannot be opened is a broken installation, and the program stops with its name.
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

// The libraries, then every function libwebrtc calls in them (read off the linked program with
// nm). A function missing here is still found in its library at link time, which then loads at
// start again: check `readelf -d quenlo` after upgrading libwebrtc.
#define QUENLO_LAZY_LIBRARIES(X) \
    X(gio, "libgio-2.0.so.0") \
    X(gobject, "libgobject-2.0.so.0") \
    X(srtp, "libsrtp2.so.1") \
    X(xtst, "libXtst.so.6") \
    X(xcomposite, "libXcomposite.so.1") \
    X(xdamage, "libXdamage.so.1") \
    X(xrandr, "libXrandr.so.2") \
    X(xext, "libXext.so.6") \
    X(jpeg, "libjpeg.so.62") \
    X(pulse_simple, "libpulse-simple.so.0") \
    X(vpx, "libvpx.so.7") \
    X(ssl, "libssl.so.3")

#define QUENLO_LAZY_SYMBOLS(X) \
    X(gio, g_cancellable_cancel) \
    X(gio, g_cancellable_new) \
    X(gio, g_dbus_connection_get_unique_name) \
    X(gio, g_dbus_connection_send_message) \
    X(gio, g_dbus_connection_signal_subscribe) \
    X(gio, g_dbus_connection_signal_unsubscribe) \
    X(gio, g_dbus_message_new_method_call) \
    X(gio, g_dbus_proxy_call) \
    X(gio, g_dbus_proxy_call_finish) \
    X(gio, g_dbus_proxy_call_with_unix_fd_list) \
    X(gio, g_dbus_proxy_call_with_unix_fd_list_finish) \
    X(gio, g_dbus_proxy_get_cached_property) \
    X(gio, g_dbus_proxy_get_connection) \
    X(gio, g_dbus_proxy_new_finish) \
    X(gio, g_dbus_proxy_new_for_bus) \
    X(gio, g_io_error_quark) \
    X(gio, g_unix_fd_list_get) \
    X(gobject, g_object_unref) \
    X(srtp, srtp_create) \
    X(srtp, srtp_crypto_policy_set_from_profile_for_rtcp) \
    X(srtp, srtp_crypto_policy_set_from_profile_for_rtp) \
    X(srtp, srtp_dealloc) \
    X(srtp, srtp_get_user_data) \
    X(srtp, srtp_init) \
    X(srtp, srtp_install_event_handler) \
    X(srtp, srtp_protect) \
    X(srtp, srtp_protect_rtcp) \
    X(srtp, srtp_replace_auth_type) \
    X(srtp, srtp_set_user_data) \
    X(srtp, srtp_shutdown) \
    X(srtp, srtp_unprotect) \
    X(srtp, srtp_unprotect_rtcp) \
    X(srtp, srtp_update) \
    X(xtst, XTestGrabControl) \
    X(xtst, XTestQueryExtension) \
    X(xcomposite, XCompositeQueryExtension) \
    X(xcomposite, XCompositeQueryVersion) \
    X(xcomposite, XCompositeRedirectWindow) \
    X(xdamage, XDamageCreate) \
    X(xdamage, XDamageDestroy) \
    X(xdamage, XDamageQueryExtension) \
    X(xdamage, XDamageSubtract) \
    X(xrandr, XRRFreeMonitors) \
    X(xrandr, XRRGetMonitors) \
    X(xrandr, XRRQueryExtension) \
    X(xrandr, XRRQueryVersion) \
    X(xrandr, XRRSelectInput) \
    X(xrandr, XRRUpdateConfiguration) \
    X(xext, XShmAttach) \
    X(xext, XShmCreateImage) \
    X(xext, XShmCreatePixmap) \
    X(xext, XShmGetImage) \
    X(xext, XShmPixmapFormat) \
    X(xext, XShmQueryVersion) \
    X(jpeg, jpeg_CreateDecompress) \
    X(jpeg, jpeg_abort_decompress) \
    X(jpeg, jpeg_destroy_decompress) \
    X(jpeg, jpeg_read_header) \
    X(jpeg, jpeg_read_raw_data) \
    X(jpeg, jpeg_resync_to_restart) \
    X(jpeg, jpeg_start_decompress) \
    X(jpeg, jpeg_std_error) \
    X(pulse_simple, pa_simple_drain) \
    X(pulse_simple, pa_simple_free) \
    X(pulse_simple, pa_simple_get_latency) \
    X(pulse_simple, pa_simple_new) \
    X(pulse_simple, pa_simple_read) \
    X(pulse_simple, pa_simple_write) \
    X(vpx, vpx_codec_control_) \
    X(vpx, vpx_codec_dec_init_ver) \
    X(vpx, vpx_codec_decode) \
    X(vpx, vpx_codec_destroy) \
    X(vpx, vpx_codec_enc_config_default) \
    X(vpx, vpx_codec_enc_config_set) \
    X(vpx, vpx_codec_enc_init_multi_ver) \
    X(vpx, vpx_codec_enc_init_ver) \
    X(vpx, vpx_codec_encode) \
    X(vpx, vpx_codec_err_to_string) \
    X(vpx, vpx_codec_error) \
    X(vpx, vpx_codec_error_detail) \
    X(vpx, vpx_codec_get_caps) \
    X(vpx, vpx_codec_get_cx_data) \
    X(vpx, vpx_codec_get_frame) \
    X(vpx, vpx_codec_set_frame_buffer_functions) \
    X(vpx, vpx_codec_vp8_cx) \
    X(vpx, vpx_codec_vp8_dx) \
    X(vpx, vpx_codec_vp9_cx) \
    X(vpx, vpx_codec_vp9_dx) \
    X(vpx, vpx_img_alloc) \
    X(vpx, vpx_img_free) \
    X(vpx, vpx_img_wrap) \
    X(ssl, DTLS_method) \
    X(ssl, OPENSSL_init_ssl) \
    X(ssl, SSL_CIPHER_get_id) \
    X(ssl, SSL_CTX_ctrl) \
    X(ssl, SSL_CTX_free) \
    X(ssl, SSL_CTX_get_cert_store) \
    X(ssl, SSL_CTX_new) \
    X(ssl, SSL_CTX_sess_set_new_cb) \
    X(ssl, SSL_CTX_set_cert_verify_callback) \
    X(ssl, SSL_CTX_set_cipher_list) \
    X(ssl, SSL_CTX_set_info_callback) \
    X(ssl, SSL_CTX_set_tlsext_use_srtp) \
    X(ssl, SSL_CTX_set_verify) \
    X(ssl, SSL_CTX_set_verify_depth) \
    X(ssl, SSL_CTX_up_ref) \
    X(ssl, SSL_CTX_use_PrivateKey) \
    X(ssl, SSL_CTX_use_certificate) \
    X(ssl, SSL_SESSION_free) \
    X(ssl, SSL_accept) \
    X(ssl, SSL_alert_desc_string_long) \
    X(ssl, SSL_alert_type_string_long) \
    X(ssl, SSL_connect) \
    X(ssl, SSL_ctrl) \
    X(ssl, SSL_export_keying_material) \
    X(ssl, SSL_free) \
    X(ssl, SSL_get1_peer_certificate) \
    X(ssl, SSL_get_current_cipher) \
    X(ssl, SSL_get_error) \
    X(ssl, SSL_get_ex_data) \
    X(ssl, SSL_get_ex_data_X509_STORE_CTX_idx) \
    X(ssl, SSL_get_selected_srtp_profile) \
    X(ssl, SSL_get_verify_result) \
    X(ssl, SSL_new) \
    X(ssl, SSL_pending) \
    X(ssl, SSL_read) \
    X(ssl, SSL_session_reused) \
    X(ssl, SSL_set_alpn_protos) \
    X(ssl, SSL_set_bio) \
    X(ssl, SSL_set_ex_data) \
    X(ssl, SSL_set_read_ahead) \
    X(ssl, SSL_set_session) \
    X(ssl, SSL_shutdown) \
    X(ssl, SSL_state_string_long) \
    X(ssl, SSL_version) \
    X(ssl, SSL_write) \
    X(ssl, TLS_method)

namespace {

enum class Library : int {
#define QUENLO_LIBRARY_ID(id, file) id,
    QUENLO_LAZY_LIBRARIES(QUENLO_LIBRARY_ID)
#undef QUENLO_LIBRARY_ID
};

constexpr const char* kLibraryFiles[] = {
#define QUENLO_LIBRARY_FILE(id, file) file,
    QUENLO_LAZY_LIBRARIES(QUENLO_LIBRARY_FILE)
#undef QUENLO_LIBRARY_FILE
};
constexpr int kLibraryCount = sizeof(kLibraryFiles) / sizeof(kLibraryFiles[0]);

// Opened without a lock: dlopen is thread-safe and gives every caller the same handle, and a
// library's own constructors may call back into a stub while it is being opened.
std::atomic<void*> gHandles[kLibraryCount];

void* libraryHandle(Library library) {
    const int index = static_cast<int>(library);
    void* handle = gHandles[index].load(std::memory_order_acquire);
    if (!handle) {
        handle = dlopen(kLibraryFiles[index], RTLD_NOW | RTLD_LOCAL);
        if (handle) gHandles[index].store(handle, std::memory_order_release);
    }
    return handle;
}

}  // namespace

// What a stub's first call hands the resolver.
struct QuenloLazyEntry {
    void** slot;
    Library library;
    const char* name;
};

extern "C" __attribute__((visibility("hidden"), used)) void* quenlo_lazy_resolve(const QuenloLazyEntry* entry) {
    void* handle = libraryHandle(entry->library);
    void* function = handle ? dlsym(handle, entry->name) : nullptr;
    if (!function) {
        std::fprintf(stderr, "[LiveKit] cannot load %s from %s: %s\n", entry->name,
                     kLibraryFiles[static_cast<int>(entry->library)], dlerror());
        std::abort();
    }
    __atomic_store_n(entry->slot, function, __ATOMIC_RELEASE);
    return function;
}

// The shared first-call path, entered with the caller's arguments still in their registers and
// %r11 pointing at the entry. The stack is 16-byte aligned at the call to the resolver: 8 off at
// entry (the return address), 7 pushes, then 128 bytes for the vector registers.
asm(R"(
    .text
    .p2align 4
    .type quenlo_lazy_common, @function
quenlo_lazy_common:
    pushq %rdi
    pushq %rsi
    pushq %rdx
    pushq %rcx
    pushq %r8
    pushq %r9
    pushq %rax
    subq $128, %rsp
    movdqu %xmm0, 0(%rsp)
    movdqu %xmm1, 16(%rsp)
    movdqu %xmm2, 32(%rsp)
    movdqu %xmm3, 48(%rsp)
    movdqu %xmm4, 64(%rsp)
    movdqu %xmm5, 80(%rsp)
    movdqu %xmm6, 96(%rsp)
    movdqu %xmm7, 112(%rsp)
    movq %r11, %rdi
    call quenlo_lazy_resolve
    movq %rax, %r11
    movdqu 0(%rsp), %xmm0
    movdqu 16(%rsp), %xmm1
    movdqu 32(%rsp), %xmm2
    movdqu 48(%rsp), %xmm3
    movdqu 64(%rsp), %xmm4
    movdqu 80(%rsp), %xmm5
    movdqu 96(%rsp), %xmm6
    movdqu 112(%rsp), %xmm7
    addq $128, %rsp
    popq %rax
    popq %r9
    popq %r8
    popq %rcx
    popq %rdx
    popq %rsi
    popq %rdi
    jmp *%r11
    .size quenlo_lazy_common, .-quenlo_lazy_common
)");

// Per function: the stub under the function's own name, jumping through its slot; the first-call
// path that the slot starts at; the slot; and the entry naming the function.
#define QUENLO_LAZY_STUB(lib, fn)                                                            \
    extern "C" __attribute__((visibility("hidden"))) void quenlo_lazy_first_##fn();          \
    extern "C" {                                                                             \
    __attribute__((visibility("hidden"), used)) void* quenlo_lazy_slot_##fn =                \
        reinterpret_cast<void*>(&quenlo_lazy_first_##fn);                                   \
    __attribute__((visibility("hidden"))) extern const QuenloLazyEntry                       \
        quenlo_lazy_entry_##fn;                                                              \
    __attribute__((used)) const QuenloLazyEntry quenlo_lazy_entry_##fn = {&quenlo_lazy_slot_##fn, Library::lib, #fn}; \
    }                                                                                        \
    asm(".text\n"                                                                            \
        ".p2align 4\n"                                                                       \
        ".globl " #fn "\n"                                                                   \
        ".type " #fn ", @function\n" #fn ":\n"                                               \
        "    jmp *quenlo_lazy_slot_" #fn "(%rip)\n"                                          \
        ".size " #fn ", .-" #fn "\n"                                                         \
        ".globl quenlo_lazy_first_" #fn "\n"                                                 \
        ".hidden quenlo_lazy_first_" #fn "\n"                                                \
        ".type quenlo_lazy_first_" #fn ", @function\n"                                       \
        "quenlo_lazy_first_" #fn ":\n"                                                       \
        "    leaq quenlo_lazy_entry_" #fn "(%rip), %r11\n"                                   \
        "    jmp quenlo_lazy_common\n"                                                       \
        ".size quenlo_lazy_first_" #fn ", .-quenlo_lazy_first_" #fn "\n");

QUENLO_LAZY_SYMBOLS(QUENLO_LAZY_STUB)
#undef QUENLO_LAZY_STUB
