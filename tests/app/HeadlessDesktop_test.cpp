// The headless desktop's output: escaped text, and a stream that cannot be written (a closed
// pipe, a full disk) given up after one notice instead of taking the server with it.
#include "app/HeadlessDesktop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

using FilePtr = std::unique_ptr<FILE, int (*)(FILE*)>;

// Flushes and rewinds so the bytes written through this same FILE are read back from the start;
// tmpfile opens its file for both reading and writing.
std::string contents(FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string out;
    for (int c; (c = std::fgetc(f)) != EOF;)
        out += static_cast<char>(c);
    return out;
}

TEST(HeadlessDesktop, PrintsEscapedLines) {
    // The unique_ptr closes each stream at the end of the test, and the standard library deletes a
    // tmpfile file when it is closed.
    FilePtr out(std::tmpfile(), std::fclose), err(std::tmpfile(), std::fclose);
    app::HeadlessDesktop desktop(out.get(), err.get(), {}, /*verbose=*/true);
    desktop.logLine(logging::ActivityLog::Kind::Raw, "(d - t) [1] 200 Ok.");
    desktop.showPopUp("File uploaded",
                      "bob\r\xE2\x80\xAE"
                      "fdp.exe");
    desktop.message("bad\nline");
    // Raw lines get a "raw: " prefix and pop-ups "pop-up: title: "; the carriage return and the
    // three-byte sequence are escaped so the text cannot move the terminal's cursor or reorder
    // what is shown, and the message goes to standard error with the program prefix and its
    // newline escaped.
    EXPECT_EQ(contents(out.get()),
              "raw: (d - t) [1] 200 Ok.\npop-up: File uploaded: bob\\r\\u202Efdp.exe\n");
    EXPECT_EQ(contents(err.get()), "tarnby-ftp: bad\\nline\n");
}

// Raw lines are written only in verbose mode; simple lines are always written, with no prefix.
TEST(HeadlessDesktop, RawLogOnlyWhenVerbose) {
    for (const bool verbose : {false, true}) {
        FilePtr out(std::tmpfile(), std::fclose), err(std::tmpfile(), std::fclose);
        app::HeadlessDesktop desktop(out.get(), err.get(), {}, verbose);
        desktop.logLine(logging::ActivityLog::Kind::Raw, "(d - t) Server online");
        desktop.logLine(logging::ActivityLog::Kind::Simple, "(d - t) Server is online");
        EXPECT_EQ(contents(out.get()),
                  verbose ? "raw: (d - t) Server online\n(d - t) Server is online\n"
                          : "(d - t) Server is online\n");
    }
}

TEST(HeadlessDesktop, FailedStandardOutputIsGivenUpAfterOneNotice) {
    // Every write to /dev/full fails with "No space left on device". The desktop gives one notice
    // on standard error and then stops writing to standard output, while messages to standard
    // error continue.
    FilePtr full(std::fopen("/dev/full", "w"), std::fclose), err(std::tmpfile(), std::fclose);
    ASSERT_TRUE(full);
    app::HeadlessDesktop desktop(full.get(), err.get());
    for (int i = 0; i < 3; ++i)
        desktop.logLine(logging::ActivityLog::Kind::Simple, "line " + std::to_string(i));
    desktop.message("still shown");
    EXPECT_EQ(contents(err.get()),
              "tarnby-ftp: standard output failed (No space left on device); nothing more is "
              "written to it\ntarnby-ftp: still shown\n");
}

}  // namespace
