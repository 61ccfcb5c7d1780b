/*
 * Turns the lines of a message map into constant tables that lead from a message, command or
 * notification to a class's handler. BEGIN_MESSAGE_MAP opens a function holding the table, each
 * ON_ macro adds one entry, and END_MESSAGE_MAP closes the table and links it to the base class's
 * map. A message travels as an AFX_MSGCALL: the matching entry's thunk unpacks it, calls the
 * handler and leaves an answer in lResult, or behind pResult for notifications. The thunk's BOOL
 * tells whether the message was taken. The macros expand where a map is written, so classes such
 * as CWnd, CDC and CMenu must be complete there, not here.
 */
#pragma once
// Message maps: a static table per class, reached through the virtual GetMessageMap and searched
// along the base-class chain. Each entry holds a thunk that unpacks the message and calls the
// handler with its framework signature, so a handler of the wrong type does not compile.
//
//     BEGIN_MESSAGE_MAP(CMyDialog, CDialog)
//         ON_BN_CLICKED(IDC_APPLY, OnApply)
//         ON_WM_TIMER()
//     END_MESSAGE_MAP()

#include "afxbase.h"
#include "winuser.h"

// Pointers to these are enough for the types below. The thunks cast down from CCmdTarget, so a map
// itself needs the full class.
class CCmdTarget;
class CCmdUI;

// OnCmdMsg codes beside the control notifications: a command, and a request for its state.
#define CN_COMMAND 0
// As a UINT in the table this is 0xFFFFFFFF. Control codes are cut to 16 bits and reach at most
// 0xFFFF, so a state request is not mistaken for a notification.
#define CN_UPDATE_COMMAND_UI ((int)(-1))
// Messages a parent reflects back to the control that sent them.
#define WM_REFLECT_BASE 0xBC00
// The framework's private messages.
#define WM_IDLEUPDATECMDUI 0x0363
#define WM_KICKIDLE 0x036A
// The one message the colour messages of the controls are mapped onto, with their kinds.
#define WM_CTLCOLOR 0x0019
// The kinds run in the same order as the platform's WM_CTLCOLORMSGBOX to WM_CTLCOLORSTATIC, so a
// kind is the message number less that of WM_CTLCOLORMSGBOX: 0x0138 - 0x0132 is 6,
// CTLCOLOR_STATIC.
#define CTLCOLOR_MSGBOX 0
#define CTLCOLOR_EDIT 1
#define CTLCOLOR_LISTBOX 2
#define CTLCOLOR_BTN 3
#define CTLCOLOR_DLG 4
#define CTLCOLOR_SCROLLBAR 5
#define CTLCOLOR_STATIC 6

#define afx_msg

#ifndef WM_NCRBUTTONDOWN
// Defined only when the platform header has not done so, which avoids a redefinition.
#define WM_NCRBUTTONDOWN 0x00A4
#endif
#ifndef WM_NCMBUTTONDOWN
#define WM_NCMBUTTONDOWN 0x00A7
#endif

// One message on its way to a handler. nCode is a notification code (commands, WM_NOTIFY) and
// pExtra the CCmdUI of a state request or the AFX_NOTIFY of a notification.
struct AFX_MSGCALL
{
    // The number, wParam and lParam are the raw message. The thunks of window messages decode
    // these two parameters themselves.
    UINT nMessage;
    WPARAM wParam;
    LPARAM lParam;
    // The command or control id. The range and _EX forms pass it to the handler, which may serve
    // several ids.
    UINT nID;
    // For WM_CTLCOLOR it holds the kind of control, one of the CTLCOLOR_ values, which
    // ON_WM_CTLCOLOR hands to OnCtlColor.
    UINT nCode;
    // Untyped, and cast by the thunk according to its macro. Whoever fills the call must therefore
    // supply the type that fits the message and code.
    void* pExtra;
    // Written only by thunks whose message has an answer. The others leave it alone, so the value
    // set before the call stands.
    LRESULT lResult;
};

// Calls the handler; FALSE when it declined (the _EX forms), so the search goes on.
typedef BOOL (*AFX_PMSGTHUNK)(CCmdTarget* pTarget, AFX_MSGCALL& call);

// One row of a map. Rows are plain constants, apart from registered messages, whose number is read
// through a pointer.
struct AFX_MSGMAP_ENTRY
{
    UINT nMessage; // WM_COMMAND and WM_NOTIFY entries also match nCode and the id range
    // 0 for plain window messages. Control and notification codes are stored as 16-bit values.
    UINT nCode;
    // First id of the range. An entry for a single id has the same value in nID and nLastID, so
    // both ends are included.
    UINT nID;
    UINT nLastID;
    const UINT* pnRegisteredMessage; // ON_REGISTERED_MESSAGE: the variable holding the number
    AFX_PMSGTHUNK pfn;               // null ends a table
};

