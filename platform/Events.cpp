#include "Events.h"

#include <QCoreApplication>

#include "Catalogue.h"

namespace Events {

bool DoEvents() {
    if (Catalogue::InTransaction()) {
        return false;
    }
    QCoreApplication::processEvents();
    return true;
}

} // namespace Events
