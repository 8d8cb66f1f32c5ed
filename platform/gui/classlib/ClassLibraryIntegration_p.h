#pragma once
// The class library's side of the Windows interface's seams (Integration.h).
// Internal to the class library.

// Installs the class library as the Windows interface's
// ClassLibraryIntegration (once; BindLayers.cpp calls it before main()).
void BindClassLibrary();
