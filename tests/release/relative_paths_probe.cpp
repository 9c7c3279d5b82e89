// Compiled by relative_paths_test.cmake through cmake/relative-paths.sh: its object must name
// this file by its path in the repository, in __FILE__ and in its debug information.
const char* relativePathsProbe() { return __FILE__; }
