#pragma once
// Reading and writing whole data files without ever losing what was stored before.

#include <functional>
#include <string>
#include <string_view>

namespace orq {

class MessageSink;

enum class ReadResult { Ok, Missing, OpenError };

// Reads the whole file. On OpenError, errorCode holds errno.
ReadResult readWholeFile(const std::string& path, std::string& out, int& errorCode);

// Who may read the file written: KeepMode keeps the mode of the file being replaced (a
// browser's preference file, an export the user made readable); UserOnly makes it 0600 (the
// program's data files hold the user's proxies, logins and browsing log).
enum class FileMode { KeepMode, UserOnly };

// Writes to a temporary file "<path>.tmp-XXXXXX" beside the target, flushes it to disk and
// renames it over the target, so a crash or a full disk leaves the old file whole. A new
// file is always 0600. Returns false with errno in errorCode on failure (the target is then
// untouched and no temporary file is left).
bool writeFileAtomically(const std::string& path, const std::string& bytes, int& errorCode,
                         FileMode mode = FileMode::KeepMode);

// Removes what an interrupted atomic write of a data file left in dir ("<name>.dat.tmp-XXXXXX"
// and "<name>.ini.tmp-XXXXXX"). Run at start, while this program holds the data directory.
// Returns how many files went.
size_t removeLeftoverTempFiles(const std::string& dir);

// "FILE OPEN ERROR %d" with the file's path on a second line.
std::string fileOpenErrorText(int errorCode, const std::string& path);

// Keeps a data file that failed to load: renames it to "<path>.bad" (or "<path>.bad.N" when
// that exists already) so the next save cannot overwrite it. Returns the new path, or an empty
// text when the file could not be moved.
std::string keepFailedFile(const std::string& path);

// A data file that exists but failed to load: keeps it (keepFailedFile) so the save at exit
// cannot overwrite it, and shows `text` under "ERROR", saying where the file was kept.
void reportFailedLoad(MessageSink& sink, const std::string& text, const std::string& path);

// Keeps a copy of a data file that loaded only in part, as "<path>.bad" (or "<path>.bad.N"),
// leaving the file itself in place until the next save replaces it: a crash before that save
// must not leave the user with no file at all. Returns the copy's path, or an empty text.
std::string keepCopyOfFile(const std::string& path);

// What the parser of a data file made of its bytes: all of them (Whole), a right header with
// the bytes ending before the last field the file announces (Incomplete: what was read is
// used, missing fields take the values of a new record or file), or not this file at all.
enum class ParseResult { Whole, Incomplete, Wrong };

enum class LoadResult { Loaded, Missing, Failed };

// The user's texts about one data file: `wrong` for a file that is not one ("WRONG
// PROXIES.DAT"), `incomplete` for one that was cut short.
struct DataFileTexts {
    std::string_view wrong;
    std::string_view incomplete;
};

// The load of every data file: reads the file whole and hands its bytes to `parse`. A missing
// file is no error (nothing shown). A file that cannot be read, or whose bytes `parse` rejects,
// is reported under "ERROR" as fileOpenErrorText or as `texts.wrong` and kept aside
// (reportFailedLoad). A file cut short loads (Loaded) and is reported under "WARNING" as
// `texts.incomplete`, a copy of it kept (keepCopyOfFile), since the save that follows writes
// it back whole and would otherwise lose what the cut bytes might still tell.
LoadResult loadDataFile(const std::string& path, MessageSink& sink, const DataFileTexts& texts,
                        const std::function<ParseResult(std::string_view bytes)>& parse);

// The save of every data file: written whole and atomically, private to the user; a failure
// shows fileOpenErrorText under "ERROR" and returns false.
bool saveDataFile(const std::string& path, const std::string& bytes, MessageSink& sink);

}  // namespace orq
