/*
 * Reads and replaces file content through POSIX calls, and handles folders, moves and removals
 * through the error_code forms of std::filesystem, which report failures without throwing. Saving
 * goes through write_atomic: it opens a temporary file, lets the caller's fill push pieces into a
 * Sink, flushes, and renames only when no step has failed. The first error is the one kept, so the
 * cleanup after it can't hide the cause. write_text_atomic takes the same path with a single
 * piece.
 */
#include "engine/core/files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "engine/core/log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {
namespace {

std::string describe(const std::string& what, const std::filesystem::path& path, const std::error_code& ec) {
    return what + " " + path.string() + ": " + ec.message();
}

std::string describe(const std::string& what, const std::filesystem::path& path, int err) {
    return describe(what, path, std::error_code(err, std::generic_category()));
}

// Writes all of the bytes, going on after short writes and interruptions.
int write_all(int fd, std::string_view text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            // A signal arrived before anything was written, so the same bytes are tried again.
            if (errno == EINTR) continue;
            return errno;
        }
        // write may take fewer bytes than asked: if 4096 of 10000 go out, the next turn starts at
        // byte 4096 with 5904 left.
        p += n;
        left -= static_cast<size_t>(n);
    }
    return 0;
}

int fsync_retry(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

}  // namespace

std::filesystem::path Files::temp_path_for(const std::filesystem::path& path) {
    std::filesystem::path tmp = path;
    tmp += ".tmp";
    return tmp;
}

void Files::Sink::write(std::string_view bytes) {
    if (error_ != 0) return;
    // With 65000 bytes pending, a piece of 1000 would pass the 65536 of BLOCK, so the 65000 go out
    // first and the 1000 start a new block. A piece of BLOCK bytes or more skips the buffer, but
    // only after the flush, which keeps the bytes in order.
    if (pending_.size() + bytes.size() > BLOCK) {
        flush();
        if (bytes.size() >= BLOCK) {
            if (error_ == 0) error_ = write_all(fd_, bytes);
            return;
        }
    }
    pending_.append(bytes);
}

void Files::Sink::flush() {
    if (error_ == 0 && !pending_.empty()) error_ = write_all(fd_, pending_);
    // Cleared after a failure too, since write drops everything from then on.
    pending_.clear();
}

FileStatus Files::write_text_atomic(const std::filesystem::path& path, std::string_view text) {
    return write_atomic(path, [text](Sink& sink) { sink.write(text); });
}

FileStatus Files::write_atomic(const std::filesystem::path& path, const std::function<void(Sink&)>& fill) {
    if (path.empty() || !path.has_filename()) return {"Can't write a file with no name"};
    const std::filesystem::path tmp = temp_path_for(path);

    // O_TRUNC empties a temporary file left by an earlier run, and O_NOFOLLOW makes the open fail
    // if that name is a symbolic link, so the link's target is not overwritten.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return {describe("Can't create", tmp, errno)};

    std::string error;
    Sink sink(fd);
    fill(sink);
    // The last partial block is still in memory when fill returns; error_ is complete only after
    // this flush.
    sink.flush();
    if (sink.error_ != 0) {
        error = describe("Can't write", tmp, sink.error_);
    } else if (const int ferr = fsync_retry(fd); ferr != 0) {
        error = describe("Can't flush", tmp, ferr);
    }
    // close stands first in the condition so that the descriptor is released even when an earlier
    // step failed.
    if (::close(fd) != 0 && error.empty()) error = describe("Can't close", tmp, errno);
    if (error.empty() && std::rename(tmp.c_str(), path.c_str()) != 0) {
        error = describe("Can't replace", path, errno);
    }
    if (!error.empty()) {
        ::unlink(tmp.c_str());
        return {error};
    }

    // Flush the folder so that the rename itself survives a power cut. The
    // new content is in place by now, so a failure here is only warned
    // about: an error answer always means the old file is still there.
    // File systems that can't flush a folder (EINVAL) are taken as they are.
    std::filesystem::path dir = path.parent_path();
    // A bare name such as "a.txt" has an empty parent path, which open would refuse; it lies in
    // the current folder.
    if (dir.empty()) dir = ".";
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        const int derr = fsync_retry(dfd);
        ::close(dfd);
        if (derr != 0 && derr != EINVAL) {
            Log::warning("%s", describe("Can't flush the folder", dir, derr).c_str());
        }
    }
    return {};
}

