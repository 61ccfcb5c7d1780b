#include "error_text.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace nuvel {
namespace {

// Text ids are 16-bit; a code outside them has no text of its own.
constexpr uint32_t kLargestTextId = 0xFFFF;

// Bytes of the UTF-8 sequence that starts with `lead`; 1 for anything that is not a lead byte.
int SequenceLength(unsigned char lead)
{
    if (lead >= 0xF0 && lead <= 0xF7)
        return 4;
    if (lead >= 0xE0)
        return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

// Reads a string from the source and keeps the answer within what the buffer holds, whatever
// the source claims.
int ReadString(StringSource source, void* context, uint32_t id, char* buffer, int size)
{
    buffer[0] = '\0';
    int length = source(context, id, buffer, size);
    if (length <= 0) {
        buffer[0] = '\0';
        return 0;
    }
    length = std::min(length, size - 1);
    length = static_cast<int>(strnlen(buffer, static_cast<size_t>(length)));
    length = LengthWithoutCutSequence(buffer, length);
    buffer[length] = '\0';
    return length;
}

} // namespace

int LengthWithoutCutSequence(const char* text, int length)
{
    // Look back over at most three continuation bytes for the lead byte of the last sequence.
    int start = length;
    while (start > 0 && length - start < 3 &&
           (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80)
        --start;
    if (start == 0)
        return length;
    int lead = start - 1;
    int needed = SequenceLength(static_cast<unsigned char>(text[lead]));
    if (needed > 1 && length - lead < needed)
        return lead;
    return length;
}

void FormatUndefinedText(const char* format, VeloqErrorCode code, char* buffer, int size)
{
    if (buffer == nullptr || size <= 0)
        return;

    char number[16];
    auto converted = std::to_chars(number, number + sizeof number, static_cast<uint32_t>(code));
    size_t numberLength = static_cast<size_t>(converted.ptr - number);

    size_t capacity = static_cast<size_t>(size) - 1;
    size_t out = 0;
    auto append = [&](const char* bytes, size_t count) {
        count = std::min(count, capacity - out);
        std::memcpy(buffer + out, bytes, count);
        out += count;
    };

    bool replaced = false;
    for (const char* p = format; *p != '\0' && out < capacity;) {
        if (p[0] == '%' && p[1] == 'u' && !replaced) {
            append(number, numberLength);
            replaced = true;
            p += 2;
        } else if (p[0] == '%' && p[1] != '\0') {
            // Copied as a pair so that "%%u" stays what it is rather than becoming a number.
            append(p, 2);
            p += 2;
        } else {
            append(p, 1);
            ++p;
        }
    }
    out = static_cast<size_t>(LengthWithoutCutSequence(buffer, static_cast<int>(out)));
    buffer[out] = '\0';
}

void LoadErrorText(StringSource source, void* context, VeloqErrorCode code, char* buffer, int size)
{
    if (buffer == nullptr || size <= 0)
        return;

    uint32_t id = static_cast<uint32_t>(code);
    if (id <= kLargestTextId && ReadString(source, context, id, buffer, size) > 0)
        return;

    char format[kUndefinedFormatBufferSize];
    if (ReadString(source, context, VE_UNDEFINED_ERROR, format, sizeof format) == 0)
        std::memcpy(format, kBuiltInUndefinedFormat, sizeof kBuiltInUndefinedFormat);
    FormatUndefinedText(format, code, buffer, size);
}

} // namespace nuvel
