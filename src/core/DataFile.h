#pragma once
// Reading and writing whole data files without ever losing what was stored before.

#include <string>

namespace orq {

class MessageSink;

enum class ReadResult { Ok, Missing, OpenError };

// Reads the whole file. On OpenError, errorCode holds errno.
ReadResult readWholeFile(const std::string& path, std::string& out, int& errorCode);

// Writes to a temporary file beside the target, flushes it to disk and renames it over the
// target, so a crash or a full disk leaves the old file whole. Returns false with errno in
// errorCode on failure (the target is then untouched).
bool writeFileAtomically(const std::string& path, const std::string& bytes, int& errorCode);

// Keeps a data file that failed to load: renames it to "<path>.bad" (or "<path>.bad.N" when
// that exists already) so the next save cannot overwrite it. Returns the new path, or an empty
// text when the file could not be moved.
std::string keepFailedFile(const std::string& path);

// A data file that exists but failed to load: keeps it (keepFailedFile) so the save at exit
// cannot overwrite it, and shows `text` under "ERROR", saying where the file was kept.
void reportFailedLoad(MessageSink& sink, const std::string& text, const std::string& path);

}  // namespace orq
