// Binds the window layer's libraries before main() runs: the toolkit and the
// class library install their integrations into the Windows interface, which
// links nothing above it. Built as an object of its own that the `gui` target
// puts into every program linking it, because nothing calls into this file: as
// a member of a static library it would be left out of the link.

#include "ClassLibraryIntegration_p.h"
#include "ToolkitIntegration_p.h"

namespace {

// Runs among the static initialisers, before main(). The Windows interface
// keeps its integrations in constant-initialised pointers, so installing
// them does not depend on which file starts first; nothing in the tree makes
// a window or draws before main().
[[maybe_unused]] const bool bound = [] {
    winlayer::BindToolkit();
    BindClassLibrary();
    return true;
}();

} // namespace
