#include "app/MemoryWiring.h"

#include <malloc.h>

#include <string>

#include "engine/Scene.h"

void TrimFreedHeap() {
    malloc_trim(0);
}

void WireMemory() {
    engine::SceneManager::AddSceneLoadedListener([](engine::Scene&, engine::LoadSceneMode) { TrimFreedHeap(); });
    engine::SceneManager::AddSceneUnloadedListener([](const std::string&) { TrimFreedHeap(); });
}
