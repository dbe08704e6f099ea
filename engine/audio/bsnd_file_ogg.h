// Ogg containers decoded packet by packet (Speex). The Ogg layer pulls 4096-byte pieces
// from the image or the file as packets are needed.
#pragma once
#include <ogg/ogg.h>
#include <speex/speex.h>
#include <speex/speex_header.h>

#include <vector>

#include "audio/bsnd_file.h"

// Base for codecs inside Ogg: Read and GetLength forward to the codec hooks, and after ParseHeader
// the subclass gets whole packets of the first logical stream through ReadPacket.
class BSndFileOgg : public BSndFile {
public:
    ~BSndFileOgg() override;
    int Read(void* buffer, int count) override { return DecodeValues(buffer, count); }
    SoundFormat GetFormat() override { return m_format; }
    int GetLength() override { return GetCodecLength(); }
    void Rewind() override;
    bool ParseHeader() override;
    void Close() override;

protected:
    virtual bool OpenCodec() = 0;
    virtual int DecodeValues(void* buffer, int count) = 0;
    virtual void CloseCodec() = 0;
    virtual void RewindCodec() = 0;
    virtual int GetCodecLength() = 0;

    bool ReadPacket(ogg_packet* packet);
    void ClearOgg();

    ogg_sync_state m_sync{};
    ogg_stream_state m_stream{};
    bool m_syncInit = false;
    bool m_streamInit = false;
    // Set once a raw read gives no bytes; ReadPage then only drains pages already buffered.
    bool m_eof = false;
    SoundFormat m_format;

private:
    bool StartStream();
    bool ReadPage(ogg_page* page);
};

// Speex in Ogg, mono 16-bit only; one decoded frame is kept in m_frame and handed out across Read
// calls.
class BSndFileOggSpeex : public BSndFileOgg {
public:
    ~BSndFileOggSpeex() override;

protected:
    bool OpenCodec() override;
    int DecodeValues(void* buffer, int count) override;
    void CloseCodec() override;
    void RewindCodec() override;
    int GetCodecLength() override { return m_lengthFrames; }

private:
    bool DecodeFrame();
    bool CreateSpeexDecoder();

    SpeexBits m_bits{};
    bool m_bitsInit = false;
    void* m_decoder = nullptr;
    const void* m_mode = nullptr;
    int m_rate = 0;
    int m_frameSize = 0;
    int m_framesPerPacket = 0;
    std::vector<float> m_frame;
    // Next sample of m_frame to deliver; equal to m_frameSize when a new frame must be decoded.
    int m_framePosition = 0;
    int m_framesLeftInPacket = 0;
    // Header, comment and extra header packets, skipped again on every rewind.
    int m_headerPackets = 0;
    int m_lengthFrames = 0;
};
