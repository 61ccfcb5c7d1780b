/*
 * Serialises a dialog template and its controls into one byte vector, header first and then each
 * control in order. Fields have no tags, so a reader finds each one only by its position and the
 * write order must not change.
 */
#include "dialog.h"

#include "byte_writer.h"

namespace rc {

namespace {

// A string needs no marker of its own: empty text comes out as a single zero unit, which is the
// encoding for "none".
void WriteNameOrOrdinal(ByteWriter& out, const NameOrOrdinal& field)
{
    if (field.isOrdinal) {
        out.U16(0xFFFF);
        out.U16(field.ordinal);
    } else {
        out.Utf16(field.text, true);
    }
}

void WriteShort(ByteWriter& out, int16_t value)
{
    // Keeps the two's complement bits, so -1 is written as 0xFFFF.
    out.U16(static_cast<uint16_t>(value));
}

} // namespace

std::vector<uint8_t> EncodeDialog(const DialogTemplate& dialog)
{
    if (dialog.items.size() > 0xFFFF)
        throw std::length_error("a dialog holds at most 65535 controls");
    ByteWriter out;
    out.U16(1);      // dlgVer
    out.U16(0xFFFF); // signature of the extended layout
    out.U32(dialog.helpId);
    out.U32(dialog.exStyle);
    out.U32(dialog.style);
    out.U16(static_cast<uint32_t>(dialog.items.size()));
    WriteShort(out, dialog.x);
    WriteShort(out, dialog.y);
    WriteShort(out, dialog.cx);
    WriteShort(out, dialog.cy);
    WriteNameOrOrdinal(out, dialog.menu);
    WriteNameOrOrdinal(out, dialog.windowClass);
    out.Utf16(dialog.title, true);
    // The style bit tells a reader whether these font fields exist, so they must be written
    // exactly when it is set.
    if (dialog.style & kDialogSetFont) {
        out.U16(dialog.pointSize);
        out.U16(dialog.weight);
        out.U8(dialog.italic);
        out.U8(dialog.charset);
        out.Utf16(dialog.typeface, true);
    }
    for (const DialogItem& item : dialog.items) {
        // Variable-length strings and creation data can end anywhere, so padding goes before each
        // control; none follows the last one.
        out.AlignTo(4);
        out.U32(item.helpId);
        out.U32(item.exStyle);
        out.U32(item.style);
        WriteShort(out, item.x);
        WriteShort(out, item.y);
        WriteShort(out, item.cx);
        WriteShort(out, item.cy);
        out.U32(item.id);
        WriteNameOrOrdinal(out, item.windowClass);
        WriteNameOrOrdinal(out, item.title);
        if (item.creationData.size() > 0xFFFF)
            throw std::length_error("control creation data longer than 65535 bytes");
        out.U16(static_cast<uint32_t>(item.creationData.size()));
        out.Bytes(item.creationData);
    }
    return out.Take();
}

} // namespace rc
