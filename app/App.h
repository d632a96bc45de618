#pragma once

// The game's entry point, callable in-process (tests run it headless).
//   int code = RunGame(argc, argv);   // 0 ok, 1 failure, 2 bad command line

int RunGame(int argc, const char* const* argv);
