/*
 * Holds the program's single service registry and can clear it.
 */
#include "WindowServices.h"

namespace WindowServices {

Registry& Services() {
    static Registry registry;
    return registry;
}

void Reset() {
    Services() = Registry{};
}

} // namespace WindowServices