FileRead Files::read_text(const std::filesystem::path& path, size_t max_bytes) {
    FileRead result;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // errno is saved at once, because later calls may change it.
        result.code = errno;
        result.missing = result.code == ENOENT;
        result.error = describe("Can't open", path, result.code);
        return result;
    }
    struct stat st {};
    // Opening a folder for reading succeeds on Linux, so it is caught here, before any read.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        result.code = EISDIR;
        result.error = describe("Can't read", path, EISDIR);
        return result;
    }
    std::string text;
    // The size is only a hint (some files report 0); the loop reads to the end.
    if (st.st_size > 0 && static_cast<uint64_t>(st.st_size) <= max_bytes) {
        text.reserve(static_cast<size_t>(st.st_size));
    }
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            result.code = errno;
            result.error = describe("Can't read", path, result.code);
            ::close(fd);
            return result;
        }
        if (n == 0) break;
        // Checked before the append, so the text never grows past max_bytes; a file of exactly
        // that size is still accepted.
        if (text.size() + static_cast<size_t>(n) > max_bytes) {
            ::close(fd);
            result.code = EFBIG;
            result.error = "Can't read " + path.string() + ": larger than " + std::to_string(max_bytes) + " bytes";
            return result;
        }
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    // text is set only here, so a read that fails halfway hands out no partial content.
    result.text = std::move(text);
    return result;
}

bool Files::exists(const std::filesystem::path& path) {
    std::error_code ec;
    // A path that can't be examined counts as absent, as the error is dropped.
    return std::filesystem::exists(path, ec);
}

FileStatus Files::rename(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    if (ec) return {describe("Can't move " + from.string() + " to", to, ec)};
    return {};
}

FileStatus Files::remove(const std::filesystem::path& path) {
    std::error_code ec;
    // An absent path makes remove answer false but leaves ec clear, so it counts as success.
    std::filesystem::remove(path, ec);
    if (ec) return {describe("Can't remove", path, ec)};
    return {};
}

FileStatus Files::make_dirs(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return {};
    std::filesystem::create_directories(path, ec);
    if (ec) return {describe("Can't create the folder", path, ec)};
    // Success is judged by the folder being there, not only by a clear ec: a plain file at the
    // path ends as an error.
    if (!std::filesystem::is_directory(path, ec)) return {describe("Can't create the folder", path, ENOTDIR)};
    return {};
}

DirList Files::list_dir(const std::filesystem::path& path) {
    DirList result;
    std::error_code ec;
    std::filesystem::directory_iterator it(path, ec);
    if (ec) {
        result.error = describe("Can't list", path, ec);
        return result;
    }
    std::vector<DirEntry> entries;
    for (const std::filesystem::directory_iterator end; it != end;) {
        // The type has its own error code: an entry whose type can't be told is listed as no
        // folder, and the listing goes on.
        std::error_code type_ec;
        entries.push_back({it->path().filename().string(), it->is_directory(type_ec)});
        it.increment(ec);
        // A failed step may also turn the iterator into the end one, so ec is tested again after
        // the loop to tell a broken listing from a finished one.
        if (ec) break;
    }
    if (ec) {
        result.error = describe("Can't list", path, ec);
        return result;
    }
    // The system gives entries in no fixed order; sorting makes the result repeatable.
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    result.entries = std::move(entries);
    return result;
}

}  // namespace engine
