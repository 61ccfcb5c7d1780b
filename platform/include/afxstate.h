#pragma once
// Module state: every module (the executable and each plug-in) has one state holding its
// instance, its current resource module and its application object. Each thread has a current
// state: the executable's until AFX_MANAGE_STATE switches it for the length of a scope.

#include "afxbase.h"

#include <atomic>

class CWinApp;

struct KINEMO_AFX_EXPORT AFX_MODULE_STATE
{
    explicit AFX_MODULE_STATE(HMODULE module);
    AFX_MODULE_STATE(const AFX_MODULE_STATE&) = delete;
    AFX_MODULE_STATE& operator=(const AFX_MODULE_STATE&) = delete;

    // Any thread may call into a plug-in, so the handles are read and set atomically.
    std::atomic<HINSTANCE> m_hCurrentInstanceHandle;
    std::atomic<HINSTANCE> m_hCurrentResourceHandle;
    // The module's application object (afxwin.h), null until one is constructed.
    std::atomic<CWinApp*> m_pCurrentWinApp{nullptr};
};

// The calling thread's current state; the executable's when none was switched in.
KINEMO_AFX_EXPORT AFX_MODULE_STATE* AFXAPI AfxGetModuleState();
// The executable's state.
KINEMO_AFX_EXPORT AFX_MODULE_STATE* AFXAPI AfxGetAppModuleState();
// Makes pNewState the calling thread's current state (null: back to the executable's) and
// answers the previous setting (null when none was switched in).
KINEMO_AFX_EXPORT AFX_MODULE_STATE* AFXAPI AfxSetModuleState(AFX_MODULE_STATE* pNewState);
// The layer's own: the one state of a module, made on first use. Null for a null module. The
// states of modules that were unloaded are dropped on the way.
KINEMO_AFX_EXPORT AFX_MODULE_STATE* AFXAPI KinemoModuleStateOf(HMODULE module);
// The layer's own: how many module states are kept, after dropping those of unloaded modules.
KINEMO_AFX_EXPORT size_t AFXAPI KinemoModuleStateCount();

// The state of the module that compiled the call.
static inline AFX_MODULE_STATE* AfxGetStaticModuleState()
{
    static AFX_MODULE_STATE* const state = KinemoModuleStateOf(KinemoThisModule());
    return state;
}

// The current state's instance and resource module. AfxSetResourceHandle changes the current
// state's resource module until it is set again; a null handle leaves it as it is.
KINEMO_AFX_EXPORT HINSTANCE AFXAPI AfxGetInstanceHandle();
KINEMO_AFX_EXPORT HINSTANCE AFXAPI AfxGetResourceHandle();
KINEMO_AFX_EXPORT void AFXAPI AfxSetResourceHandle(HINSTANCE hInstResource);

// Switches the thread's current state for its lifetime, restored on every way out of the scope.
class KINEMO_AFX_EXPORT AFX_MAINTAIN_STATE2
{
  public:
    explicit AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* pNewState)
        : m_pPrevState(AfxSetModuleState(pNewState))
    {
    }
    ~AFX_MAINTAIN_STATE2() { AfxSetModuleState(m_pPrevState); }
    AFX_MAINTAIN_STATE2(const AFX_MAINTAIN_STATE2&) = delete;
    AFX_MAINTAIN_STATE2& operator=(const AFX_MAINTAIN_STATE2&) = delete;

  private:
    AFX_MODULE_STATE* m_pPrevState;
};

#define AFX_MANAGE_STATE(p) AFX_MAINTAIN_STATE2 kinemoManageState(p)
