// The pictures of a card on the card screen: which files belong to it (the
// catalogue's rule), reading them, and what the picture view draws.
#include <gtest/gtest.h>
#include <malloc.h>
#if KT_HAVE_SIXEL
#include <sixel.h>
#endif
#include <sys/stat.h>
#include <vips/vips.h>

#include <array>
#include <filesystem>
#include <optional>
#include <regex>

#include "harness.h"
#include "main/shell/mainloop.h"
#include "main/shell/menus.h"
#include "pictures/files.h"
#include "screen/graphics_probe.h"
#include "support/main_screen.h"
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

// ---------------------------------------------------------------------------
// The picture view on the card screen.

namespace {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kYellow = 0xFFFF00;

// A picture of w × h pixels in four coloured quadrants: red top left, green
// top right, blue bottom left, yellow bottom right.
void MakeQuadrants(const std::string& path, int w, int h) {
    std::vector<uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t c = y < h / 2 ? (x < w / 2 ? kRed : kGreen) : (x < w / 2 ? kBlue : kYellow);
            uint8_t* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
            p[0] = c >> 16, p[1] = (c >> 8) & 0xFF, p[2] = c & 0xFF;
        }
    VipsImage* img =
        vips_image_new_from_memory_copy(rgb.data(), rgb.size(), w, h, 3, VIPS_FORMAT_UCHAR);
    ASSERT_NE(img, nullptr);
    ASSERT_EQ(vips_image_write_to_file(img, path.c_str(), nullptr), 0) << vips_error_buffer();
    g_object_unref(img);
}

// What a symbol cell shows where the picture is of one colour: its
// background when blank, its foreground when a full block; else none.
std::optional<uint32_t> SolidColour(const scr::PictureCell& c) {
    if (c.ch == U' ') return c.back;
    if (c.ch == U'█') return c.fore;
    if (c.fore == c.back) return c.fore;
    return std::nullopt;
}

uint32_t Pixel(const uint8_t* p) {
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// The colours at the centres of the four quadrants of a picture's area
// (w × h pixels, bpp bytes each) whose content is centred with the given
// size: a picture padded to whole cells keeps its quadrants.
std::array<uint32_t, 4> QuadrantColours(const uint8_t* px, int w, int h, int bpp) {
    auto at = [&](int x, int y) { return Pixel(px + (static_cast<std::size_t>(y) * w + x) * bpp); };
    return {at(w / 4, h / 4), at(3 * w / 4, h / 4), at(w / 4, 3 * h / 4), at(3 * w / 4, 3 * h / 4)};
}

class PictureView : public kttest::MainScreenTest {
  protected:
    void SetUp() override {
        MainScreenTest::SetUp();
        store::CardRecord a, b, c;
        a.Set(store::ModellNr, "M1");
        b.Set(store::ModellNr, "OHNE");
        c.Set(store::ModellNr, "M3");
        std::filesystem::create_directory("AUTOS.BILDER");
        MakeQuadrants("AUTOS.BILDER/m1.png", 400, 300);
        MakeQuadrants("AUTOS.BILDER/M1-2.png", 100, 300);
        MakeQuadrants("AUTOS.BILDER/M3.png", 300, 300);
        term.pictureSupport = {scr::PictureKind::Symbols, 0, 0, true};
        OpenNew({a, b, c}, 0);
    }
    // Runs the view from the menu bar with keys after F5.
    void F5(std::initializer_list<int> keys) {
        term.Keys({scr::kF5});
        term.Keys(keys);
        Run();
    }
    // The menu bar reads F5; the card view as it stands then is what the
    // view must give back.
    void Run() {
        kt::Command command = kt::MenuBar(app);
        ASSERT_EQ(command, kt::Command::ShowPictures);
        before = scr::Vid();
        kt::Dispatch(app, command);
    }
    // What the view showed before the i-th key after F5 (0: right after F5).
    const scr::Video& At(std::size_t i) { return term.shown.at(i + 1); }
    bool SameCells(const scr::Video& a, const scr::Video& b) { return a.cells == b.cells; }

    scr::Video before;
};

}  // namespace

