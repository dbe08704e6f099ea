/*
 * Decodes Ogg Speex by layering a libogg reader under a codec. BSndFileOgg feeds raw pieces from
 * the shared source into a sync state, pulls pages only for the logical stream chosen from the
 * first page, and hands packets to the subclass through ReadPacket. ParseHeader must run first: it
 * resets codec and Ogg state, restarts from byte 0 and calls OpenCodec. Rewind repeats the restart
 * and lets RewindCodec skip the header packets again. BSndFileOggSpeex turns each packet into
 * frames of float samples, buffers one frame and converts it to 16-bit values as Read asks for
 * them.
 */
#include "audio/bsnd_file_ogg.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Size of each raw read handed to the sync layer; a page larger than this is gathered over several
// turns of ReadPage's loop.
constexpr int kPieceBytes = 4096;
// Upper bound accepted for a Speex header's frames per packet.
constexpr int kMaxFramesPerPacket = 64;
}  // namespace

BSndFileOgg::~BSndFileOgg() { ClearOgg(); }

// Clears only the libogg states that were initialised, so it can run twice or before any
// ParseHeader.
void BSndFileOgg::ClearOgg() {
    if (m_streamInit) ogg_stream_clear(&m_stream);
    if (m_syncInit) ogg_sync_clear(&m_sync);
    m_streamInit = m_syncInit = false;
    m_eof = false;
}

// pageout answers 1 for a page, 0 when it needs more bytes and a negative value after skipping
// junk; only on 0 is a new piece read. Once a read gives no bytes m_eof stops further reads, but
// pages still buffered keep coming out until none is left.
bool BSndFileOgg::ReadPage(ogg_page* page) {
    for (;;) {
        int r = ogg_sync_pageout(&m_sync, page);
        if (r == 1) return true;
        if (r < 0) continue;  // skipped bytes while regaining sync
        if (m_eof) return false;
        char* buffer = ogg_sync_buffer(&m_sync, kPieceBytes);
        if (!buffer) return false;
        int got = ReadRaw(buffer, kPieceBytes);
        ogg_sync_wrote(&m_sync, got);
        if (got <= 0) m_eof = true;
    }
}

// Loops until a whole packet is assembled, feeding one more page each time the stream state runs
// dry; answers false only when no page is left.
bool BSndFileOgg::ReadPacket(ogg_packet* packet) {
    for (;;) {
        int r = ogg_stream_packetout(&m_stream, packet);
        if (r == 1) return true;
        if (r < 0) continue;  // a gap in the data: take what follows
        ogg_page page;
        if (!ReadPage(&page)) return false;
        ogg_stream_pagein(&m_stream, &page);  // pages of other streams are refused there
    }
}

// Binds the stream state to the serial number of the first page, so packets of any other
// interleaved logical stream are never decoded.
bool BSndFileOgg::StartStream() {
    ogg_sync_init(&m_sync);
    m_syncInit = true;
    m_eof = false;
    ogg_page page;
    if (!ReadPage(&page)) return false;
    ogg_stream_init(&m_stream, ogg_page_serialno(&page));
    m_streamInit = true;
    return ogg_stream_pagein(&m_stream, &page) == 0;
}

bool BSndFileOgg::ParseHeader() {
    // Codec state is released before the Ogg state it reads from; a repeated ParseHeader starts
    // from scratch.
    CloseCodec();
    ClearOgg();
    if (!SeekRaw(0, SEEK_SET) || !StartStream()) return false;
    return OpenCodec();
}

void BSndFileOgg::Rewind() {
    // Without a parsed stream there is nothing to restart.
    if (!m_syncInit) return;
    ClearOgg();
    if (!SeekRaw(0, SEEK_SET) || !StartStream()) return;
    RewindCodec();
}

void BSndFileOgg::Close() {
    CloseCodec();
    ClearOgg();
    BSndFile::Close();
}

// ---------------------------------------------------------------------------------------------

BSndFileOggSpeex::~BSndFileOggSpeex() { BSndFileOggSpeex::CloseCodec(); }

