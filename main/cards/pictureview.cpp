// The pictures of the current card over the card form (F5): the largest
// that fits the frame's inside, on its background, with its number and file
// name on the frame's top edge. Left and right (and the wheel) step through
// the card's pictures, up and down through the cards; Esc, F5 or the right
// button give the card view back as it was.
#include <algorithm>
#include <string>
#include <vector>

#include "dialogs/boxes.h"
#include "main/cards/commands.h"
#include "main/core/messages.h"
#include "pictures/cache.h"
#include "pictures/decode.h"
#include "pictures/files.h"
#include "screen/picture_encode.h"
#include "screen/terminal.h"
#include "screen/video.h"
#include "store/database.h"
#include "text/cp437.h"

namespace kt {

namespace {

// The inside of the card frame: columns 2-79, rows 10-21.
constexpr int kLeft = 2, kTop = 10, kCols = 78, kRows = 12;
// The frame's background, light grey, as the picture's surround.
constexpr uint8_t kGrey = 0xAA;

pics::PictureCache& Cache() {
    static pics::PictureCache cache;
    return cache;
}

std::vector<pics::PictureFile> PicturesOf(const App& app) {
    store::CardRecord card = store::ReadCardSlotOrEmpty(app.WorkFile, app.CurrentCard);
    return pics::PicturesOfCard(app.WorkFile, card.Get(store::ModellNr));
}

// The file as it stands now: a picture replaced under the same name is read anew.
std::string KeyOf(const pics::PictureFile& file, const scr::PictureSupport& s) {
    std::error_code ec;
    auto size = std::filesystem::file_size(file.path, ec);
    auto time = std::filesystem::last_write_time(file.path, ec).time_since_epoch().count();
    return file.path.string() + '\n' + std::to_string(size) + '\n' + std::to_string(time) + '\n' +
           std::to_string(static_cast<int>(s.kind)) + ' ' + std::to_string(s.cellWidth) + 'x' +
           std::to_string(s.cellHeight) + (s.direct ? " d" : "") + (s.sextants ? " s" : "");
}

// The picture made ready for the frame's inside; false with the reason.
bool Prepare(const pics::PictureFile& file, const scr::PictureSupport& support,
             scr::PictureOutput& out, std::string& error) {
    // Symbols: a cell counts as 8 x 16 picture points, the shape of a cell.
    bool symbols = support.kind == scr::PictureKind::Symbols;
    int cw = symbols || support.cellWidth <= 0 ? 8 : support.cellWidth;
    int ch = symbols || support.cellHeight <= 0 ? 16 : support.cellHeight;
    std::string key = KeyOf(file, support);
    if (const scr::PictureOutput* kept = Cache().Find(key)) {
        out = *kept;
        return true;
    }
    pics::Image img;
    if (!pics::ReadPicture(file.path, kCols * cw, kRows * ch, img, error)) return false;
    int cols = std::clamp((img.width + cw - 1) / cw, 1, kCols);
    int rows = std::clamp((img.height + ch - 1) / ch, 1, kRows);
    // Centred on whole cells, the rest of the cells in the frame's grey.
    int w = cols * cw, h = rows * ch;
    std::vector<uint8_t> padded(static_cast<std::size_t>(w) * h * 3, kGrey);
    int x0 = (w - std::min(img.width, w)) / 2, y0 = (h - std::min(img.height, h)) / 2;
    for (int y = 0; y < std::min(img.height, h); ++y)
        std::copy_n(&img.rgb[static_cast<std::size_t>(y) * img.width * 3],
                    std::min(img.width, w) * 3,
                    &padded[(static_cast<std::size_t>(y0 + y) * w + x0) * 3]);
    scr::PictureSupport s = support;
    s.cellWidth = cw;
    s.cellHeight = ch;
    out = Cache().Put(key, scr::EncodePicture(padded.data(), w, h, s, kLeft + (kCols - cols) / 2,
                                              kTop + (kRows - rows) / 2, cols, rows));
    return true;
}

// The frame's inside emptied, and the picture's number and name on its top edge.
void DrawPlace(const App& app, std::size_t index, std::size_t count, const std::string& name) {
    scr::ClearRect(kLeft, kTop, kLeft + kCols - 1, kTop + kRows - 1, app.Frame().fore, 7);
    std::string title = " Bild " + std::to_string(index + 1) + " von " + std::to_string(count) +
                        "  " + cp437::FromUtf8(name);
    if (title.size() > 75) title.resize(75);
    title += ' ';
    scr::WriteAt(3, 9, app.Tit, title);
}

// A notice inside the frame that stays while the view waits for its keys,
// in the message boxes' style.
void DrawUnreadable(const App& app, const std::string& name) {
    std::string text(std::string_view("Das Bild kann nicht gelesen werden."));
    std::string file = cp437::FromUtf8(name);
    if (file.size() > 70) file.resize(70);
    int len = static_cast<int>(std::max(text.size(), file.size()));
    int c = (80 - (len + 2)) / 2;
    scr::DrawBox(c, 13, c + len + 3, 16, app.Msgw.fore, app.Msgw.back, scr::kSingle);
    scr::DrawShadow(c, 13, len + 4, 4);
    scr::WriteAt(c + 2, 14, app.Msgw, text);
    scr::WriteAt(c + 2, 15, app.Msgw, file);
}

}  // namespace

void ForgetKeptPictures() {
    Cache().Clear();
}

void ShowPictures(App& app) {
    if (!DatabaseOpen(app)) return;
    scr::Terminal& term = scr::Term();
    if (term.Pictures().kind == scr::PictureKind::None) {
        Tell(app, "Das Terminal kann keine Bilder zeigen.");
        return;
    }
    std::vector<pics::PictureFile> files = PicturesOf(app);
    if (files.empty()) {
        Tell(app, "Zu dieser Karte gibt es kein Bild.");
        return;
    }
    scr::RectBuffer under;
    scr::SaveRect(1, 1, 80, 25, under);
    std::size_t index = 0;
    bool showing = false;
    auto hide = [&] {
        if (showing) term.HidePicture();
        showing = false;
    };
    for (bool draw = true;;) {
        if (draw) {
            hide();
            scr::RestoreRect(1, 1, 80, 25, under);
            const pics::PictureFile& file = files[index];
            DrawPlace(app, index, files.size(), file.name);
            scr::PictureOutput out;
            std::string error;
            if (Prepare(file, term.Pictures(), out, error)) {
                scr::Flush();
                term.ShowPicture(out);
                showing = true;
            } else {
                DrawUnreadable(app, file.name);
            }
            draw = false;
        }
        int key = scr::GetKeyOrResize();
        scr::Pointer pointer = scr::LastPointer();
        bool wheel = pointer.kind == scr::Pointer::Wheel;
        if (key == scr::kResized) {
            draw = true;
        } else if (key == scr::kRight || (wheel && key == scr::kMouseDown)) {
            if (index + 1 < files.size()) {
                ++index;
                draw = true;
            } else {
                scr::Beep();
            }
        } else if (key == scr::kLeft || (wheel && key == scr::kMouseUp)) {
            if (index > 0) {
                --index;
                draw = true;
            } else {
                scr::Beep();
            }
        } else if ((key == scr::kUp || key == scr::kDown) && !wheel) {
            hide();
            scr::RestoreRect(1, 1, 80, 25, under);
            int32_t before = app.CurrentCard;
            if (key == scr::kUp)
                NextCard(app);
            else
                PreviousCard(app);
            if (app.CurrentCard != before) {
                files = PicturesOf(app);
                index = 0;
                if (files.empty()) {
                    // The card is now the current one; the view ends on it.
                    Tell(app, "Zu dieser Karte gibt es kein Bild.");
                    return;
                }
            }
            scr::SaveRect(1, 1, 80, 25, under);
            draw = true;
        } else if (key == scr::kEsc || key == scr::kF5 || key == scr::kMouseRightButton) {
            if (key == scr::kMouseRightButton) scr::WaitButtonsUp();
            break;
        }
    }
    hide();
    scr::RestoreRect(1, 1, 80, 25, under);
}

}  // namespace kt
