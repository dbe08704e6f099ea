/*
 * Streams music from a decoder into the streaming buffer. OpenFile builds a decoder, resolves the
 * path and can copy the file to a private temporary name first. It then opens the decoder, records
 * its format and creates the streaming buffer. Any failure after a step has taken a resource goes
 * through CloseFile, which stops playback, frees the buffer and decoder and deletes the temporary
 * copy; the destructor calls it too. FillData, RewindSource and SeekSource are the streaming
 * buffer's hooks and do nothing once the decoder is gone.
 */
#include "audio/bsnd_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "audio/sound_paths.h"
#include "platform/system.h"

namespace {

// The first "bsound_data_XXXXXXXX.tmp" in the temporary folder that does not exist yet.
std::string FindTemporaryName() {
    const std::string folder = platform::TempFolder();
    char name[64];
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // For example, rand() returning 0x1a2b gives "bsound_data_00001a2b.tmp".
        std::snprintf(name, sizeof name, "bsound_data_%08x.tmp", unsigned(std::rand()));
        std::string path = folder + name;
        if (FILE* f = std::fopen(path.c_str(), "rb"))
            std::fclose(f);
        else
            return path;
    }
    return {};
}

// Copies `from` to a new file `to`; fails when `to` exists.
bool CopyNewFile(const std::string& from, const std::string& to) {
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    // O_EXCL makes the copy fail, rather than overwrite, when a file with this name appeared after
    // FindTemporaryName checked it.
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        close(in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        ssize_t n = read(in, buffer, sizeof buffer);
        // read returns 0 at the end of the file, which is success, and a negative value on error.
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        // write may accept only part of the block, so it is repeated until all n bytes are out.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(out, buffer + done, size_t(n - done));
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    close(in);
    // A failing close of the written file also counts as a failed copy.
    if (close(out) != 0) ok = false;
    // A failed copy never leaves a partial file behind.
    if (!ok) unlink(to.c_str());
    return ok;
}

}  // namespace

BSndStream::~BSndStream() { CloseFile(); }

// Streams are silent while the system is not initialised.
int BSndStream::GetMaxVolume() { return m_sound->initialised ? m_sound->globalStreamVolume : 0; }

bool BSndStream::OpenFile(const std::string& path, bool copyToTemporary) {
    // Without a device, opening counts as success and nothing is streamed.
    if (!m_sound->initialised) return true;
    // Releases any earlier file, buffer and temporary copy before the new one is opened.
    CloseFile();
    std::unique_ptr<BSndFile> decoder = CreateDecoder(path);
    if (!decoder) return false;
    std::string file = audio::ResolveSoundPath(path);
    if (copyToTemporary) {
        std::string temporary = FindTemporaryName();
        if (!temporary.empty()) {
            // A failed copy fails the whole open. An empty temporary name just skips the copy.
            if (!CopyNewFile(file, temporary)) return false;
            chmod(temporary.c_str(), S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);  // writable, so it can go
            m_temporaryName = temporary;
            file = temporary;
        }
    }
    // m_temporaryName is already set here, so CloseFile also deletes the copy.
    if (!decoder->Open(file, false)) {
        CloseFile();
        return false;
    }
    m_decoder = std::move(decoder);
    // FillData uses this format to turn byte counts into value counts.
    m_format = m_decoder->GetFormat();
    if (!CreateStreamingBuffer(m_format)) {
        CloseFile();
        return false;
    }
    return true;
}

void BSndStream::CloseFile() {
    // Stop is only called on a buffer that exists and is playing.
    if (IsCreated() && IsPlaying()) Stop();
    DestroyBuffer();
    if (m_decoder) m_decoder->Close();
    m_decoder.reset();
    if (!m_temporaryName.empty()) unlink(m_temporaryName.c_str());
    m_temporaryName.clear();
}

void BSndStream::RewindSource() {
    if (m_decoder) m_decoder->Rewind();
}

void BSndStream::SeekSource(float seconds) {
    if (m_decoder) m_decoder->Seek(seconds);
}

bool BSndStream::FillData(void* buffer, int bytes, bool loop) {
    if (!m_decoder) return false;
    const int valueBytes = m_format.BytesPerValue();
    // The byte count is turned into values; for example, 4096 bytes of 16-bit data are 2048
    // values.
    const int values = bytes / valueBytes;
    int got = m_decoder->Read(buffer, values);
    // Without looping, a short read ends the stream and leaves the rest of the buffer unfilled.
    if (got >= values) return true;
    if (!loop) return false;
    // Wrap: the rest comes from the start of the file. A file that yields nothing after a
    // rewind ends the stream rather than spinning.
    char* out = static_cast<char*>(buffer);
    while (got < values) {
        m_decoder->Rewind();
        // New data is written after the values already read, at byte offset got × valueBytes.
        int more = m_decoder->Read(out + got * valueBytes, values - got);
        if (more <= 0) return false;
        got += more;
    }
    return true;
}
