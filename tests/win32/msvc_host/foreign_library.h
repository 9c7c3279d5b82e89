// The host's own string library: a kova_string.dll of another maker and compiler
// (tests/foreign_string), which a facility's host loads from its own folder before any
// component and keeps using while the components run.
#pragma once

// Loads the library from path, finds its members and creates the host's long-lived text in
// it. Returns false, after a FAIL line, when any of that fails.
bool loadForeignLibrary(const char* path);

// Sends text through the library (a fresh object holding it, its length and text read back,
// the object destroyed) and appends a mark to the long-lived text; both are checked.
void useForeignLibrary(const char* text);

// Checks that the long-lived text still holds the mark of each use, then destroys it.
void finishForeignLibrary();
