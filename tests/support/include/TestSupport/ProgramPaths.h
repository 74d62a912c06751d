#pragma once
// Where a test program's build tree, sources and helper programs are. The build writes them into
// "<program>.buildpaths" beside each test program and benchmark (one NAME=value line each) instead of
// compiling them in, so the compiled text is the same in every checkout and ccache serves a clean clone
// in another folder. The generated "TestSupport/BuildPaths.h" names each of a program's paths as a macro
// that calls programPath.

namespace clipmoor::testing {

// The value of NAME in the running program's paths file. A program built without that entry (or whose
// file is gone) cannot run its tests: it says which and aborts.
const char* programPath(const char* name);

}  // namespace clipmoor::testing
