/*
 * Gives the program FFmpeg's functions under their own names, in one of two ways chosen at build
 * time. With KM_FFMPEG_LOADED_LATE a call lands on a small assembly entry that jumps through a
 * pointer slot; an empty slot leads through the lazy entry to km_ffmpeg_bind and
 * loadFFmpegLibraries, whose one-time load() opens the libraries, finds the listed functions and
 * then fills the slots. The one function list drives slots, entries and lookups, so the three
 * cannot drift apart. Without the macro FFmpeg is linked as usual, and loading comes down to
 * turning its log output off.
 */
#include "platform/av/ffmpeg/FFmpegLibraries.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/log.h>
#include <libavutil/version.h>
#include <libswresample/version.h>
#include <libswscale/version.h>
}

// Every FFmpeg function the backend calls. A call of one missing here fails the link, naming it.
#define KM_FFMPEG_FUNCTIONS(X) \
    X(av_audio_fifo_alloc) \
    X(av_audio_fifo_free) \
    X(av_audio_fifo_read) \
    X(av_audio_fifo_size) \
    X(av_audio_fifo_write) \
    X(av_buffer_pool_get) \
    X(av_buffer_pool_init) \
    X(av_buffer_pool_uninit) \
    X(av_buffer_unref) \
    X(av_channel_layout_compare) \
    X(av_channel_layout_copy) \
    X(av_channel_layout_default) \
    X(av_channel_layout_uninit) \
    X(av_d2q) \
    X(av_dict_free) \
    X(av_dict_set) \
    X(av_dict_set_int) \
    X(av_find_input_format) \
    X(av_frame_alloc) \
    X(av_frame_clone) \
    X(av_frame_free) \
    X(av_frame_get_buffer) \
    X(av_frame_make_writable) \
    X(av_frame_unref) \
    X(av_get_bits_per_sample) \
    X(av_image_fill_arrays) \
    X(av_image_get_buffer_size) \
    X(av_interleaved_write_frame) \
    X(av_log_set_level) \
    X(av_opt_set) \
    X(av_packet_alloc) \
    X(av_packet_clone) \
    X(av_packet_free) \
    X(av_packet_free_side_data) \
    X(av_packet_move_ref) \
    X(av_packet_rescale_ts) \
    X(av_packet_unref) \
    X(av_read_frame) \
    X(av_rescale_q) \
    X(av_seek_frame) \
    X(av_stream_get_side_data) \
    X(av_stream_new_side_data) \
    X(av_strerror) \
    X(av_write_trailer) \
    X(avcodec_alloc_context3) \
    X(avcodec_find_decoder) \
    X(avcodec_find_encoder) \
    X(avcodec_find_encoder_by_name) \
    X(avcodec_flush_buffers) \
    X(avcodec_free_context) \
    X(avcodec_get_name) \
    X(avcodec_open2) \
    X(avcodec_parameters_copy) \
    X(avcodec_parameters_from_context) \
    X(avcodec_parameters_to_context) \
    X(avcodec_receive_frame) \
    X(avcodec_receive_packet) \
    X(avcodec_send_frame) \
    X(avcodec_send_packet) \
    X(avformat_alloc_output_context2) \
    X(avformat_close_input) \
    X(avformat_find_stream_info) \
    X(avformat_free_context) \
    X(avformat_index_get_entries_count) \
    X(avformat_index_get_entry) \
    X(avformat_new_stream) \
    X(avformat_open_input) \
    X(avformat_write_header) \
    X(avio_closep) \
    X(avio_open) \
    X(swr_alloc_set_opts2) \
    X(swr_convert) \
    X(swr_free) \
    X(swr_get_out_samples) \
    X(swr_init) \
    X(sws_freeContext) \
    X(sws_getCachedContext) \
    X(sws_getCoefficients) \
    X(sws_scale) \
    X(sws_setColorspaceDetails)

#if defined(KM_FFMPEG_LOADED_LATE)

