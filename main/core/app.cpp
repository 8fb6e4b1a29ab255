/*
 * Gives an App its start colours for the video mode with no database open, and passes the file
 * test to the host layer.
 */
#include "main/core/app.h"

#include "host/host.h"

namespace kt {

void SetDefaults(App& app, int videoMode) {
    bool mono = videoMode == 7;
    app.Help = {15, mono ? 0 : 3};
    app.Msgw = {15, mono ? 0 : 3};
    app.Menu = {0, mono ? 7 : 3};
    app.Tit = {0, mono ? 7 : 3};
    app.Schatten = 1;
    app.WorkFile.clear();
    app.CurrentCard = 0;
}

bool FileExists(const std::string& name) {
    return host::FileExists(name);
}

}  // namespace kt
