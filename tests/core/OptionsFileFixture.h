#pragma once
// A fresh folder per test holding an options.ini read and written as raw bytes, and an
// options.ini that cannot be read, for the tests of the key=value files.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace orq::test {

class OptionsFileFixture : public testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/orq-options-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        m_dir = name;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::string path() const { return m_dir + "/options.ini"; }
    void write(const std::string& text) const { std::ofstream(path(), std::ios::binary) << text; }
    std::string read() const {
        std::ifstream in(path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // "mine=1\n" that cannot be read; root reads any file, so there a folder in the file's
    // place stands for an unreadable one.
    void makeUnreadable() const {
        if (::geteuid() == 0) {
            std::filesystem::create_directory(path());
        } else {
            write(kUnreadableText);
            ::chmod(path().c_str(), 0);
        }
    }
    // The unreadable file, readable again, still holds what it held.
    void expectUnreadableFileKept() const {
        ::chmod(path().c_str(), 0600);
        if (!std::filesystem::is_directory(path())) {
            EXPECT_EQ(read(), kUnreadableText);
        }
    }

    static constexpr const char* kUnreadableText = "mine=1\n";
    std::string m_dir;
};

}  // namespace orq::test