// Each function is an entry of ours under FFmpeg's name (the program links no FFmpeg library): it jumps through its
// slot, which holds FFmpeg's function once the libraries are loaded; while the slot is empty, the shared lazy entry
// saves the argument registers, loads the libraries and binds every slot, restores them and jumps on, so the call
// goes through as if FFmpeg had been there from the start.
extern "C" {
// One pointer per function, null until load() fills it. Hidden visibility lets the entry reach it
// by an address relative to %rip, with no detour through the dynamic linker's tables, and "used"
// keeps the compiler from dropping a symbol that assembly text names.
#define KM_FFMPEG_SLOT(name) __attribute__((visibility("hidden"), used)) void* km_ffmpeg_slot_##name = nullptr;
KM_FFMPEG_FUNCTIONS(KM_FFMPEG_SLOT)
#undef KM_FFMPEG_SLOT

// Called by the lazy entry: loads and binds, or ends the program with the reason.
__attribute__((visibility("hidden"), used)) void km_ffmpeg_bind() {
    // Runs with the stack aligned to 16 bytes, as the calling convention asks: the return address,
    // the saved %rbp, seven pushed registers and 136 bytes come to 8 + 8 + 56 + 136 = 208. A
    // change to what the lazy entry saves must keep that sum a multiple of 16.
    std::string error;
    if (!pf::loadFFmpegLibraries(&error)) {
        std::fprintf(stderr, "FFmpeg's libraries cannot be loaded: %s\n", error.c_str());
        // There is no value to return here that would suit every function the caller may have
        // meant, so a failed load cannot be reported as a failed call.
        std::abort();
    }
}
}

// Uses %rax alone, as it holds no argument for these functions. Both ways out are jumps, not
// calls, so the caller's return address and stack arguments stay where FFmpeg's function expects
// them and it returns straight to the caller. The numeric label can repeat in each expansion.
#define KM_FFMPEG_ENTRY(name)                                                                                         \
    asm(".text\n"                                                                                                     \
        ".globl " #name "\n"                                                                                          \
        ".type " #name ", @function\n" #name ":\n"                                                                    \
        "    endbr64\n"                                                                                               \
        "    movq km_ffmpeg_slot_" #name "(%rip), %rax\n"                                                             \
        "    testq %rax, %rax\n"                                                                                      \
        "    jz 1f\n"                                                                                                 \
        "    jmp *%rax\n"                                                                                             \
        "1:  leaq km_ffmpeg_slot_" #name "(%rip), %rax\n"                                                             \
        "    jmp km_ffmpeg_lazy_entry\n"                                                                              \
        ".size " #name ", .-" #name "\n");

// In: %rax the slot's address, the stack and argument registers as the caller left them (no FFmpeg function this
// backend calls takes variable arguments, so %al carries nothing).
asm(".text\n"
    ".type km_ffmpeg_lazy_entry, @function\n"
    "km_ffmpeg_lazy_entry:\n"
    "    pushq %rbp\n"
    "    movq %rsp, %rbp\n"
    "    pushq %rax\n"
    "    pushq %rdi\n"
    "    pushq %rsi\n"
    "    pushq %rdx\n"
    "    pushq %rcx\n"
    "    pushq %r8\n"
    "    pushq %r9\n"
    "    subq $136, %rsp\n"
    "    movdqu %xmm0, 0(%rsp)\n"
    "    movdqu %xmm1, 16(%rsp)\n"
    "    movdqu %xmm2, 32(%rsp)\n"
    "    movdqu %xmm3, 48(%rsp)\n"
    "    movdqu %xmm4, 64(%rsp)\n"
    "    movdqu %xmm5, 80(%rsp)\n"
    "    movdqu %xmm6, 96(%rsp)\n"
    "    movdqu %xmm7, 112(%rsp)\n"
    "    call km_ffmpeg_bind\n"
    "    movdqu 0(%rsp), %xmm0\n"
    "    movdqu 16(%rsp), %xmm1\n"
    "    movdqu 32(%rsp), %xmm2\n"
    "    movdqu 48(%rsp), %xmm3\n"
    "    movdqu 64(%rsp), %xmm4\n"
    "    movdqu 80(%rsp), %xmm5\n"
    "    movdqu 96(%rsp), %xmm6\n"
    "    movdqu 112(%rsp), %xmm7\n"
    "    addq $136, %rsp\n"
    "    popq %r9\n"
    "    popq %r8\n"
    "    popq %rcx\n"
    "    popq %rdx\n"
    "    popq %rsi\n"
    "    popq %rdi\n"
    "    popq %rax\n"
    "    movq (%rax), %rax\n"
    "    popq %rbp\n"
    "    jmp *%rax\n"
    ".size km_ffmpeg_lazy_entry, .-km_ffmpeg_lazy_entry\n");

KM_FFMPEG_FUNCTIONS(KM_FFMPEG_ENTRY)
#undef KM_FFMPEG_ENTRY

namespace pf {
namespace {

// The major version comes from the headers compiled against, since structure layouts may change
// between majors: "avutil" with major M gives "libavutil.so.M", and a library of another major is
// not picked up.
#define KM_FFMPEG_SONAME(library, major) "lib" library ".so." AV_STRINGIFY(major)

// The outcome of the single load, kept for the rest of the run; the error text means something
// only while ok is false.
struct Loaded {
    bool ok = false;
    std::string error;
};

// Returns at the first library or function that is missing, with the slots still empty. The
// handles are not closed, because the filled slots go on pointing into the libraries.
Loaded load() {
    Loaded loaded;
    std::vector<void*> handles;
    // In order of dependence: avutil, which the others use, comes first, and avformat, which uses
    // avcodec, last.
    for (const char* soname :
         {KM_FFMPEG_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR), KM_FFMPEG_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
          KM_FFMPEG_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR), KM_FFMPEG_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
          KM_FFMPEG_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR)}) {
        // RTLD_NOW resolves the library's symbols at once, so one that cannot be resolved fails
        // here with a reason instead of in a later call.
        void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            // dlerror() may return null; the library's name then stands in as the reason.
            const char* why = ::dlerror();
            loaded.error = why ? why : soname;
            return loaded;
        }
        handles.push_back(handle);
    }
    // Searches the opened handles and not the program's global scope, where the entries above bear
    // the same names: a slot bound to its own entry would jump to itself for ever.
    auto find = [&](const char* name) -> void* {
        for (void* handle : handles) {
            if (void* function = ::dlsym(handle, name)) {
                return function;
            }
        }
        return nullptr;
    };
    // Every function is found before any slot is filled: a call on another thread meanwhile waits for the whole.
    std::vector<std::pair<void**, void*>> bindings;
