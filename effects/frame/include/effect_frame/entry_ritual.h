#pragma once
// What every Customize, Prep and Step does on entry, and undoes on every way out: note the
// caller's application object (the host's, whose profile keeps the effects' settings), switch
// the calling thread to the library's own module state, and make a resource module the host
// names the library's current one. That resource module stays set after the call.

#include <effect_frame/exports.h>
#include <effects/effect_records.h>

#include <afxwin.h>

namespace effect_frame {

class EffectEntry
{
  public:
    explicit EffectEntry(HINSTANCE resource = nullptr)
        : m_hostApp(AfxGetApp()), m_state(AfxGetStaticModuleState())
    {
        AfxSetResourceHandle(resource);
    }
    EffectEntry(const EffectEntry&) = delete;
    EffectEntry& operator=(const EffectEntry&) = delete;

    // The caller's application object; null when the caller has none.
    CWinApp* hostApp() const { return m_hostApp; }

  private:
    CWinApp* m_hostApp;
    AFX_MAINTAIN_STATE2 m_state;
};

// An export's body inside the entry ritual: given the host's application object, it answers the
// export's answer. No record, or anything thrown, answers refused.
template <typename Body> WORD EnterEffect(HostEffectRecord* record, Body&& body)
{
    return Guarded(kEffectRefused, [&]() -> WORD {
        if (record == nullptr)
            return kEffectRefused;
        EffectEntry entry(record->hResource);
        return body(entry.hostApp());
    });
}

} // namespace effect_frame
