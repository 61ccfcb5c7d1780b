#pragma once
// What the model reads of the application it runs in, until the shell provides it: the MMX
// setting and the application's name through a small interface the application object will
// implement, and a hook that shows an error code in place of the shell's ShowErrorCode.

#include <veloq_error.h>

class IModelApplication
{
  public:
    virtual ~IModelApplication() = default;
    // Whether the imaging core may take its MMX paths.
    virtual bool GetMmxSetting() const = 0;
    // The caption of the model's message boxes.
    virtual const char* GetAppName() const = 0;
};

// The application the model reads; null restores the stand-in (MMX off, the name "Kinemo").
// Answers the previous one (the stand-in as null). Set it once at start-up, before any worker
// thread runs.
IModelApplication* SetModelApplication(IModelApplication* application);
const IModelApplication& GetModelApplication();

// Shows a code to the user with a caption. The stand-in writes a line to the debugger output.
typedef void (*ModelErrorDisplay)(VeloqErrorCode code, const char* caption);

// Installs the display (null restores the stand-in) and answers the previous one.
ModelErrorDisplay SetModelErrorDisplay(ModelErrorDisplay display);

// Shows the code with the application's name as caption.
void ShowModelError(VeloqErrorCode code);
