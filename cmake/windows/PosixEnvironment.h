#pragma once

// MinGW's C runtime has no setenv or unsetenv; the tests and tools that set variables for
// themselves get them here. Windows keeps the environment in UTF-16: a value that is not
// valid UTF-8 cannot be stored and leaves the variable unset, and so does an empty one.
#ifdef __cplusplus
int setenv (const char* name, const char* value, int overwrite);
int unsetenv (const char* name);
#endif
