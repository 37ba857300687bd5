// SPDX-License-Identifier: GPL-3.0-or-later
// The standard streams as text streams: CR LF line ends out; CR LF folded to
// a line feed, lone carriage returns kept and Ctrl+Z ending the input in,
// over real files and pipes; and a read that Ctrl+C interrupts.

#include "console/windows/stream_buffers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <istream>
#include <iterator>
#include <ostream>
#include <string>

namespace console::windows {
namespace {

void ignore_interruption() {}

// How often an output buffer found that its pipe's reader had left.
std::atomic<int> readers_gone{0};
void count_reader_gone() { ++readers_gone; }

// A file of its own in the temporary directory, removed afterwards.
class TempFile : public testing::Test {
protected:
    void SetUp() override {
        char directory[MAX_PATH];
        ASSERT_NE(::GetTempPathA(MAX_PATH, directory), 0u);
        ASSERT_NE(::GetTempFileNameA(directory, "fat", 0, path_), 0u);
    }
    void TearDown() override { ::DeleteFileA(path_); }

    // A handle to the file with `access`; the caller closes it.
    HANDLE open(DWORD access, DWORD disposition = OPEN_EXISTING) {
        return ::CreateFileA(path_, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    }

    // Makes the file hold exactly `bytes`.
    void write_file(const std::string& bytes) {
        const HANDLE file = open(GENERIC_WRITE, TRUNCATE_EXISTING);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD put = 0;
        ASSERT_TRUE(::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr));
        ::CloseHandle(file);
    }

    std::string read_file() {
        const HANDLE file = open(GENERIC_READ);
        std::string bytes;
        char block[4096];
        DWORD got = 0;
        while (::ReadFile(file, block, sizeof block, &got, nullptr) && got > 0) bytes.append(block, got);
        ::CloseHandle(file);
        return bytes;
    }

    // Everything the input stream delivers from the file holding `bytes`.
    std::string read_through_buffer(const std::string& bytes) {
        write_file(bytes);
        const HANDLE file = open(GENERIC_READ);
        TextInputBuffer buffer(file, ignore_interruption);
        std::istream in(&buffer);
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ::CloseHandle(file);
        return text;
    }

    char path_[MAX_PATH] = {};
};

using TextInput = TempFile;
using TextOutput = TempFile;

TEST_F(TextInput, FoldsCarriageReturnAndLineFeedAndKeepsLoneCarriageReturns) {
    EXPECT_EQ(read_through_buffer("12\r\n34\r\n"), "12\n34\n");
    EXPECT_EQ(read_through_buffer("12\r7\r0\r"), "12\r7\r0\r");
    EXPECT_EQ(read_through_buffer("a\rb\r\r\nc\n\r"), "a\rb\r\nc\n\r");
    EXPECT_EQ(read_through_buffer("\r\r\r"), "\r\r\r");
}

TEST_F(TextInput, TakesCarriageReturnAndLineFeedSplitBetweenTwoBlocksAsOneLineEnd) {
    // The CR is the last byte of the first 8 KiB read, the LF the first of
    // the second: the CR is the line end, and the LF is dropped.
    const std::string first_block = std::string(8191, '1') + "\r";
    EXPECT_EQ(read_through_buffer(first_block + "\n2"), first_block + "2");
    EXPECT_EQ(read_through_buffer(first_block + "2"), first_block + "2");
    EXPECT_EQ(read_through_buffer(first_block + "\r\n2"), first_block + "\n2");
    EXPECT_EQ(read_through_buffer(first_block), first_block);
}

TEST_F(TextInput, CtrlZEndsTheInputAfterWhatStandsBeforeIt) {
    EXPECT_EQ(read_through_buffer("12\r\n7\x1a"
                                  "9\r\n"),
              "12\n7");
    EXPECT_EQ(read_through_buffer("\x1a"
                                  "12"),
              "");
    EXPECT_EQ(read_through_buffer("7\r\x1a"
                                  "\n"),
              "7\r");
}

TEST_F(TextInput, FoldsUtf16TextAfterItIsDecoded) {
    using namespace std::string_literals;
    // CR LF and Ctrl+Z are UTF-16 units here; the byte 26 of U+011A is not
    // a Ctrl+Z.
    EXPECT_EQ(read_through_buffer("\xFF\xFE"
                                  "1\0"
                                  "\x1A\x01"
                                  "\r\0\n\0"
                                  "2\0"
                                  "\x1A\0"
                                  "3\0"s),
              "1\xC4\x9A\n2");
    EXPECT_EQ(read_through_buffer("\xEF\xBB\xBF"
                                  "12\r\n"),
              "12\n");
}

TEST_F(TextInput, TakesTextLongerThanItsBuffer) {
    std::string lines;
    std::string expected;
    // Each CR stands at an even offset, never at the end of an 8 KiB read,
    // so every pair is folded.
    while (lines.size() < 200000) {
        lines += "1234\r\n";
        expected += "1234\n";
    }
    EXPECT_EQ(read_through_buffer(lines), expected);
}

// A pipe's reads return what was written so far.
class TextInputFromPipe : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(::CreatePipe(&reader_, &writer_, nullptr, 0)); }
    void TearDown() override {
        if (writer_ != nullptr) ::CloseHandle(writer_);
        ::CloseHandle(reader_);
    }

    void write(const std::string& bytes) {
        DWORD put = 0;
        ASSERT_TRUE(::WriteFile(writer_, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr));
    }
    void close_writer() {
        ::CloseHandle(writer_);
        writer_ = nullptr;
    }

    HANDLE reader_ = nullptr;
    HANDLE writer_ = nullptr;
};

