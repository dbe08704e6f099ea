// RIFF WAVE: PCM 8/16-bit, A-law, mu-law, Microsoft ADPCM and IMA ADPCM.
#pragma once
#include <vector>

#include "audio/bsnd_file.h"

// WAVE decoder; ParseHeader fills the format fields and cue list, and Read decodes from
// m_dataStart onward until m_valuesRemaining reaches 0.
class BSndFileWAV : public BSndFile {
public:
    enum class Codec { Pcm8, Pcm16, Adpcm, ImaAdpcm, ALaw, MuLaw };
    struct CuePoint {
        // Taken from bytes 0, 4, 16 and 20 of each 24-byte cue entry.
        uint32_t id, position, blockStart, sampleOffset;
    };

    int Read(void* buffer, int count) override;
    SoundFormat GetFormat() override;
    int GetLength() override;
    void Rewind() override;
    bool ParseHeader() override;
    void Close() override;

    Codec GetCodec() const { return m_codec; }
    const std::vector<CuePoint>& CuePoints() const { return m_cuePoints; }

private:
    bool FindChunk(const char* id, uint32_t* size);
    bool ParseFormat(const std::vector<uint8_t>& fmt);
    int ReadPcm(void* buffer, int count);
    int ReadG711(int16_t* out, int count);
    int ReadAdpcm(int16_t* out, int count);
    bool DecodeBlock();
    int DecodeMsBlock(int bytes);
    int DecodeImaBlock(int bytes);

    uint16_t m_formatTag = 0;
    uint16_t m_channels = 0;
    uint32_t m_sampleRate = 0;
    uint16_t m_blockAlign = 0;
    uint16_t m_bitsPerSample = 0;
    Codec m_codec = Codec::Pcm16;
    int m_bytesPerValue = 2;
    int64_t m_valuesRemaining = 0;
    // Interleaved values in the data chunk as counted by ParseHeader; GetLength divides this by
    // the channel count.
    int64_t m_totalValues = 0;
    // Source offset of the data payload, where Rewind returns.
    int64_t m_dataStart = 0;
    int m_samplesPerBlock = 0;
    int m_coefCount = 0;
    std::vector<int16_t> m_coef1, m_coef2;
    std::vector<uint8_t> m_block;
    std::vector<std::vector<int16_t>> m_decoded;  // per channel
    int m_blockCursor = 0;   // next value of the decoded block, channels interleaved
    int m_blockValues = 0;   // values available in the decoded block
    bool m_scrambled = false;
    std::vector<CuePoint> m_cuePoints;
};
