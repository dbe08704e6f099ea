// The File family: what resource loaders read bytes from.
#pragma once
#include <cstdint>
#include <string>

namespace kav {

// A readable byte source. Read returns the number of bytes read: fewer than asked near the
// end, 0 at the end, negative on an error (including damaged data).
class File {
public:
    virtual ~File() = default;
    virtual int32_t Read(void* buffer, int32_t length) = 0;
};

// An uncompressed file on disk.
class FilePlain : public File {
public:
    explicit FilePlain(const std::string& path);
    ~FilePlain() override;
    FilePlain(const FilePlain&) = delete;
    FilePlain& operator=(const FilePlain&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    int32_t Read(void* buffer, int32_t length) override;

private:
    int fd_ = -1;
};

}  // namespace kav
