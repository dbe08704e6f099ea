/*
 * Helpers that build test inputs at run time: TMPDIR swapped for one scope, files written from
 * strings, gzip streams and zip archives made in memory, whole-file reads through kav::File, and
 * repeatable text. Failures throw std::runtime_error, except in ReadAll, which returns no value
 * when a read fails.
 */
#include "fixtures.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace kavtest {

TempDirOverride::TempDirOverride(const std::string& folder) {
    // An unset TMPDIR leaves old_ empty, and the destructor then unsets the variable rather than
    // leaving it empty.
    if (const char* v = std::getenv("TMPDIR")) old_ = v;
    ::setenv("TMPDIR", folder.c_str(), 1);
}

TempDirOverride::~TempDirOverride() {
    if (old_)
        ::setenv("TMPDIR", old_->c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // The stream stays failed if opening failed, so this one check covers both opening and
    // writing.
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string Gzip(const std::string& content) {
    z_stream z{};
    // Window bits 15 + 16 ask zlib for a gzip header and trailer instead of a zlib one.
    if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // All output must fit in this buffer because deflate is called only once with Z_FINISH; any
    // result other than Z_STREAM_END throws below.
    std::string out(deflateBound(&z, uLong(content.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    z.avail_in = uInt(content.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string MakeZip(const std::vector<ZipEntry>& entries) {
    char pattern[] = "/tmp/kavzipXXXXXX";
    int fd = ::mkstemp(pattern);
    if (fd < 0) throw std::runtime_error("mkstemp");
    ::close(fd);
    zipFile zf = zipOpen64(pattern, APPEND_STATUS_CREATE);
    if (!zf) throw std::runtime_error("zipOpen64");
    for (const ZipEntry& e : entries) {
        zip_fileinfo info{};
        // Method 0 with level 0 stores the entry as it is; otherwise the entry is deflated at
        // level 9.
        if (zipOpenNewFileInZip64(zf, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                  e.stored ? 0 : Z_DEFLATED, e.stored ? 0 : 9, 0) != ZIP_OK ||
            zipWriteInFileInZip(zf, e.content.data(), unsigned(e.content.size())) != ZIP_OK ||
            zipCloseFileInZip(zf) != ZIP_OK)
            throw std::runtime_error("zip entry " + e.name);
    }
    zipClose(zf, nullptr);
    // The archive is complete only after zipClose has written its central directory, so it is read
    // back only at this point.
    std::string bytes = ReadBytes(pattern);
    ::unlink(pattern);
    return bytes;
}

std::optional<std::string> ReadAll(kav::File& file, int piece) {
    std::string out;
    std::string buf(size_t(piece), '\0');
    for (;;) {
        int32_t n = file.Read(buf.data(), piece);
        if (n < 0) return std::nullopt;
        if (n == 0) return out;
        if (n > piece) throw std::runtime_error("read more than asked");
        out.append(buf.data(), size_t(n));
    }
}

std::string SampleText(size_t size) {
    std::string s;
    unsigned x = 12345;
    while (s.size() < size) {
        x = x * 1103515245u + 12345u;
        s += "The quick brown fox jumps over the lazy dog "[(x >> 16) % 44];
        if ((x >> 8) % 17 == 0) s += std::to_string(x);
    }
    // The seed is fixed, so the same size always gives the same text, and a shorter result is a
    // prefix of a longer one.
    s.resize(size);
    return s;
}

}  // namespace kavtest
