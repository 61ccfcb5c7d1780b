#pragma once
// The text-animation wizard's file reader: the application's catalogue behind the dialogs' seam.

class CFrameSet;

void InstallTextWizardSeams();
void RemoveTextWizardSeams();
