/*
 * Checks that a directory's instance lock has one holder at a time, first between objects in one
 * process and then between processes. Each test locks a fresh temporary directory, which the
 * fixture removes afterwards.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/InstanceLock.h"

namespace fs = std::filesystem;
using orq::platform::InstanceLock;

namespace {

class InstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orq-lock-XXXXXX";
        m_dir = ::mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string m_dir;
};

TEST_F(InstanceLockTest, SecondHolderIsRefusedUntilTheFirstGoes) {
    InstanceLock first;
    ASSERT_EQ(first.acquire(m_dir), InstanceLock::Result::Acquired);
    EXPECT_TRUE(first.held());
    {
        // This holder is in the same process, so a lock owned per process would wrongly let it
        // through.
        InstanceLock second;
        EXPECT_EQ(second.acquire(m_dir), InstanceLock::Result::AlreadyRunning);
        EXPECT_FALSE(second.held());
    }
    first.release();
    InstanceLock third;
    EXPECT_EQ(third.acquire(m_dir), InstanceLock::Result::Acquired);
}

TEST_F(InstanceLockTest, AnotherProcessIsRefusedAndTheLockEndsWithTheObject) {
    // Tries the lock from a forked child and returns true if it was refused. The child reports 1
    // for refused and 0 otherwise, and leaves through _exit() so that it does not run the parent's
    // exit handlers.
    auto probe = [&] {
        pid_t child = ::fork();
        if (child == 0) {
            InstanceLock l;
            ::_exit(l.acquire(m_dir) == InstanceLock::Result::AlreadyRunning ? 1 : 0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 1;
    };
    {
        InstanceLock held;
        ASSERT_EQ(held.acquire(m_dir), InstanceLock::Result::Acquired);
        EXPECT_TRUE(probe());
    }
    // Leaving the block destroyed the holder without a release() call, so the child now gets the
    // lock.
    EXPECT_FALSE(probe());
}

TEST_F(InstanceLockTest, MissingDirectoryIsAnError) {
    InstanceLock l;
    EXPECT_EQ(l.acquire(m_dir + "/nowhere"), InstanceLock::Result::Error);
    EXPECT_EQ(l.errorCode(), ENOENT);
}

}  // namespace
