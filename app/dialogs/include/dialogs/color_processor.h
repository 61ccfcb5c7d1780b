#pragma once
// The colour processor of the export wizard's processing page: set up with a depth, two colours
// (background and matte), the two reduction options (palette kind and method, as the
// optimisation settings number them) and its on flag; analysis gives a processed copy of the
// frames, preparation composes frames that show transparency over the background, then the
// palette and mapping steps. Progress goes through the imaging core's status block.

#include <veloq_error.h>
#include <windef.h>

#include <memory>

class CExportJob;
class CFrameSet;
class StatusControlBlock;

class CColorProcessor
{
  public:
    CColorProcessor();
    ~CColorProcessor();

    void Setup(int bits, COLORREF background, COLORREF matte, int firstOption, int secondOption,
               bool on);
    // A processed copy of the frames: one 24-bit layer each, the frames composed.
    VeloqErrorCode Analyse(CFrameSet* source, std::unique_ptr<CFrameSet>* copy);
    // Frames with transparent pixels composed over the background colour, in the copy.
    VeloqErrorCode Prepare(CFrameSet* copy, StatusControlBlock* status);
    // One palette over the copy's frames (8 bits or fewer), then every frame mapped onto it:
    // the copy's frames then hold palette images on one global palette.
    VeloqErrorCode BuildPalette(CFrameSet* copy, StatusControlBlock* status);
    VeloqErrorCode MapColours(CFrameSet* copy, StatusControlBlock* status);
    void Release();

  private:
    int m_bits = 8;
    COLORREF m_background = 0xFFFFFF;
    COLORREF m_matte = 0xFFFFFF;
    int m_first = 0;
    int m_second = 1;
    bool m_on = true;
    std::unique_ptr<CExportJob> m_job;
};
