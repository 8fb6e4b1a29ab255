// INSTALL: copies the shipped files from the distribution folder into a
// directory the user names.
#include "frame/program.h"
#include "install/install.h"

int main(int argc, char** argv) {
    if (frame::AnswersVersion(argc, argv)) return 0;
    const std::string source = inst::ProgramFolder(argc > 0 ? argv[0] : "");
    // The closing line with the start command stays on the terminal.
    return frame::RunProgram([&] { return inst::RunInstaller(source); }, true);
}
