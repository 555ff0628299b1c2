#include "files/observer_file.h"

namespace pk7 {

void writeObserverFile(Machine& pc, const ObserverInfo& observer) {
    // TODO(#5)
    (void)pc;
    (void)observer;
}

void readObserverNames(Machine& pc, ObserverInfo& observer) {
    // TODO(#5)
    (void)pc;
    (void)observer;
}

}  // namespace pk7
