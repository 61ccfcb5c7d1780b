#pragma once
// A block a format module hands the host is taken only when its size field says it is of the
// kind asked for: the module is outside code, and a wrong block must not be read or written.

#include <formats/module_interface.h>

template <typename T> T* BlockArg(ModuleArg arg)
{
    auto* block = reinterpret_cast<T*>(arg);
    return block && block->sizeTag == T::kSize ? block : nullptr;
}

inline ModuleImageBlock* ImageBlockArg(ModuleArg arg)
{
    auto* block = reinterpret_cast<ModuleImageBlock*>(arg);
    return block && block->Size() == ModuleImageBlock::kSize ? block : nullptr;
}
