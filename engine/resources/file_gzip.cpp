/*
 * Reads a file through zlib's gzip layer, which decompresses gzip data and passes other bytes
 * through unchanged; Read maps zlib's results onto the File contract.
 */
#include "resources/file_gzip.h"

#include <zlib.h>

#include "resources/paths.h"

namespace kav {

FileGZip::FileGZip(const std::string& path) {
    std::string native = NativePath(path);
    if (CanOpenForReading(native)) gz_ = gzopen(native.c_str(), "rb");
}

FileGZip::~FileGZip() {
    if (gz_) gzclose(gz_);
}

int32_t FileGZip::Read(void* buffer, int32_t length) {
    if (!gz_ || length < 0 || (length > 0 && !buffer)) return -1;
    // A zero-length request returns here, before gzread, so a 0 from gzread below can only mean
    // that no data was left.
    if (length == 0) return 0;
    int n = gzread(gz_, buffer, unsigned(length));
    if (n < 0) return -1;
    if (n == 0) {
        // zlib reports a stream cut short only through its error state.
        int err = Z_OK;
        gzerror(gz_, &err);
        if (err != Z_OK) return -1;
    }
    return n;
}

}  // namespace kav
