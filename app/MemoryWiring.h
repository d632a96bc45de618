#pragma once

// Hands the heap's freed pages back to the system whenever a scene has loaded or unloaded:
// the screens before it (their sprites, the renderer's copies, their objects) are gone by then,
// and the allocator would otherwise keep their pages resident. Large buffers (pixels) are
// mapped on their own, so that freeing one hands its pages back at once.
void WireMemory();

// Returns the heap's free pages to the system now.
void TrimFreedHeap();