// Expands inside load(), so its return leaves load() itself, with an error such as "no function
// av_dict_set".
#define KM_FFMPEG_FIND(name)                                                                                          \
    if (void* function = find(#name)) {                                                                               \
        bindings.emplace_back(&km_ffmpeg_slot_##name, function);                                                      \
    } else {                                                                                                          \
        loaded.error = "no function " #name;                                                                          \
        return loaded;                                                                                                \
    }
    KM_FFMPEG_FUNCTIONS(KM_FFMPEG_FIND)
#undef KM_FFMPEG_FIND
    for (auto& [slot, function] : bindings) {
        // The release store publishes the loaded libraries along with the pointer, for threads
        // whose entry reads the slot without a lock. A thread that meets a slot not yet filled
        // takes the lazy entry and waits for load() to end.
        __atomic_store_n(slot, function, __ATOMIC_RELEASE);
    }
    // This call goes through a slot too, so it must follow the binding: with the slot empty it
    // would come back into loadFFmpegLibraries on the same thread while its static is still being
    // initialised.
    av_log_set_level(AV_LOG_QUIET);
    loaded.ok = true;
    return loaded;
}

} // namespace

// The static's initialisation runs load() once, and other threads that arrive meanwhile wait for
// it. A failure is kept as well: later calls get the same answer and reason without another
// attempt.
bool loadFFmpegLibraries(std::string* error) {
    static const Loaded loaded = load();
    if (!loaded.ok && error) {
        *error = loaded.error;
    }
    return loaded.ok;
}

// The result is dropped here; a failure stays in the static and reaches the next caller of
// loadFFmpegLibraries, or ends the program at the first FFmpeg call.
void preloadFFmpegLibraries() {
    std::thread([] { loadFFmpegLibraries(); }).detach();
}

} // namespace pf

#else

// Linked with FFmpeg at build time: loaded with the program.
namespace pf {

// The static makes the log call happen once, whichever thread comes first. The answer is true in
// this build, and the error string is left untouched.
bool loadFFmpegLibraries(std::string*) {
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    return quiet;
}

// Nothing is left to load ahead of time in this build.
void preloadFFmpegLibraries() {}

} // namespace pf

#endif
