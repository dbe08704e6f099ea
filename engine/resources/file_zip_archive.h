// A zip archive read through minizip: one entry open at a time.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "resources/file.h"

namespace kav {

class FileZipArchive : public File {
public:
    explicit FileZipArchive(const std::string& path);
    ~FileZipArchive() override;
    FileZipArchive(const FileZipArchive&) = delete;
    FileZipArchive& operator=(const FileZipArchive&) = delete;

    bool IsOpen() const { return zip_ != nullptr; }
    // Closes this archive and opens another; true when that one is open.
    bool Reopen(const std::string& path);

    // Opens the entry `name`, ignoring letter case and which separator it uses.
    bool OpenEntry(const std::string& name);
    // Decompressed bytes of the open entry; negative without an open entry or when its data
    // are damaged (checked against the entry's size and CRC when its end is reached).
    int32_t Read(void* buffer, int32_t length) override;
    // Closes the open entry; false when none was open or its data failed the CRC check.
    bool CloseEntry();

    // Replaces `list` with the names of all entries in archive order.
    void ListEntries(std::vector<std::string>& list);

    // Writes the entry to a new temporary file ("kavXXXXXXXX.tmp") whose name goes to `path`.
    // False, with no file left behind, when the entry is missing, empty or damaged.
    bool ExtractToTemp(const std::string& name, std::string& path);

private:
    struct EntryPos {
        uint64_t directoryOffset, number;
    };
    bool LocateEntry(const std::string& name);
    void BuildIndex();
    static std::string Lower(std::string name);
    void Close();

    void* zip_ = nullptr;  // unzFile
    uint64_t fileSize_ = 0;
    bool entryOpen_ = false;
    bool entryFailed_ = false;
    uint64_t entrySize_ = 0;
    uint64_t entryRead_ = 0;
    uint32_t entryCrc_ = 0;
    uint32_t runningCrc_ = 0;
    // Entry positions by lower-case name, and by lower-case name with '/' separators.
    bool indexed_ = false;
    std::unordered_map<std::string, EntryPos> byName_, bySlashes_;
};

}  // namespace kav