bool BSndFileOggSpeex::OpenCodec() {
    ogg_packet packet;
    if (!ReadPacket(&packet)) return false;
    SpeexHeader* header = speex_packet_to_header(reinterpret_cast<char*>(packet.packet), int(packet.bytes));
    if (!header) return false;
    // Accepts only mono streams of a known mode with a positive rate and 0 to 64 frames per
    // packet; 0 frames per packet is taken as 1 below.
    bool usable = header->speex_version_id < 2 && header->mode >= 0 && header->mode < SPEEX_NB_MODES &&
                  header->nb_channels == 1 && header->rate > 0 && header->frames_per_packet >= 0 &&
                  header->frames_per_packet <= kMaxFramesPerPacket && header->extra_headers >= 0;
    const SpeexMode* mode = usable ? speex_lib_get_mode(header->mode) : nullptr;
    if (!mode || mode->bitstream_version != header->mode_bitstream_version) usable = false;
    int rate = header->rate;
    int framesPerPacket = std::max(1, int(header->frames_per_packet));
    int extraHeaders = header->extra_headers;
    // The library allocated the header; its values are copied out first so it is freed before any
    // early return.
    speex_header_free(header);
    if (!usable) return false;

    m_mode = mode;
    m_rate = rate;
    // The frame size is asked from the decoder itself, so it is only known after creation; zero or
    // less rejects the stream.
    if (!CreateSpeexDecoder() || m_frameSize <= 0) return false;
    speex_bits_init(&m_bits);
    m_bitsInit = true;
    m_framesPerPacket = framesPerPacket;
    m_frame.assign(size_t(m_frameSize), 0.0f);
    m_format.rate = rate;
    m_format.is16bit = 1;
    m_format.stereo = 0;

    // The header, the comment and the announced extra headers; then count the sound packets.
    m_headerPackets = 2 + extraHeaders;
    // Starts at 1 because the first header packet is already consumed; a stream that ends early
    // just leaves no packets to count.
    for (int i = 1; i < m_headerPackets; ++i)
        if (!ReadPacket(&packet)) break;
    int64_t packets = 0;
    while (ReadPacket(&packet)) ++packets;
    // Every packet counts as framesPerPacket full frames, e.g. 100 packets with 1 frame of 320
    // samples give 32000 frames; capped at 0x3FFFFFFF.
    int64_t length = packets * m_framesPerPacket * m_frameSize;
    m_lengthFrames = int(std::min<int64_t>(length, 0x3FFFFFFF));
    // Counting read the stream to its end; Rewind restarts it and skips the header packets again.
    Rewind();
    return true;
}

void BSndFileOggSpeex::RewindCodec() {
    ogg_packet packet;
    for (int i = 0; i < m_headerPackets; ++i)
        if (!ReadPacket(&packet)) break;
    // A fresh decoder: the library's reset leaves some filter memory behind, and a rewound
    // stream must decode exactly as the first time.
    if (m_decoder) CreateSpeexDecoder();
    if (m_bitsInit) speex_bits_reset(&m_bits);
    // A position at the frame end and no frames left force the next read to load a fresh packet.
    m_framePosition = m_frameSize;
    m_framesLeftInPacket = 0;
}

bool BSndFileOggSpeex::CreateSpeexDecoder() {
    // Replacing any existing decoder lets RewindCodec call this again; perceptual enhancement is
    // on and the rate follows the header.
    if (m_decoder) speex_decoder_destroy(m_decoder);
    m_decoder = speex_decoder_init(static_cast<const SpeexMode*>(m_mode));
    if (!m_decoder) return false;
    int on = 1;
    int rate = m_rate;
    speex_decoder_ctl(m_decoder, SPEEX_SET_ENH, &on);
    speex_decoder_ctl(m_decoder, SPEEX_GET_FRAME_SIZE, &m_frameSize);
    speex_decoder_ctl(m_decoder, SPEEX_SET_SAMPLING_RATE, &rate);
    return true;
}

void BSndFileOggSpeex::CloseCodec() {
    if (m_decoder) speex_decoder_destroy(m_decoder);
    m_decoder = nullptr;
    if (m_bitsInit) speex_bits_destroy(&m_bits);
    m_bitsInit = false;
    m_frame.clear();
    m_frameSize = 0;
    m_framePosition = 0;
    m_framesLeftInPacket = 0;
    m_lengthFrames = 0;
}

bool BSndFileOggSpeex::DecodeFrame() {
    // A packet holds m_framesPerPacket frames read one after another from m_bits; only when they
    // are used up is the next packet loaded.
    if (m_framesLeftInPacket == 0) {
        ogg_packet packet;
        // Only the end of the packets stops decoding; damaged frames below still count as frames.
        if (!ReadPacket(&packet)) return false;
        speex_bits_read_from(&m_bits, reinterpret_cast<char*>(packet.packet), int(packet.bytes));
        m_framesLeftInPacket = m_framesPerPacket;
    }
    --m_framesLeftInPacket;
    int result = speex_decode(m_decoder, &m_bits, m_frame.data());
    if (result < 0 || speex_bits_remaining(&m_bits) < 0) {
        // A damaged or terminating frame plays as silence; the stream length stays.
        std::fill(m_frame.begin(), m_frame.end(), 0.0f);
    }
    m_framePosition = 0;
    return true;
}

int BSndFileOggSpeex::DecodeValues(void* buffer, int count) {
    if (!m_decoder || m_frameSize <= 0 || !buffer || count <= 0) return 0;
    int16_t* out = static_cast<int16_t*>(buffer);
    int done = 0;
    while (done < count) {
        // A frame carries over between Read calls through m_framePosition.
        if (m_framePosition >= m_frameSize && !DecodeFrame()) break;
        int n = std::min(count - done, m_frameSize - m_framePosition);
        const float* in = m_frame.data() + m_framePosition;
        for (int i = 0; i < n; ++i) {
            // Rounds to nearest under the current rounding mode and clamps, e.g. 40000.4 becomes
            // 32767 and -12.6 becomes -13.
            float v = std::nearbyint(in[i]);
            out[done + i] = int16_t(std::clamp(v, -32768.0f, 32767.0f));
        }
        m_framePosition += n;
        done += n;
    }
    return done;
}
