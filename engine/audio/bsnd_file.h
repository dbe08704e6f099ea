// Sound file decoders: WAV, Ogg Vorbis and Ogg Speex into interleaved PCM values.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound_format.h"

class BSndFile {
public:
    BSndFile() = default;
    BSndFile(const BSndFile&) = delete;
    BSndFile& operator=(const BSndFile&) = delete;
    virtual ~BSndFile();

    // `intoMemory`: read the whole file into an owned image; otherwise read it sequentially.
    virtual bool Open(const std::string& path, bool intoMemory);
    // Decodes the caller's image, which must outlive the decoder's use of it.
    virtual bool OpenFromMemory(const void* data, int length);
    virtual void Close();
    // `count` values (8- or 16-bit, channels interleaved); answers the number delivered.
    virtual int Read(void* buffer, int count) = 0;
    virtual SoundFormat GetFormat() = 0;
    virtual int GetLength() = 0;  // sample frames
    virtual void Rewind() = 0;
    virtual void Seek(float seconds) {}
    virtual bool ParseHeader() = 0;

protected:
    // Access to the image or the file shared by the decoders. Reads past the end deliver
    // fewer bytes; seeks outside the data fail.
    int ReadRaw(void* buffer, int bytes);
    bool SeekRaw(int64_t offset, int whence);
    int64_t TellRaw();
    int64_t SizeRaw();
    void CloseSource();

    const uint8_t* m_image = nullptr;
    FILE* m_file = nullptr;
    int32_t m_position = 0;
    int32_t m_length = 0;
    bool m_ownsImage = false;

private:
    std::vector<uint8_t> m_ownedImage;
};

// The decoder for a file name's extension (".wav", ".ogg", ".spx", any case); null otherwise.
std::unique_ptr<BSndFile> CreateDecoder(const std::string& name);
