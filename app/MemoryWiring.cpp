#include "app/MemoryWiring.h"

#include <malloc.h>

#include <string>

#include "engine/Scene.h"

void TrimFreedHeap() {
    malloc_trim(0);
}

void WireMemory() {
    // Pictures' pixel buffers are large and come and go with screens: kept out of the heap's
    // arenas (mapped on their own, handed back whole when freed) instead of the allocator's
    // default, which raises this bound as they are freed and then keeps their pages.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    engine::SceneManager::AddSceneLoadedListener([](engine::Scene&, engine::LoadSceneMode) { TrimFreedHeap(); });
    engine::SceneManager::AddSceneUnloadedListener([](const std::string&) { TrimFreedHeap(); });
}