// One class's table with the way to the next one up. It is a constant shared by all objects of the
// class.
struct AFX_MSGMAP
{
    // A function instead of an address, because the base's map is a static local to its own
    // GetThisMessageMap and cannot be named from outside.
    const AFX_MSGMAP*(PASCAL* pfnGetBaseMap)();
    // Points at the first entry. There is no count, so a walk has to stop at the entry whose pfn
    // is null.
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// What pExtra points to for WM_NOTIFY and its reflected form.
struct AFX_NOTIFY
{
    // Where the handler writes its answer. The notification thunks pass this pointer on and do not
    // touch lResult.
    LRESULT* pResult;
    NMHDR* pNMHDR;
};

// Filled instead of calling when OnCmdMsg is only asked whether a handler exists.
struct AFX_CMDHANDLERINFO
{
    // Belongs together with pfn: the thunk casts its target without a check, so it may only be
    // called with an object of the class whose map supplied it.
    CCmdTarget* pTarget;
    AFX_PMSGTHUNK pfn;
};

// GetThisMessageMap is static, so a derived class can link to it by class name; the virtual
// GetMessageMap finds the map of the object's actual class. Members declared after this macro are
// protected until another access specifier follows.
#define DECLARE_MESSAGE_MAP()                                                                      \
  protected:                                                                                       \
    static const AFX_MSGMAP* PASCAL GetThisMessageMap();                                           \
    const AFX_MSGMAP* GetMessageMap() const override;

// Leaves a function and an array open, so only ON_ entries may follow until END_MESSAGE_MAP.
// Because the thunks are written inside a member function, they may call private and protected
// handlers. ThisClass is used by the thunks and TheBaseClass by the closing macro; the sizeof line
// uses ThisClass even when the map has no entries.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                     \
    const AFX_MSGMAP* theClass::GetMessageMap() const                                              \
    {                                                                                              \
        return GetThisMessageMap();                                                                \
    }                                                                                              \
    const AFX_MSGMAP* PASCAL theClass::GetThisMessageMap()                                         \
    {                                                                                              \
        typedef theClass ThisClass;                                                                \
        typedef baseClass TheBaseClass;                                                            \
        static_cast<void>(sizeof(ThisClass));                                                      \
        static const AFX_MSGMAP_ENTRY kinemoMessageEntries[] = {

// Adds the entry with the null pfn that ends the table, so even an empty map has a first element
// to point at. The map is a local static, so the returned pointer stays valid after the function
// returns.
#define END_MESSAGE_MAP()                                                                          \
    {                                                                                              \
        0, 0, 0, 0, nullptr, nullptr                                                               \
    }                                                                                              \
    }                                                                                              \
    ;                                                                                              \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap,                        \
                                          &kinemoMessageEntries[0]};                               \
    return &messageMap;                                                                            \
    }

// The thunk of one entry: pThis is the target as the map's class, call the message.
#define AFX_MSG_THUNK(body)                                                                        \
    [](CCmdTarget* kinemoTarget, AFX_MSGCALL& call) -> BOOL {                                      \
        ThisClass* pThis = static_cast<ThisClass*>(kinemoTarget);                                  \
        static_cast<void>(pThis);                                                                  \
        static_cast<void>(call);                                                                   \
        body                                                                                       \
    }

// Adds an entry matched by its message number alone. The body is one macro argument, so a comma in
// it has to be inside parentheses. The closing comma belongs to the macro, and map lines are
// written without one.
#define AFX_MSG_ENTRY(message, body) {(UINT)(message), 0, 0, 0, nullptr, AFX_MSG_THUNK(body)},

// ---- Commands, control notifications and command state ---------------------------------------
#define ON_COMMAND(id, memberFxn)                                                                  \
    {                                                                                              \
        WM_COMMAND, CN_COMMAND, (UINT)(id), (UINT)(id), nullptr,                                   \
            AFX_MSG_THUNK(pThis->memberFxn(); return TRUE;)                                        \
    }                                                                                              \
    ,
// The handler takes the id and returns a BOOL. FALSE lets the search go on to another handler,
// whereas ON_COMMAND ignores whatever its handler returns and always counts the command as taken.
#define ON_COMMAND_EX(id, memberFxn)                                                               \
    {                                                                                              \
        WM_COMMAND, CN_COMMAND, (UINT)(id), (UINT)(id), nullptr,                                   \
            AFX_MSG_THUNK(return pThis->memberFxn(call.nID);)                                      \
    }                                                                                              \
    ,
// One handler for all ids from id to idLast, both included. It receives the actual id, from which
// it can work out an index, such as 103 - 100 = 3 for a range starting at 100.
#define ON_COMMAND_RANGE(id, idLast, memberFxn)                                                    \
    {                                                                                              \
        WM_COMMAND, CN_COMMAND, (UINT)(id), (UINT)(idLast), nullptr,                               \
            AFX_MSG_THUNK(pThis->memberFxn(call.nID); return TRUE;)                                \
    }                                                                                              \
    ,
