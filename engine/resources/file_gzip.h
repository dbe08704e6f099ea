// A gzip-compressed file; files that are not compressed are read as they are.
#pragma once
#include <string>

#include "resources/file.h"

typedef struct gzFile_s* gzFile;

namespace kav {

class FileGZip : public File {
public:
    explicit FileGZip(const std::string& path);
    ~FileGZip() override;
    FileGZip(const FileGZip&) = delete;
    FileGZip& operator=(const FileGZip&) = delete;

    bool IsOpen() const { return gz_ != nullptr; }
    // Decompressed bytes; negative when the file is not open, the compressed data are damaged
    // or the file ends inside the compressed stream.
    int32_t Read(void* buffer, int32_t length) override;

private:
    gzFile gz_ = nullptr;
};

}  // namespace kav
