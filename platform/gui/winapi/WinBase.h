#pragma once
// What reaches other processes of the same user: the global atom table, the
// registered message numbers and the window calls that look beyond this
// process. Every process of the user shares one runtime directory
// ($XDG_RUNTIME_DIR/quarvel-layer, else /tmp/quarvel-layer-<uid>;
// QV_RUNTIME_DIR names it directly). A directory that is not a private one
// of the user is refused with one line on standard error, and the process
// then works alone. Any thread may make these calls, also before the
// toolkit started.

#include "Windows.h"

// Included from Windows.h also while WinUser.h is still on its way in.
struct HWND__;
using HWND = HWND__*;
using ATOM = WORD;

// A window found in another process carries that process's id in the upper
// 32 bits of its handle. PostMessage to it reaches that process (FALSE when
// it is gone); only registered messages cross, other numbers are refused
// there. SendMessage and IsWindow answer 0 for it.
// An empty or null class matches any class, a null title any title; this
// process's own windows come first, then those of the other processes,
// oldest first, each asked for at most a second. Hidden windows are found
// too, in z-order. A socket nobody listens on any more is removed.
HWND FindWindowA(const char* className, const char* windowName);
inline HWND FindWindow(const char* className, const char* windowName) {
    return FindWindowA(className, windowName);
}

// 0xC000 + (32-bit FNV-1a of the upper-cased name) mod 0x4000: the same
// number in every process, with no store. Two names meeting on one number in
// one process abort, naming both. 0 for an empty name.
UINT RegisterWindowMessageA(const char* name);
inline UINT RegisterWindowMessage(const char* name) {
    return RegisterWindowMessageA(name);
}

// "#n" is the integer atom n (1 to 0xBFFF), as is MAKEINTATOM(n). Other names
// of 1 to 255 bytes share an atom from 0xC000 up, ignoring case, and count
// their additions; atoms outlive the process that added them.
#define MAKEINTATOM(i) (reinterpret_cast<const char*>(static_cast<uintptr_t>(static_cast<WORD>(i))))
ATOM GlobalAddAtomA(const char* name);
// Copies at most size - 1 bytes and a NUL; answers the bytes copied ("#n"
// for an integer atom), 0 for an unknown atom.
UINT GlobalGetAtomNameA(ATOM atom, char* buffer, int size);
// Counts down, removing the atom at 0; answers 0, or the atom when unknown.
ATOM GlobalDeleteAtom(ATOM atom);
inline ATOM GlobalAddAtom(const char* name) {
    return GlobalAddAtomA(name);
}
inline UINT GlobalGetAtomName(ATOM atom, char* buffer, int size) {
    return GlobalGetAtomNameA(atom, buffer, size);
}

// The longest path the layer's fixed buffers hold, NUL included.
inline constexpr UINT MAX_PATH = 260;

// Temporary files, in the layer's temporary folder ($TMPDIR when it names a
// folder, else /tmp). GetTempPathA copies the folder with its trailing slash
// and answers its length; when the buffer (of size bytes) is too small it
// copies nothing and answers the size needed, the NUL included.
DWORD GetTempPathA(DWORD size, char* buffer);
inline DWORD GetTempPath(DWORD size, char* buffer) {
    return GetTempPathA(size, buffer);
}
// Names a file in path: prefix (its first three bytes), four hexadecimal
// digits and ".TMP", into buffer (of at least MAX_PATH bytes). With unique 0
// it takes the first number from a varying start whose file does not exist
// and creates that file empty, never replacing one; otherwise it only forms
// the name of that number. Answers the number, 0 when the path is no folder,
// the name would not fit or no file could be created.
UINT GetTempFileNameA(const char* path, const char* prefix, UINT unique, char* buffer);
inline UINT GetTempFileName(const char* path, const char* prefix, UINT unique, char* buffer) {
    return GetTempFileNameA(path, prefix, unique, buffer);
}