TEST_F(PictureView, FourQuadrantsAsSymbolsInTheirPlaces) {
    F5({scr::kEsc});
    ASSERT_EQ(term.pictures.size(), 1u);
    const scr::PictureOutput& p = term.pictures[0];
    // 4:3 in 78 × 12 cells of 1:2: 12 rows high, 32 columns wide, centred.
    EXPECT_EQ(p.kind, scr::PictureKind::Symbols);
    EXPECT_EQ(p.rows, 12);
    EXPECT_EQ(p.cols, 32);
    EXPECT_EQ(p.col, 2 + (78 - 32) / 2);
    EXPECT_EQ(p.row, 10);
    ASSERT_EQ(p.cells.size(), 32u * 12u);
    struct Probe {
        int x, y;
        uint32_t colour;
    } probes[] = {{4, 2, kRed},  {27, 2, kGreen}, {4, 9, kBlue},  {27, 9, kYellow},
                  {13, 3, kRed}, {18, 3, kGreen}, {13, 8, kBlue}, {18, 8, kYellow}};
    for (auto& pr : probes) {
        auto c = SolidColour(p.cells[pr.y * 32 + pr.x]);
        ASSERT_TRUE(c) << pr.x << "," << pr.y;
        EXPECT_EQ(*c, pr.colour) << pr.x << "," << pr.y;
    }
    // The title on the frame's top edge, in the title colours.
    EXPECT_EQ(scr::ScreenText(At(0), 3, 9, 21), " Bild 1 von 2  m1.png");
    EXPECT_EQ(At(0).At(3, 9).attr, scr::Attr(app.Tit));
    // The frame's inside is the frame's background where the picture is not.
    EXPECT_EQ(scr::ScreenText(At(0), 2, 12, 20), std::string(20, ' '));
    EXPECT_EQ(At(0).At(2, 12).attr >> 4, 7);
    // Esc: the card view exactly as it was, no picture left.
    EXPECT_FALSE(term.pictureShowing);
    EXPECT_EQ(term.pictureHides, 1);
    EXPECT_TRUE(SameCells(scr::Vid(), before));
}

TEST_F(PictureView, StepsThroughPicturesAndCards) {
    term.Keys({scr::kF5, scr::kRight, scr::kRight, scr::kLeft});
    term.Wheel(false, 40, 15);
    term.Wheel(true, 40, 15);
    term.Keys({scr::kUp, scr::kUp, scr::kDown, scr::kDown, scr::kMouseRightButton});
    Run();
    auto title = [&](std::size_t i) { return scr::ScreenText(At(i), 3, 9, 22); };
    EXPECT_EQ(title(0), " Bild 1 von 2  m1.png ");
    EXPECT_EQ(title(1), " Bild 2 von 2  M1-2.pn");
    EXPECT_EQ(title(2), " Bild 2 von 2  M1-2.pn") << "past the last picture: a beep";
    EXPECT_EQ(title(3), " Bild 1 von 2  m1.png ");
    EXPECT_EQ(title(4), " Bild 2 von 2  M1-2.pn") << "wheel down";
    EXPECT_EQ(title(5), " Bild 1 von 2  m1.png ") << "wheel up";
    // Up: card 2 has no picture; its notice, and the key after it leaves.
    EXPECT_NE(scr::ScreenRow(At(6), 12).find("Zu dieser Karte gibt es kein Bild."),
              std::string::npos);
    EXPECT_EQ(app.CurrentCard, 1);
    EXPECT_FALSE(term.pictureShowing);
    EXPECT_EQ(term.beeps, 1);
    // The card view of card 2, as the card view draws it.
    EXPECT_EQ(scr::ScreenText(16, 10, 4), "OHNE");
    EXPECT_EQ(term.Pending(), 3u) << "the notice took one key and ended the view";
}

