/*
 * Decodes Ogg Vorbis with libvorbisfile, whose reads, seeks and tells go to the shared source
 * through static callbacks that receive this object as their data source. ParseHeader opens the
 * stream and records the format; Read then asks for signed 16-bit little-endian values until the
 * count is met or the stream ends.
 */
#include "audio/bsnd_file_vorbis.h"

#include <cstdio>

namespace {
constexpr int kMaxHolesInARow = 64;  // a damaged stream must not keep Read busy forever
}

BSndFileOggVorbis::~BSndFileOggVorbis() { BSndFileOggVorbis::Close(); }

size_t BSndFileOggVorbis::ReadCallback(void* ptr, size_t size, size_t count, void* self) {
    if (size == 0 || count == 0) return 0;
    auto* file = static_cast<BSndFileOggVorbis*>(self);
    size_t bytes = size * count;
    // Keeps the byte count within int for ReadRaw, rounded down to whole elements; the answer is
    // in elements, not bytes.
    if (bytes > 0x7FFFFFFF) bytes = 0x7FFFFFFF / size * size;
    return size_t(file->ReadRaw(ptr, int(bytes))) / size;
}

int BSndFileOggVorbis::SeekCallback(void* self, ogg_int64_t offset, int whence) {
    return static_cast<BSndFileOggVorbis*>(self)->SeekRaw(offset, whence) ? 0 : -1;
}

int BSndFileOggVorbis::CloseCallback(void*) { return 0; }  // Close releases the source

long BSndFileOggVorbis::TellCallback(void* self) { return long(static_cast<BSndFileOggVorbis*>(self)->TellRaw()); }

bool BSndFileOggVorbis::ParseHeader() {
    if (m_open) {
        ov_clear(&m_vorbis);
        m_open = false;
    }
    ov_callbacks callbacks{ReadCallback, SeekCallback, CloseCallback, TellCallback};
    if (ov_open_callbacks(this, &m_vorbis, nullptr, 0, callbacks) != 0) return false;
    m_open = true;
    vorbis_info* info = ov_info(&m_vorbis, -1);
    // On rejection the handle stays open and is released by Close or the next ParseHeader.
    if (!info || info->channels < 1 || info->channels > 2 || info->rate <= 0) return false;
    m_format.rate = int32_t(info->rate);
    m_format.is16bit = 1;
    m_format.stereo = info->channels == 2;
    return true;
}

void BSndFileOggVorbis::Close() {
    if (m_open) ov_clear(&m_vorbis);
    m_open = false;
    BSndFile::Close();
}

int BSndFileOggVorbis::Read(void* buffer, int count) {
    if (!m_open || count <= 0 || !buffer) return 0;
    char* out = static_cast<char*>(buffer);
    // count is in 16-bit values, so twice as many bytes are requested.
    const long wanted = long(count) * 2;
    long done = 0;
    int holes = 0;
    while (done < wanted) {
        int section = 0;
        long got = ov_read(&m_vorbis, out + done, int(std::min<long>(wanted - done, 0x7FFFFFFF)), 0, 2, 1, &section);
        // Up to 63 holes in a row are skipped; the 64th, an error or the end of the stream stops
        // reading.
        if (got == OV_HOLE && ++holes < kMaxHolesInARow) continue;
        if (got <= 0) break;
        holes = 0;
        done += got;
    }
    return int(done / 2);
}

int BSndFileOggVorbis::GetLength() {
    if (!m_open) return 0;
    // Frames over all sections of the stream; a negative error answer becomes 0.
    ogg_int64_t total = ov_pcm_total(&m_vorbis, -1);
    return total < 0 ? 0 : int(std::min<ogg_int64_t>(total, 0x3FFFFFFF));
}

void BSndFileOggVorbis::Rewind() {
    if (m_open) ov_time_seek(&m_vorbis, 0.0);
}

void BSndFileOggVorbis::Seek(float seconds) {
    if (m_open) ov_time_seek(&m_vorbis, double(seconds));
}
