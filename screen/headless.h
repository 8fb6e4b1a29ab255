// The headless terminal for tests: keys come from a script, the screen is the
// video memory itself, delays do not sleep. A script that runs dry throws
// ScriptExhausted, so a test fails instead of hanging.
#pragma once

#include <deque>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "screen/terminal.h"

namespace scr {

struct ScriptExhausted : std::runtime_error {
    ScriptExhausted() : std::runtime_error("key script ran dry") {}
};

class HeadlessTerminal : public Terminal {
  public:
    explicit HeadlessTerminal(bool colour = true, bool mouse = true)
        : colour_(colour), mouse_(mouse) {}

    // Queues GetKey codes (mouse codes 127-134 included; codes from 128 up
    // are extended keys). Characters above 127 go in with Type.
    void Keys(std::initializer_list<int> codes);
    void Keys(const std::vector<int>& codes);
    // Queues the CP437 bytes of a text as typed characters.
    void Type(std::string_view cp437Text);
    void Push(const Event& e) { events_.push_back(e); }
    // The mouse as the terminal reports it, with its place (1-based cells).
    void MoveTo(int col, int row);
    // Press of button 1 (left) or 3 (right); Click adds its release.
    void Press(int col, int row, int button = 1);
    void Click(int col, int row, int button = 1);
    void Wheel(bool up, int col, int row);
    std::size_t Pending() const { return events_.size(); }

    void Present(const Video& video) override;
    Event Next(int timeoutMs) override;
    bool HasMouse() const override { return mouse_; }
    bool HasColour() const override { return colour_; }
    void Beep() override { ++beeps; }
    void Sleep(int ms) override { sleptMs += ms; }
    void Suspend() override { ++suspends; }
    void Resume() override { ++resumes; }
    // The normal screen: cleared, then the line.
    void SayOnMainScreen(std::string_view cp437Line) override {
        mainScreen = std::string(cp437Line);
    }
    void Close(const Video*) override { ++closes; }

    // Pictures: what the test says the terminal can show (none unless set),
    // the picture standing now, and, when record is set, every picture shown.
    PictureSupport Pictures() const override { return pictureSupport; }
    void ShowPicture(const PictureOutput& p) override {
        picture = p;
        pictureShowing = true;
        ++pictureShows;
        if (record) pictures.push_back(p);
    }
    void HidePicture() override {
        pictureShowing = false;
        ++pictureHides;
    }
    PictureSupport pictureSupport;
    PictureOutput picture;
    bool pictureShowing = false;
    int pictureShows = 0, pictureHides = 0;
    std::vector<PictureOutput> pictures;

    // When set, the screen as it stands each time the program waits for a
    // key (what the user sees before each key) goes into shown, and every
    // screen handed to the display (each flush: before a key, while a notice
    // stands, at a progress tick) into presented. A short poll for a button's
    // release is no wait for a key and is not kept.
    bool record = false;
    std::vector<Video> shown;
    std::vector<Video> presented;
    // Runs at each wait for a key, after the screen is kept: a test looks
    // there at what else stands at that moment (a file written so far) or
    // changes it before the key arrives.
    std::function<void()> atWait;

    int beeps = 0;
    int presents = 0;
    long sleptMs = 0;
    int suspends = 0, resumes = 0, closes = 0;
    std::string mainScreen = "(not cleared)";

  private:
    void PushMouse(Event::Kind kind, int col, int row, int button);

    bool colour_, mouse_;
    std::deque<Event> events_;
};

// Row of the screen as UTF-8 text (80 characters).
std::string ScreenRow(int row);
// Columns col..col + length - 1 of a row as UTF-8 text.
std::string ScreenText(int col, int row, int length);
uint8_t ScreenAttr(int col, int row);
// The same of a kept screen (shown, presented).
std::string ScreenRow(const Video& v, int row);
std::string ScreenText(const Video& v, int col, int row, int length);

}  // namespace scr
