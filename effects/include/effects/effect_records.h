#pragma once
// The records a host fills for an effect run and hands to every export by pointer, the
// progress callback it passes in them, and the answers of the exports. Both sides compile this
// header, so the records are native structs in the hosts' field order; the stamps are the sizes
// the hosts agree on, compared as constants (pointers make the native records larger).

#include <windef.h>
#include <wingdi.h>

#include <cstddef>
#include <cstdint>

// Answer 0 asks the effect to stop; any other answer lets it go on.
typedef int32_t (*EffectProgressCallback)(int32_t first, int32_t second, int32_t third);

inline constexpr int32_t kHostRecordStamp = 69;
inline constexpr int32_t kTextRecordStamp = 404;

// Answers of Customize, Prep and Step (16-bit); End answers 0 for a record and 1 for none.
inline constexpr WORD kEffectDone = 0;
inline constexpr WORD kEffectRefused = 1;
inline constexpr WORD kEffectStopped = 2;

// Images are pointers to the first byte of locked Palisk blocks holding bottom-up packed DIBs:
// 24-bit frames and 8-bit masks (0 transparent, 255 opaque).
struct HostEffectRecord
{
    int32_t cbSize;
    void* imageA;
    void* maskA;
    void* imageB;
    void* maskB;
    int32_t stepCount;
    int32_t stepIndex;
    int32_t variant;
    HWND hwndParent;
    HINSTANCE hResource;
    DWORD stepContext;
    DWORD reserved;
    void* outputImage;
    void* outputMask;
    EffectProgressCallback progressCallback;
    DWORD useMmx;
    DWORD sourceValue;
    BYTE sourceFlag;
};
static_assert(offsetof(HostEffectRecord, cbSize) == 0);
static_assert(sizeof(HostEffectRecord::stepCount) == 4 &&
              sizeof(HostEffectRecord::stepContext) == 4);

// A text effect's record: the host record's fields, then the text and how the host drew it.
struct TextEffectRecord
{
    HostEffectRecord host;
    char text[259];
    LOGFONTA logFont;
    DWORD reserved;
    void* textImage;
    int32_t textWidth;
    int32_t textHeight;
};
static_assert(offsetof(TextEffectRecord, host) == 0);
static_assert(sizeof(TextEffectRecord::text) == 259 && sizeof(LOGFONTA) == 60);
