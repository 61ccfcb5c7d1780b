/*
 * Turns a single drawing object into a flat byte record and back. A record has a common part
 * followed by data that depends on the kind; text puts a font record in front. Neither the kind
 * nor any field tags are stored, so the reader must be told the kind, and the write and read
 * functions must keep the same fields in the same order and width. Reading builds a new object and
 * hands it over only when the whole record has passed its checks. Cloning is a write followed by a
 * read.
 */
#include <drawing/vector_archive.h>

#include <drawing/text_object.h>
#include <drawing/vector_shapes.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Limit on both sides of zero for points, box edges, object offsets, scales and picture positions
// when a record is read.
constexpr double kLargestCoordinate = 16777216.0;

// Appends to the caller's vector and keeps no position of its own, so other code may append to the
// same vector between calls.
class Writer
{
  public:
    explicit Writer(std::vector<uint8_t>* out) : m_out(out) {}
    void U8(uint8_t v) { m_out->push_back(v); }
    void U16(uint16_t v) { Bytes(v, 2); }
    void U32(uint32_t v) { Bytes(v, 4); }
    void I32(int32_t v) { Bytes(uint32_t(v), 4); }
    void F64(double v)
    {
        // The bit pattern is stored, not a rounded text form, so a finite value comes back
        // exactly.
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        Bytes(bits, 8);
    }
    void Text(const CString& text)
    {
        // The length goes first and no terminator follows: "ab" becomes 2, 0, 0, 0 and then the
        // two characters.
        const uint32_t length = uint32_t(text.GetLength());
        U32(length);
        const char* chars = text;
        m_out->insert(m_out->end(), chars, chars + length);
    }

  private:
    // The lowest byte goes first, whatever the byte order of the machine: 0x1234 with n = 2 is
    // stored as 0x34, 0x12. Reader::Bytes relies on this.
    void Bytes(uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            m_out->push_back(uint8_t(v >> (8 * i)));
    }
    std::vector<uint8_t>* m_out;
};

// Every read checks what is left; after the first failure everything answers 0.
class Reader
{
  public:
    // The reader points into the caller's bytes without copying them, so they must outlive it.
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Ok() const { return m_ok; }
    bool AtEnd() const { return m_at == m_size; }
    size_t Left() const { return m_size - m_at; }
    void Fail() { m_ok = false; }
    uint8_t U8() { return uint8_t(Bytes(1)); }
    uint16_t U16() { return uint16_t(Bytes(2)); }
    uint32_t U32() { return uint32_t(Bytes(4)); }
    int32_t I32() { return int32_t(uint32_t(Bytes(4))); }
    double F64()
    {
        const uint64_t bits = Bytes(8);
        double v;
        std::memcpy(&v, &bits, 8);
        // Infinity and NaN count as damage. This also protects the later range checks, because a
        // comparison with NaN is false and would let it pass.
        if (!std::isfinite(v))
            m_ok = false;
        return m_ok ? v : 0.0;
    }
    double Coordinate()
    {
        const double v = F64();
        if (std::fabs(v) > kLargestCoordinate)
            m_ok = false;
        return m_ok ? v : 0.0;
    }
    CString Text()
    {
        const uint32_t length = U32();
        // The length is checked against both the label limit and the bytes left before any
        // character is touched, so a damaged length cannot read past the end.
        if (!m_ok || length > kArchiveMaxLabel || length > Left()) {
            m_ok = false;
            return CString();
        }
        CString text(reinterpret_cast<const char*>(m_data + m_at), int(length));
        m_at += length;
        return text;
    }
    // Returns a pointer into the record itself, valid as long as the caller's data, and null on
    // failure. Comparing n with what is left avoids a sum of position and n that could overflow.
    const uint8_t* Take(size_t n)
    {
        if (!m_ok || n > Left()) {
            m_ok = false;
            return nullptr;
        }
        const uint8_t* at = m_data + m_at;
        m_at += n;
        return at;
    }

  private:
    uint64_t Bytes(int n)
    {
        if (!m_ok || Left() < size_t(n)) {
            m_ok = false;
            return 0;
        }
        uint64_t v = 0;
        // Each byte is widened to 64 bits before the shift; as a plain int it could not be shifted
        // by 32 or more.
        for (int i = 0; i < n; ++i)
            v |= uint64_t(m_data[m_at + i]) << (8 * i);
        m_at += size_t(n);
        return v;
    }
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
    bool m_ok = true;
};

void WritePoint(Writer& w, const PathPoint& p)
{
    w.F64(p.x);
    w.F64(p.y);
}

