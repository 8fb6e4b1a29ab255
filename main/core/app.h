// The main program's state: one plain struct, owned by the shell and handed
// to every command, so that a test can build one. It lives below the shell
// and the command folders, which all read it.
#pragma once

#include <cstdint>
#include <string>

namespace kt {

struct App {
    std::string WorkFile;  // card file of the open database (CP437); empty = none
    int32_t CurrentCard = 0;
    int BarItem = 1;
    bool Monochrome = false;
    int MenuFore = 0, MenuBack = 3;
    int MsgwFore = 15, MsgwBack = 3;
    int HelpFore = 15, HelpBack = 3;
    int TitFore = 0, TitBack = 3;
    int Schatten = 1;

    // Frame colours of the card form, boxes and legends: 1 on 7, 0 on 7 monochrome.
    int FrameFore() const { return Monochrome ? 0 : 1; }
    int FrameBack() const { return 7; }
};

// Default colours by video mode (7 = monochrome), Schatten 1, no database.
void SetDefaults(App& app, int videoMode);

// The main program's file test: the file opens for reading and writing.
bool FileExists(const std::string& name);

}  // namespace kt
