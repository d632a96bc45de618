#pragma once

// What holds the process's memory: the kernel's figures for the whole process beside the
// engine's own counters (texture pixels, the renderer's copies, sound buffers, threads).
//   game --memory-report memory.json ...     (written at the end of the run)

#include <nlohmann/json.hpp>
#include <string>

namespace engine {

nlohmann::json MemoryReport();
bool WriteMemoryReport(const std::string& path);

}  // namespace engine
