#pragma once
// What the library's sources share beyond the public header.

#include "bars/Qbbar.h"

// ---- Registry and shared routines, bar manager, categories, groups,
// unit start-up ----

// Shut-down: every registry entry released, the pattern brush deleted.
void qbBarClearRegistry();
void qbBarDeletePatternBrush();

// The hint timing behind a manager's HintActivate and DisplayHint.
void qbBarHintActivate(TqbBarManager* manager, bool show, const AnsiString& text);
void qbBarDisplayHint(TqbBarManager* manager);

// The record a category keeps as its string's object, made on demand.
// A record made by SetCategoryVisible while loading has no pending items
// visibility: only SetCategoryItemsVisible stores one for Loaded.
class TqbBarCategoryRecord : public TPersistent {
public:
    TqbBarItemVisible itemsVisible = ivAlways;
    TqbBarItemVisible pendingItemsVisible = ivNever;
    bool hasPending = false;
    bool visible = true;
};
// ---- end of registry, routines, manager, categories, groups, start-up ----

// ---- Bar item base, standard items, item links ----

// Liveness tokens. Code that calls a handler which may free the item, the
// link, the item control or the bar window it works on takes a token of
// each first and asks it afterwards, never comparing addresses: each of
// these objects begins its life in its constructor (qbLifeBegin) and ends it
// first thing in its destructor (qbLifeEnd), and a token holds the serial
// number of that one life, so an object made later at the same address does
// not pass for the one that went. Pass the object's own `this`. UI thread.
void qbLifeBegin(const void* object);
void qbLifeEnd(const void* object);

class TqbLifeToken {
public:
    TqbLifeToken() = default;
    // A token of an object that is not alive is dead from the start.
    explicit TqbLifeToken(const void* object);
    bool Alive() const;

private:
    const void* FObject = nullptr;
    uint64_t FSerial = 0;
};

// The accelerator character of a caption: the one after the last single
// "&" ("&&" is a literal ampersand; a final "&" has none); 0 for none.
char qbAccelCharOf(const AnsiString& caption);
// ---- end of bar item base, standard items, item links ----

// ---- Hint window and hint timing ----

// The hint window's life, run by the manager list: the first manager that
// is not designing makes it (once), the last one frees it with the timers.
void qbBarCreateHintWindow();
void qbBarFreeHintWindow();
// A manager's HintActivate(show, text) and DisplayHint.
void qbBarHintActivate(TqbBarManager* manager, bool show, const AnsiString& text);
void qbBarDisplayHint(TqbBarManager* manager);
// ---- end of hint window and hint timing ----
