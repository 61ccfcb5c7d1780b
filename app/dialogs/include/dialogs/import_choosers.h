#pragma once
// The import-options chooser of the formats (FLI/FLC, AVI, MPEG) over the frame-range dialogs:
// FLI/FLC through CFrameRangeDlg with the import's own caption and check-box text, the videos
// through CVideoRangeDlg; owned by the main window. The shell installs it at start-up.

void InstallImportChoosers();