TEST_F(PictureView, UpAndDownLeafThroughCardsWithPictures) {
    store::CardRecord a, c;
    a.Set(store::ModellNr, "M1");
    c.Set(store::ModellNr, "M3");
    OpenNew({a, c}, 0);
    F5({scr::kUp, scr::kUp, scr::kDown, scr::kEsc});
    EXPECT_EQ(scr::ScreenText(At(1), 3, 9, 22), " Bild 1 von 1  M3.png ");
    EXPECT_EQ(scr::ScreenText(At(1), 39, 6, 6), "     2") << "the card view under it follows";
    EXPECT_EQ(scr::ScreenText(At(2), 3, 9, 22), " Bild 1 von 1  M3.png ") << "last card: beep";
    EXPECT_EQ(term.beeps, 1);
    EXPECT_EQ(scr::ScreenText(At(3), 3, 9, 22), " Bild 1 von 2  m1.png ");
    EXPECT_EQ(app.CurrentCard, 0);
    EXPECT_TRUE(SameCells(scr::Vid(), before));
    // A square picture: 12 rows of 1:2 cells are 24 columns.
    EXPECT_EQ(term.pictures.at(1).cols, 24);
}

TEST_F(PictureView, CardWithoutPictureGivesTheNotice) {
    Open(kttest::kWorkFile, 1);
    F5({'x'});
    EXPECT_NE(scr::ScreenRow(At(0), 12).find("Zu dieser Karte gibt es kein Bild."),
              std::string::npos);
    EXPECT_EQ(term.pictureShows, 0);
    EXPECT_TRUE(SameCells(scr::Vid(), before));
    EXPECT_EQ(term.Pending(), 0u);
}

TEST_F(PictureView, UnreadablePictureSaysSoWithItsName) {
    // A broken file, and one that names no picture format at all.
    kttest::WriteFile("AUTOS.BILDER/M3.png", "\x89PNG\r\n\x1a\n kaputt");
    kttest::WriteFile("AUTOS.BILDER/M3-2.jpg", "kein Bild");
    Open(kttest::kWorkFile, 2);
    F5({scr::kRight, scr::kEsc});
    for (std::size_t i : {0u, 1u}) {
        std::string rows = scr::ScreenRow(At(i), 14) + scr::ScreenRow(At(i), 15);
        EXPECT_NE(rows.find("Das Bild kann nicht gelesen werden."), std::string::npos) << i;
        EXPECT_NE(rows.find(i == 0 ? "M3.png" : "M3-2.jpg"), std::string::npos) << i;
    }
    EXPECT_EQ(term.pictureShows, 0);
    EXPECT_TRUE(SameCells(scr::Vid(), before));
}

TEST_F(PictureView, TerminalWithoutPicturesAndNoDatabase) {
    term.pictureSupport = {};
    F5({'x'});
    EXPECT_NE(scr::ScreenRow(At(0), 12).find("Das Terminal kann keine Bilder zeigen."),
              std::string::npos);
    app.WorkFile.clear();
    term.pictureSupport = {scr::PictureKind::Symbols};
    F5({'x'});
    EXPECT_NE(scr::ScreenRow(term.shown.back(), 12).find("Keine Datei definiert."),
              std::string::npos);
}

TEST_F(PictureView, ResizeDrawsThePictureAnew) {
    term.Keys({scr::kF5});
    term.Push(scr::Event{scr::Event::Resize});
    term.Keys({scr::kEsc});
    Run();
    EXPECT_EQ(term.pictureShows, 2);
    EXPECT_EQ(term.pictureHides, 2);
    EXPECT_FALSE(term.pictureShowing);
}

