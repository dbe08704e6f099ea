/*
 * Decodes one movie file with FFmpeg. Open keeps the best video stream when it has a usable size,
 * and the best audio stream when a resampler to stereo 16-bit can be built. It fails only when
 * neither stream is left. Next takes decoded output first from the video decoder and then from the
 * audio decoder, and reads one more packet only when neither has anything ready. Pictures are
 * scaled to BGRA, and sound is converted to interleaved stereo. Both carry times in seconds,
 * counted from the file's start time. The drained flags and demuxEnded_ carry the end-of-file
 * handshake between Next, ReadPacket and the two Receive methods.
 */
#include "movie/movie_source.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace movie {

struct MovieSource::Impl {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    double startTime = 0;  // seconds; subtracted from every timestamp

    // Each of these free calls accepts null, so a source that was only partly opened is released
    // as well.
    ~Impl() {
        sws_freeContext(scaler);
        swr_free(&resampler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        avformat_close_input(&format);
    }
};

namespace {

AVCodecContext* OpenDecoder(AVStream* stream) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return nullptr;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context) return nullptr;
    if (avcodec_parameters_to_context(context, stream->codecpar) < 0 ||
        avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
        return nullptr;
    }
    // Gives the decoder the stream's time base, from which it derives the frame timestamps.
    context->pkt_timebase = stream->time_base;
    return context;
}

// Seconds of a frame's best timestamp, or NaN when it has none.
double FrameSeconds(const AVFrame* frame, AVRational base, double start) {
    int64_t ts = frame->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) ts = frame->pts;
    if (ts == AV_NOPTS_VALUE) return NAN;
    // Example: with a time base of 1/90000, a timestamp of 900000 and a start of 0.5 s, the result
    // is 10 - 0.5 = 9.5 s.
    return double(ts) * av_q2d(base) - start;
}

}  // namespace

MovieSource::MovieSource() : impl_(std::make_unique<Impl>()) {}
MovieSource::~MovieSource() = default;