PathPoint ReadPoint(Reader& r)
{
    const double x = r.Coordinate();
    const double y = r.Coordinate();
    return {x, y};
}

// A missing path is written as a count of 0, so after reading it comes back as an empty path and
// not as null.
void WriteNodes(Writer& w, const CVectorPath* path)
{
    const int32_t count = path != nullptr ? path->GetCount() : 0;
    w.U32(uint32_t(count));
    for (int32_t i = 0; i < count; ++i) {
        const PathNode* node = path->GetPathNode(i);
        WritePoint(w, node->anchor);
        WritePoint(w, node->inHandle);
        WritePoint(w, node->outHandle);
        w.U32(node->flags);
        w.U8(node->figureStart);
        w.U8(node->dashStart);
        w.U8(node->lineEnd);
    }
}

// Reads a node list into the (empty) path; VE_SUCCESS or the code of the record.
int ReadNodes(Reader& r, CVectorPath* path)
{
    // The 55 bytes are six doubles (48), the flags (4) and three single bytes. With 110 bytes
    // left, a count of 3 is refused because 110 / 55 is 2. The check comes before the reserve, so
    // a damaged count cannot ask for a huge amount of memory.
    const uint32_t count = r.U32();
    // Each node takes 55 bytes.
    if (!r.Ok() || count > kArchiveMaxNodes || count > r.Left() / 55)
        return VE_FILE_CORRUPTED;
    if (path->ReserveMore(int32_t(count)) != VE_SUCCESS)
        return VE_OUT_OF_MEMORY;
    for (uint32_t i = 0; i < count; ++i) {
        // The points are read into locals first because the order in which constructor arguments
        // are evaluated is not fixed, while the order in the record is.
        const PathPoint anchor = ReadPoint(r);
        const PathPoint in = ReadPoint(r);
        const PathPoint out = ReadPoint(r);
        const uint32_t flags = r.U32();
        const BYTE figureStart = r.U8();
        const BYTE dashStart = r.U8();
        const BYTE lineEnd = r.U8();
        // One check per node is enough, since a failed read makes all later ones fail too. It
        // stands before the allocation, so no node is made from damaged data.
        if (!r.Ok())
            return VE_FILE_CORRUPTED;
        PathNode* node = new PathNode(anchor, in, out);
        if (node == nullptr)
            return VE_OUT_OF_MEMORY;
        node->flags = flags;
        node->figureStart = figureStart;
        node->dashStart = dashStart;
        node->lineEnd = lineEnd;
        path->Append(node);
    }
    return VE_SUCCESS;
}

// ReadCommon must mirror this sequence exactly. A field added, dropped or widened on one side
// alone shifts everything after it.
void WriteCommon(Writer& w, const CVectorObject& object, int32_t linkNumber)
{
    w.U8(object.GetVisible());
    w.U8(object.GetFilled());
    w.U8(object.GetStroked());
    w.U32(object.GetFillColour());
    w.U32(object.GetStrokeColour());
    w.I32(object.GetFillOpacity());
    w.I32(object.GetStrokeOpacity());
    w.U16(object.GetLineWidth());
    w.U8(object.IsAntialiased() ? 1 : 0);
    w.I32(object.GetOrder());
    w.I32(object.GetOffset().x);
    w.I32(object.GetOffset().y);
    for (int pair = 0; pair < 2; ++pair) {
        const ScalePair scale = object.GetScale(pair);
        w.F64(scale.x);
        w.F64(scale.y);
        w.U8(scale.isScaled);
    }
    for (int index = 0; index < kModeCount; ++index) {
        const ModeProperty mode = object.GetMode(index);
        w.I32(mode.mode);
        w.F64(mode.first);
        w.F64(mode.second);
    }
    w.Text(object.GetName());
    const CLineStyle style = object.GetLineStyle();
    w.I32(style.startCap);
    w.I32(style.endCap);
    w.I32(style.dashStartCap);
    w.I32(style.dashEndCap);
    w.U8(style.capsOnDashEnds);
    w.U8(style.reducedCaps);
    w.I32(style.joinType);
    w.F64(style.miterLimit);
    // The overrides carry no count, as the reader walks the same member of its own CLineStyle. The
    // dashes below vary in number and therefore do.
    for (const CapOverride& o : style.overrides) {
        w.U8(o.enabled);
        w.F64(o.length);
        w.F64(o.width);
    }
    w.U32(uint32_t(style.dashes.size()));
    for (int32_t dash : style.dashes)
        w.I32(dash);
    w.I32(linkNumber);
}

