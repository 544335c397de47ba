#pragma once
// What the process sets up before anything else runs: on Windows, DLLs that are loaded by name
// later on come only from System32 and the program's own folder, never from the current folder
// or the search path, where anyone could have put one.
namespace mvn::app {

void prepare_process();

}  // namespace mvn::app