// Combines the range with the BOOL answer, so the handler can take some ids and decline others.
#define ON_COMMAND_EX_RANGE(id, idLast, memberFxn)                                                 \
    {                                                                                              \
        WM_COMMAND, CN_COMMAND, (UINT)(id), (UINT)(idLast), nullptr,                               \
            AFX_MSG_THUNK(return pThis->memberFxn(call.nID);)                                      \
    }                                                                                              \
    ,
// The handler may call ContinueRouting() to let the next target answer.
#define ON_UPDATE_COMMAND_UI(id, memberFxn)                                                        \
    {                                                                                              \
        WM_COMMAND, (UINT)CN_UPDATE_COMMAND_UI, (UINT)(id), (UINT)(id), nullptr,                   \
            AFX_MSG_THUNK(return AfxCallUpdateHandler(static_cast<CCmdUI*>(call.pExtra),           \
                                                      [&](CCmdUI* ui) { pThis->memberFxn(ui); });) \
    }                                                                                              \
    ,
// The handler gets just the CCmdUI and no separate id, unlike the command ranges. Whether the
// request was answered is decided by AfxCallUpdateHandler, not by this thunk.
#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, memberFxn)                                          \
    {                                                                                              \
        WM_COMMAND, (UINT)CN_UPDATE_COMMAND_UI, (UINT)(id), (UINT)(idLast), nullptr,               \
            AFX_MSG_THUNK(return AfxCallUpdateHandler(static_cast<CCmdUI*>(call.pExtra),           \
                                                      [&](CCmdUI* ui) { pThis->memberFxn(ui); });) \
    }                                                                                              \
    ,
// The code is cut to 16 bits because WM_COMMAND carries it in the high word of wParam. The handler
// takes no arguments, and its entry always counts as handled.
#define ON_CONTROL(code, id, memberFxn)                                                            \
    {                                                                                              \
        WM_COMMAND, (WORD)(code), (UINT)(id), (UINT)(id), nullptr,                                 \
            AFX_MSG_THUNK(pThis->memberFxn(); return TRUE;)                                        \
    }                                                                                              \
    ,
// The handler learns which control sent the code from the id, but does not receive the code
// itself.
#define ON_CONTROL_RANGE(code, id, idLast, memberFxn)                                              \
    {                                                                                              \
        WM_COMMAND, (WORD)(code), (UINT)(id), (UINT)(idLast), nullptr,                             \
            AFX_MSG_THUNK(pThis->memberFxn(call.nID); return TRUE;)                                \
    }                                                                                              \
    ,

