/*
 * Passes requests from the main window and the projects window on to the project editor. Values
 * set beforehand go into the staged settings of PROJ_PROPERTIES, and the show calls go to its
 * static functions, so the adapter keeps no state.
 */
#include "ProjectEditorServices.h"

#include "BrowserHost.h"
#include "PROJ_PROPERTIES.h"
#include "WindowServices.h"

namespace {

class EditorService final : public WindowServices::ProjectEditorService, public IProjectEditor {
public:
    void SetMode(bool wizard) override { PROJ_PROPERTIES::Staged().Mode = wizard; }
    void SetProjectType(int projectType) override {
        PROJ_PROPERTIES::Staged().ProjectType = projectType;
    }
    void SetTag(const QString& tag) override { PROJ_PROPERTIES::Staged().Tag = tag; }
    void ClearRunNow() override { PROJ_PROPERTIES::Staged().RunNow = false; }
    void ShowProperties() override { PROJ_PROPERTIES::ShowProperties(); }
    void ShowModeless() override { PROJ_PROPERTIES::ShowModeless(); }
    bool RaiseOpen() override { return PROJ_PROPERTIES::RaiseOpen(); }
};

} // namespace

void RegisterProjectEditorServices() {
    // One static object serves both registrations, so its address stays valid afterwards.
    static EditorService service;
    WindowServices::Services().projectEditor = &service;
    SetProjectEditor(&service);
}
