// The session file: one holder at a time, a record of a run that did not
// end normally, and a state written whole.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "session_file.h"

namespace ulvex::sim {
namespace {

// Takes and gives up the hold on a state file in different ways and checks what is left on disk.
// What one run tells the next is in the lock file: it names the holder during a hold, is empty
// after a normal end, and a name that no process holds any more becomes the next holder's notice.
// Tests work on path_ and look at the files beside it directly, not only through the holder.
std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    // A file that cannot be opened inserts nothing, so a missing file reads as an empty string.
    text << in.rdbuf();
    return text.str();
}

class SessionFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = ::testing::TempDir() + "session_file_test_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".state";
        // Leftovers of an earlier run would change the result: text in the lock gives a notice,
        // and a directory at .tmp stops a write. Removing a file that is not there is no error.
        for (const char *suffix : {"", ".lock", ".tmp"}) {
            std::filesystem::remove(path_ + suffix);
        }
    }
    std::string path_;
};

TEST_F(SessionFileTest, ASecondHolderWaitsAndIsRefusedNamingTheFirst) {
    std::string error;
    std::string notice;
    const auto first = SessionFile::Hold(path_, error, notice);
    ASSERT_NE(first, nullptr) << error;
    const std::string holder = ReadFile(path_ + ".lock");
    EXPECT_EQ(holder.rfind("pid ", 0), 0u) << holder;

    // The first hold must still be alive here, so this one waits its 100 ms and gives up.
    const auto second = SessionFile::Hold(path_, error, notice, 100);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(error, "held by " + holder +
                         "; waited 100 ms. One process at a time runs a session: end that one "
                         "first");
    EXPECT_EQ(notice, "");
}

TEST_F(SessionFileTest, ANormalEndLeavesAnEmptyLockAndNoNotice) {
    std::string error;
    std::string notice;
    // Destroying the holder is the normal end, which empties the lock file.
    SessionFile::Hold(path_, error, notice).reset();
    EXPECT_EQ(ReadFile(path_ + ".lock"), "");
    ASSERT_NE(SessionFile::Hold(path_, error, notice), nullptr);
    EXPECT_EQ(notice, "");
}

TEST_F(SessionFileTest, ARunThatDidNotEndNormallyIsToldToTheNext) {
    // The temporary stream closes at the end of this statement, so the text is on disk before Hold
    // looks. Text alone does not make the lock held.
    std::ofstream(path_ + ".lock") << "pid 42 (kovctl)";
    std::string error;
    std::string notice;
    ASSERT_NE(SessionFile::Hold(path_, error, notice), nullptr);
    EXPECT_EQ(notice, "the last run that held it, pid 42 (kovctl), did not end normally; the "
                      "session goes on from the state saved before that run");
}

TEST_F(SessionFileTest, AbandoningLeavesTheLockFileAsFound) {
    std::string error;
    std::string notice;
    SessionFile::Hold(path_, error, notice)->Abandon();
    EXPECT_FALSE(std::filesystem::exists(path_ + ".lock")); // made by the holder: taken away

    std::ofstream(path_ + ".lock") << "pid 42 (kovctl)";
    SessionFile::Hold(path_, error, notice)->Abandon();
    EXPECT_EQ(ReadFile(path_ + ".lock"), "pid 42 (kovctl)");
    EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(SessionFileTest, TheStateIsReplacedWholeAndReadBack) {
    std::string error;
    std::string notice;
    const auto file = SessionFile::Hold(path_, error, notice);
    std::string text;
    // Starts as true so that the false below must come from Read, which succeeds without a state
    // file.
    bool exists = true;
    ASSERT_TRUE(file->Read(text, exists, error)) << error;
    EXPECT_FALSE(exists);

    ASSERT_TRUE(file->Write("first\n", error)) << error;
    ASSERT_TRUE(file->Write("second\n", error)) << error;
    ASSERT_TRUE(file->Read(text, exists, error)) << error;
    EXPECT_TRUE(exists);
    EXPECT_EQ(text, "second\n");
    EXPECT_FALSE(std::filesystem::exists(path_ + ".tmp"));
}

TEST_F(SessionFileTest, AStateThatCannotBeWrittenLeavesTheOldOne) {
    std::string error;
    std::string notice;
    const auto file = SessionFile::Hold(path_, error, notice);
    ASSERT_TRUE(file->Write("kept\n", error)) << error;
    std::filesystem::create_directory(path_ + ".tmp"); // the temporary file cannot be made
    EXPECT_FALSE(file->Write("lost\n", error));
    EXPECT_NE(error.find("cannot write " + path_ + ".tmp"), std::string::npos) << error;
    std::filesystem::remove(path_ + ".tmp");
    EXPECT_EQ(ReadFile(path_), "kept\n");
}

} // namespace
} // namespace ulvex::sim