// BN_CLICKED is 0, the same as CN_COMMAND, so this builds the same entry as ON_COMMAND for that
// id. Using both for one id in a map gives two entries with the same key.
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
// Buttons send this and the focus codes only with the BS_NOTIFY style, apart from radio and
// owner-drawn buttons, which report double clicks without it.
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_BN_SETFOCUS(id, memberFxn) ON_CONTROL(BN_SETFOCUS, id, memberFxn)
#define ON_BN_KILLFOCUS(id, memberFxn) ON_CONTROL(BN_KILLFOCUS, id, memberFxn)
// Arrives after the edit control has redrawn its text; EN_UPDATE arrives before the redraw.
// Setting the text from the handler can raise the code again, so such a handler needs a guard.
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_UPDATE(id, memberFxn) ON_CONTROL(EN_UPDATE, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
// Sent when input was cut off, by the text limit or because the control does not scroll further.
#define ON_EN_MAXTEXT(id, memberFxn) ON_CONTROL(EN_MAXTEXT, id, memberFxn)
// A static control reports clicks only when it has the SS_NOTIFY style.
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(STN_CLICKED, id, memberFxn)
#define ON_STN_DBLCLK(id, memberFxn) ON_CONTROL(STN_DBLCLK, id, memberFxn)
// A list box sends its selection and double-click codes only with the LBS_NOTIFY style. Changing
// the selection from code does not raise this one.
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
#define ON_LBN_SELCANCEL(id, memberFxn) ON_CONTROL(LBN_SELCANCEL, id, memberFxn)
#define ON_LBN_SETFOCUS(id, memberFxn) ON_CONTROL(LBN_SETFOCUS, id, memberFxn)
#define ON_LBN_KILLFOCUS(id, memberFxn) ON_CONTROL(LBN_KILLFOCUS, id, memberFxn)
// Sent for choices of the user, not for a selection set by a message from the program.
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_DBLCLK(id, memberFxn) ON_CONTROL(CBN_DBLCLK, id, memberFxn)
#define ON_CBN_SETFOCUS(id, memberFxn) ON_CONTROL(CBN_SETFOCUS, id, memberFxn)
#define ON_CBN_KILLFOCUS(id, memberFxn) ON_CONTROL(CBN_KILLFOCUS, id, memberFxn)
// Edit codes come only from combo boxes with an edit field. As with edit controls, this one
// follows the redraw and CBN_EDITUPDATE precedes it.
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_CBN_EDITUPDATE(id, memberFxn) ON_CONTROL(CBN_EDITUPDATE, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(CBN_DROPDOWN, id, memberFxn)
#define ON_CBN_CLOSEUP(id, memberFxn) ON_CONTROL(CBN_CLOSEUP, id, memberFxn)
// Tells that the choice is to be kept, where CBN_SELENDCANCEL tells that it is to be dropped.
// CBN_SELCHANGE alone does not settle this while the list is open.
#define ON_CBN_SELENDOK(id, memberFxn) ON_CONTROL(CBN_SELENDOK, id, memberFxn)
#define ON_CBN_SELENDCANCEL(id, memberFxn) ON_CONTROL(CBN_SELENDCANCEL, id, memberFxn)

// ---- WM_NOTIFY -----------------------------------------------------------------------------
#define ON_NOTIFY(code, id, memberFxn)                                                             \
    {                                                                                              \
        WM_NOTIFY, (WORD)(code), (UINT)(id), (UINT)(id), nullptr,                                  \
            AFX_MSG_THUNK(auto* notify = static_cast<AFX_NOTIFY*>(call.pExtra);                    \
                          pThis->memberFxn(notify->pNMHDR, notify->pResult); return TRUE;)         \
    }                                                                                              \
    ,
// As ON_NOTIFY, with the id in front so that one handler can serve several controls. The code is
// cut to 16 bits here too: NM_CLICK, 0xFFFFFFFE, is stored as 0xFFFE, and a search has to compare
// it cut the same way.
#define ON_NOTIFY_RANGE(code, id, idLast, memberFxn)                                               \
    {                                                                                              \
        WM_NOTIFY, (WORD)(code), (UINT)(id), (UINT)(idLast), nullptr,                              \
            AFX_MSG_THUNK(auto* notify = static_cast<AFX_NOTIFY*>(call.pExtra);                    \
                          pThis->memberFxn(call.nID, notify->pNMHDR, notify->pResult);             \
                          return TRUE;)                                                            \
    }                                                                                              \
    ,
// The handler returns a BOOL, and FALSE passes the notification on. That BOOL is separate from the
// answer to the control, which goes through pResult.
#define ON_NOTIFY_EX(code, id, memberFxn)                                                          \
    {                                                                                              \
        WM_NOTIFY, (WORD)(code), (UINT)(id), (UINT)(id), nullptr,                                  \
            AFX_MSG_THUNK(auto* notify = static_cast<AFX_NOTIFY*>(call.pExtra);                    \
                          return pThis->memberFxn(call.nID, notify->pNMHDR, notify->pResult);)     \
    }                                                                                              \
    ,
// The id range of ON_NOTIFY_RANGE with the BOOL answer of ON_NOTIFY_EX. Both forms share one
// handler signature.
#define ON_NOTIFY_EX_RANGE(code, id, idLast, memberFxn)                                            \
    {                                                                                              \
        WM_NOTIFY, (WORD)(code), (UINT)(id), (UINT)(idLast), nullptr,                              \
            AFX_MSG_THUNK(auto* notify = static_cast<AFX_NOTIFY*>(call.pExtra);                    \
                          return pThis->memberFxn(call.nID, notify->pNMHDR, notify->pResult);)     \
    }                                                                                              \
    ,

// ---- Reflection: the control's own handling of what it sent its parent -----------------------
#define ON_CONTROL_REFLECT(code, memberFxn)                                                        \
    {                                                                                              \
        WM_REFLECT_BASE + WM_COMMAND, (WORD)(code), 0, 0, nullptr,                                 \
            AFX_MSG_THUNK(pThis->memberFxn(); return TRUE;)                                        \
    }                                                                                              \
    ,
// FALSE from the handler means that the control declines its own notification. The ids are 0
// because the control handles what it sent itself and needs no id to be told apart.
#define ON_CONTROL_REFLECT_EX(code, memberFxn)                                                     \
    {                                                                                              \
        WM_REFLECT_BASE + WM_COMMAND, (WORD)(code), 0, 0, nullptr,                                 \
            AFX_MSG_THUNK(return pThis->memberFxn();)                                              \
    }                                                                                              \
    ,
// The entry's number is 0xBC00 + 0x004E = 0xBC4E, so it cannot be mixed up with a WM_NOTIFY that a
// child window sends to this one.
#define ON_NOTIFY_REFLECT(code, memberFxn)                                                         \
    {                                                                                              \
        WM_REFLECT_BASE + WM_NOTIFY, (WORD)(code), 0, 0, nullptr,                                  \
            AFX_MSG_THUNK(auto* notify = static_cast<AFX_NOTIFY*>(call.pExtra);                    \
                          pThis->memberFxn(notify->pNMHDR, notify->pResult); return TRUE;)         \
    }                                                                                              \
    ,
// The kind comes in lParam here, where ON_WM_CTLCOLOR takes it from nCode and expects a window in
// lParam. A null brush counts as declined, so a control can leave its colours to others.
#define ON_WM_CTLCOLOR_REFLECT()                                                                   \
    AFX_MSG_ENTRY(WM_REFLECT_BASE + WM_CTLCOLOR,                                                   \
                  HBRUSH brush =                                                                   \
                      pThis->CtlColor(CDC::FromHandle((HDC)call.wParam), (UINT)call.lParam);       \
                  call.lResult = (LRESULT)brush; return brush != nullptr;)
// The position is widened with its sign: 0xFFF6 becomes -10 when the handler casts it back to int.
// Only 16 bits travel in the message, so positions from -32768 to 32767 keep their value. No
// scroll bar is passed, as the control is the sender.
#define ON_WM_HSCROLL_REFLECT()                                                                    \
    AFX_MSG_ENTRY(WM_REFLECT_BASE + WM_HSCROLL,                                                    \
                  pThis->HScroll(LOWORD(call.wParam), (UINT)(short)HIWORD(call.wParam));           \
                  return TRUE;)
// Unpacks as the horizontal form does: scroll code in the low word, signed position in the high
// word.
#define ON_WM_VSCROLL_REFLECT()                                                                    \
    AFX_MSG_ENTRY(WM_REFLECT_BASE + WM_VSCROLL,                                                    \
                  pThis->VScroll(LOWORD(call.wParam), (UINT)(short)HIWORD(call.wParam));           \
                  return TRUE;)
// DrawItem gets the structure itself, not a copy, and lResult is set to TRUE to report the item as
// drawn.
#define ON_WM_DRAWITEM_REFLECT()                                                                   \
    AFX_MSG_ENTRY(WM_REFLECT_BASE + WM_DRAWITEM, pThis->DrawItem((LPDRAWITEMSTRUCT)call.lParam);   \
                  call.lResult = TRUE; return TRUE;)

// ---- Any message -----------------------------------------------------------------------------
#define ON_MESSAGE(message, memberFxn)                                                             \
    AFX_MSG_ENTRY(message, call.lResult = pThis->memberFxn(call.wParam, call.lParam); return TRUE;)
// nMessageVariable holds a number from RegisterWindowMessage.
#define ON_REGISTERED_MESSAGE(nMessageVariable, memberFxn)                                         \
    {                                                                                              \
        0xC000, 0, 0, 0, &(nMessageVariable),                                                      \
            AFX_MSG_THUNK(call.lResult = pThis->memberFxn(call.wParam, call.lParam); return TRUE;) \
    }                                                                                              \
    ,
// Messages posted to a thread (no window), handled by a CWinThread's map.
#define ON_THREAD_MESSAGE(message, memberFxn)                                                      \
    AFX_MSG_ENTRY(message, pThis->memberFxn(call.wParam, call.lParam); return TRUE;)
// Stores the variable's address, not its value, since RegisterWindowMessage supplies the number
// only at run time. The 0xC000 in nMessage is the start of the registered range and marks the
// entry. There is no lResult, because nobody waits for the answer to a posted message.
#define ON_REGISTERED_THREAD_MESSAGE(nMessageVariable, memberFxn)                                  \
    {                                                                                              \
        0xC000, 0, 0, 0, &(nMessageVariable),                                                      \
            AFX_MSG_THUNK(pThis->memberFxn(call.wParam, call.lParam); return TRUE;)                \
    }                                                                                              \
    ,

// ---- Window messages with their typed handlers ------------------------------------------------
#define AFX_POINT_OF(lParam) CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))

// The handler's result is the answer to WM_CREATE: 0 lets the creation go on, -1 makes the
// window's creation fail.
#define ON_WM_CREATE()                                                                             \
    AFX_MSG_ENTRY(WM_CREATE, call.lResult = pThis->OnCreate((LPCREATESTRUCT)call.lParam);          \
                  return TRUE;)
// Arrives while the child windows still exist, so controls can still be read here.
#define ON_WM_DESTROY() AFX_MSG_ENTRY(WM_DESTROY, pThis->OnDestroy(); return TRUE;)
// The last message a window receives, after its children are gone.
#define ON_WM_NCDESTROY() AFX_MSG_ENTRY(WM_NCDESTROY, pThis->OnNcDestroy(); return TRUE;)
// Taking this message replaces the default of destroying the window, so the handler decides
// whether the window closes.
#define ON_WM_CLOSE() AFX_MSG_ENTRY(WM_CLOSE, pThis->OnClose(); return TRUE;)
// The new client width and height are the two halves of lParam and unsigned, from 0 to 65535.
// wParam tells the kind of change, such as SIZE_MINIMIZED.
#define ON_WM_SIZE()                                                                               \
    AFX_MSG_ENTRY(WM_SIZE, pThis->OnSize((UINT)call.wParam, (int)LOWORD(call.lParam),              \
                                         (int)HIWORD(call.lParam));                                \
                  return TRUE;)
// Read with sign, unlike the sizes above, since a window may lie left of or above the origin: a
// half of 0xFFF6 is -10, not 65526.
#define ON_WM_MOVE()                                                                               \
    AFX_MSG_ENTRY(WM_MOVE, pThis->OnMove(GET_X_LPARAM(call.lParam), GET_Y_LPARAM(call.lParam));    \
                  return TRUE;)
// The window passed is the one losing the focus.
#define ON_WM_SETFOCUS()                                                                           \
    AFX_MSG_ENTRY(WM_SETFOCUS, pThis->OnSetFocus(CWnd::FromHandle((HWND)call.wParam)); return TRUE;)
// Here wParam is the window receiving the focus, the reverse of WM_SETFOCUS.
#define ON_WM_KILLFOCUS()                                                                          \
    AFX_MSG_ENTRY(WM_KILLFOCUS, pThis->OnKillFocus(CWnd::FromHandle((HWND)call.wParam));           \
                  return TRUE;)
#define ON_WM_ENABLE() AFX_MSG_ENTRY(WM_ENABLE, pThis->OnEnable((BOOL)call.wParam); return TRUE;)
// The second argument is 0 when the change comes from a ShowWindow call, and otherwise gives the
// reason, such as the owner being minimised.
#define ON_WM_SHOWWINDOW()                                                                         \
    AFX_MSG_ENTRY(WM_SHOWWINDOW, pThis->OnShowWindow((BOOL)call.wParam, (UINT)call.lParam);        \
                  return TRUE;)
// The id keeps its full pointer width, so an address used as a timer id arrives whole.
#define ON_WM_TIMER() AFX_MSG_ENTRY(WM_TIMER, pThis->OnTimer((UINT_PTR)call.wParam); return TRUE;)
// The handler has to validate the update region, normally through BeginPaint and EndPaint, or the
// system keeps sending WM_PAINT.
#define ON_WM_PAINT() AFX_MSG_ENTRY(WM_PAINT, pThis->OnPaint(); return TRUE;)
#define ON_WM_NCPAINT() AFX_MSG_ENTRY(WM_NCPAINT, pThis->OnNcPaint(); return TRUE;)
// The handler's result is the answer: nonzero says that the background has been erased, and 0
// leaves it marked for erasing at the next paint.
#define ON_WM_ERASEBKGND()                                                                         \
    AFX_MSG_ENTRY(WM_ERASEBKGND,                                                                   \
                  call.lResult = pThis->OnEraseBkgnd(CDC::FromHandle((HDC)call.wParam));           \
                  return TRUE;)
// Passes the window under the cursor, the hit-test code and the mouse message that caused the
// request. A nonzero result says the cursor has been set and ends further processing.
#define ON_WM_SETCURSOR()                                                                          \
    AFX_MSG_ENTRY(WM_SETCURSOR,                                                                    \
                  call.lResult = pThis->OnSetCursor(CWnd::FromHandle((HWND)call.wParam),           \
                                                    LOWORD(call.lParam), HIWORD(call.lParam));     \
                  return TRUE;)
// The point is in screen coordinates, and the result is a hit-test code such as HTCLIENT or
// HTCAPTION.
#define ON_WM_NCHITTEST()                                                                          \
    AFX_MSG_ENTRY(WM_NCHITTEST, call.lResult = pThis->OnNcHitTest(AFX_POINT_OF(call.lParam));      \
                  return TRUE;)
// Shared by the mouse messages with a plain (UINT, CPoint) handler. For client messages the first
// argument holds the key flags and the point is relative to the client area; for the WM_NC
// messages it is a hit-test code and the point is in screen coordinates.
#define AFX_MOUSE_ENTRY(message, memberFxn)                                                        \
    AFX_MSG_ENTRY(message, pThis->memberFxn((UINT)call.wParam, AFX_POINT_OF(call.lParam));         \
                  return TRUE;)
#define ON_WM_MOUSEMOVE() AFX_MOUSE_ENTRY(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() AFX_MOUSE_ENTRY(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_MOUSE_ENTRY(WM_LBUTTONUP, OnLButtonUp)
// Comes in place of the second button-down message, and only to windows whose class has
// CS_DBLCLKS.
#define ON_WM_LBUTTONDBLCLK() AFX_MOUSE_ENTRY(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() AFX_MOUSE_ENTRY(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() AFX_MOUSE_ENTRY(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() AFX_MOUSE_ENTRY(WM_RBUTTONDBLCLK, OnRButtonDblClk)
#define ON_WM_MBUTTONDOWN() AFX_MOUSE_ENTRY(WM_MBUTTONDOWN, OnMButtonDown)
#define ON_WM_MBUTTONUP() AFX_MOUSE_ENTRY(WM_MBUTTONUP, OnMButtonUp)
// Hover and leave messages come only after a TrackMouseEvent request, and one request yields one
// message.
#define ON_WM_MOUSEHOVER() AFX_MOUSE_ENTRY(WM_MOUSEHOVER, OnMouseHover)
#define ON_WM_MOUSELEAVE() AFX_MSG_ENTRY(WM_MOUSELEAVE, pThis->OnMouseLeave(); return TRUE;)
// First of the frame messages. A handler compares its first argument with codes such as HTCAPTION,
// not with MK_ flags.
#define ON_WM_NCLBUTTONDOWN() AFX_MOUSE_ENTRY(WM_NCLBUTTONDOWN, OnNcLButtonDown)
#define ON_WM_NCRBUTTONDOWN() AFX_MOUSE_ENTRY(WM_NCRBUTTONDOWN, OnNcRButtonDown)
#define ON_WM_NCMBUTTONDOWN() AFX_MOUSE_ENTRY(WM_NCMBUTTONDOWN, OnNcMButtonDown)
// The wheel distance is signed: 0xFF88 in the high word is -120, one notch towards the user.
// Without the cast to short it would read 65416. The point is in screen coordinates, and the
// handler's result is the answer.
#define ON_WM_MOUSEWHEEL()                                                                         \
    AFX_MSG_ENTRY(WM_MOUSEWHEEL, call.lResult = pThis->OnMouseWheel(LOWORD(call.wParam),           \
                                                                    (short)HIWORD(call.wParam),    \
                                                                    AFX_POINT_OF(call.lParam));    \
                  return TRUE;)
// The window passed is the one gaining the capture, taken from lParam.
#define ON_WM_CAPTURECHANGED()                                                                     \
    AFX_MSG_ENTRY(WM_CAPTURECHANGED, pThis->OnCaptureChanged(CWnd::FromHandle((HWND)call.lParam)); \
                  return TRUE;)
// Splits lParam into the repeat count (low word) and the flags with the scan code (high word). The
// first argument is a virtual key, or a character for WM_CHAR.
#define AFX_KEY_ENTRY(message, memberFxn)                                                          \
    AFX_MSG_ENTRY(message,                                                                         \
                  pThis->memberFxn((UINT)call.wParam, LOWORD(call.lParam), HIWORD(call.lParam));   \
                  return TRUE;)
#define ON_WM_CHAR() AFX_KEY_ENTRY(WM_CHAR, OnChar)
#define ON_WM_KEYDOWN() AFX_KEY_ENTRY(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() AFX_KEY_ENTRY(WM_KEYUP, OnKeyUp)
// Covers keys pressed with ALT held down and F10. These bring the system menu and shortcuts such
// as ALT+F4 in the default processing.
#define ON_WM_SYSKEYDOWN() AFX_KEY_ENTRY(WM_SYSKEYDOWN, OnSysKeyDown)
#define ON_WM_SYSKEYUP() AFX_KEY_ENTRY(WM_SYSKEYUP, OnSysKeyUp)
// The scroll bar is the sender's own CScrollBar object when it has one, else a temporary one.
#define AFX_SCROLL_ENTRY(message, memberFxn)                                                       \
    AFX_MSG_ENTRY(message, pThis->memberFxn(LOWORD(call.wParam), (UINT)(short)HIWORD(call.wParam), \
                                            CScrollBar::FromHandle((HWND)call.lParam));            \
                  return TRUE;)
// One handler serves all scroll bars of the window, and the third argument tells them apart. For
// the window's own bars lParam is null.
#define ON_WM_HSCROLL() AFX_SCROLL_ENTRY(WM_HSCROLL, OnHScroll)
#define ON_WM_VSCROLL() AFX_SCROLL_ENTRY(WM_VSCROLL, OnVScroll)
// lParam is read as a narrow string naming the changed section. It may be null, so a handler
// checks it before comparing.
#define ON_WM_SETTINGCHANGE()                                                                      \
    AFX_MSG_ENTRY(WM_SETTINGCHANGE,                                                                \
                  pThis->OnSettingChange((UINT)call.wParam, (LPCSTR)call.lParam);                  \
                  return TRUE;)
#define ON_WM_SYSCOLORCHANGE()                                                                     \
    AFX_MSG_ENTRY(WM_SYSCOLORCHANGE, pThis->OnSysColorChange(); return TRUE;)
// wParam is the id of the control, or 0 for a menu. lResult is set to TRUE here because the
// handler returns nothing.
#define ON_WM_DRAWITEM()                                                                           \
    AFX_MSG_ENTRY(WM_DRAWITEM, pThis->OnDrawItem((int)call.wParam, (LPDRAWITEMSTRUCT)call.lParam); \
                  call.lResult = TRUE; return TRUE;)
// The handler answers by filling in the structure's width and height in place. For most controls
// this comes while they are being created, before they can be used as objects.
#define ON_WM_MEASUREITEM()                                                                        \
    AFX_MSG_ENTRY(WM_MEASUREITEM,                                                                  \
                  pThis->OnMeasureItem((int)call.wParam, (LPMEASUREITEMSTRUCT)call.lParam);        \
                  call.lResult = TRUE; return TRUE;)
// The colour messages of every control kind arrive here as WM_CTLCOLOR with their kind.
#define ON_WM_CTLCOLOR()                                                                           \
    AFX_MSG_ENTRY(WM_CTLCOLOR, call.lResult = (LRESULT)pThis->OnCtlColor(                          \
                                   CDC::FromHandle((HDC)call.wParam),                              \
                                   CWnd::FromHandle((HWND)call.lParam), call.nCode);               \
                  return TRUE;)
// The DLGC_ bits returned tell the dialog which keys the control wants for itself, such as the
// arrows or TAB.
#define ON_WM_GETDLGCODE()                                                                         \
    AFX_MSG_ENTRY(WM_GETDLGCODE, call.lResult = pThis->OnGetDlgCode(); return TRUE;)
// The point is in screen coordinates. When the menu is asked for from the keyboard lParam is -1
// and the point comes out as (-1, -1), so the handler has to pick a place itself.
#define ON_WM_CONTEXTMENU()                                                                        \
    AFX_MSG_ENTRY(WM_CONTEXTMENU, pThis->OnContextMenu(CWnd::FromHandle((HWND)call.wParam),        \
                                                       AFX_POINT_OF(call.lParam));                 \
                  return TRUE;)
// Passes the menu about to open, its position in the parent menu, and whether it is the window's
// system menu. This is the moment to update the items.
#define ON_WM_INITMENUPOPUP()                                                                      \
    AFX_MSG_ENTRY(WM_INITMENUPOPUP,                                                                \
                  pThis->OnInitMenuPopup(CMenu::FromHandle((HMENU)call.wParam),                    \
                                         LOWORD(call.lParam), (BOOL)HIWORD(call.lParam));          \
                  return TRUE;)
// The HDROP is passed on as it is and not released here, so the handler has to finish with
// DragFinish.
#define ON_WM_DROPFILES()                                                                          \
    AFX_MSG_ENTRY(WM_DROPFILES, pThis->OnDropFiles((HDROP)call.wParam); return TRUE;)
// The low word of wParam tells how the window is activated or that it is being deactivated, and
// the high word whether it is minimised. The window passed is the other one taking part.
#define ON_WM_ACTIVATE()                                                                           \
    AFX_MSG_ENTRY(WM_ACTIVATE,                                                                     \
                  pThis->OnActivate(LOWORD(call.wParam), CWnd::FromHandle((HWND)call.lParam),      \
                                    (BOOL)HIWORD(call.wParam));                                    \
                  return TRUE;)
// The result is an MA_ code that decides whether the click activates the window and whether the
// mouse message is then delivered or dropped.
#define ON_WM_MOUSEACTIVATE()                                                                      \
    AFX_MSG_ENTRY(WM_MOUSEACTIVATE,                                                                \
                  call.lResult = pThis->OnMouseActivate(CWnd::FromHandle((HWND)call.wParam),       \
                                                        LOWORD(call.lParam), HIWORD(call.lParam)); \
                  return TRUE;)
// The structure is the system's own, so changes the handler makes to position, size or flags take
// effect.
#define ON_WM_WINDOWPOSCHANGING()                                                                  \
    AFX_MSG_ENTRY(WM_WINDOWPOSCHANGING, pThis->OnWindowPosChanging((WINDOWPOS*)call.lParam);       \
                  return TRUE;)
// By now the change is done, and writing to the structure has no effect. The default processing of
// this message is what sends WM_SIZE and WM_MOVE.
#define ON_WM_WINDOWPOSCHANGED()                                                                   \
    AFX_MSG_ENTRY(WM_WINDOWPOSCHANGED, pThis->OnWindowPosChanged((WINDOWPOS*)call.lParam);         \
                  return TRUE;)
// The limits are changed in place through the pointer. It can arrive before WM_CREATE, so the
// handler must not count on anything set up there.
#define ON_WM_GETMINMAXINFO()                                                                      \
    AFX_MSG_ENTRY(WM_GETMINMAXINFO, pThis->OnGetMinMaxInfo((MINMAXINFO*)call.lParam); return TRUE;)
// wParam is passed on whole. The system uses its low four bits for itself, so the handler masks it
// with 0xFFF0 before comparing it with SC_ values.
#define ON_WM_SYSCOMMAND()                                                                         \
    AFX_MSG_ENTRY(WM_SYSCOMMAND, pThis->OnSysCommand((UINT)call.wParam, call.lParam); return TRUE;)
// Tells the window to give up a mode such as mouse capture, for instance because a dialog is
// opening.
#define ON_WM_CANCELMODE() AFX_MSG_ENTRY(WM_CANCELMODE, pThis->OnCancelMode(); return TRUE;)
