/*
 * Holds the program's registered project editor; null until one is set.
 */
#include "ProjectEditorLink.h"

namespace {
IProjectEditor* editor = nullptr;
} // namespace

IProjectEditor* ProjectEditor() {
    return editor;
}

void SetProjectEditor(IProjectEditor* e) {
    editor = e;
}
