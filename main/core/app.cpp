#include "main/core/app.h"

#include "host/host.h"

namespace kt {

void SetDefaults(App& app, int videoMode) {
    bool mono = videoMode == 7;
    app.HelpFore = 15;
    app.HelpBack = mono ? 0 : 3;
    app.MsgwFore = 15;
    app.MsgwBack = mono ? 0 : 3;
    app.MenuFore = 0;
    app.MenuBack = mono ? 7 : 3;
    app.TitFore = 0;
    app.TitBack = mono ? 7 : 3;
    app.Schatten = 1;
    app.WorkFile.clear();
    app.CurrentCard = 0;
}

bool FileExists(const std::string& name) {
    return host::FileExists(name);
}

}  // namespace kt
