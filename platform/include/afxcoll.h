/*
 * Generates a named class for each element type from one macro, so that storage and lookup stay in
 * the templates and a class adds only its run-time class and the inherited constructors.
 */
#pragma once
// The framework's typed collections, each a CArray, CList or CMap of its element type with its
// own run-time class.

#include "afxtempl.h"

// The base is taken as variadic arguments because the preprocessor splits CArray<void*, void*> at
// its comma; __VA_ARGS__ joins the pieces again. Constructors are not inherited by default, hence
// the using line.
#define KINEMO_AFX_COLLECTION(name, ...)                                                           \
    class KINEMO_AFX_EXPORT name : public __VA_ARGS__                                              \
    {                                                                                              \
        using Base = __VA_ARGS__;                                                                  \
        DECLARE_DYNAMIC(name)                                                                      \
      public:                                                                                      \
        using Base::Base;                                                                          \
    }

KINEMO_AFX_COLLECTION(CPtrArray, CArray<void*, void*>);
KINEMO_AFX_COLLECTION(CObArray, CArray<CObject*, CObject*>);
// Elements are stored as CString but passed as LPCSTR, so the array keeps its own text and a
// caller can hand in a literal.
KINEMO_AFX_COLLECTION(CStringArray, CArray<CString, LPCSTR>);
KINEMO_AFX_COLLECTION(CDWordArray, CArray<DWORD, DWORD>);
KINEMO_AFX_COLLECTION(CByteArray, CArray<BYTE, BYTE>);
KINEMO_AFX_COLLECTION(CUIntArray, CArray<UINT, UINT>);
KINEMO_AFX_COLLECTION(CWordArray, CArray<WORD, WORD>);

KINEMO_AFX_COLLECTION(CPtrList, CList<void*, void*>);
KINEMO_AFX_COLLECTION(CObList, CList<CObject*, CObject*>);
KINEMO_AFX_COLLECTION(CStringList, CList<CString, LPCSTR>);

// The arguments come in pairs, stored type then passing type, first for the key and then for the
// value.
KINEMO_AFX_COLLECTION(CMapStringToPtr, CMap<CString, LPCSTR, void*, void*>);
KINEMO_AFX_COLLECTION(CMapStringToString, CMap<CString, LPCSTR, CString, LPCSTR>);
KINEMO_AFX_COLLECTION(CMapPtrToPtr, CMap<void*, void*, void*, void*>);
KINEMO_AFX_COLLECTION(CMapWordToPtr, CMap<WORD, WORD, void*, void*>);

#undef KINEMO_AFX_COLLECTION
