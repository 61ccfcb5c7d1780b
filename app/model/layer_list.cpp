/*
 * Owns an ordered array of layers, tracks the current one by index and lets one proxy stand in for
 * an entry. The methods that add, remove or restore entries keep a layer's own index equal to its
 * slot, mostly through Renumber. While a proxy is installed, GetLayer can answer with its
 * substitute, but GetEntry returns the raw slot. InstallProxy leaves the array alone; RestoreProxy
 * puts the held layer back and deletes the proxy, and InsertAt is refused until then.
 */
#include <model/layer_list.h>

#include <cstdlib>

// The array is allocated once with null slots and does not grow. A constructor cannot return an
// error code, so it throws one.
CLayerList::CLayerList()
{
    m_ppItems = static_cast<CLayer**>(std::calloc(kLimit, sizeof(CLayer*)));
    if (m_ppItems == nullptr)
        throw VE_OUT_OF_MEMORY;
}

// The proxy is restored first, so that the layer it holds is back in the array and gets deleted
// with the rest.
CLayerList::~CLayerList()
{
    if (m_nProxyCount > 0 && m_pProxy != nullptr)
        RestoreProxy();
    if (m_pProxy != nullptr) {
        // A proxy that could not be restored: delete it once, whether or not an entry holds it.
        bool held = false;
        for (int32_t i = 0; i < m_nCount; ++i)
            held = held || m_ppItems[i] == m_pProxy;
        if (!held)
            delete m_pProxy;
        m_pProxy = nullptr;
    }
    for (int32_t i = m_nCount - 1; i >= 0; --i) {
        delete m_ppItems[i];
        m_ppItems[i] = nullptr;
    }
    std::free(m_ppItems);
}

CLayer* CLayerList::GetEntry(int32_t index) const
{
    if (index < 0 || index >= m_nCount)
        return nullptr;
    return m_ppItems[index];
}

// Index -1 means the current layer, with null if there is none. The proxied index is tested before
// the bounds, so the substitute is returned even when no entry sits there.
CLayer* CLayerList::GetLayer(int32_t index) const
{
    if (index == -1) {
        index = m_nCurrent;
        if (index == -1)
            return nullptr;
    }
    if (m_pProxy != nullptr && m_nProxyCount > 0 && index == m_pProxy->GetOwnIndex())
        return m_pProxy->GetSubstitute();
    return GetEntry(index);
}

// On true the list owns the layer and will delete it; on false it stays with the caller.
bool CLayerList::Append(CLayer* layer)
{
    if (layer == nullptr || m_nCount >= m_nLimit || m_nCount >= m_nCapacity)
        return false;
    m_ppItems[m_nCount] = layer;
    layer->SetIndex(m_nCount);
    ++m_nCount;
    return true;
}

// An index equal to the count appends. A proxy blocks insertion, since shifting the entries would
// leave its stored index on another slot.
bool CLayerList::InsertAt(int32_t index, CLayer* layer)
{
    if (layer == nullptr || index < 0 || index > m_nCount || m_nCount >= m_nLimit ||
        m_nCount >= m_nCapacity || m_pProxy != nullptr)
        return false;
    // Runs from the end down, so no pointer is overwritten before it has moved.
    for (int32_t i = m_nCount; i > index; --i)
        m_ppItems[i] = m_ppItems[i - 1];
    m_ppItems[index] = layer;
    ++m_nCount;
    Renumber(index);
    // With current 2, an insertion at 2 makes it 3, which still names the same layer.
    if (m_nCurrent >= index)
        ++m_nCurrent;
    return true;
}

