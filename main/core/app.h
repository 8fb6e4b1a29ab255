// The main program's state: one plain struct, owned by the shell and handed
// to every command, so that a test can build one. It lives below the shell
// and the command folders, which all read it.
#pragma once

#include <cstdint>
#include <string>

#include "screen/video.h"
#include "store/store.h"

namespace kt {

struct App {
    std::string WorkFile;  // card file of the open database (CP437); empty = none
    int32_t CurrentCard = 0;
    int BarItem = 1;
    bool Monochrome = false;
    // The four pairs of the profile: pull-down menus, message windows
    // (boxes, picker, chooser), help windows, and the title line with the
    // legends' key names.
    scr::ColorPair Menu{0, 3};
    scr::ColorPair Msgw{15, 3};
    scr::ColorPair Help{15, 3};
    scr::ColorPair Tit{0, 3};
    int Schatten = 1;

    // The card the form shows, as the card view last drew it from the files:
    // a command compares it with the files before it acts (another program
    // may have changed them since). Not valid while the form shows no card.
    struct Shown {
        bool valid = false;
        int32_t number = 0;
        int32_t last = -1;
        store::CardRecord card;
        int16_t mark = 0;
    } shown;

    // Frame colours of the card form, boxes and legends: 1 on 7, 0 on 7 monochrome.
    scr::ColorPair Frame() const { return {Monochrome ? 0 : 1, 7}; }
};

// Default colours by video mode (7 = monochrome), Schatten 1, no database.
void SetDefaults(App& app, int videoMode);

// The main program's file test: the file opens for reading and writing.
bool FileExists(const std::string& name);

}  // namespace kt
