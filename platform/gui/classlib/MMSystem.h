#pragma once
// The multimedia sounds of the Windows interface: PlaySoundA hands a sound
// named by its alias in the desktop's scheme ("MenuPopup") to the sound
// service (Services.h); the program plays no files or resources.

#include "WinUser.h"

inline constexpr DWORD SND_SYNC = 0x0000;
inline constexpr DWORD SND_ASYNC = 0x0001;
inline constexpr DWORD SND_NODEFAULT = 0x0002;
inline constexpr DWORD SND_MEMORY = 0x0004;
inline constexpr DWORD SND_LOOP = 0x0008;
inline constexpr DWORD SND_NOSTOP = 0x0010;
inline constexpr DWORD SND_PURGE = 0x0040;
inline constexpr DWORD SND_APPLICATION = 0x0080;
inline constexpr DWORD SND_NOWAIT = 0x00002000;
inline constexpr DWORD SND_ALIAS = 0x00010000;
inline constexpr DWORD SND_FILENAME = 0x00020000;
inline constexpr DWORD SND_RESOURCE = 0x00040004;
inline constexpr DWORD SND_ALIAS_ID = 0x00110000;

// With SND_ALIAS and a name, the sound service plays that alias and the
// answer is TRUE; a null name stops nothing (the service plays nothing that
// lasts) and answers TRUE; anything else (a file, a resource, an alias by
// number, memory) answers FALSE. The other flags change nothing: the
// service never waits.
BOOL PlaySoundA(const char* name, HMODULE module, DWORD flags);
inline BOOL PlaySound(const char* name, HMODULE module, DWORD flags) {
    return PlaySoundA(name, module, flags);
}
