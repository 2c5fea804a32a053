/*
 * Lets code call FFmpeg by its usual names without linking it. Each name defined below expands to
 * an expression that yields a pointer of the function's own type, fetched through
 * kit::av::function from the library given beside it. The order matters: the FFmpeg headers come
 * first, as a declaration read after the macros would have its name replaced and fail to compile.
 * A name with no entry here stays an ordinary reference that the linker has to resolve.
 */
#pragma once
// FFmpeg for kit/media, loaded when first used: the program does not link it, as it would load
// it and the hundred-odd libraries it needs at every start (half a cold start's loading). The
// headers are included here, before the names below, which then stand for the function loaded
// with its library on first use (once per place it is called from).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace kit::av {

// The values are used as array indexes from 0, so they must stay consecutive; a new one also needs
// a file name in fileOf and a larger kLibraries.
enum class Library { Format, Codec, Util, Scale, Resample };

// The function `name` of the library, which is loaded (with what it needs) the first time. A
// library or function that is not there ends the program with a message: it is a dependency the
// build found.
void* function(Library library, const char* name);

}  // namespace kit::av

// The lambda gives each place of use its own static pointer, and the language makes its first
// initialization thread-safe. decltype takes the type from the header's declaration, so arguments
// are checked as in a direct call. A name does not expand again inside its own expansion, so
// ::name still means the declared function, and #name gives the text to look up: av_frame_alloc
// asks Util for "av_frame_alloc". The result is a pointer value, so a name can be called or passed
// on, but & cannot be put before it.
#define QM_AV_FUNCTION(library, name)                                                          \
  ([]() {                                                                                       \
    static const auto loaded =                                                                  \
        reinterpret_cast<decltype(&::name)>(::kit::av::function(::kit::av::Library::library, #name)); \
    return loaded;                                                                              \
  }())

// The packet functions belong to libavcodec despite their general av_ prefix. The library named
// must have the function or depend on one that does, as dlsym on a handle searches that library
// and its dependencies.
#define av_packet_alloc QM_AV_FUNCTION(Codec, av_packet_alloc)
#define av_packet_free QM_AV_FUNCTION(Codec, av_packet_free)
#define av_packet_rescale_ts QM_AV_FUNCTION(Codec, av_packet_rescale_ts)
#define av_packet_unref QM_AV_FUNCTION(Codec, av_packet_unref)
#define avcodec_alloc_context3 QM_AV_FUNCTION(Codec, avcodec_alloc_context3)
#define avcodec_find_decoder QM_AV_FUNCTION(Codec, avcodec_find_decoder)
#define avcodec_find_encoder QM_AV_FUNCTION(Codec, avcodec_find_encoder)
#define avcodec_find_encoder_by_name QM_AV_FUNCTION(Codec, avcodec_find_encoder_by_name)
#define avcodec_flush_buffers QM_AV_FUNCTION(Codec, avcodec_flush_buffers)
#define avcodec_free_context QM_AV_FUNCTION(Codec, avcodec_free_context)
#define avcodec_open2 QM_AV_FUNCTION(Codec, avcodec_open2)
#define avcodec_parameters_copy QM_AV_FUNCTION(Codec, avcodec_parameters_copy)
#define avcodec_parameters_from_context QM_AV_FUNCTION(Codec, avcodec_parameters_from_context)
#define avcodec_parameters_to_context QM_AV_FUNCTION(Codec, avcodec_parameters_to_context)
#define avcodec_receive_frame QM_AV_FUNCTION(Codec, avcodec_receive_frame)
#define avcodec_receive_packet QM_AV_FUNCTION(Codec, avcodec_receive_packet)
#define avcodec_send_frame QM_AV_FUNCTION(Codec, avcodec_send_frame)
#define avcodec_send_packet QM_AV_FUNCTION(Codec, avcodec_send_packet)
// Asking Util for one of these, say av_read_frame, would abort at the first call, because
// libavutil does not depend on libavformat.
#define av_find_best_stream QM_AV_FUNCTION(Format, av_find_best_stream)
#define av_find_input_format QM_AV_FUNCTION(Format, av_find_input_format)
#define av_guess_frame_rate QM_AV_FUNCTION(Format, av_guess_frame_rate)
#define av_interleaved_write_frame QM_AV_FUNCTION(Format, av_interleaved_write_frame)
#define av_read_frame QM_AV_FUNCTION(Format, av_read_frame)
#define av_seek_frame QM_AV_FUNCTION(Format, av_seek_frame)
// An entry costs nothing until it is used: the header's declaration is needed only where the macro
// expands.
#define av_stream_get_side_data QM_AV_FUNCTION(Format, av_stream_get_side_data)
#define av_write_trailer QM_AV_FUNCTION(Format, av_write_trailer)
#define avformat_alloc_context QM_AV_FUNCTION(Format, avformat_alloc_context)
#define avformat_alloc_output_context2 QM_AV_FUNCTION(Format, avformat_alloc_output_context2)
#define avformat_close_input QM_AV_FUNCTION(Format, avformat_close_input)
#define avformat_find_stream_info QM_AV_FUNCTION(Format, avformat_find_stream_info)
#define avformat_free_context QM_AV_FUNCTION(Format, avformat_free_context)
#define avformat_new_stream QM_AV_FUNCTION(Format, avformat_new_stream)
#define avformat_open_input QM_AV_FUNCTION(Format, avformat_open_input)
#define avformat_write_header QM_AV_FUNCTION(Format, avformat_write_header)
#define avio_closep QM_AV_FUNCTION(Format, avio_closep)
#define avio_open QM_AV_FUNCTION(Format, avio_open)
// Inline helpers of the headers, such as av_q2d, have no symbol to look up and need no entry.
#define av_audio_fifo_alloc QM_AV_FUNCTION(Util, av_audio_fifo_alloc)
#define av_audio_fifo_free QM_AV_FUNCTION(Util, av_audio_fifo_free)
#define av_audio_fifo_read QM_AV_FUNCTION(Util, av_audio_fifo_read)
#define av_audio_fifo_size QM_AV_FUNCTION(Util, av_audio_fifo_size)
#define av_audio_fifo_write QM_AV_FUNCTION(Util, av_audio_fifo_write)
#define av_channel_layout_copy QM_AV_FUNCTION(Util, av_channel_layout_copy)
#define av_channel_layout_default QM_AV_FUNCTION(Util, av_channel_layout_default)
#define av_channel_layout_uninit QM_AV_FUNCTION(Util, av_channel_layout_uninit)
#define av_compare_ts QM_AV_FUNCTION(Util, av_compare_ts)
#define av_dict_free QM_AV_FUNCTION(Util, av_dict_free)
#define av_dict_set QM_AV_FUNCTION(Util, av_dict_set)
#define av_display_rotation_get QM_AV_FUNCTION(Util, av_display_rotation_get)
#define av_frame_alloc QM_AV_FUNCTION(Util, av_frame_alloc)
#define av_frame_free QM_AV_FUNCTION(Util, av_frame_free)
#define av_frame_get_buffer QM_AV_FUNCTION(Util, av_frame_get_buffer)
#define av_frame_make_writable QM_AV_FUNCTION(Util, av_frame_make_writable)
#define av_frame_move_ref QM_AV_FUNCTION(Util, av_frame_move_ref)
#define av_frame_unref QM_AV_FUNCTION(Util, av_frame_unref)
#define av_freep QM_AV_FUNCTION(Util, av_freep)
#define av_log_set_level QM_AV_FUNCTION(Util, av_log_set_level)
#define av_rescale_q QM_AV_FUNCTION(Util, av_rescale_q)
#define av_samples_alloc_array_and_samples QM_AV_FUNCTION(Util, av_samples_alloc_array_and_samples)
#define av_strdup QM_AV_FUNCTION(Util, av_strdup)
#define av_strerror QM_AV_FUNCTION(Util, av_strerror)
#define swr_alloc_set_opts2 QM_AV_FUNCTION(Resample, swr_alloc_set_opts2)
#define swr_close QM_AV_FUNCTION(Resample, swr_close)
#define swr_convert QM_AV_FUNCTION(Resample, swr_convert)
#define swr_free QM_AV_FUNCTION(Resample, swr_free)
#define swr_get_out_samples QM_AV_FUNCTION(Resample, swr_get_out_samples)
#define swr_init QM_AV_FUNCTION(Resample, swr_init)
// libswscale is opened by the first of these used; scaling pictures alone does not ask for
// libavformat or libavcodec.
#define sws_freeContext QM_AV_FUNCTION(Scale, sws_freeContext)
#define sws_getCachedContext QM_AV_FUNCTION(Scale, sws_getCachedContext)
#define sws_getCoefficients QM_AV_FUNCTION(Scale, sws_getCoefficients)
#define sws_getContext QM_AV_FUNCTION(Scale, sws_getContext)
#define sws_scale QM_AV_FUNCTION(Scale, sws_scale)
#define sws_setColorspaceDetails QM_AV_FUNCTION(Scale, sws_setColorspaceDetails)
