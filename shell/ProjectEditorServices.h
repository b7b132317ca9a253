#pragma once

// Registers the project editor for the main window's commands (the staged
// mode, project type and tag, run-now, the properties command) and for the
// projects window's new-project command. Called once at start-up.
void RegisterProjectEditorServices();
