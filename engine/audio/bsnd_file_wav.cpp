/*
 * Decodes RIFF WAVE data into 8- or 16-bit interleaved values. ParseHeader checks the RIFF header,
 * locates the format, cue and data chunks through FindChunk, lets ParseFormat choose a codec and
 * size the block buffers, then counts the values and rewinds to the data start. Read clamps each
 * request to the values left and dispatches on the codec: PCM is copied, A-law and mu-law bytes go
 * through lookup tables built on first use, and ADPCM blocks are decoded one at a time into
 * per-channel arrays and interleaved on the way out.
 */
#include "audio/bsnd_file_wav.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace {

// Little-endian readers; the caller makes sure the bytes exist.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
int16_t S16(const uint8_t* p) { return int16_t(U16(p)); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

int16_t Clamp16(int v) { return int16_t(std::clamp(v, -32768, 32767)); }

constexpr uint16_t kTagPcm = 1, kTagAdpcm = 2, kTagALaw = 6, kTagMuLaw = 7, kTagImaAdpcm = 17;
constexpr uint16_t kTagScrambledAdpcm = 0x4247;
// Header bytes per channel at the start of each ADPCM block.
constexpr int kMsHeaderBytes = 7, kImaHeaderBytes = 4;

// ITU-T G.711 expansion.
int16_t MuLawToLinear(uint8_t u) {
    u = uint8_t(~u);
    int t = ((u & 0x0F) << 3) + 0x84;
    t <<= (u & 0x70) >> 4;
    return int16_t((u & 0x80) ? (0x84 - t) : (t - 0x84));
}

int16_t ALawToLinear(uint8_t a) {
    a ^= 0x55;
    int t = (a & 0x0F) << 4;
    int segment = (a & 0x70) >> 4;
    if (segment == 0)
        t += 8;
    else
        t = (t + 0x108) << (segment - 1);
    return int16_t((a & 0x80) ? t : -t);
}

struct G711Tables {
    int16_t mu[256], a[256];
    G711Tables() {
        for (int i = 0; i < 256; ++i) {
            mu[i] = MuLawToLinear(uint8_t(i));
            a[i] = ALawToLinear(uint8_t(i));
        }
    }
};
// Built once on the first call and shared afterwards.
const G711Tables& Tables() {
    static const G711Tables tables;
    return tables;
}

// Step multipliers in 1/256 units, indexed by the raw nibble: 768 triples the step, 230 shrinks
// it.
const int kMsAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};

