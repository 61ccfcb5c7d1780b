/*
 * Tracks used indexes as bits in 64-bit words, index i being bit i - 1, with two summary bitmaps
 * that hold one bit per word. Each change to a bit is followed by UpdateSummary for its word,
 * because the searches trust the summaries. A search picks a word through a summary, then finds
 * the bit inside that word and converts it back to a 1-based index.
 */
#include "index_bitmap.h"

#include <bit>

namespace kinemo::palisk {

namespace {

constexpr uint32_t kBits = 64;

void SetBit(std::vector<uint64_t>& words, uint32_t bit, bool on)
{
    uint64_t mask = uint64_t{1} << (bit % kBits);
    if (on)
        words[bit / kBits] |= mask;
    else
        words[bit / kBits] &= ~mask;
}

// Bits 0..last of a word.
uint64_t MaskThrough(uint32_t last)
{
    // Shifting a 64-bit value by 64 is undefined, so last = 63 is answered apart; last = 2 gives
    // binary 111.
    return last + 1 >= kBits ? ~uint64_t{0} : (uint64_t{1} << (last + 1)) - 1;
}

// Highest set bit of words at positions 0..last, or -1.
int64_t HighestSetThrough(const std::vector<uint64_t>& words, int64_t last)
{
    if (last < 0)
        return -1;
    int64_t word = last / kBits;
    uint64_t bits = words[word] & MaskThrough(static_cast<uint32_t>(last % kBits));
    while (bits == 0) {
        if (--word < 0)
            return -1;
        bits = words[word];
    }
    return word * kBits + (kBits - 1 - std::countl_zero(bits));
}

// Lowest set bit of words at positions first and above, or -1.
int64_t LowestSetFrom(const std::vector<uint64_t>& words, uint64_t first)
{
    uint64_t word = first / kBits;
    if (word >= words.size())
        return -1;
    uint64_t bits = words[word] & (~uint64_t{0} << (first % kBits));
    while (bits == 0) {
        if (++word >= words.size())
            return -1;
        bits = words[word];
    }
    return static_cast<int64_t>(word * kBits + std::countr_zero(bits));
}

} // namespace

void IndexBitmap::Resize(uint32_t count)
{
    uint32_t oldWords = static_cast<uint32_t>(m_used.size());
    uint32_t words = (count + kBits - 1) / kBits;
    m_used.resize(words, 0);
    if (words > 0 && count % kBits != 0)
        m_used[words - 1] &= MaskThrough(count % kBits - 1);
    // Set before the UpdateSummary loop, because FreeBits reads m_count to know which bits are
    // valid.
    m_count = count;
    m_hasFree.resize((words + kBits - 1) / kBits, 0);
    m_hasUsed.resize((words + kBits - 1) / kBits, 0);
    if (words > 0 && words % kBits != 0) {
        m_hasFree.back() &= MaskThrough(words % kBits - 1);
        m_hasUsed.back() &= MaskThrough(words % kBits - 1);
    }
    // The last word kept is summarised again because its number of valid bits may change: growing
    // from 63 to 127 with 1 to 63 all used makes index 64 free in word 0.
    uint32_t kept = oldWords < words ? oldWords : words;
    uint32_t first = kept == 0 ? 0 : kept - 1;
    for (uint32_t word = first; word < words; ++word)
        UpdateSummary(word);
}

void IndexBitmap::Clear()
{
    m_used.clear();
    m_hasFree.clear();
    m_hasUsed.clear();
    m_count = 0;
}

void IndexBitmap::SetUsed(uint32_t index)
{
    SetBit(m_used, index - 1, true);
    UpdateSummary((index - 1) / kBits);
}

void IndexBitmap::SetFree(uint32_t index)
{
    SetBit(m_used, index - 1, false);
    UpdateSummary((index - 1) / kBits);
}

bool IndexBitmap::IsUsed(uint32_t index) const
{
    if (index == 0 || index > m_count)
        return false;
    return (m_used[(index - 1) / kBits] >> ((index - 1) % kBits)) & 1;
}

uint32_t IndexBitmap::LowestFree() const
{
    int64_t word = LowestSetFrom(m_hasFree, 0);
    if (word < 0)
        return 0;
    // With word 0 full and word 1 holding binary 1011, this is 64 + 2 + 1 = 67.
    return static_cast<uint32_t>(word * kBits + std::countr_zero(FreeBits(word)) + 1);
}

uint32_t IndexBitmap::HighestUsedBelow(uint32_t index) const
{
    if (index <= 1 || m_count == 0)
        return 0;
    // The bit of index - 1, with index capped so the search starts no higher than m_count. Index
    // 66 gives bit 64, which is bit 0 of word 1.
    int64_t lastBit = static_cast<int64_t>(index < m_count + 1 ? index : m_count + 1) - 2;
    int64_t word = lastBit / kBits;
    uint64_t bits = m_used[word] & MaskThrough(static_cast<uint32_t>(lastBit % kBits));
    if (bits == 0) {
        word = HighestSetThrough(m_hasUsed, word - 1);
        if (word < 0)
            return 0;
        bits = m_used[word];
    }
    return static_cast<uint32_t>(word * kBits + (kBits - 1 - std::countl_zero(bits)) + 1);
}

uint32_t IndexBitmap::LowestUsedFrom(uint32_t index) const
{
    if (index == 0)
        index = 1;
    if (index > m_count)
        return 0;
    uint32_t firstBit = index - 1;
    int64_t word = firstBit / kBits;
    uint64_t bits = m_used[word] & (~uint64_t{0} << (firstBit % kBits));
    if (bits == 0) {
        // word + 1 may lie past the last word, which LowestSetFrom answers with -1.
        word = LowestSetFrom(m_hasUsed, word + 1);
        if (word < 0)
            return 0;
        bits = m_used[word];
    }
    return static_cast<uint32_t>(word * kBits + std::countr_zero(bits) + 1);
}

uint64_t IndexBitmap::FreeBits(uint32_t word) const
{
    uint64_t free = ~m_used[word];
    // Bits past m_count stand for no index and must not count as free, or LowestFree could return
    // one out of range. With m_count 70, word 1 has 6 valid bits, 0 to 5.
    uint32_t valid = m_count - word * kBits;
    if (valid < kBits)
        free &= MaskThrough(valid - 1);
    return free;
}

void IndexBitmap::UpdateSummary(uint32_t word)
{
    if (word >= m_used.size())
        return;
    SetBit(m_hasFree, word, FreeBits(word) != 0);
    SetBit(m_hasUsed, word, m_used[word] != 0);
}

} // namespace kinemo::palisk