// Reads the common part into the object; false when the record is bad.
bool ReadCommon(Reader& r, CVectorObject* object, int32_t* linkNumber)
{
    // Everything is read into locals and checked before the first setter runs, so a bad record
    // leaves the object untouched.
    const BYTE visible = r.U8();
    const BYTE filled = r.U8();
    const BYTE stroked = r.U8();
    const COLORREF fill = r.U32();
    const COLORREF stroke = r.U32();
    const int32_t fillOpacity = r.I32();
    const int32_t strokeOpacity = r.I32();
    const uint16_t lineWidth = r.U16();
    const BYTE antialiased = r.U8();
    const int32_t order = r.I32();
    const int32_t offsetX = r.I32();
    const int32_t offsetY = r.I32();
    ScalePair scales[2];
    for (ScalePair& scale : scales) {
        scale.x = r.F64();
        scale.y = r.F64();
        scale.isScaled = r.U8();
    }
    ModeProperty modes[kModeCount];
    for (ModeProperty& mode : modes) {
        mode.mode = r.I32();
        mode.first = r.F64();
        mode.second = r.F64();
    }
    const CString label = r.Text();
    CLineStyle style;
    style.startCap = r.I32();
    style.endCap = r.I32();
    style.dashStartCap = r.I32();
    style.dashEndCap = r.I32();
    style.capsOnDashEnds = r.U8();
    style.reducedCaps = r.U8();
    style.joinType = r.I32();
    style.miterLimit = r.F64();
    for (CapOverride& o : style.overrides) {
        o.enabled = r.U8();
        o.length = r.F64();
        o.width = r.F64();
    }
    const uint32_t dashCount = r.U32();
    // Each dash takes 4 bytes, so 12 bytes left allow at most 3. The test must precede the resize,
    // which would otherwise trust a damaged count.
    if (!r.Ok() || dashCount > kArchiveMaxDashes || dashCount > r.Left() / 4)
        return false;
    style.dashes.resize(dashCount);
    for (int32_t& dash : style.dashes)
        dash = r.I32();
    *linkNumber = r.I32();
    // The failure flag stays set, so this one test covers the dashes, the link number and all
    // reads before them.
    if (!r.Ok() || offsetX < -kLargestCoordinate || offsetX > kLargestCoordinate ||
        offsetY < -kLargestCoordinate || offsetY > kLargestCoordinate)
        return false;
    // The scales were read with F64, which checks only that they are finite, so their range is
    // tested here.
    for (const ScalePair& scale : scales) {
        if (std::fabs(scale.x) > kLargestCoordinate || std::fabs(scale.y) > kLargestCoordinate)
            return false;
    }
    object->SetVisible(visible);
    object->SetFilled(filled);
    object->SetStroked(stroked);
    object->SetFillColour(fill);
    object->SetStrokeColour(stroke);
    object->SetFillOpacity(fillOpacity);
    object->SetStrokeOpacity(strokeOpacity);
    object->SetLineWidth(lineWidth);
    object->SetAntialiased(antialiased);
    object->SetOrder(order);
    object->SetOffset(offsetX, offsetY);
    for (int pair = 0; pair < 2; ++pair) {
        object->SetScale(pair, scales[pair].x, scales[pair].y);
        object->SetScaled(pair, scales[pair].isScaled);
    }
    for (int index = 0; index < kModeCount; ++index)
        object->SetMode(index, modes[index].mode, modes[index].first, modes[index].second);
    object->SetLabel(label);
    object->SetLineStyle(style);
    return true;
}

} // namespace

