#pragma once
// The library is built with hidden symbols; only what carries this mark is visible to callers.

#define DEVLINK_API __attribute__((visibility("default")))
