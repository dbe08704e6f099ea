/*
 * Provides the byte source that sound decoders read from. The source is either a file handle read
 * in sequence, a whole file copied into memory owned here, or a caller's memory image that is only
 * borrowed. Open and OpenFromMemory close any previous source, start at position zero and call
 * ParseHeader, closing again if it fails. ReadRaw, SeekRaw, TellRaw and SizeRaw then behave the
 * same over any of these backings. CreateDecoder picks a decoder from the file name's extension.
 */
#include "audio/bsnd_file.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "audio/bsnd_file_ogg.h"
#include "audio/bsnd_file_vorbis.h"
#include "audio/bsnd_file_wav.h"
#include "audio/sound_paths.h"

namespace {
bool ReadWholeFile(FILE* f, std::vector<uint8_t>& image) {
    if (std::fseek(f, 0, SEEK_END) != 0) return false;
    long size = std::ftell(f);
    // Sizes above the int32 range are refused, because the image length is kept as int32_t.
    if (size < 0 || size > 0x7FFFFFFF || std::fseek(f, 0, SEEK_SET) != 0) return false;
    image.resize(size_t(size));
    // An empty file reads successfully as an empty image.
    return size == 0 || std::fread(image.data(), 1, image.size(), f) == image.size();
}
}  // namespace

BSndFile::~BSndFile() { CloseSource(); }

bool BSndFile::Open(const std::string& path, bool intoMemory) {
    Close();
    std::string resolved = audio::ResolveSoundPath(path);
    FILE* f = std::fopen(resolved.c_str(), "rb");
    if (!f) return false;
    if (intoMemory) {
        std::vector<uint8_t> image;
        bool read = ReadWholeFile(f, image);
        // In memory mode the file is closed straight away; every later read comes from the owned
        // copy.
        std::fclose(f);
        if (!read) return false;
        m_ownedImage = std::move(image);
        m_image = m_ownedImage.data();
        m_length = int32_t(m_ownedImage.size());
        m_ownsImage = true;
    } else {
        // Streaming mode keeps the handle open and asks the OS for sequential read-ahead.
        posix_fadvise(fileno(f), 0, 0, POSIX_FADV_SEQUENTIAL);
        m_file = f;
    }
    m_position = 0;
    if (!ParseHeader()) {
        Close();
        return false;
    }
    return true;
}

bool BSndFile::OpenFromMemory(const void* data, int length) {
    Close();
    // The data is not copied: the caller's memory must stay valid until Close or the next Open.
    if (!data || length < 0) return false;
    m_image = static_cast<const uint8_t*>(data);
    m_length = length;
    m_position = 0;
    m_ownsImage = false;
    if (!ParseHeader()) {
        Close();
        return false;
    }
    return true;
}

void BSndFile::Close() { CloseSource(); }

void BSndFile::CloseSource() {
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
    m_ownedImage.clear();
    // shrink_to_fit frees the copy of a whole file rather than only emptying it.
    m_ownedImage.shrink_to_fit();
    m_image = nullptr;
    m_ownsImage = false;
    m_position = 0;
    m_length = 0;
}

int BSndFile::ReadRaw(void* buffer, int bytes) {
    if (bytes <= 0) return 0;
    if (m_file) return int(std::fread(buffer, 1, size_t(bytes), m_file));
    if (!m_image) return 0;
    int available = std::max(0, m_length - m_position);
    // Reads are cut to what is left: for example, with a length of 100 and a position of 90,
    // asking for 20 returns 10.
    int n = std::min(bytes, available);
    if (n > 0) std::memcpy(buffer, m_image + m_position, size_t(n));
    m_position += n;
    return n;
}

bool BSndFile::SeekRaw(int64_t offset, int whence) {
    if (m_file) return fseeko(m_file, off_t(offset), whence) == 0;
    if (!m_image) return false;
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m_position : m_length;
    int64_t target = base + offset;
    // In memory, seeking exactly to the end is allowed, while anything before 0 or past the end
    // fails and leaves the position unchanged.
    if (target < 0 || target > m_length) return false;
    m_position = int32_t(target);
    return true;
}

int64_t BSndFile::TellRaw() {
    if (m_file) return int64_t(ftello(m_file));
    // -1 means that no source is open.
    return m_image ? m_position : -1;
}

int64_t BSndFile::SizeRaw() {
    if (m_file) {
        off_t here = ftello(m_file);
        if (fseeko(m_file, 0, SEEK_END) != 0) return -1;
        off_t size = ftello(m_file);
        // Puts the read position back after measuring the size, so callers can ask for the size in
        // the middle of a read.
        fseeko(m_file, here, SEEK_SET);
        return int64_t(size);
    }
    return m_image ? m_length : -1;
}

std::unique_ptr<BSndFile> CreateDecoder(const std::string& name) {
    size_t dot = name.find_last_of('.');
    size_t slash = name.find_last_of("/\\");
    // Only a dot in the last path component counts: "a.dir/file" gives no decoder, and neither
    // does a name without a dot.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
    const char* ext = name.c_str() + dot;
    // Extensions match regardless of case, so ".WAV" also selects the WAV decoder; unknown
    // extensions give null.
    if (strcasecmp(ext, ".wav") == 0) return std::make_unique<BSndFileWAV>();
    if (strcasecmp(ext, ".ogg") == 0) return std::make_unique<BSndFileOggVorbis>();
    if (strcasecmp(ext, ".spx") == 0) return std::make_unique<BSndFileOggSpeex>();
    return nullptr;
}
