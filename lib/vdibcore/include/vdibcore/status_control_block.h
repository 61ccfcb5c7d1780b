#pragma once
// The progress and stop block that callers hand to long image, animation and file operations.
// The caller owns it and may derive from it to carry its own context; a routine touches only the
// position, the total and the progress callback, and only when the callback is set.

#include <cstdint>

class StatusControlBlock;

// Answers 0 to go on; any other value asks the routine to stop.
typedef int (*StatusProgressCallback)(StatusControlBlock* block);
// Called with a text when an operation starts and with null when it ends (main program, formats).
typedef void (*StatusTextCallback)(StatusControlBlock* block, const char* text);

class StatusControlBlock
{
  public:
    int32_t m_nPosition = 0;
    int32_t m_nTotal = 0;
    // The writers of animated formats raise it by one per frame.
    int32_t m_nFrameCount = 0;
    StatusProgressCallback m_pfnProgress = nullptr;
    StatusTextCallback m_pfnText = nullptr;
};
