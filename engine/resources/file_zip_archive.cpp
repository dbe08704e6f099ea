#include "resources/file_zip_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>

#include "resources/paths.h"
#include "resources/temp_file.h"

namespace kav {
namespace {

unzFile Handle(void* zip) { return static_cast<unzFile>(zip); }

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool CurrentEntryInfo(unzFile zip, unz_file_info64& info, std::string* name) {
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    if (!name) return true;
    std::string buffer(size_t(info.size_filename) + 1, '\0');
    if (unzGetCurrentFileInfo64(zip, &info, buffer.data(), uLong(buffer.size()), nullptr, 0,
                                nullptr, 0) != UNZ_OK)
        return false;
    name->assign(buffer.data(), size_t(info.size_filename));
    return true;
}

// minizip takes a header field cut short by the end of the file for a good one (its "end of
// file" code equals "ok") and goes on with bytes it never read. Reporting the end of the file
// as an error makes such an archive or entry fail instead.
int ErrorOrEndOfFile(voidpf, voidpf stream) {
    FILE* f = static_cast<FILE*>(stream);
    return std::ferror(f) || std::feof(f);
}

zlib_filefunc64_def FileFunctions() {
    zlib_filefunc64_def def;
    fill_fopen64_filefunc(&def);
    def.zerror_file = ErrorOrEndOfFile;
    return def;
}

}  // namespace

FileZipArchive::FileZipArchive(const std::string& path) { Reopen(path); }

FileZipArchive::~FileZipArchive() { Close(); }

void FileZipArchive::Close() {
    if (entryOpen_) CloseEntry();
    if (zip_) unzClose(Handle(zip_));
    zip_ = nullptr;
    indexed_ = false;
    byName_.clear();
    bySlashes_.clear();
}

bool FileZipArchive::Reopen(const std::string& path) {
    Close();
    std::string native = NativePath(path);
    struct stat st {};
    if (!CanOpenForReading(native) || ::stat(native.c_str(), &st) != 0) return false;
    fileSize_ = uint64_t(st.st_size);
    zlib_filefunc64_def functions = FileFunctions();
    zip_ = unzOpen2_64(native.c_str(), &functions);
    return IsOpen();
}

void FileZipArchive::BuildIndex() {
    indexed_ = true;
    for (int r = unzGoToFirstFile(Handle(zip_)); r == UNZ_OK; r = unzGoToNextFile(Handle(zip_))) {
        unz_file_info64 info;
        std::string entry;
        unz64_file_pos pos;
        if (!CurrentEntryInfo(Handle(zip_), info, &entry) || unzGetFilePos64(Handle(zip_), &pos) != UNZ_OK)
            return;  // a damaged directory: the entries before it are found
        // The first entry of a name wins, as in a walk through the directory.
        byName_.emplace(Lower(entry), EntryPos{pos.pos_in_zip_directory, pos.num_of_file});
        bySlashes_.emplace(Lower(ToSlashes(entry)), EntryPos{pos.pos_in_zip_directory, pos.num_of_file});
    }
}

std::string FileZipArchive::Lower(std::string name) {
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return name;
}

bool FileZipArchive::LocateEntry(const std::string& name) {
    // The directory is walked once into a table: a location asks for a dozen entries, some
    // of them missing, and each walk reads every directory record from the file again.
    if (!indexed_) BuildIndex();
    auto found = byName_.find(Lower(name));
    if (found == byName_.end()) {
        found = bySlashes_.find(Lower(ToSlashes(name)));  // names written with the other separator
        if (found == bySlashes_.end()) return false;
    }
    unz64_file_pos pos;
    pos.pos_in_zip_directory = found->second.directoryOffset;
    pos.num_of_file = found->second.number;
    return unzGoToFilePos64(Handle(zip_), &pos) == UNZ_OK;
}

bool FileZipArchive::OpenEntry(const std::string& name) {
    if (entryOpen_) CloseEntry();
    if (!zip_ || !LocateEntry(name)) return false;
    unz_file_info64 info;
    if (!CurrentEntryInfo(Handle(zip_), info, nullptr)) return false;
    if (unzOpenCurrentFile(Handle(zip_)) != UNZ_OK) return false;
    // The entry's data must lie inside the file.
    uint64_t data = uint64_t(unzGetCurrentFileZStreamPos64(Handle(zip_)));
    if (data > fileSize_ || info.compressed_size > fileSize_ - data) {
        unzCloseCurrentFile(Handle(zip_));
        return false;
    }
    entryOpen_ = true;
    entryFailed_ = false;
    entrySize_ = info.uncompressed_size;
    entryCrc_ = uint32_t(info.crc);
    entryRead_ = 0;
    runningCrc_ = uint32_t(crc32(0L, Z_NULL, 0));
    return true;
}

int32_t FileZipArchive::Read(void* buffer, int32_t length) {
    if (!entryOpen_ || entryFailed_ || length < 0 || (length > 0 && !buffer)) return -1;
    if (length == 0) return 0;
    int n = unzReadCurrentFile(Handle(zip_), buffer, unsigned(length));
    if (n > 0) {
        entryRead_ += uint64_t(n);
        runningCrc_ = uint32_t(crc32(runningCrc_, static_cast<const Bytef*>(buffer), uInt(n)));
        return n;
    }
    if (n == 0 && entryRead_ == entrySize_ && runningCrc_ == entryCrc_) return 0;
    entryFailed_ = true;
    return -1;
}

bool FileZipArchive::CloseEntry() {
    if (!entryOpen_) return false;
    entryOpen_ = false;
    return unzCloseCurrentFile(Handle(zip_)) == UNZ_OK && !entryFailed_;
}

void FileZipArchive::ListEntries(std::vector<std::string>& list) {
    list.clear();
    if (!zip_) return;
    for (int r = unzGoToFirstFile(Handle(zip_)); r == UNZ_OK; r = unzGoToNextFile(Handle(zip_))) {
        unz_file_info64 info;
        std::string name;
        if (!CurrentEntryInfo(Handle(zip_), info, &name)) return;
        list.push_back(std::move(name));
    }
}

bool FileZipArchive::ExtractToTemp(const std::string& name, std::string& path) {
    if (!OpenEntry(name)) return false;
    std::optional<std::string> temp = TempFileName("tmp");
    if (!temp) {
        CloseEntry();
        return false;
    }
    path = *temp;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        CloseEntry();
        return false;
    }
    // An empty entry gives no file. The rest is copied in pieces, so a damaged size field
    // cannot ask for a huge buffer; the end of the copy checks the size and the CRC.
    bool ok = entrySize_ > 0;
    static constexpr int32_t kChunk = 64 * 1024;
    std::string chunk(kChunk, '\0');
    while (ok) {
        int32_t n = Read(chunk.data(), kChunk);
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = WriteAll(fd, chunk.data(), size_t(n));
    }
    ok = CloseEntry() && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok) ::unlink(path.c_str());
    return ok;
}

}  // namespace kav
