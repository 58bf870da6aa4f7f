// The module runner: loads a compiled module (a shared object) by path with
// lazy binding, so that a function the module calls but that nobody defines
// yet is bound only when it is first called; unloads it by handle; looks a
// symbol up by name in one module or in everything the process has loaded.
// Modules are loaded with their symbols made global, so a module may call
// functions of modules loaded after it.
#pragma once

#include <QString>

namespace platform {

// A loaded module; nullptr stands for none.
using ModuleHandle = void*;

// Loads the shared object at `path` (a path, never searched for); nullptr
// when it cannot be loaded, with the reason in moduleError(). A file that is
// not a complete shared object of this machine (headers, program and section
// tables, every segment inside the file) is refused before the system's
// loader sees it, so a file cut short never crashes the process. Loading a file
// already loaded answers the same handle and counts one more reference.
ModuleHandle loadModule(const QString& path);

// Drops one reference to the module; the file's code goes away with the
// last one. False (reason in moduleError()) when the handle is not valid.
bool unloadModule(ModuleHandle handle);

// The address of the symbol `name` (an unmangled, C-linkage name) in the
// module, or, with a null handle, in the program and every module loaded
// globally; nullptr when nobody defines it.
void* moduleSymbol(ModuleHandle handle, const char* name);

// The runner's last failure, empty after a success.
QString moduleError();

}  // namespace platform