namespace {

std::string Base64Decode(std::string_view in) {
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : in) {
        int v = c >= 'A' && c <= 'Z'   ? c - 'A'
                : c >= 'a' && c <= 'z' ? c - 'a' + 26
                : c >= '0' && c <= '9' ? c - '0' + 52
                : c == '+'             ? 62
                : c == '/'             ? 63
                                       : -1;
        if (v < 0) continue;
        acc = acc << 6 | v;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return out;
}

// The kitty graphics commands of an output: their keys and their payloads.
struct KittyImage {
    int format = 0, width = 0, height = 0;
    std::string pixels;
};
KittyImage ReadKitty(const std::string& bytes) {
    KittyImage k;
    for (std::size_t at = 0; (at = bytes.find("\033_G", at)) != std::string::npos;) {
        std::size_t end = bytes.find("\033\\", at);
        std::string cmd = bytes.substr(at + 3, end - at - 3);
        std::size_t semi = cmd.find(';');
        std::string keys = cmd.substr(0, semi);
        // Each chunk is base64 of its own, padded.
        if (semi != std::string::npos) k.pixels += Base64Decode(cmd.substr(semi + 1));
        std::regex kv("([a-zA-Z])=([0-9]+)");
        for (std::sregex_iterator it(keys.begin(), keys.end(), kv), e; it != e; ++it) {
            std::string key = (*it)[1];
            int v = std::stoi((*it)[2]);
            if (key == "f") k.format = v;
            if (key == "s") k.width = v;
            if (key == "v") k.height = v;
        }
        at = end;
    }
    return k;
}

}  // namespace

TEST_F(PictureView, KittyAndSixelDecodeBackToThePicture) {
    // 4:3 in 78 × 12 cells of 10 × 20 pixels: 240 pixels high, 320 wide.
    term.pictureSupport = {scr::PictureKind::Kitty, 10, 20};
    F5({scr::kEsc});
    ASSERT_EQ(term.pictures.size(), 1u);
    const scr::PictureOutput& k = term.pictures[0];
    EXPECT_EQ(k.cols, 32);
    EXPECT_EQ(k.rows, 12);
    EXPECT_EQ(k.col, 25);
    KittyImage img = ReadKitty(k.bytes);
    EXPECT_EQ(img.format, 32);
    ASSERT_EQ(img.width, 320);
    ASSERT_EQ(img.height, 240);
    ASSERT_EQ(img.pixels.size(), 320u * 240u * 4u);
    EXPECT_EQ(QuadrantColours(reinterpret_cast<const uint8_t*>(img.pixels.data()), 320, 240, 4),
              (std::array<uint32_t, 4>{kRed, kGreen, kBlue, kYellow}));

#if !KT_HAVE_SIXEL
    GTEST_SKIP() << "sixel output not decoded: libsixel missing (Debian package libsixel-dev)";
#else
    term.pictureSupport = {scr::PictureKind::Sixel, 10, 20};
    F5({scr::kEsc});
    ASSERT_EQ(term.pictures.size(), 2u);
    std::string six = term.pictures[1].bytes;
    ASSERT_EQ(six.rfind("\033P", 0), 0u) << "a device control string";
    unsigned char* pixels = nullptr;
    unsigned char* palette = nullptr;
    int w = 0, h = 0, ncolors = 0;
    sixel_allocator_t* alloc = nullptr;
    ASSERT_EQ(sixel_allocator_new(&alloc, nullptr, nullptr, nullptr, nullptr), SIXEL_OK);
    ASSERT_EQ(
        sixel_decode_raw(reinterpret_cast<unsigned char*>(six.data()), static_cast<int>(six.size()),
                         &pixels, &w, &h, &palette, &ncolors, alloc),
        SIXEL_OK);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    std::vector<uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    for (int i = 0; i < w * h; ++i) std::copy_n(&palette[pixels[i] * 3], 3, &rgb[i * 3]);
    EXPECT_EQ(QuadrantColours(rgb.data(), w, h, 3),
              (std::array<uint32_t, 4>{kRed, kGreen, kBlue, kYellow}));
    sixel_allocator_free(alloc, pixels);
    sixel_allocator_free(alloc, palette);
    sixel_allocator_unref(alloc);
#endif
}

