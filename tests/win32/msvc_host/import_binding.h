// Where the loader bound a loaded module's imports.
//
// A DLL that imports kova_string.dll must get the one beside it. Windows and Wine bind an
// import first to a module of the same base name already loaded in the process, and then look
// in the application's folder before the DLL's own one; Windows then fails the load with error
// 127 when a name is missing, while Wine loads the DLL anyway and binds each missing name to a
// stub that aborts the process when it is called. A successful load therefore proves nothing:
// this check reads the module's import address table after the load.
#pragma once

// For each DLL that module imports and that lies in the module's own folder, checks that every
// function imported from it is bound into that very file: not into another module of the same
// name, nor into a loader stub. Prints one line per wrong binding and returns their number.
int checkImportsBoundBeside(void* module);
