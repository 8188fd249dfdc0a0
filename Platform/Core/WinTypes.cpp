/*
 * Backs the COM task allocator with the C heap.
 */
#include "Platform/Unknwn.h"

#include <cstdlib>

// Size 0 becomes 1, since malloc(0) may return null.
void* CoTaskMemAlloc(SIZE_T size) { return std::malloc(size == 0 ? 1 : size); }
void* CoTaskMemRealloc(void* p, SIZE_T size) { return std::realloc(p, size == 0 ? 1 : size); }
void CoTaskMemFree(void* p) { std::free(p); }
