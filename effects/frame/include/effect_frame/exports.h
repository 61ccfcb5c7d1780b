#pragma once
// How the library publishes its entry points: unmangled names with default visibility (the
// version script keeps every other symbol local), one function under several names through
// aliases of the same address, and no exception ever leaving an export.

#include <afxexcept.h>

#define EFFECT_EXPORT extern "C" __attribute__((visibility("default")))

// Publishes name as a second name of target, a function defined in the same source file with
// the same type.
#define EFFECT_ALIAS(result, name, target, parameter)                                              \
    EFFECT_EXPORT result name(parameter) __attribute__((alias(#target)))

namespace effect_frame {

// Runs body and answers its result, or failure when anything is thrown.
template <typename Result, typename Body> Result Guarded(Result failure, Body&& body) noexcept
{
    try {
        return body();
    } catch (CException* exception) {
        exception->Delete();
    } catch (...) {
    }
    return failure;
}

} // namespace effect_frame
