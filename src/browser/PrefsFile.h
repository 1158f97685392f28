#pragma once
// Read-modify-write of a browser preference file that never leaves it half written.

#include <functional>
#include <string>

namespace orq {
class MessageSink;
}

namespace orq::browser {

struct PrefsFileOptions {
    bool createMissing = false;       // a missing file counts as empty and is created
    MessageSink* messages = nullptr;  // "FILE OPEN ERROR %d" under "ERROR"; nullptr: silent
};

// Reads the whole file, passes it through edit and writes the result through a temporary
// file renamed over the target (a symbolic link keeps pointing at the rewritten file). A file
// that cannot be read is left untouched. Returns true when the new text was written.
bool rewritePrefsFile(const std::string& path,
                      const std::function<std::string(const std::string&)>& edit,
                      const PrefsFileOptions& options);

// Firefox's form: every failure is shown through messages.
inline bool rewritePrefsFile(const std::string& path, MessageSink& messages,
                             const std::function<std::string(const std::string&)>& edit) {
    return rewritePrefsFile(path, edit, PrefsFileOptions{false, &messages});
}

}  // namespace orq::browser