TEST_F(TextInputFromPipe, EndsWhenTheWriterClosesAndStaysEnded) {
    write("5\r\n");
    close_writer();
    TextInputBuffer buffer(reader_, ignore_interruption);
    std::istream in(&buffer);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "5\n");
    EXPECT_EQ(buffer.sgetc(), std::char_traits<char>::eof());
}

TEST_F(TextInputFromPipe, AfterCtrlZLaterBytesAreNotRead) {
    write("1\x1a");
    TextInputBuffer buffer(reader_, ignore_interruption);
    EXPECT_EQ(buffer.sbumpc(), '1');
    EXPECT_EQ(buffer.sgetc(), std::char_traits<char>::eof());
    // Were the buffer to read again, it would get this byte (or block).
    write("2");
    EXPECT_EQ(buffer.sgetc(), std::char_traits<char>::eof());
}

// A pipe that sends "12\r" and stays open: the CR is there at once, so the
// number ends without another byte; an LF that comes after it is dropped.
TEST_F(TextInputFromPipe, HandsOnACarriageReturnThatEndsAReadAtOnce) {
    TextInputBuffer buffer(reader_, ignore_interruption);
    write("12\r");
    EXPECT_EQ(buffer.sbumpc(), '1');
    EXPECT_EQ(buffer.sbumpc(), '2');
    // Nothing more was written: the CR must be in the buffer already.
    ASSERT_EQ(buffer.in_avail(), 1);
    EXPECT_EQ(buffer.sbumpc(), '\r');
    write("\n7\r");
    EXPECT_EQ(buffer.sbumpc(), '7');
    ASSERT_EQ(buffer.in_avail(), 1);
    write("8");
    close_writer();
    std::istream in(&buffer);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "\r8");
}

// What the interruption of the read below did.
std::atomic<int> interruptions{0};
void count_interruption() { ++interruptions; }

struct BlockedRead {
    TextInputBuffer* buffer;
    std::string text;  // all the buffer delivered
};

DWORD WINAPI read_all(void* argument) {
    auto* read = static_cast<BlockedRead*>(argument);
    std::istream in(read->buffer);
    read->text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return 0;
}

// A console read that Ctrl+C interrupts fails with ERROR_OPERATION_ABORTED,
// as does a blocked pipe read that another thread cancels.
TEST_F(TextInputFromPipe, AnInterruptedReadIsNotTheEndOfTheInput) {
    interruptions = 0;
    TextInputBuffer buffer(reader_, count_interruption);
    BlockedRead read{&buffer, {}};
    const HANDLE thread = ::CreateThread(nullptr, 0, read_all, &read, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // Cancelling succeeds once the thread is blocked in its read.
    while (!::CancelSynchronousIo(thread)) {
        ASSERT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
        ::Sleep(1);
    }
    write("5\r\n");
    close_writer();
    ASSERT_EQ(::WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    ::CloseHandle(thread);
    EXPECT_EQ(interruptions, 1);
    EXPECT_EQ(read.text, "5\n");
}

TEST_F(TextOutput, WritesEachLineFeedAsCarriageReturnAndLineFeed) {
    const HANDLE file = open(GENERIC_WRITE);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    TextOutputBuffer buffer(file, count_reader_gone);
    std::ostream out(&buffer);
    out << "\nPARA ENCERRAR\t\n\n" << -2147483648LL << " Tem  1\n";
    out.flush();
    ::CloseHandle(file);
    EXPECT_TRUE(buffer.all_written());
    EXPECT_EQ(read_file(), "\r\nPARA ENCERRAR\t\r\n\r\n-2147483648 Tem  1\r\n");
}

TEST_F(TextOutput, TranslatesAcrossBufferFills) {
    std::string text;
    std::string expected;
    for (int i = 0; text.size() < 50000; ++i) {
        const std::string item = std::to_string(i) + (i % 3 == 0 ? "\n" : "  ");
        text += item;
        for (char c : item) {
            if (c == '\n') expected += '\r';
            expected += c;
        }
    }
    const HANDLE file = open(GENERIC_WRITE);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    TextOutputBuffer buffer(file, count_reader_gone);
    std::ostream out(&buffer);
    for (char c : text) out << c;
    out.flush();
    ::CloseHandle(file);
    EXPECT_EQ(read_file(), expected);
}

TEST_F(TextOutput, RemembersAWriteThatFailed) {
    readers_gone = 0;
    const HANDLE read_only = open(GENERIC_READ);
    ASSERT_NE(read_only, INVALID_HANDLE_VALUE);
    TextOutputBuffer buffer(read_only, count_reader_gone);
    std::ostream out(&buffer);
    EXPECT_TRUE(buffer.all_written());
    out << "12\n";
    out.flush();
    EXPECT_FALSE(buffer.all_written());
    EXPECT_TRUE(out.bad());
    EXPECT_EQ(readers_gone, 0) << "a file that cannot be written has no reader to leave";
    ::CloseHandle(read_only);
}

// A pipe whose reader has left, as after `fatores | more` once more is quit:
// the first write tells the session, which ends the program there.
TEST(TextOutputToPipe, AWriteAfterTheReaderLeftSaysSo) {
    readers_gone = 0;
    HANDLE reader = nullptr, writer = nullptr;
    ASSERT_TRUE(::CreatePipe(&reader, &writer, nullptr, 0));
    ::CloseHandle(reader);
    TextOutputBuffer buffer(writer, count_reader_gone);
    std::ostream out(&buffer);
    out << "12\n";
    out.flush();
    EXPECT_EQ(readers_gone, 1);
    EXPECT_FALSE(buffer.all_written());
    ::CloseHandle(writer);
}

}  // namespace
}  // namespace console::windows
