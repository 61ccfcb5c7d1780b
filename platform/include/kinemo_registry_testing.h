#pragma once
// What tests need to look inside the registry.

#include <cstddef>

// Key handles open now; the predefined root keys do not count.
size_t KinemoRegistryOpenKeyCount();

// Forgets every loaded hive, so that the next call reads it from disk again. Handles still open
// become invalid; answers how many there were.
size_t KinemoRegistryDropHives();
