#pragma once

// MinGW's C runtime has no setenv or unsetenv; the tests and tools that set variables for
// themselves get them here, on top of the runtime's _putenv_s. An empty value removes the
// variable, as _putenv_s does.
#include <stdlib.h>

#ifdef __cplusplus
inline int setenv (const char* name, const char* value, int overwrite)
{
    if (overwrite == 0 && getenv (name) != nullptr)
        return 0;
    return _putenv_s (name, value) == 0 ? 0 : -1;
}

inline int unsetenv (const char* name)
{
    return _putenv_s (name, "") == 0 ? 0 : -1;
}
#endif
