/*
 * Keeps one pointer to the open window, without ever deleting it.
 */
#include "ProjectsWindowLink.h"

namespace {
IProjectsWindow* openWindow = nullptr;
}

IProjectsWindow* ProjectsWindow() {
    return openWindow;
}

void SetProjectsWindow(IProjectsWindow* window) {
    openWindow = window;
}
