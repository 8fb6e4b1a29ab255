// Upper case of CP437 bytes and the folder a path lies in: the two small
// helpers every name comparison, listing and sync goes through.
#include <gtest/gtest.h>

#include "host/host.h"
#include "text/cp437.h"

namespace {

TEST(Names, UpCaseChangesOnlyAsciiLetters) {
    const struct {
        int in, out;
    } bytes[] = {
        {'a', 'A'},   {'z', 'Z'},     {'m', 'M'},
        {'A', 'A'},   {'Z', 'Z'},     {'`', '`'},
        {'{', '{'},   {'@', '@'},     {'0', '0'},
        {' ', ' '},   {0, 0},         {0x84, 0x84},  // ä stays: DOS names know a-z only
        {0x81, 0x81}, {0x94, 0x94},   {0xE1, 0xE1},
        {0xFF, 0xFF}, {0x161, 0x161},  // a key code above the bytes passes through
    };
    for (auto b : bytes) EXPECT_EQ(cp437::UpCase(b.in), b.out) << b.in;

    const struct {
        std::string_view in, out;
    } texts[] = {
        {"autos.ktd", "AUTOS.KTD"},
        {"Kartotek.PRO", "KARTOTEK.PRO"},
        {"märz-über"_cp, "MäRZ-üBER"_cp},
        {"", ""},
        {std::string_view("a\0b", 3), std::string_view("A\0B", 3)},
    };
    for (auto t : texts) EXPECT_EQ(cp437::UpCase(t.in), t.out) << t.in;
}

TEST(Names, ParentFolderAndDirOf) {
    const struct {
        std::string_view path, parent, dirOf;
    } cases[] = {
        {"/home/k/AUTOS.KTD", "/home/k", "/home/k"},
        {"/AUTOS.KTD", "/", "/"},
        {"/", "/", "/"},
        {"SUB/AUTOS.KTD", "SUB", "SUB"},
        {"AUTOS.KTD", ".", ""},  // a bare name: "." for the host, "" for the file operations
        {"", ".", ""},
        {"/home/k/", "/home/k", "/home/k"},
        {"a//b", "a/", "a/"},
    };
    for (auto c : cases) {
        EXPECT_EQ(host::ParentFolder(c.path), c.parent) << c.path;
        EXPECT_EQ(host::DirOf(c.path), c.dirOf) << c.path;
    }
}

}  // namespace
