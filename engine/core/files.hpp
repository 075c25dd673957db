#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The outcome of a file operation: empty error text means it worked.
struct [[nodiscard]] FileStatus {
    std::string error;
    bool ok() const { return error.empty(); }
};

// A whole file read into memory. `missing` tells a file that is simply not
// there from one that could not be read.
struct [[nodiscard]] FileRead {
    std::optional<std::string> text;
    std::string error;
    bool missing = false;
    bool ok() const { return text.has_value(); }
};

struct DirEntry {
    std::string name;
    bool is_dir = false;
};

struct [[nodiscard]] DirList {
    std::optional<std::vector<DirEntry>> entries;  // sorted by name
    std::string error;
    bool ok() const { return entries.has_value(); }
};

// File services for the user-data folder and friends. Nothing here throws;
// every failure comes back with a text that names the path and the cause.
struct Files {
    // Refuses (as an error) files larger than this unless told otherwise.
    static constexpr size_t DEFAULT_READ_LIMIT = size_t{512} << 20;

    // Replaces the file's content as one step: the text goes to "<name>.tmp"
    // beside it, which is flushed to disk and renamed over the target, and
    // then the folder is flushed too. A reader sees the old file or the new
    // one, never a mix; after a crash or any error the old file is as it was,
    // and on an error the temporary file is gone.
    static FileStatus write_text_atomic(const std::filesystem::path& path, std::string_view text);
    static std::filesystem::path temp_path_for(const std::filesystem::path& path);

    static FileRead read_text(const std::filesystem::path& path, size_t max_bytes = DEFAULT_READ_LIMIT);

    static bool exists(const std::filesystem::path& path);
    // Moves a file or folder; an existing target file is replaced.
    static FileStatus rename(const std::filesystem::path& from, const std::filesystem::path& to);
    // Removes a file or an empty folder; removing what is not there is fine.
    static FileStatus remove(const std::filesystem::path& path);
    // Creates the folder and its parents when missing.
    static FileStatus make_dirs(const std::filesystem::path& path);
    static DirList list_dir(const std::filesystem::path& path);
};

}  // namespace engine
