// Configuration-file lookup on files written to the flash disk.
#include "lib/storage/config.h"

#include "lib/core/watchdog.h"
#include "storage_fixture.h"

using ConfigTest = StorageTest;

TEST_F(ConfigTest, ReadsTheFourKindsOfValue) {
    ASSERT_EQ(put_file(0, "config_2.ini", "*Baudrate=19200\r\n*ID=Node7\r\n*pi=3.14\r\n*Hex_Value=1F\r\n"), 0);
    FarPtr h = GetFileInfoByName(0, "config_2.ini");
    ASSERT_FALSE(h.is_null());
    EXPECT_EQ(GetIniLong(h, "Baudrate", 9600), 19200);
    char buf[40];
    EXPECT_EQ(GetIniString(h, "ID", buf, "Error"), 5);
    EXPECT_STREQ(buf, "Node7");
    EXPECT_FLOAT_EQ(GetIniFloat(h, "pi", 1.23f), 3.14f);
    EXPECT_EQ(GetIniString(h, "Hex_Value", buf, "FFFF"), 2);
    EXPECT_STREQ(buf, "1F");
    // Missing keys and a missing file give the defaults.
    EXPECT_EQ(GetIniLong(h, "Parity", -5), -5);
    EXPECT_EQ(GetIniString(h, "Name", buf, "none"), 4);
    EXPECT_STREQ(buf, "none");
    FarPtr none = GetFileInfoByName(0, "other.ini");
    EXPECT_TRUE(none.is_null());
    EXPECT_EQ(GetIniLong(none, "Baudrate", 9600), 9600);
    EXPECT_FLOAT_EQ(GetIniFloat(none, "pi", 1.23f), 1.23f);
    EXPECT_EQ(GetIniString(none, "ID", buf, "Error"), 5);
    EXPECT_STREQ(buf, "Error");
}

TEST_F(ConfigTest, EntryRules) {
    const std::string text =
        "junk *BaudRate=19200 *Spaced = 5 *Glued= 6 *twice=1 *twice=2 *NoSign 7 "
        "*abcdefghijklmnopqrstuvw=8 *Empty= *word=Hello World *neg=-42 *notnum=abc";
    ASSERT_EQ(put_file(0, "rules.ini", text + " "), 0);
    FarPtr h = GetFileInfoByName(0, "rules");
    ASSERT_FALSE(h.is_null());
    struct Case {
        const char* key;
        int32_t want;
    } cases[] = {
        {"BAUDRATE", 19200},
        {"baudrate", 19200},
        {"Spaced", 5},
        {"Glued", -1},
        {"twice", 1},
        {"NoSign", 8},               // no '=' of its own: the value is behind the next one, wherever it lies
        {"Empty", -1},               // the word is "empty=" with its sign
        {"abcdefghijklmnopqrs", 8},  // only 19 characters of the word take part
        {"neg", -42},
        {"notnum", -1},
        {"missing", -1},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(GetIniLong(h, k.key, -1), k.want) << k.key;
    }
    char buf[40];
    EXPECT_EQ(GetIniString(h, "word", buf, "x"), 5);
    EXPECT_STREQ(buf, "Hello");
    EXPECT_EQ(GetIniString(h, "glued=", buf, "x"), 1);
    EXPECT_STREQ(buf, "6");
}

TEST_F(ConfigTest, KeysAreNotChangedAndLiteralsAreFine) {
    ASSERT_EQ(put_file(0, "k.ini", "*Mode=3 "), 0);
    FarPtr h = GetFileInfoByName(0, "k.ini");
    char key[] = "MODE";
    EXPECT_EQ(GetIniLong(h, key, 0), 3);
    EXPECT_STREQ(key, "MODE");
    EXPECT_EQ(GetIniLong(h, "Mode", 0), 3);  // a literal in read-only memory
}

TEST_F(ConfigTest, ValuesEndWithTheFilesData) {
    // The bytes behind a file are not part of it, even when they are digits.
    ASSERT_EQ(put_file(0, "n.ini", "*n=12"), 0);
    FarPtr h = GetFileInfoByName(0, "n.ini");
    ASSERT_FALSE(h.is_null());
    uint32_t end = uint32_t(PeekWord(h.seg, h.off + 26)) * 16 + PeekWord(h.seg, h.off + 24) + 5;
    c->flash->set_array(end, '9');
    c->flash->set_array(end + 1, '9');
    EXPECT_EQ(GetIniLong(h, "n", 0), 12);
    EXPECT_FLOAT_EQ(GetIniFloat(h, "n", 0), 12.0f);
    char buf[40];
    EXPECT_EQ(GetIniString(h, "n", buf, "x"), 2);
    EXPECT_STREQ(buf, "12");
}

TEST_F(ConfigTest, FileLookup) {
    ASSERT_EQ(put_file(0, "test1.txt", "*v=1 "), 0);
    ASSERT_EQ(put_file(0, "TEST1.TXT", "*v=2 "), 0);
    ASSERT_EQ(put_file(0, "gone.ini", "*v=3 "), 0);
    FarPtr g = GetFileInfoByName(0, "gone.ini");
    ASSERT_FALSE(g.is_null());
    // Mark it deleted the way the format allows: 0xFFFF programmed to 0xEEEE.
    EXPECT_EQ(FlashProgramByte(g.seg, uint16_t(g.off + 30), 0xEE), 0);
    EXPECT_EQ(FlashProgramByte(g.seg, uint16_t(g.off + 31), 0xEE), 0);
    EXPECT_TRUE(GetFileInfoByName(0, "gone.ini").is_null());

    FarPtr t = GetFileInfoByName(0, "test");  // a prefix, any case; the later one wins
    ASSERT_FALSE(t.is_null());
    EXPECT_EQ(GetIniLong(t, "v", 0), 2);
    EXPECT_TRUE(GetFileInfoByName(0, "test1.txt.longer").is_null());
    EXPECT_TRUE(GetFileInfoByName(1, "test").is_null());  // no disk B

    m().trace_mem = true;
    m().trace_io = true;
    m().trace.clear();
    EXPECT_TRUE(GetFileInfoByName(0, "").is_null());
    EXPECT_TRUE(m().trace.empty());
}

TEST_F(ConfigTest, FindCharInFileNeverLooksAtTheLastByte) {
    ASSERT_EQ(put_file(0, "c.txt", "a*b*c*"), 0);
    FarPtr h = GetFileInfoByName(0, "c.txt");
    EXPECT_EQ(FindCharInFile(h, '*', 0, 1), 2u);
    EXPECT_EQ(FindCharInFile(h, '*', 0, 2), 4u);
    EXPECT_EQ(FindCharInFile(h, '*', 0, 3), 0u);  // the third is the last byte
    EXPECT_EQ(FindCharInFile(h, '*', 2, 1), 4u);
    EXPECT_EQ(FindCharInFile(h, 'a', 0, 1), 1u);
    ASSERT_EQ(put_file(0, "one", "*"), 0);
    EXPECT_EQ(FindCharInFile(GetFileInfoByName(0, "one"), '*', 0, 1), 0u);
}
