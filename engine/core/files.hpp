#pragma once
#include <cstddef>
#include <filesystem>
#include <functional>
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
    int code = 0;  // the system's error number (errno) when the read failed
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

    // Where the content of write_atomic goes, piece by piece: the pieces are
    // gathered and written to the temporary file in large blocks. After a
    // failed write the rest is dropped and the failure kept.
    class Sink {
    public:
        void write(std::string_view bytes);
        bool failed() const { return error_ != 0; }

    private:
        friend struct Files;
        explicit Sink(int fd) : fd_(fd) {}
        void flush();

        static constexpr size_t BLOCK = size_t{1} << 16;
        int fd_;
        int error_ = 0;  // errno of the first failed write
        std::string pending_;
    };
    // As write_text_atomic, with the content handed to the sink by `fill`
    // (which is called only once the temporary file is open), so a large
    // file never has to be held whole.
    static FileStatus write_atomic(const std::filesystem::path& path, const std::function<void(Sink&)>& fill);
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
