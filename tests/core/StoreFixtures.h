#pragma once
// Small helpers shared by the store tests: a temporary data directory with its own secret
// key, a message sink that remembers, a fake engine that records what it is told, and
// little-endian builders for hand-written data files.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/ChainEngine.h"
#include "core/MessageSink.h"
#include "core/UiNotifier.h"
#include "platform/SecretBox.h"
#include "support/MessageSinks.h"

namespace orq::test {

struct TempDataDir {
    std::filesystem::path path;
    TempDataDir() {
        // mkdtemp replaces the six X characters in place, so the template must be a writable
        // string.
        std::string t = (std::filesystem::temp_directory_path() / "orq-store-XXXXXX").string();
        path = ::mkdtemp(t.data());
        platform::setSecretKeyPath((path / "secret.key").string());
    }
    ~TempDataDir() {
        // The key path is changed before the directory goes, so it does not keep naming a file
        // that was removed.
        platform::setSecretKeyPath("");
        std::filesystem::remove_all(path);
    }
    std::string str() const { return path.string(); }
    std::string file(const std::string& name) const { return (path / name).string(); }
    // The stream is a temporary: it is flushed and closed when the statement ends, so the bytes
    // can be read back on return. An existing file is replaced.
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path / name, std::ios::binary) << bytes;
    }
    // A file that does not exist reads as an empty string, the same as an empty file.
    std::string read(const std::string& name) const {
        std::ifstream in(path / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

using orq::test::RecordingSink;

// Little-endian pieces of a data file written by hand.
inline std::string le32(uint32_t v) {
    std::string s;
    // Lowest byte first: 0x01020304 becomes 04 03 02 01.
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
}
inline std::string le16(uint16_t v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
inline std::string byte(uint8_t v) {
    return std::string(1, static_cast<char>(v));
}
// The length counts bytes and no terminator follows: "ab" becomes 02 00 00 00 61 62.
inline std::string txt(const std::string& s) {
    return le32(static_cast<uint32_t>(s.size())) + s;
}
inline std::string header(const char* h) {
    // The zero byte is added by hand because building a string from a char pointer stops before
    // the terminator.
    return std::string(h) + std::string(1, '\0');
}

// Records every call; optionally acts like a chain thread that handles STOP at once.
struct FakeEngine : ChainEngine {
    enum Call { kStart, kStop, kEndAllRequests, kQuit, kChangePort };
    struct Post {
        int32_t chainId;  // 0 = the server thread
        Call call;
        // Lets a test compare the whole list of posts, order included, with an expected one.
        bool operator==(const Post&) const = default;
    };
    std::vector<std::string> serverCreated;
    std::vector<int32_t> threadsCreated;
    std::vector<Post> posts;
    int stopAndEndAllCalls = 0;
    bool stopAtOnce = false;
    // One object serves every createServer call, so a second call changes the name and port seen
    // through the first result.
    std::shared_ptr<ListenerFields> listener = std::make_shared<ListenerFields>();
    std::function<void(const ChainPtr&)> onCreateThread;

    std::shared_ptr<ListenerFields> createServer(const std::string& name, uint32_t port) override {
        serverCreated.push_back(name + ":" + std::to_string(port));
        listener->name = name;
        listener->port = port;
        return listener;
    }
    void createChainThread(const ChainPtr& chain) override {
        threadsCreated.push_back(chain->id);
        if (onCreateThread) onCreateThread(chain);
    }
    void startServer() override { posts.push_back({0, kStart}); }
    void stopServer() override { posts.push_back({0, kStop}); }
    void changeServerPort(uint32_t) override { posts.push_back({0, kChangePort}); }
    void startChain(const Chain& chain) override { posts.push_back({chain.id, kStart}); }
    void stopChain(const Chain& chain) override {
        posts.push_back({chain.id, kStop});
        // The engine interface hands over a const chain, hence the cast. The state changes before
        // stopChain returns; with the flag off it stays as it was and the test has to move it.
        if (stopAtOnce) const_cast<Chain&>(chain).state = kChainStopped;
    }
    void endChainRequests(const Chain& chain) override {
        posts.push_back({chain.id, kEndAllRequests});
    }
    void quitChain(const Chain& chain) override { posts.push_back({chain.id, kQuit}); }
    void stopAndEndAll() override { ++stopAndEndAllCalls; }
};

}  // namespace orq::test
