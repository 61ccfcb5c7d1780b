#pragma once
// The text lookup shared by Nuvel's four message functions, over any source of strings by id,
// so that it can be tested apart from the resource loader.

#include <cstdint>

#include "veloq_error.h"

namespace nuvel {

// Copies string `id` into `buffer`, at most size - 1 characters and a terminator, and answers
// the number of characters copied; 0 when there is no such string.
using StringSource = int (*)(void* context, uint32_t id, char* buffer, int size);

// Characters of the work buffer that holds the undefined-error format, terminator included.
constexpr int kUndefinedFormatBufferSize = 512;

// The format used when the active string table has no undefined-error text either. Its spelling
// differs from the table's on purpose: that is how the two are told apart.
constexpr const char kBuiltInUndefinedFormat[] = "An undefined error has occured - %u";

// Puts the text of `code` into `buffer` (at most size - 1 characters and a terminator): the
// string with the code's id, else the undefined-error format with the code filled in. A size of
// 0 or less writes nothing.
void LoadErrorText(StringSource source, void* context, VeloqErrorCode code, char* buffer, int size);

// Writes `format` into `buffer` with its first %u replaced by the unsigned decimal value of
// `code`; every other character, other % sequences included, is copied as it stands. The
// result is cut to size - 1 characters and terminated; a size of 0 or less writes nothing.
void FormatUndefinedText(const char* format, VeloqErrorCode code, char* buffer, int size);

// The length of `text` (of `length` bytes) without a UTF-8 sequence cut short at its end.
int LengthWithoutCutSequence(const char* text, int length);

} // namespace nuvel
