/*
 * Stands between the print program and the real terminal, which is opened only once something is
 * wanted from it. Next, HasMouse and HasColour open it through Acquire; Release suspends it, and
 * the next wait for a key resumes it. The Esc watch and an active screen exclude each other:
 * Acquire drops the watch before it touches the real terminal, and EscTyped starts one only while
 * the screen is given back.
 */
#include "druck/lazy_terminal.h"

#include <cstdio>

#include "host/host.h"
#include "screen/curses_terminal.h"

namespace druck {

void LazyTerminal::Acquire() const {
    // The screen's own key input takes over, with the terminal's modes as
    // the shell left them.
    watch_.reset();
    if (!real_) {
        real_ = open_ ? open_() : nullptr;
        if (!real_) {
            std::fprintf(stderr, "%s\n", scr::TerminalError().c_str());
            throw host::ProgramExit{1};
        }
        released_ = false;
    } else if (released_) {
        real_->Resume();
        released_ = false;
    }
    // Present drops pictures while the screen is not held, so the current video memory is shown
    // now.
    real_->Present(scr::Vid());
}

void LazyTerminal::Release() {
    if (real_ && !released_ && !closed_) {
        real_->Suspend();
        released_ = true;
    }
}

bool LazyTerminal::EscTyped() {
    // While the screen is held, typed keys belong to Next.
    if (closed_ || (real_ && !released_)) return false;
    if (!watch_) watch_.emplace();
    return watch_->Pressed();
}

void LazyTerminal::Present(const scr::Video& video) {
    if (real_ && !released_) real_->Present(video);
}

scr::Event LazyTerminal::Next(int timeoutMs) {
    if (!real_ || released_) Acquire();
    return real_->Next(timeoutMs);
}

bool LazyTerminal::HasMouse() const {
    if (!real_) Acquire();
    return real_->HasMouse();
}

bool LazyTerminal::HasColour() const {
    if (!real_) Acquire();
    return real_->HasColour();
}

void LazyTerminal::Beep() {
    if (real_) real_->Beep();
}

void LazyTerminal::Sleep(int ms) {
    if (real_) real_->Sleep(ms);
}

void LazyTerminal::Suspend() {
    Release();
}

void LazyTerminal::Resume() {}

void LazyTerminal::SayOnMainScreen(std::string_view cp437Line) {
    if (real_ && released_) real_->SayOnMainScreen(cp437Line);
}

void LazyTerminal::Close(const scr::Video* lastWords) {
    if (closed_) return;
    closed_ = true;
    watch_.reset();
    if (real_) real_->Close(lastWords);
}

}  // namespace druck
