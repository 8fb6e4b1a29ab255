// The pictures of a card on the card screen: which files belong to it (the
// catalogue's rule), reading them, and what the picture view draws.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "harness.h"
#include "pictures/files.h"
#include "text/cp437.h"

using kttest::TempDir;

namespace {

std::vector<std::string> Names(const std::vector<pics::PictureFile>& files) {
    std::vector<std::string> out;
    for (auto& f : files) out.push_back(f.name);
    return out;
}

}  // namespace

TEST(CardPictures, FilesOfOneCardByTheCataloguesRule) {
    TempDir dir;
    std::filesystem::create_directory("Autos.Bilder");
    for (const char* f : {"100-01.JPG", "100-01-2.png", "100-01-3.webp", "100-01.txt", "K_FER.jpg",
                          "KÄFER.jpg", "100-02.jpg", ".._etc_passwd.jpg"})
        kttest::WriteFile(std::string("Autos.Bilder/") + f, "x");
    // Entries that are no regular file are never taken for a picture: a
    // folder, and a pipe that would hang whoever reads it.
    std::filesystem::create_directory("Autos.Bilder/100-01-4.jpg");
    ASSERT_EQ(::mkfifo("Autos.Bilder/100-01-5.jpg", 0600), 0);
    struct Case {
        std::string modellNr;  // CP437, as the card file holds it
        std::vector<std::string> files;
    } cases[] = {
        {"100-01", {"100-01.JPG", "100-01-2.png", "100-01-3.webp"}},
        {"  100-01  ", {"100-01.JPG", "100-01-2.png", "100-01-3.webp"}},
        {"K\x84"
         "fer",
         {"KÄFER.jpg"}},
        // Path characters turn into "_": the name stays inside the folder.
        {"../etc/passwd", {".._etc_passwd.jpg"}},
        {"..", {}},
        {"", {}},
        {"999", {}},
    };
    for (auto& c : cases) {
        std::vector<pics::PictureFile> got = pics::PicturesOfCard("AUTOS.KTD", c.modellNr);
        EXPECT_EQ(Names(got), c.files) << cp437::ToUtf8(c.modellNr);
        for (auto& f : got)
            EXPECT_EQ(std::filesystem::canonical(f.path).parent_path(),
                      std::filesystem::canonical("Autos.Bilder"));
    }
    EXPECT_TRUE(pics::PicturesOfCard("LKW.KTD", "100-01").empty()) << "no folder";
}
