#include "DataFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "MessageSink.h"

namespace orq {

ReadResult readWholeFile(const std::string& path, std::string& out, int& errorCode) {
    out.clear();
    errorCode = 0;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        errorCode = errno;
        // A missing file gets its own result because loadDataFile passes it on without a message.
        return errno == ENOENT ? ReadResult::Missing : ReadResult::OpenError;
    }
    struct stat st {};
    // The size is only a hint for the allocation; the loop below reads until end of file, even if
    // the file grows meanwhile.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        out.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved before close, which may change errno.
            errorCode = errno;
            ::close(fd);
            out.clear();
            return ReadResult::OpenError;
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return ReadResult::Ok;
}

bool writeFileAtomically(const std::string& path, const std::string& bytes, int& errorCode,
                         FileMode fileMode) {
    errorCode = 0;
    // The temporary file sits beside the target because rename cannot move a file across file
    // systems.
    std::string tmp = path + ".tmp-XXXXXX";
    // mkstemp writes the chosen name into tmp itself, so the later unlink and rename use the real
    // one.
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        errorCode = errno;
        return false;
    }
    auto fail = [&]() {
        errorCode = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        return false;
    };
    // A new file, and every data file, is private to the user.
    struct stat st {};
    // The mask keeps the permission bits of the existing file and drops the file type bits.
    mode_t mode = fileMode == FileMode::KeepMode && ::stat(path.c_str(), &st) == 0
                      ? (st.st_mode & 07777)
                      : 0600;
    if (::fchmod(fd, mode) != 0) return fail();
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked, so the loop goes on from what was done.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail();
        }
        done += static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename; otherwise a power cut could leave the final
    // name on an empty or partial file.
    if (::fsync(fd) != 0) return fail();
    // fail() is not used from here on because it would close the descriptor a second time.
    if (::close(fd) != 0) {
        errorCode = errno;
        ::unlink(tmp.c_str());
        return false;
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        errorCode = errno;
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

// Run this while no save is under way: removing the temporary file of a running save would make
// its rename fail.
size_t removeLeftoverTempFiles(const std::string& dir) {
    static constexpr std::string_view kMarker = ".tmp-";
    static constexpr size_t kSuffix = 6;  // the XXXXXX of mkstemp
    size_t removed = 0;
    std::error_code ec;
    // With the error code given, a directory that cannot be opened yields an empty range and the
    // result is 0.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() < kMarker.size() + kSuffix) continue;
        // For "chains.dat.tmp-a1B2c3", 21 characters long, the marker must start at 21 - 6 - 5 =
        // 10, which leaves "chains.dat" as the target.
        const size_t marker = name.size() - kSuffix - kMarker.size();
        if (name.compare(marker, kMarker.size(), kMarker) != 0) continue;
        const std::string target = name.substr(0, marker);
        const bool dataFile =
            target.size() > 4 && (target.ends_with(".dat") || target.ends_with(".ini"));
        std::error_code typeError;
        if (!dataFile || !entry.is_regular_file(typeError)) continue;
        if (::unlink(entry.path().c_str()) == 0) ++removed;
    }
    return removed;
}

std::string fileOpenErrorText(int errorCode, const std::string& path) {
    return "FILE OPEN ERROR " + std::to_string(errorCode) + "\n" + path;
}

std::string keepFailedFile(const std::string& path) {
    std::string target = path + ".bad";
    struct stat st {};
    // lstat also finds a dangling symbolic link, so that name counts as taken too. The names tried
    // are .bad, then .bad.1 up to .bad.9999; an existing one is skipped because rename would
    // replace it.
    for (int n = 1; ::lstat(target.c_str(), &st) == 0; ++n) {
        if (n > 9999) return {};
        target = path + ".bad." + std::to_string(n);
    }
    if (::rename(path.c_str(), target.c_str()) != 0) return {};
    return target;
}

std::string keepCopyOfFile(const std::string& path) {
    std::string target = path + ".bad";
    struct stat st {};
    for (int n = 1; ::lstat(target.c_str(), &st) == 0; ++n) {
        if (n > 9999) return {};
        target = path + ".bad." + std::to_string(n);
    }
    // A second name for the same bytes: the atomic save renames a new file over `path` and
    // leaves this one as it was.
    if (::link(path.c_str(), target.c_str()) == 0) return target;
    std::error_code ec;
    if (std::filesystem::copy_file(path, target, ec)) {
        std::filesystem::permissions(
            target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
        return target;
    }
    return {};
}

void reportFailedLoad(MessageSink& sink, const std::string& text, const std::string& path) {
    std::string message = text;
    const std::string kept = keepFailedFile(path);
    // When the file could not be moved, the error is still shown, just without this line.
    if (!kept.empty()) message += "\nTHE FILE WAS KEPT AS " + kept;
    sink.showMessage("ERROR", message);
}

LoadResult loadDataFile(const std::string& path, MessageSink& sink, const DataFileTexts& texts,
                        const std::function<ParseResult(std::string_view bytes)>& parse) {
    std::string bytes;
    int error = 0;
    switch (readWholeFile(path, bytes, error)) {
        case ReadResult::Missing:
            return LoadResult::Missing;
        case ReadResult::OpenError:
            reportFailedLoad(sink, fileOpenErrorText(error, path), path);
            return LoadResult::Failed;
        case ReadResult::Ok:
            break;
    }
    switch (parse(bytes)) {
        case ParseResult::Wrong:
            reportFailedLoad(sink, std::string(texts.wrong), path);
            return LoadResult::Failed;
        case ParseResult::Incomplete: {
            std::string message(texts.incomplete);
            const std::string kept = keepCopyOfFile(path);
            if (!kept.empty()) message += "\nTHE FILE WAS KEPT AS " + kept;
            sink.showMessage("WARNING", message);
            break;
        }
        case ParseResult::Whole:
            break;
    }
    return LoadResult::Loaded;
}

bool saveDataFile(const std::string& path, const std::string& bytes, MessageSink& sink) {
    int error = 0;
    if (writeFileAtomically(path, bytes, error, FileMode::UserOnly)) return true;
    sink.showMessage("ERROR", fileOpenErrorText(error, path));
    return false;
}

}  // namespace orq