TEST(PictureTerminal, ChoosesTheBestTheTerminalCanDo) {
    using K = scr::PictureKind;
    auto facts = [](std::string choice, std::string term, std::string answers, bool tmux = false,
                    bool passthrough = false, bool kittyWindow = false, int colours = 256) {
        scr::GraphicsFacts f;
        f.choice = choice;
        f.term = term;
        f.multiplexer = tmux;
        f.passthrough = passthrough;
        f.kittyWindow = kittyWindow;
        f.colours = colours;
        scr::ParseAnswers(answers, f);
        return f;
    };
    struct Case {
        const char* what;
        scr::GraphicsFacts facts;
        K kind;
        bool tmux;
    } cases[] = {
        {"kitty answers OK", facts("", "xterm-kitty", "\033_Gi=31;OK\033\\\033[?62;c"), K::Kitty,
         false},
        {"xterm as VT340: sixel in its attributes", facts("", "xterm", "\033[?63;1;2;4;6;9;15c"),
         K::Sixel, false},
        {"a 256-colour terminal without graphics", facts("", "xterm-256color", "\033[?1;2c"),
         K::Symbols, false},
        {"16 colours only", facts("", "xterm", "\033[?1;2c", false, false, false, 16), K::None,
         false},
        {"no answer, named kitty", facts("", "xterm-kitty", ""), K::Kitty, false},
        {"tmux without pass-through", facts("", "tmux-256color", "", true, false, true), K::Symbols,
         false},
        {"tmux passing through to kitty", facts("", "tmux-256color", "", true, true, true),
         K::Kitty, true},
        {"by hand: aus", facts("aus", "xterm-kitty", "\033_Gi=31;OK\033\\"), K::None, false},
        {"by hand: sixel", facts("SIXEL", "xterm-256color", ""), K::Sixel, false},
        {"by hand: symbols", facts("symbols", "xterm-kitty", "\033_Gi=31;OK\033\\"), K::Symbols,
         false},
        {"by hand: kitty in tmux", facts("kitty", "screen", "", true), K::Kitty, true},
    };
    for (auto& c : cases) {
        scr::PictureSupport s = scr::ChooseGraphics(c.facts);
        EXPECT_EQ(s.kind, c.kind) << c.what;
        EXPECT_EQ(s.tmux, c.tmux) << c.what;
    }
    // The cell size the terminal reports, and attributes split over reads.
    scr::GraphicsFacts f;
    EXPECT_FALSE(scr::ParseAnswers("\033[6;20;10t\033[?63;4", f));
    EXPECT_TRUE(scr::ParseAnswers("\033[6;20;10t\033[?63;4c", f));
    EXPECT_EQ(f.cellWidth, 10);
    EXPECT_EQ(f.cellHeight, 20);
    EXPECT_TRUE(f.sixelReported);
}

TEST_F(PictureView, EnteredAndLeftAHundredTimesWithoutGrowing) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer keeps freed memory aside: heap figures tell nothing";
#else
    term.record = false;
    auto round = [&] {
        term.Keys({scr::kF5, scr::kRight, scr::kEsc});
        kt::Dispatch(app, kt::MenuBar(app));
    };
    for (int i = 0; i < 3; ++i) round();  // the library loaded, the pictures kept
    std::size_t before = mallinfo2().uordblks;
    for (int i = 0; i < 100; ++i) round();
    std::size_t after = mallinfo2().uordblks;
    EXPECT_LT(after, before + 64 * 1024) << before << " -> " << after;
    EXPECT_FALSE(term.pictureShowing);
    EXPECT_EQ(term.pictureShows, term.pictureHides);
#endif
}
