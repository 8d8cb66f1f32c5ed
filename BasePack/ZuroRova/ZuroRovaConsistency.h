#pragma once
// Self-checks of the grid's model: whether its cells and merges, a selection
// and a selection region hold together after an edit. Tests run them after
// every structural edit, merge and selection change, and the fuzz targets
// after each input, so that a broken invariant shows where it breaks rather
// than where it is next read. Each answers false with the first fault found
// described in `fault`.

#include <string>

class TZuroRova;
class TZuroRovaDualCollection;
class TZuroRovaRegion;
class TZuroRovaSelection;

// The region's rectangles readable, each holding a cell, in bands top to
// bottom that do not overlap, left to right and apart within a band, inside
// 0 ... kZuroRovaRegionLimit; its count, bounding rectangle and empty and
// simple states those of the rectangles.
bool ZuroRovaRegionConsistent(const TZuroRovaRegion& region, std::string& fault);
// The selection's region consistent.
bool ZuroRovaSelectionConsistent(const TZuroRovaSelection& selection, std::string& fault);
// Every cell found at its own position and within MaxCol and MaxRow;
// MergedCells exactly the cells that span more than one position, each once;
// no span covering another cell's position or overlapping another span;
// FindMerged giving each merged cell at the corners of its span.
bool ZuroRovaCellsConsistent(const TZuroRovaDualCollection& cells, std::string& fault);
// The grid's cells and its cell selection.
bool ZuroRovaGridConsistent(const TZuroRova& grid, std::string& fault);