VeloqErrorCode CLayerList::RemoveRange(int32_t start, int32_t n)
{
    if (n == 0)
        return VE_SUCCESS;
    // Comparing n with the entries left after start keeps start + n from overflowing.
    if (start < 0 || start >= m_nCount || n < 1 || n > m_nCount - start)
        return VE_INVALID_PARAMETER;
    const int32_t end = start + n;
    const int32_t current = m_nCurrent;
    const bool currentRemoved = current >= start && current < end;
    for (int32_t i = start; i < end; ++i) {
        delete m_ppItems[i];
        m_ppItems[i] = nullptr;
    }
    for (int32_t i = end; i < m_nCount; ++i) {
        m_ppItems[i - n] = m_ppItems[i];
        m_ppItems[i] = nullptr;
    }
    m_nCount -= n;
    // The current index stays on its layer; a removed current moves to the next survivor, or
    // to the last one when none follows.
    if (m_nCount == 0)
        m_nCurrent = -1;
    else if (current >= end)
        m_nCurrent = current - n;
    else if (currentRemoved)
        m_nCurrent = start < m_nCount ? start : m_nCount - 1;
    Renumber(start);
    if (currentRemoved && m_nCurrent != -1) {
        // The final choice when the current layer was removed. Removing entry 2 of five while it
        // is current gives wanted = 1, the entry before it; with start 0 the old index is tried
        // again. A wanted index past the end falls back to m_nCurrent.
        int32_t wanted = (start != 0 && current >= start) ? current - 1 : current;
        SetCurrent(wanted < m_nCount ? wanted : m_nCurrent);
    }
    return VE_SUCCESS;
}

// The old layer is deactivated before the index changes, because GetLayer(-1) reads it. An invalid
// index changes nothing, yet the current layer is still activated again.
VeloqErrorCode CLayerList::SetCurrent(int32_t index)
{
    bool valid = index == -1 || (index >= 0 && index < m_nCount);
    if (valid && index != m_nCurrent) {
        if (CLayer* old = GetLayer(-1))
            old->Deactivate();
        m_nCurrent = index;
    }
    CLayer* layer = GetLayer(-1);
    return layer != nullptr ? layer->Activate() : VE_SUCCESS;
}

// Clones through GetLayer, so a proxied entry of other is copied as its substitute. The current
// index is taken over without activating the layer.
VeloqErrorCode CLayerList::CopyFrom(const CLayerList& other)
{
    if (&other == this)
        return VE_SUCCESS;
    RemoveRange(0, m_nCount);
    for (int32_t i = 0; i < other.m_nCount; ++i) {
        const CLayer* layer = other.GetLayer(i);
        CRasterLayer* clone = layer != nullptr ? layer->Clone() : nullptr;
        CLayer* copy = dynamic_cast<CLayer*>(clone);
        if (copy == nullptr || !Append(copy)) {
            // A copy that cannot be made or stored leaves nothing behind.
            delete clone;
            RemoveRange(0, m_nCount);
            return VE_OUT_OF_MEMORY;
        }
    }
    m_nCurrent = other.m_nCurrent < m_nCount ? other.m_nCurrent : -1;
    return VE_SUCCESS;
}

bool CLayerList::InstallProxy(CLayer* proxy)
{
    if (proxy == nullptr || m_pProxy != nullptr)
        return false;
    m_pProxy = proxy;
    ++m_nProxyCount;
    return true;
}

// The target slot must be empty, hold the proxy itself or lie just past the end, in which case the
// list grows by one.
VeloqErrorCode CLayerList::RestoreProxy()
{
    if (m_pProxy == nullptr)
        return VE_NO_IMAGE;
    int32_t index = m_pProxy->GetProxyIndex();
    // Checked before the proxy gives its layer up, so that a refusal loses nothing.
    if (index < 0 || index > m_nCount || (index == m_nCount && m_nCount >= m_nCapacity))
        return VE_NO_IMAGE;
    CLayer* entry = index < m_nCount ? m_ppItems[index] : nullptr;
    if (entry != nullptr && entry != m_pProxy)
        return VE_NO_IMAGE;
    CLayer* held = m_pProxy->TakeHeldLayer();
    if (held == nullptr)
        return VE_NO_IMAGE;
    m_ppItems[index] = held;
    if (index == m_nCount)
        ++m_nCount;
    held->SetIndex(index);
    --m_nProxyCount;
    delete m_pProxy;
    m_pProxy = nullptr;
    return VE_SUCCESS;
}

void CLayerList::Renumber(int32_t from)
{
    for (int32_t i = from < 0 ? 0 : from; i < m_nCount; ++i) {
        if (m_ppItems[i] != nullptr)
            m_ppItems[i]->SetIndex(i);
    }
}

int32_t CLayerList::NotifyAll(ENotification which, CNamedEntryTables* tables)
{
    for (int32_t i = 0; i < m_nCount; ++i) {
        CLayer* layer = m_ppItems[i];
        if (layer == nullptr)
            continue;
        if (which == kNotifyFirst)
            layer->OnNamedEntriesFirst(tables);
        else
            layer->OnNamedEntriesSecond(tables);
    }
    return m_nCount;
}