// Index changes per nibble; the sign bit (8) does not affect them, so the halves repeat.
const int kImaIndex[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
const int kImaStep[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

struct MsChannel {
    int coef1, coef2, delta, sample1, sample2;
    int16_t Decode(int nibble) {
        // 64-bit sums: a damaged block can hold extreme coefficients, samples and steps.
        int64_t predicted = (int64_t(sample1) * coef1 + int64_t(sample2) * coef2) >> 8;
        // Sign-extends the 4-bit nibble: 0x7 stays 7, 0xF becomes -1, 0x8 becomes -8.
        int signedNibble = nibble - ((nibble & 0x08) << 1);
        int64_t sum = predicted + int64_t(signedNibble) * delta;
        int16_t value = int16_t(std::clamp<int64_t>(sum, -32768, 32767));
        // A damaged block can triple the step every nibble: stop it before it overflows.
        delta = std::clamp((kMsAdaptation[nibble] * delta) >> 8, 16, INT_MAX / 768);
        sample2 = sample1;
        sample1 = value;
        return value;
    }
};

struct ImaChannel {
    int predictor, index;
    int16_t Decode(int nibble) {
        // Worked: index 0 (step 7) and nibble 5 give diff 0 + 7 + 1 = 8, the predictor rises by 8
        // and the index moves to 4.
        int step = kImaStep[index];
        int diff = step >> 3;
        if (nibble & 4) diff += step;
        if (nibble & 2) diff += step >> 1;
        if (nibble & 1) diff += step >> 2;
        predictor = (nibble & 8) ? predictor - diff : predictor + diff;
        predictor = Clamp16(predictor);
        index = std::clamp(index + kImaIndex[nibble], 0, 88);
        return int16_t(predictor);
    }
};

}  // namespace

// Scans chunk headers from the first one after the 12-byte RIFF header on every call, so chunk
// order does not matter; on success the source is left at the chunk's payload.
bool BSndFileWAV::FindChunk(const char* id, uint32_t* size) {
    if (!SeekRaw(12, SEEK_SET)) return false;
    uint8_t header[8];
    while (ReadRaw(header, 8) == 8) {
        uint32_t chunkSize = U32(header + 4);
        if (std::memcmp(header, id, 4) == 0) {
            *size = chunkSize;
            return true;
        }
        if (!SeekRaw(chunkSize, SEEK_CUR)) return false;
    }
    return false;
}

// fmt holds at least 16 bytes (ParseHeader checks), which covers every field read before the ADPCM
// extension.
bool BSndFileWAV::ParseFormat(const std::vector<uint8_t>& fmt) {
    m_formatTag = U16(&fmt[0]);
    m_channels = U16(&fmt[2]);
    m_sampleRate = U32(&fmt[4]);
    m_blockAlign = U16(&fmt[12]);
    m_bitsPerSample = U16(&fmt[14]);
    m_scrambled = false;
    switch (m_formatTag) {
        case kTagPcm:
            // Only 8- and 16-bit values fit the sound buffers.
            if (m_bitsPerSample != 8 && m_bitsPerSample != 16) return false;
            m_bytesPerValue = (m_bitsPerSample + 7) / 8;
            m_codec = m_bytesPerValue == 1 ? Codec::Pcm8 : Codec::Pcm16;
            break;
        case kTagALaw:
            m_codec = Codec::ALaw;
            m_bytesPerValue = 1;
            break;
        case kTagMuLaw:
            m_codec = Codec::MuLaw;
            m_bytesPerValue = 1;
            break;
        case kTagAdpcm:
            m_codec = Codec::Adpcm;
            m_bytesPerValue = 2;
            break;
        case kTagImaAdpcm:
            m_codec = Codec::ImaAdpcm;
            m_bytesPerValue = 2;
            break;
        case kTagScrambledAdpcm:  // header scramble of unknown constants: refused
        default:
            return false;
    }
    if (m_channels < 1 || m_channels > 2 || m_sampleRate == 0) return false;
    // PCM and G.711 need no block state.
    if (m_codec != Codec::Adpcm && m_codec != Codec::ImaAdpcm) return true;

    // ADPCM needs 4-bit samples and the extension holding samples per block at offset 18.
    if (m_bitsPerSample != 4 || fmt.size() < 20) return false;
    m_samplesPerBlock = U16(&fmt[18]);
    const int headerBytes = (m_codec == Codec::Adpcm ? kMsHeaderBytes : kImaHeaderBytes) * m_channels;
    // A block must hold more than its per-channel headers, e.g. stereo Microsoft ADPCM needs
    // blockAlign above 14.
    if (m_blockAlign <= headerBytes || m_samplesPerBlock < 1) return false;
    if (m_codec == Codec::Adpcm) {
        if (fmt.size() < 22) return false;
        m_coefCount = U16(&fmt[20]);
        // Each coefficient pair takes 4 bytes after the count at offset 20.
        if (fmt.size() < 22 + size_t(m_coefCount) * 4) return false;
        m_coef1.resize(m_coefCount);
        m_coef2.resize(m_coefCount);
        for (int i = 0; i < m_coefCount; ++i) {
            m_coef1[i] = S16(&fmt[22 + i * 4]);
            m_coef2[i] = S16(&fmt[24 + i * 4]);
        }
    }
    // One block of raw bytes and one block of decoded samples per channel, reused for every block.
    m_block.assign(m_blockAlign, 0);
    m_decoded.assign(m_channels, std::vector<int16_t>(size_t(m_samplesPerBlock), 0));
    return true;
}

bool BSndFileWAV::ParseHeader() {
    uint8_t riff[12];
    if (!SeekRaw(0, SEEK_SET) || ReadRaw(riff, 12) != 12) return false;
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return false;

    uint32_t size = 0;
    // The format chunk must be between 16 bytes and 64 KiB before it is read whole.
    if (!FindChunk("fmt ", &size) || size < 16 || size > 0x10000) return false;
    std::vector<uint8_t> fmt(size);
    if (ReadRaw(fmt.data(), int(size)) != int(size) || !ParseFormat(fmt)) return false;

    m_cuePoints.clear();
    if (FindChunk("cue ", &size) && size >= 4) {
        uint8_t countBytes[4];
        if (ReadRaw(countBytes, 4) == 4) {
            // The stated count is limited to the 24-byte entries the chunk can hold, and a short
            // read ends the list.
            uint32_t count = std::min<uint32_t>(U32(countBytes), (size - 4) / 24);
            uint8_t cue[24];
            for (uint32_t i = 0; i < count && ReadRaw(cue, 24) == 24; ++i)
                m_cuePoints.push_back({U32(cue), U32(cue + 4), U32(cue + 16), U32(cue + 20)});
        }
    }

    // Searched last so the source is left at the start of the sample data.
    if (!FindChunk("data", &size)) return false;
    m_dataStart = TellRaw();
    if (m_codec == Codec::Adpcm || m_codec == Codec::ImaAdpcm) {
        const int64_t k = m_codec == Codec::Adpcm ? 6 : 3;
        // Per channel: samples per block times whole blocks, less k per channel; e.g. 8192 bytes
        // of 1024-byte mono Microsoft blocks with 1017 samples each give 8 × 1017 - 6 = 8130
        // values.
        int64_t perChannel = int64_t(m_samplesPerBlock) * (size / m_blockAlign) - m_channels * k;
        m_totalValues = std::max<int64_t>(0, perChannel) * m_channels;
    } else {
        // Trailing bytes of a partial value are not counted.
        m_totalValues = size / m_bytesPerValue;
    }
    // Capped at an even value that fits in int.
    m_totalValues = std::min<int64_t>(m_totalValues, 0x7FFFFFFF / 2 * 2);
    Rewind();
    return true;
}

void BSndFileWAV::Close() {
    m_block.clear();
    m_decoded.clear();
    m_coef1.clear();
    m_coef2.clear();
    m_cuePoints.clear();
    BSndFile::Close();
}

SoundFormat BSndFileWAV::GetFormat() {
    SoundFormat f;
    f.rate = int32_t(m_sampleRate);
    f.stereo = m_channels != 1;
    // G.711 and ADPCM decode to 16-bit values; only 8-bit PCM stays 8-bit.
    f.is16bit = !(m_codec == Codec::Pcm8);
    return f;
}

int BSndFileWAV::GetLength() { return m_channels ? int(m_totalValues / m_channels) : 0; }

void BSndFileWAV::Rewind() {
    // Restarts at the data payload and drops any partly used ADPCM block, so the next read decodes
    // afresh.
    SeekRaw(m_dataStart, SEEK_SET);
    m_valuesRemaining = m_totalValues;
    m_blockCursor = 0;
    m_blockValues = 0;
}

int BSndFileWAV::Read(void* buffer, int count) {
    if (count <= 0 || !buffer) return 0;
    // Never reads past the counted data, even when more bytes follow the data chunk.
    count = int(std::min<int64_t>(count, m_valuesRemaining));
    int n = 0;
    switch (m_codec) {
        case Codec::Pcm8:
        case Codec::Pcm16: n = ReadPcm(buffer, count); break;
        case Codec::ALaw:
        case Codec::MuLaw: n = ReadG711(static_cast<int16_t*>(buffer), count); break;
        case Codec::Adpcm:
        case Codec::ImaAdpcm: n = ReadAdpcm(static_cast<int16_t*>(buffer), count); break;
    }
    m_valuesRemaining -= n;
    return n;
}

int BSndFileWAV::ReadPcm(void* buffer, int count) {
    // A partly read 16-bit value at the end is dropped from the answer.
    return ReadRaw(buffer, count * m_bytesPerValue) / m_bytesPerValue;
}

int BSndFileWAV::ReadG711(int16_t* out, int count) {
    const int16_t* table = m_codec == Codec::MuLaw ? Tables().mu : Tables().a;
    uint8_t bytes[4096];
    int done = 0;
    while (done < count) {
        // Works in pieces of up to 4096 bytes, one value per byte; a read that gives no bytes
        // stops the loop.
        int got = ReadRaw(bytes, std::min<int>(count - done, sizeof bytes));
        for (int i = 0; i < got; ++i) out[done + i] = table[bytes[i]];
        done += got;
        if (got == 0) break;
    }
    return done;
}

int BSndFileWAV::ReadAdpcm(int16_t* out, int count) {
    int done = 0;
    while (done < count) {
        // A block that decodes to nothing ends the read with what has been delivered so far.
        if (m_blockCursor >= m_blockValues && !DecodeBlock()) break;
        int n = std::min(count - done, m_blockValues - m_blockCursor);
        if (m_channels == 1) {
            std::memcpy(out + done, m_decoded[0].data() + m_blockCursor, size_t(n) * 2);
        } else {
            for (int i = 0; i < n; ++i) {
                int v = m_blockCursor + i;
                // Stereo values alternate channels: interleaved value 5 is channel 1, sample 2.
                out[done + i] = m_decoded[v & 1][v >> 1];
            }
        }
        m_blockCursor += n;
        done += n;
    }
    return done;
}

bool BSndFileWAV::DecodeBlock() {
    // A short last block is decoded from the bytes actually read.
    int bytes = ReadRaw(m_block.data(), m_blockAlign);
    int samples = m_codec == Codec::Adpcm ? DecodeMsBlock(bytes) : DecodeImaBlock(bytes);
    m_blockCursor = 0;
    m_blockValues = samples * m_channels;
    return samples > 0;
}

// Per channel: predictor index, delta, sample 1, sample 2 (field by field); then nibbles,
// high first (stereo: high nibble channel 0, low nibble channel 1). A short final block
// gives the samples its bytes hold.
int BSndFileWAV::DecodeMsBlock(int bytes) {
    const int ch = m_channels;
    // A block too short for its headers yields no samples and so ends reading.
    if (bytes < kMsHeaderBytes * ch) return 0;
    const uint8_t* p = m_block.data();
    MsChannel state[2];
    for (int c = 0; c < ch; ++c) {
        int predictor = p[c];
        // A predictor index past the coefficient table rejects the block.
        if (predictor >= m_coefCount) return 0;
        state[c].coef1 = m_coef1[predictor];
        state[c].coef2 = m_coef2[predictor];
        // Fields are grouped by kind across channels: all deltas, then all sample1 values, then
        // all sample2 values.
        state[c].delta = S16(p + ch + 2 * c);
        state[c].sample1 = S16(p + 3 * ch + 2 * c);
        state[c].sample2 = S16(p + 5 * ch + 2 * c);
    }
    const int capacity = m_samplesPerBlock;
    int samples = std::min(capacity, 2);
    for (int c = 0; c < ch; ++c) {
        // The header's two samples come first, the older (sample2) before the newer.
        m_decoded[c][0] = int16_t(state[c].sample2);
        if (capacity > 1) m_decoded[c][1] = int16_t(state[c].sample1);
    }
    const uint8_t* nibbles = p + kMsHeaderBytes * ch;
    const int nibbleBytes = bytes - kMsHeaderBytes * ch;
    if (ch == 1) {
        for (int i = 0; i < nibbleBytes && samples < capacity; ++i) {
            if (samples < capacity) m_decoded[0][samples++] = state[0].Decode(nibbles[i] >> 4);
            if (samples < capacity) m_decoded[0][samples++] = state[0].Decode(nibbles[i] & 0x0F);
        }
    } else {
        // Each byte carries one sample per channel, so samples advances once per byte.
        for (int i = 0; i < nibbleBytes && samples < capacity; ++i, ++samples) {
            m_decoded[0][samples] = state[0].Decode(nibbles[i] >> 4);
            m_decoded[1][samples] = state[1].Decode(nibbles[i] & 0x0F);
        }
    }
    return samples;
}

// Per channel: predictor (first sample), step index, reserved; then 4-byte groups per
// channel, channels interleaved, low nibble first.
int BSndFileWAV::DecodeImaBlock(int bytes) {
    const int ch = m_channels;
    if (bytes < kImaHeaderBytes * ch) return 0;
    const uint8_t* p = m_block.data();
    ImaChannel state[2];
    for (int c = 0; c < ch; ++c) {
        state[c].predictor = S16(p + 4 * c);
        // Clamped to the last entry of the 89-step table.
        state[c].index = std::min<int>(p[4 * c + 2], 88);
        m_decoded[c][0] = int16_t(state[c].predictor);
    }
    const int capacity = m_samplesPerBlock;
    // Each group is 4 bytes per channel and yields 8 samples per channel; e.g. a 256-byte mono
    // block gives 63 groups, 1 + 63 × 8 = 505 samples, capped at samples per block.
    const int groups = (bytes - kImaHeaderBytes * ch) / (4 * ch);
    int samples = 1;
    for (int g = 0; g < groups && samples < capacity; ++g) {
        int written = 0;
        for (int c = 0; c < ch; ++c) {
            const uint8_t* group = p + kImaHeaderBytes * ch + (g * ch + c) * 4;
            written = 0;
            for (int b = 0; b < 4; ++b) {
                for (int shift = 0; shift <= 4; shift += 4) {
                    int index = samples + written++;
                    int16_t v = state[c].Decode((group[b] >> shift) & 0x0F);
                    // Nibbles past capacity still advance the state but are not stored.
                    if (index < capacity) m_decoded[c][index] = v;
                }
            }
        }
        samples = std::min(capacity, samples + written);
    }
    return samples;
}
