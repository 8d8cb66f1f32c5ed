# Sourced by the scripts that configure a build: when ccache is installed,
# sets QV_CCACHE_ARGS to the CMake arguments that compile through it and
# exports the settings that let any checkout of the project share one cache.
#
# The cache stays in the user's default cache folder, outside the checkout,
# so that a fresh clone in another folder finds the objects its work tree
# built. Paths under the checkout's root are rewritten relative to it
# (base_dir), and the working folder is left out of the hash (hash_dir off):
# the one thing that then differs between two checkouts is the compilation
# folder written into the line tables, which no test reads.
#
# The precompiled headers: CMake has each unit include its target's header
# with -include, and ccache caches the .gch itself; a hit hands back the same
# bytes, so the units that include it hit as well. pch_defines and
# time_macros are the sloppiness ccache's manual asks for with precompiled
# headers. The include files' times stay checked: a header changed while a
# unit compiles (an editor's save, a rebase under a running build) would
# otherwise store an object, or a precompiled header, made of the old text
# under the key of the new one, and every checkout would then be handed it.
# A miss only compiles: what is built is the same.
QV_CCACHE_ARGS=()
if command -v ccache >/dev/null 2>&1 && [ "${QV_CCACHE:-1}" != 0 ]; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
  export CCACHE_NOHASHDIR=1
  export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros}
  # A sanitized build and the thread-sanitizer build together take some
  # 6 GB of objects; the default 5 GB would evict one for the other.
  export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}
  QV_CCACHE_ARGS=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
else
  # A configured folder keeps its launcher; switch it off explicitly.
  QV_CCACHE_ARGS=(-DCMAKE_CXX_COMPILER_LAUNCHER=)
fi
