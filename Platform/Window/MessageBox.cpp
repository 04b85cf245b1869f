/*
 * Puts the text in front of the user in a box or, when canShow() says no or SDL fails to open the
 * box, prints it to standard error, so one of the two ways is tried in every case.
 */
#include "Platform/Window/MessageBox.h"
#include <SDL.h>
#include <cstdio>
#include <cstdlib>

namespace MessageBox {
bool canShow() {
    if (std::getenv("VORRICK_NO_MESSAGE_BOX") || std::getenv("CI"))
        return false;
    // A display variable has to be non-empty to count, unlike the two switches above, which work
    // even when empty.
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

void show(const std::string& caption, const std::string& text, Kind kind) {
    if (canShow()) {
        const Uint32 flags = kind == Kind::Error     ? SDL_MESSAGEBOX_ERROR
                             : kind == Kind::Warning ? SDL_MESSAGEBOX_WARNING
                                                     : SDL_MESSAGEBOX_INFORMATION;
        if (SDL_ShowSimpleMessageBox(flags, caption.c_str(), text.c_str(), nullptr) == 0)
            return;
    }
    std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
}
}
