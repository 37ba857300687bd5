// The standard streams as text streams: CR LF line ends out, carriage returns
// dropped and Ctrl+Z ending the input in, over real files and pipes.

#include "console/windows/text_streambuf.h"

#include <gtest/gtest.h>

#include <istream>
#include <iterator>
#include <ostream>
#include <string>

namespace console::windows {
namespace {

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
        TextInputBuffer buffer(file);
        std::istream in(&buffer);
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ::CloseHandle(file);
        return text;
    }

    char path_[MAX_PATH] = {};
};

using TextInput = TempFile;
using TextOutput = TempFile;

TEST_F(TextInput, DropsEveryCarriageReturn) {
    EXPECT_EQ(read_through_buffer("12\r\n34\r\n"), "12\n34\n");
    EXPECT_EQ(read_through_buffer("a\rb\r\r\nc"), "ab\nc");
    EXPECT_EQ(read_through_buffer("\r\r\r"), "");
}

TEST_F(TextInput, CtrlZEndsTheInputAfterWhatStandsBeforeIt) {
    EXPECT_EQ(read_through_buffer("12\r\n7\x1a" "9\r\n"), "12\n7");
    EXPECT_EQ(read_through_buffer("\x1a" "12"), "");
}

TEST_F(TextInput, TakesTextLongerThanItsBuffer) {
    std::string lines;
    std::string expected;
    while (lines.size() < 200000) {
        lines += "123\r\n";
        expected += "123\n";
    }
    EXPECT_EQ(read_through_buffer(lines), expected);
}

TEST(TextInputFromPipe, EndsWhenTheWriterClosesAndStaysEnded) {
    HANDLE reader = nullptr;
    HANDLE writer = nullptr;
    ASSERT_TRUE(::CreatePipe(&reader, &writer, nullptr, 0));
    DWORD put = 0;
    ASSERT_TRUE(::WriteFile(writer, "5\r\n", 3, &put, nullptr));
    ::CloseHandle(writer);

    TextInputBuffer buffer(reader);
    std::istream in(&buffer);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(text, "5\n");
    EXPECT_EQ(buffer.sgetc(), std::char_traits<char>::eof());
    ::CloseHandle(reader);
}

TEST(TextInputFromPipe, AfterCtrlZLaterBytesAreNotRead) {
    HANDLE reader = nullptr;
    HANDLE writer = nullptr;
    ASSERT_TRUE(::CreatePipe(&reader, &writer, nullptr, 0));
    DWORD put = 0;
    ASSERT_TRUE(::WriteFile(writer, "1\x1a", 2, &put, nullptr));

    TextInputBuffer buffer(reader);
    EXPECT_EQ(buffer.sbumpc(), '1');
    EXPECT_EQ(buffer.sgetc(), std::char_traits<char>::eof());
    // Were the buffer to read again, it would get this byte (or block).
    ASSERT_TRUE(::WriteFile(writer, "2", 1, &put, nullptr));
    EXPECT_EQ(buffer.sgetc(), std::char_traits<char>::eof());
    ::CloseHandle(writer);
    ::CloseHandle(reader);
}

TEST_F(TextOutput, WritesEachLineFeedAsCarriageReturnAndLineFeed) {
    const HANDLE file = open(GENERIC_WRITE);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    TextOutputBuffer buffer(file);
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
    TextOutputBuffer buffer(file);
    std::ostream out(&buffer);
    for (char c : text) out << c;
    out.flush();
    ::CloseHandle(file);
    EXPECT_EQ(read_file(), expected);
}

TEST_F(TextOutput, RemembersAWriteThatFailed) {
    const HANDLE read_only = open(GENERIC_READ);
    ASSERT_NE(read_only, INVALID_HANDLE_VALUE);
    TextOutputBuffer buffer(read_only);
    std::ostream out(&buffer);
    EXPECT_TRUE(buffer.all_written());
    out << "12\n";
    out.flush();
    EXPECT_FALSE(buffer.all_written());
    EXPECT_TRUE(out.bad());
    ::CloseHandle(read_only);
}

}  // namespace
}  // namespace console::windows
