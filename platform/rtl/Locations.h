#pragma once
// Where the program finds its files and keeps the user's settings. Every
// folder is answered with a trailing "/", so that a file name can be put
// straight after it.

#include "AnsiString.h"

// The folder of the running executable.
AnsiString ExeDir();

// The folder for the user's settings (the ini file, the registry store):
// $QV_CONFIG_DIR when set and not empty; else the executable's folder when
// this user may write there (a copy unpacked into a folder of one's own
// keeps its settings beside it); else $XDG_CONFIG_HOME/QuarvelViewer, or
// ~/.config/QuarvelViewer when XDG_CONFIG_HOME is unset or relative. A
// folder that does not exist yet is created, for its owner only (0700).
AnsiString ConfigDir();

// The folder for temporary files: $TMPDIR when it names a folder, else /tmp.
AnsiString TempDir();