int32_t MovieSource::Open(const std::string& path, std::unique_ptr<MovieSource>* out) {
    out->reset();
    struct stat info {};
    // A missing, empty or non-regular path gives kFileNotFound before FFmpeg is involved.
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return kFileNotFound;
    // Silences FFmpeg's log for the whole process, not just for this file.
    av_log_set_level(AV_LOG_QUIET);

    std::unique_ptr<MovieSource> source(new MovieSource());
    Impl& s = *source->impl_;
    // An early return destroys source, whose Impl destructor frees whatever had been opened so
    // far.
    if (avformat_open_input(&s.format, path.c_str(), nullptr, nullptr) < 0) return kInvalidFileFormat;
    if (avformat_find_stream_info(s.format, nullptr) < 0) return kInvalidFileFormat;
    // start_time is in AV_TIME_BASE units, which are microseconds. For example, 1400000 makes
    // every timestamp 1.4 s earlier.
    if (s.format->start_time != AV_NOPTS_VALUE) s.startTime = double(s.format->start_time) / AV_TIME_BASE;

    int videoIndex = av_find_best_stream(s.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (videoIndex >= 0 && (s.video = OpenDecoder(s.format->streams[videoIndex]))) {
        // A stream without a size is dropped, and videoIndex_ stays -1.
        if (s.video->width <= 0 || s.video->height <= 0) {
            avcodec_free_context(&s.video);
        } else {
            source->videoIndex_ = videoIndex;
            // Each side is capped on its own, without keeping the aspect ratio. For example,
            // 4096x1080 becomes 2048x1080.
            source->outWidth_ = std::min<uint32_t>(uint32_t(s.video->width), kMaxPictureSide);
            source->outHeight_ = std::min<uint32_t>(uint32_t(s.video->height), kMaxPictureSide);
            AVRational rate = av_guess_frame_rate(s.format, s.format->streams[videoIndex], nullptr);
            // The frame duration is the inverse of the guessed frame rate, clamped to between 1 ms
            // and 1 s. For example, 25 fps gives 0.04 s. An unusable guess leaves the default.
            if (rate.num > 0 && rate.den > 0) source->frameDuration_ = std::clamp(av_q2d(av_inv_q(rate)), 0.001, 1.0);
        }
    }
    int audioIndex = av_find_best_stream(s.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audioIndex >= 0 && (s.audio = OpenDecoder(s.format->streams[audioIndex]))) {
        int rate = s.audio->sample_rate;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        // A rate outside 8 to 96 kHz is resampled to 44100 Hz. For example, 4000 Hz becomes 44100
        // Hz.
        source->outRate_ = (rate >= 8000 && rate <= 96000) ? uint32_t(rate) : 44100u;
        // On any failure the audio is dropped and outRate_ is reset, so HasAudio stays false and
        // the movie plays pictures only.
        if (rate <= 0 || s.audio->ch_layout.nb_channels <= 0 ||
            swr_alloc_set_opts2(&s.resampler, &stereo, AV_SAMPLE_FMT_S16, int(source->outRate_),
                                &s.audio->ch_layout, s.audio->sample_fmt, rate, 0, nullptr) < 0 ||
            swr_init(s.resampler) < 0) {
            swr_free(&s.resampler);
            avcodec_free_context(&s.audio);
            source->outRate_ = 0;
        } else {
            source->audioIndex_ = audioIndex;
        }
    }
    if (!source->HasVideo() && !source->HasAudio()) return kUnsupportedStream;

    s.frame = av_frame_alloc();
    s.packet = av_packet_alloc();
    if (!s.frame || !s.packet) return kOutOfMemory;
    // A stream that is absent counts as already drained, so Next can reach End with only one
    // stream.
    source->videoDrained_ = !source->HasVideo();
    source->audioDrained_ = !source->HasAudio();
    *out = std::move(source);
    return kOk;
}

MovieSource::Output MovieSource::Next(VideoFrame* video, AudioChunk* audio) {
    for (;;) {
        // Output that is already decoded is taken before more is read. End comes only after both
        // decoders are drained.
        if (!videoDrained_ && ReceiveVideo(video)) return Output::Video;
        if (!audioDrained_ && ReceiveAudio(audio)) return Output::Audio;
        if (videoDrained_ && audioDrained_) return Output::End;
        ReadPacket();
    }
}

// Feeds the next packet to its decoder; at the end of the file both decoders are flushed.
void MovieSource::ReadPacket() {
    Impl& s = *impl_;
    if (demuxEnded_) {  // decoders were flushed and gave nothing more
        videoDrained_ = audioDrained_ = true;
        return;
    }
    // At end of file, a null packet puts both decoders into draining. They then give back their
    // buffered frames, followed by AVERROR_EOF.
    if (av_read_frame(s.format, s.packet) < 0) {
        demuxEnded_ = true;
        if (s.video) avcodec_send_packet(s.video, nullptr);
        if (s.audio) avcodec_send_packet(s.audio, nullptr);
        return;
    }
    // Packets of other streams are dropped. Send errors are ignored, so a damaged packet is
    // skipped.
    if (s.packet->stream_index == videoIndex_) avcodec_send_packet(s.video, s.packet);
    else if (s.packet->stream_index == audioIndex_) avcodec_send_packet(s.audio, s.packet);
    av_packet_unref(s.packet);
}

bool MovieSource::ReceiveVideo(VideoFrame* out) {
    Impl& s = *impl_;
    int r = avcodec_receive_frame(s.video, s.frame);
    // EOF marks the stream drained. Any other error except EAGAIN drains it only once the demuxer
    // has ended, so a decode error mid-file moves on to the next packet.
    if (r == AVERROR_EOF) videoDrained_ = true;
    if (r < 0) {
        if (r != AVERROR(EAGAIN)) videoDrained_ = videoDrained_ || demuxEnded_;
        return false;
    }
    AVFrame* f = s.frame;
    bool usable = f->width > 0 && f->height > 0;
    if (usable) {
        // The cached context is reused while the source size and format stay the same, and rebuilt
        // when a frame changes them.
        s.scaler = sws_getCachedContext(s.scaler, f->width, f->height, AVPixelFormat(f->format), int(outWidth_),
                                        int(outHeight_), AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        usable = s.scaler != nullptr;
    }
    if (usable) {
        out->width = outWidth_;
        out->height = outHeight_;
        out->bgra.resize(size_t(outWidth_) * outHeight_ * 4);
        uint8_t* planes[4] = {out->bgra.data(), nullptr, nullptr, nullptr};
        int strides[4] = {int(outWidth_ * 4), 0, 0, 0};
        usable = sws_scale(s.scaler, f->data, f->linesize, 0, f->height, planes, strides) > 0;
    }
    double pts = FrameSeconds(f, s.format->streams[videoIndex_]->time_base, s.startTime);
    // A frame without a timestamp follows the previous one by one frame duration.
    if (std::isnan(pts)) pts = nextVideoPts_;
    // The frame is released before either return, so it is free for the next receive.
    av_frame_unref(f);
    if (!usable) return false;
    out->pts = pts;
    out->duration = frameDuration_;
    nextVideoPts_ = pts + frameDuration_;
    return true;
}

bool MovieSource::ReceiveAudio(AudioChunk* out) {
    Impl& s = *impl_;
    int r = avcodec_receive_frame(s.audio, s.frame);
    if (r == AVERROR_EOF) audioDrained_ = true;
    if (r < 0) {
        if (r != AVERROR(EAGAIN)) audioDrained_ = audioDrained_ || demuxEnded_;
        return false;
    }
    AVFrame* f = s.frame;
    double pts = FrameSeconds(f, s.format->streams[audioIndex_]->time_base, s.startTime);
    if (std::isnan(pts)) pts = nextAudioPts_;
    // An upper bound on the output, which includes samples still held in the resampler.
    int capacity = swr_get_out_samples(s.resampler, f->nb_samples);
    bool usable = capacity > 0;
    if (usable) {
        out->samples.resize(size_t(capacity) * kAudioChannels);
        uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(out->samples.data())};
        int produced = swr_convert(s.resampler, planes, capacity, const_cast<const uint8_t**>(f->extended_data),
                                   f->nb_samples);
        usable = produced > 0;
        // Shrunk to the frames that were actually produced.
        if (usable) out->samples.resize(size_t(produced) * kAudioChannels);
    }
    av_frame_unref(f);
    if (!usable) return false;
    out->pts = pts;
    // Sets the fallback time for the next chunk. For example, 1024 frames at 44100 Hz move it on
    // by about 0.0232 s.
    nextAudioPts_ = pts + double(out->samples.size() / kAudioChannels) / outRate_;
    return true;
}

}  // namespace movie
