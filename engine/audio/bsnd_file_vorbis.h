// Ogg Vorbis through libvorbisfile, reading the image or the file through our callbacks.
#pragma once
#include <vorbis/vorbisfile.h>

#include "audio/bsnd_file.h"

// Ogg Vorbis decoder; m_open tells whether m_vorbis holds an opened stream that must be cleared
// before reuse or on Close.
class BSndFileOggVorbis : public BSndFile {
public:
    ~BSndFileOggVorbis() override;
    int Read(void* buffer, int count) override;
    SoundFormat GetFormat() override { return m_format; }
    int GetLength() override;
    void Rewind() override;
    void Seek(float seconds) override;
    bool ParseHeader() override;
    void Close() override;

private:
    static size_t ReadCallback(void* ptr, size_t size, size_t count, void* self);
    static int SeekCallback(void* self, ogg_int64_t offset, int whence);
    static int CloseCallback(void* self);
    static long TellCallback(void* self);

    OggVorbis_File m_vorbis{};
    bool m_open = false;
    SoundFormat m_format;
};
