#pragma once
// The archive form of the drawing kinds: one little-endian record per object, read back with
// every length, count and coordinate checked against what is there.
//
// Record: properties (visible, filled, stroked, fill and stroke colour and opacity, line width,
// antialiased, order, offset, two scale pairs, four modes, label), the line style with its
// dashes, the link number, then the kind's own part: a path's nodes (anchor, handles, flags and
// the three bytes), a box's four coordinates or a picture's position, size and pixels. A text
// object (kind 8) puts its 280-byte font record before all of it and follows its base path
// with the character, its position, its metrics and its outline's nodes.

#include <model/vector_object.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// Bounds of what a record may hold.
inline constexpr uint32_t kArchiveMaxNodes = 1u << 20;
inline constexpr uint32_t kArchiveMaxDashes = 1024;
inline constexpr uint32_t kArchiveMaxLabel = 65536;
inline constexpr int32_t kArchiveMaxPictureSide = 16384;
inline constexpr uint64_t kArchiveMaxPicturePixels = 1ull << 24;

// Appends the object's record; VE_INVALID_PARAMETER for an object of no drawing kind.
int WriteVectorRecord(const CVectorObject& object, int32_t linkNumber, std::vector<uint8_t>* out);
// Reads a record of the kind (a GetType code of the drawing kinds) into a new object with the
// given parent. VE_FILE_CORRUPTED for a record that is short, has bytes left over, holds a
// count beyond its bounds or a coordinate that is not finite or lies beyond 2^24 pixels;
// VE_INVALID_PARAMETER for a kind it does not know; VE_OUT_OF_MEMORY.
int ReadVectorRecord(const uint8_t* data, size_t size, int32_t kind, CGroupObject* parent,
                     CVectorObject** object, int32_t* linkNumber);

// A copy of a drawing kind through its record (the model's cloner): null for a kind without a
// record or when memory is short. A link to another object is not carried over.
CVectorObject* CloneDrawingObject(const CVectorObject& object, CGroupObject* parent);
