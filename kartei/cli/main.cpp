// kartei: the collection outside the card screen.
#include "kartei/cli/commands.h"

int main(int argc, char** argv) {
    return kartei::Main(argc, argv);
}