// Appends one record to out and leaves what is already there. A type without a case returns
// VE_INVALID_PARAMETER before any byte is added. The caller has to keep the kind itself, since
// ReadVectorRecord needs it.
int WriteVectorRecord(const CVectorObject& object, int32_t linkNumber, std::vector<uint8_t>* out)
{
    if (out == nullptr)
        return VE_INVALID_PARAMETER;
    Writer w(out);
    switch (object.GetType()) {
    case kTypePathShape: {
        WriteCommon(w, object, linkNumber);
        WriteNodes(w, static_cast<const CPathShape&>(object).GetPath());
        return VE_SUCCESS;
    }
    case VECTOR_KIND_TEXT: {
        // The font record first, then the base path shape, then the character, its
        // position, its measured metrics and its outline.
        const auto& text = static_cast<const CTextObject&>(object);
        uint8_t font[kFontRecordSize];
        WriteFontRecord(text.m_font, font);
        // The font bytes bypass the writer, which is fine because it always appends at the current
        // end of the same vector.
        out->insert(out->end(), font, font + kFontRecordSize);
        WriteCommon(w, object, linkNumber);
        WriteNodes(w, text.GetPath());
        w.U32(text.m_nCharacter);
        WritePoint(w, text.m_origin);
        w.I32(text.m_nValue2);
        w.I32(text.m_nAdvance);
        w.I32(text.m_nAscent);
        w.I32(text.m_nDescent);
        w.I32(text.m_nUnderlinePosition);
        w.I32(text.m_nUnderlineThickness);
        w.I32(text.m_nStrikeoutPosition);
        w.I32(text.m_nStrikeoutThickness);
        // These two font values are stored apart from the font record, and the reader puts them
        // back into the font after the record has been copied.
        w.I32(text.m_font.value1);
        w.I32(text.m_font.value2);
        WriteNodes(w, &text.m_outline);
        return VE_SUCCESS;
    }
    case kTypeRectangle:
    case kTypeEllipse: {
        WriteCommon(w, object, linkNumber);
        const CBoxShape::Box box = static_cast<const CBoxShape&>(object).GetBox();
        w.F64(box.left);
        w.F64(box.top);
        w.F64(box.right);
        w.F64(box.bottom);
        return VE_SUCCESS;
    }
    case kTypePicture: {
        WriteCommon(w, object, linkNumber);
        const auto& picture = static_cast<const CPictureObject&>(object);
        w.I32(picture.GetPosition().x);
        w.I32(picture.GetPosition().y);
        w.I32(picture.GetWidth());
        w.I32(picture.GetHeight());
        // The pixels have no length of their own; the reader works it out as width times height
        // times 3.
        out->insert(out->end(), picture.GetPixels().begin(), picture.GetPixels().end());
        return VE_SUCCESS;
    }
    default:
        return VE_INVALID_PARAMETER;
    }
}

