/*
 * Resolves a data path against the search roots and wraps the opened gzip file in a Reader,
 * reporting through GameFileStatus why no reader was returned.
 */
#include "resources/game_file.h"

#include <memory>
#include <optional>

#include "resources/file_gzip.h"
#include "resources/search_roots.h"

namespace kav {

Reader OpenGameFile(const std::string& path, GameFileStatus* status) {
    GameFileStatus ignored;
    // A null status is allowed; the result then goes to a local that is discarded.
    GameFileStatus& why = status ? *status : ignored;
    const std::optional<std::string> full = ResolvePath(path, true);
    if (!full) {
        why = GameFileStatus::Missing;
        return {};
    }
    auto file = std::make_shared<FileGZip>(*full);
    if (!file->IsOpen()) {
        why = GameFileStatus::Unreadable;
        return {};
    }
    why = GameFileStatus::Ok;
    return MakeReader(std::shared_ptr<File>(std::move(file)));
}

}  // namespace kav
