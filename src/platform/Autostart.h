#pragma once
// Starting the program with the user's desktop session: an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/orvandelquistram.desktop) that runs this executable.

#include <string>

namespace orq::platform {

class Autostart {
public:
    virtual ~Autostart() = default;
    // Writes the entry when enabled, deletes it otherwise. False when the file could not be
    // written or deleted (a missing entry counts as deleted).
    virtual bool set(bool enabled) = 0;
};

class XdgAutostart : public Autostart {
public:
    // Empty arguments mean the default entry path and this process's executable.
    explicit XdgAutostart(std::string entryPath = {}, std::string executable = {});
    bool set(bool enabled) override;

    const std::string& entryPath() const { return m_entryPath; }
    static std::string defaultEntryPath();
    static std::string currentExecutable();

private:
    std::string m_entryPath;
    std::string m_executable;
};

// The Exec value that runs the program at path: quoted and escaped by the desktop entry rules
// so that spaces, quotes, "$", "`", "\" and "%" in the path are taken literally. Empty when
// the path cannot be written on one line.
std::string desktopExecValue(const std::string& path);

}  // namespace orq::platform
