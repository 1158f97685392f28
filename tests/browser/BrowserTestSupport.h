#pragma once
// Helpers shared by the browser tests: a temporary folder, a message recorder and a scripted
// question box.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "browser/QuestionSink.h"
#include "core/MessageSink.h"
#include "support/MessageSinks.h"

namespace orq::browser::test {

namespace fs = std::filesystem;

struct TempDir {
    fs::path path;
    TempDir() {
        std::string t = (fs::temp_directory_path() / "orq-browser-XXXXXX").string();
        path = ::mkdtemp(t.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path, ec);
    }
    std::string str() const { return path.string(); }
};

inline void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

using orq::test::RecordingSink;
using Message = RecordingSink::Message;

class ScriptedQuestions : public QuestionSink {
public:
    explicit ScriptedQuestions(bool answer) : m_answer(answer) {}
    bool ask(const std::string& title, const std::string& text) override {
        asked.push_back({title, text});
        return m_answer;
    }
    std::vector<Message> asked;

private:
    bool m_answer;
};

}  // namespace orq::browser::test
