#pragma once
// The owning list of a canvas's layers: at most 100, index 0 the bottom layer, each layer
// keeping its own position as its index. An installed proxy answers lookups of the index it
// stands for with its substitute.

#include <model/layer.h>

#include <veloq_error.h>

#include <cstdint>

class CLayerList
{
  public:
    static constexpr int32_t kLimit = 100;

    // Which notification NotifyAll sends.
    enum ENotification
    {
        kNotifyFirst = 0,
        kNotifySecond = 1,
    };

    // The 100 slots are taken now; throws VeloqErrorCode VE_OUT_OF_MEMORY when they cannot be had.
    CLayerList();
    // Restores an installed proxy, then deletes the layers.
    ~CLayerList();
    CLayerList(const CLayerList&) = delete;
    CLayerList& operator=(const CLayerList&) = delete;

    // -1: the current layer (null without one); the proxy's index: its substitute; 0..count-1:
    // the entry; anything else null.
    CLayer* GetLayer(int32_t index) const;
    // Stores the layer at the end and sets its index; false (the layer stays with the caller)
    // when the list is full.
    bool Append(CLayer* layer);
    // Stores the layer at the index (0..count), the layers from there moving up one with their
    // indexes and the current layer; false (the layer stays with the caller) for a bad index,
    // a full list or while a proxy is installed (its index would no longer be its own).
    bool InsertAt(int32_t index, CLayer* layer);
    // Deletes n layers from start; VE_INVALID_PARAMETER for a bad range, nothing removed.
    VeloqErrorCode RemoveRange(int32_t start, int32_t n);
    // Index -1 or a valid position; answers the new current layer's activation.
    VeloqErrorCode SetCurrent(int32_t index);
    // Replaces the layers by clones of the other's; VE_OUT_OF_MEMORY (the list left empty) when a
    // clone cannot be made or stored.
    VeloqErrorCode CopyFrom(const CLayerList& other);
    // Installs a proxy (held by the list) for the index it answers; false when one is
    // installed already.
    bool InstallProxy(CLayer* proxy);
    // Puts the proxy's held layer back at the proxy's index and deletes the proxy; VE_NO_IMAGE
    // without a proxy, for a negative index or when the entry holds another layer.
    VeloqErrorCode RestoreProxy();
    // Every layer from the position on gets its position as its index.
    void Renumber(int32_t from);
    // Calls the chosen notification of every layer in index order; answers the count.
    int32_t NotifyAll(ENotification which, CNamedEntryTables* tables);

    int32_t GetCount() const { return m_nCount; }
    int32_t GetCurrent() const { return m_nCurrent; }
    int32_t GetCapacity() const { return m_nCapacity; }
    int32_t GetLimit() const { return m_nLimit; }
    // The entry itself, whatever the proxy; null past the end.
    CLayer* GetEntry(int32_t index) const;
    CLayer* GetProxy() const { return m_pProxy; }
    int32_t GetProxyCount() const { return m_nProxyCount; }

  private:
    int32_t m_nCount = 0;
    CLayer** m_ppItems = nullptr;
    int32_t m_nLimit = kLimit;
    int32_t m_nCapacity = kLimit;
    int32_t m_nGrowth = 0;
    int32_t m_nCurrent = -1;
    uint16_t m_nWord = 0;
    int32_t m_nProxyCount = 0;
    CLayer* m_pProxy = nullptr;
};