// On success the caller owns the new object. On a bad record or lack of memory, *object stays null
// and *linkNumber stays 0, because both are filled in only at the very end. The data must hold
// exactly one record.
int ReadVectorRecord(const uint8_t* data, size_t size, int32_t kind, CGroupObject* parent,
                     CVectorObject** object, int32_t* linkNumber)
{
    if (object == nullptr || linkNumber == nullptr || (data == nullptr && size != 0))
        return VE_INVALID_PARAMETER;
    *object = nullptr;
    *linkNumber = 0;
    int32_t creation;
    switch (kind) {
    case kTypePathShape:
        creation = kCreatePathShape;
        break;
    case kTypeRectangle:
        creation = kCreateRectangle;
        break;
    case kTypeEllipse:
        creation = kCreateEllipse;
        break;
    case kTypePicture:
        creation = kCreatePicture;
        break;
    case VECTOR_KIND_TEXT:
        // Only a placeholder: text is built directly as a CTextObject below and never reaches
        // MakeDrawingObject.
        creation = 0;
        break;
    default:
        return VE_INVALID_PARAMETER;
    }
    CFontInfo font;
    if (kind == VECTOR_KIND_TEXT) {
        // The font record comes before the common part, so it is cut off here and the reader
        // starts behind it. The subtraction relies on ReadFontRecord refusing fewer than
        // kFontRecordSize bytes, because size is unsigned and would wrap.
        if (!ReadFontRecord(data, size, &font))
            return VE_FILE_CORRUPTED;
        data += kFontRecordSize;
        size -= kFontRecordSize;
    }
    // Owns the half-built object, so each early return below frees it.
    std::unique_ptr<CVectorObject> made;
    // Exceptions end here and become a return code, for both the program's own error type and a
    // failed allocation.
    try {
        if (kind == VECTOR_KIND_TEXT)
            made.reset(new CTextObject(parent));
        else
            made.reset(MakeDrawingObject(creation, parent));
    } catch (VeloqErrorCode) {
        return VE_OUT_OF_MEMORY;
    } catch (const std::bad_alloc&) {
        return VE_OUT_OF_MEMORY;
    }
    if (!made)
        return VE_OUT_OF_MEMORY;
    Reader r(data, size);
    int32_t link = 0;
    if (!ReadCommon(r, made.get(), &link))
        return VE_FILE_CORRUPTED;
    try {
        if (kind == kTypePathShape || kind == VECTOR_KIND_TEXT) {
            // The path belongs to the unique_ptr until SetPath receives it, so a bad node list
            // frees it on return.
            auto path = std::make_unique<CVectorPath>();
            const int nodes = ReadNodes(r, path.get());
            if (nodes != VE_SUCCESS)
                return nodes;
            static_cast<CPathShape*>(made.get())->SetPath(path.release());
        }
        if (kind == VECTOR_KIND_TEXT) {
            auto* text = static_cast<CTextObject*>(made.get());
            // The whole font must be assigned before value1 and value2 are read below, or this
            // copy would overwrite them.
            text->m_font = font;
            text->m_nCharacter = r.U32();
            text->m_origin = ReadPoint(r);
            text->m_nValue2 = r.I32();
            text->m_nAdvance = r.I32();
            text->m_nAscent = r.I32();
            text->m_nDescent = r.I32();
            text->m_nUnderlinePosition = r.I32();
            text->m_nUnderlineThickness = r.I32();
            text->m_nStrikeoutPosition = r.I32();
            text->m_nStrikeoutThickness = r.I32();
            text->m_font.value1 = r.I32();
            text->m_font.value2 = r.I32();
            // 0x10FFFF is the highest Unicode code point; anything above it is not a character.
            if (!r.Ok() || text->m_nCharacter > 0x10FFFF)
                return VE_FILE_CORRUPTED;
            // The second node list goes straight into the new object's outline. If it turns out
            // bad, the outline goes away together with the object.
            const int nodes = ReadNodes(r, &text->m_outline);
            if (nodes != VE_SUCCESS)
                return nodes;
        } else if (kind == kTypeRectangle || kind == kTypeEllipse) {
            const double left = r.Coordinate();
            const double top = r.Coordinate();
            const double right = r.Coordinate();
            const double bottom = r.Coordinate();
            if (!r.Ok())
                return VE_FILE_CORRUPTED;
            static_cast<CBoxShape*>(made.get())->SetBox(left, top, right, bottom);
        } else if (kind == kTypePicture) {
            const int32_t left = r.I32();
            const int32_t top = r.I32();
            const int32_t width = r.I32();
            const int32_t height = r.I32();
            // The sides are checked one by one and then as a 64-bit product, which two 32-bit
            // sides cannot overflow. The positions are widened before std::abs because the lowest
            // 32-bit value has no positive counterpart in 32 bits.
            if (!r.Ok() || width < 0 || height < 0 || width > kArchiveMaxPictureSide ||
                height > kArchiveMaxPictureSide ||
                uint64_t(width) * uint64_t(height) > kArchiveMaxPicturePixels ||
                std::abs(int64_t(left)) > int64_t(kLargestCoordinate) ||
                std::abs(int64_t(top)) > int64_t(kLargestCoordinate))
                return VE_FILE_CORRUPTED;
            // Three bytes per pixel without padding between rows: 2 by 3 pixels take 18 bytes.
            // Take refuses if fewer are left.
            const size_t bytes = size_t(width) * size_t(height) * 3;
            const uint8_t* pixels = r.Take(bytes);
            if (pixels == nullptr)
                return VE_FILE_CORRUPTED;
            // The pixels are copied into a vector of their own, so the picture does not depend on
            // the caller's buffer.
            static_cast<CPictureObject*>(made.get())
                ->SetImage(left, top, width, height, std::vector<uint8_t>(pixels, pixels + bytes));
        }
    } catch (VeloqErrorCode) {
        return VE_OUT_OF_MEMORY;
    } catch (const std::bad_alloc&) {
        return VE_OUT_OF_MEMORY;
    }
    // Bytes left over are damage as well: a record that is too long was probably written with
    // another layout or for another kind.
    if (!r.Ok() || !r.AtEnd())
        return VE_FILE_CORRUPTED;
    *linkNumber = link;
    *object = made.release();
    return VE_SUCCESS;
}

// Goes through a record, so the copy has just the state that the record holds, and the limits of
// reading apply to it too. Returns null if either half fails; otherwise the caller owns the copy.
CVectorObject* CloneDrawingObject(const CVectorObject& object, CGroupObject* parent)
{
    std::vector<uint8_t> record;
    // The link number is written as 0 and dropped after reading, so the copy carries no link of
    // the source.
    if (WriteVectorRecord(object, 0, &record) != VE_SUCCESS)
        return nullptr;
    CVectorObject* copy = nullptr;
    int32_t link = 0;
    if (ReadVectorRecord(record.data(), record.size(), object.GetType(), parent, &copy, &link) !=
        VE_SUCCESS)
        return nullptr;
    return copy;
}
