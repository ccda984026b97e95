#include "TempDir.h"

#include "base/Error.h"
#include "base/File.h"

#include <sys/stat.h>

using namespace vantaro;

namespace {

class Files : public test::TempDirTest {};

TEST_F(Files, ReadTextFileEndsEveryLineWithCrLf)
{
    const struct {
        std::string bytes, text;
    } cases[] = {
        {"", ""},
        {"select 1", "select 1\r\n"},
        {"a\rb\nc\r\nd\r\n", "a\r\nb\r\nc\r\nd\r\n"},
        {"\n\n", "\r\n\r\n"},
        {"\xD6\xD0\r\n\t{x}", "中\r\n\t{x}\r\n"},
    };
    for (const auto& c : cases) {
        Put("q.qry", c.bytes);
        EXPECT_EQ(ReadTextFile(PathOf("q.qry")).text, c.text);
    }
    EXPECT_THROW(ReadTextFile(PathOf("missing.qry")), Error);
}

TEST_F(Files, TextWriterKeepsTheEncodingFound)
{
    Put("u.qry", "\xEF\xBB\xBF" "select 中");
    DecodedText d = ReadTextFile(PathOf("u.qry"));
    EXPECT_EQ(d.encoding, TextEncoding::Utf8Bom);
    WriteTextFile(PathOf("u.qry"), "select 文", d.encoding);
    EXPECT_EQ(Get("u.qry"), "\xEF\xBB\xBF" "select 文");
    WriteTextFile(PathOf("g.qry"), "select 中");
    EXPECT_EQ(Get("g.qry"), "select \xD6\xD0");
}

TEST_F(Files, AtomicWriteReplacesWholeFileKeepsModeAndFollowsLinks)
{
    const std::string path = PathOf("t.bin");
    Put("t.bin", std::string(10000, 'x'));
    ::chmod(path.c_str(), 0640);
    WriteFileAtomic(path, "short");
    EXPECT_EQ(Get("t.bin"), "short");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    std::filesystem::create_symlink(path, PathOf("link.bin"));
    WriteFileAtomic(PathOf("link.bin"), "via link");
    EXPECT_TRUE(std::filesystem::is_symlink(PathOf("link.bin")));
    EXPECT_EQ(Get("t.bin"), "via link");
    EXPECT_EQ(EntryCount(), 2u);
}

TEST_F(Files, FailedWriteLeavesOldFileAndNoTemporary)
{
    // A directory in the way of the rename makes the last step fail.
    std::filesystem::create_directory(PathOf("d"));
    Put("d/keep", "1");
    EXPECT_THROW(WriteFileAtomic(PathOf("d"), "data"), Error);
    EXPECT_EQ(Get("d/keep"), "1");
    EXPECT_EQ(EntryCount(), 1u);
}

} // namespace
