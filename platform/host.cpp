#include "platform/host.h"

namespace pk7 {

int runHosted(int argc, char** argv, ProgramEntry program) {
    // TODO(#2)
    (void)argc;
    (void)argv;
    (void)program;
    return 0;
}

}  // namespace pk7
