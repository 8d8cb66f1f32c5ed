#pragma once
// Where the program finds its files and keeps the user's settings. Every
// folder is answered with a trailing "/", so that a file name can be put
// straight after it.

#include "AnsiString.h"

// The folder of the running executable.
AnsiString ExeDir();

// The folder for the user's settings (the ini file, the registry store):
// $QV_CONFIG_DIR when set and not empty; else the executable's folder when
// this user may write there and it is not named "bin" (a copy unpacked into
// a folder of one's own keeps its settings beside it, while an installed
// one, in /usr/local/bin run as root or in ~/.local/bin, does not litter a
// folder of programs); else $XDG_CONFIG_HOME/QuarvelViewer, or
// ~/.config/QuarvelViewer when XDG_CONFIG_HOME is unset or relative. A
// folder that does not exist yet is created, for its owner only (0700).
AnsiString ConfigDir();
// The same rule for an executable in `exeDir` (a folder, trailing "/"
// optional).
AnsiString ConfigDirForExecutableIn(const AnsiString& exeDir);

// The folder for temporary files: $TMPDIR when it names a folder, else /tmp.
AnsiString TempDir();
