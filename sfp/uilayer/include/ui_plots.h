// Progress bars, addressed like other controls.
#pragma once

// A progress bar showing `done` of `total`.
int SetProgress(int panel, const char* control, long long done, long long total);
int GetProgress(int panel, const char* control, long long* done, long long* total);
