#pragma once

// The project editor as the projects window's commands reach it. The editor
// registers itself at start-up; with nothing registered a new project is
// added and selected and no editor opens.
class IProjectEditor {
public:
    virtual ~IProjectEditor() = default;
    // Clears "Run this project now!" of the editor that opens next.
    virtual void ClearRunNow() = 0;
    // Opens the editor on that project without waiting for it (the mode,
    // project type and tag staged for it by the caller). An editor that is
    // already open keeps its own project and comes to the front.
    virtual void ShowModeless(int projectId) = 0;
};

IProjectEditor* ProjectEditor();
void SetProjectEditor(IProjectEditor* editor);
