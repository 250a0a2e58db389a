#pragma once

// The system calls the renderer's file code makes: POSIX file status and descriptors, or on
// Windows the system's header without its min and max macros, which break std::min and juce's.
#include <sys/stat.h>
#if JUCE_WINDOWS
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #define WIN32_LEAN_AND_MEAN
 #include <windows.h>
#else
 #include <unistd.h>
#endif
