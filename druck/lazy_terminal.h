// The print program's terminal: it opens the real terminal only when a box
// must wait for a key, so the lines the print batch wrote stay on the screen
// while printing runs, and gives the screen back after each box. Meanwhile
// it can still tell whether Esc was typed.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "host/console.h"
#include "screen/terminal.h"

namespace druck {

class LazyTerminal : public scr::Terminal {
  public:
    using Factory = std::function<std::unique_ptr<scr::Terminal>()>;
    explicit LazyTerminal(Factory open) : open_(std::move(open)) {}

    // Gives the screen back (until the next wait for a key).
    void Release();
    bool IsOpen() const { return real_ != nullptr; }
    // True when Esc alone has been typed while the screen is not the
    // program's (printing goes on then, the batch's lines stay). Keys are
    // watched from the first call until the screen is taken for a box.
    bool EscTyped();

    void Present(const scr::Video& video) override;
    scr::Event Next(int timeoutMs) override;
    bool HasMouse() const override;
    bool HasColour() const override;
    void Beep() override;
    void Sleep(int ms) override;
    void Suspend() override;
    void SayOnMainScreen(std::string_view cp437Line) override;
    void Resume() override;
    void Close(const scr::Video* lastWords) override;

  private:
    // Opens or takes back the real terminal and shows the video memory on it.
    // Without a usable terminal the program ends with code 1.
    void Acquire() const;

    Factory open_;
    mutable std::optional<host::EscWatch> watch_;
    mutable std::unique_ptr<scr::Terminal> real_;
    mutable bool released_ = false;
    bool closed_ = false;
};

}  // namespace druck
