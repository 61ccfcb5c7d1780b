// Module states: one per module, kept by the platform library so that every module finds its
// own through its handle; the current one is per thread. The state of a module that has been
// unloaded is dropped at the next lookup, so that loading and unloading plug-ins again and again
// does not pile states up.

#include <afxstate.h>

#include <map>
#include <memory>
#include <mutex>

namespace {

struct StateTable
{
    std::mutex lock;
    std::map<HMODULE, std::unique_ptr<AFX_MODULE_STATE>> states;
};

// Never destroyed: plug-ins and static objects may ask for their state while the process ends.
StateTable& States()
{
    static StateTable* table = new StateTable;
    return *table;
}

thread_local AFX_MODULE_STATE* t_currentState = nullptr;

bool IsLoaded(HMODULE module)
{
    char name[2];
    return GetModuleFileNameA(module, name, sizeof name) != 0;
}

// Drops the states of modules that are gone. Nothing can still use them: a module's own code and
// static objects end before the module leaves the module table, and a switched state is restored
// before its export returns. A state that an application object still names (one the module
// left on the heap) is kept until that object goes. Called with the table locked.
void DropUnloaded(StateTable& table)
{
    DWORD lastError = GetLastError();
    AFX_MODULE_STATE* current = t_currentState;
    for (auto it = table.states.begin(); it != table.states.end();) {
        AFX_MODULE_STATE* state = it->second.get();
        if (state != current && state->m_pCurrentWinApp.load() == nullptr && !IsLoaded(it->first))
            it = table.states.erase(it);
        else
            ++it;
    }
    SetLastError(lastError);
}

} // namespace

AFX_MODULE_STATE::AFX_MODULE_STATE(HMODULE module)
    : m_hCurrentInstanceHandle(module), m_hCurrentResourceHandle(module)
{
}

AFX_MODULE_STATE* AFXAPI KinemoModuleStateOf(HMODULE module)
{
    if (!module)
        return nullptr;
    StateTable& table = States();
    std::lock_guard guard(table.lock);
    auto found = table.states.find(module);
    if (found != table.states.end() && IsLoaded(module))
        return found->second.get();
    DropUnloaded(table);
    std::unique_ptr<AFX_MODULE_STATE>& state = table.states[module];
    if (!state)
        state = std::make_unique<AFX_MODULE_STATE>(module);
    return state.get();
}

size_t AFXAPI KinemoModuleStateCount()
{
    StateTable& table = States();
    std::lock_guard guard(table.lock);
    DropUnloaded(table);
    return table.states.size();
}

AFX_MODULE_STATE* AFXAPI AfxGetAppModuleState()
{
    static std::atomic<AFX_MODULE_STATE*> cached{nullptr};
    if (AFX_MODULE_STATE* state = cached.load(std::memory_order_acquire))
        return state;
    AFX_MODULE_STATE* executable = KinemoModuleStateOf(GetModuleHandleA(nullptr));
    if (!executable) {
        // Not known (yet) to the module table: there is still one state to use.
        static AFX_MODULE_STATE fallback(nullptr);
        return &fallback;
    }
    cached.store(executable, std::memory_order_release);
    return executable;
}

AFX_MODULE_STATE* AFXAPI AfxGetModuleState()
{
    return t_currentState ? t_currentState : AfxGetAppModuleState();
}

AFX_MODULE_STATE* AFXAPI AfxSetModuleState(AFX_MODULE_STATE* pNewState)
{
    AFX_MODULE_STATE* previous = t_currentState;
    t_currentState = pNewState;
    return previous;
}

HINSTANCE AFXAPI AfxGetInstanceHandle()
{
    return AfxGetModuleState()->m_hCurrentInstanceHandle;
}

HINSTANCE AFXAPI AfxGetResourceHandle()
{
    return AfxGetModuleState()->m_hCurrentResourceHandle;
}

void AFXAPI AfxSetResourceHandle(HINSTANCE hInstResource)
{
    if (hInstResource)
        AfxGetModuleState()->m_hCurrentResourceHandle = hInstResource;
}
